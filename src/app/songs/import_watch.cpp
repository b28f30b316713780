// New files under the scan root, taken in by themselves: a background scan
// every 3 seconds for files modified since the last one, looking only into
// folders that changed (core/folder_watch).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/songs/songs.h"
#include "core/library.h"

namespace {

constexpr double kEverySec = 3.0;
// Files modified in the last two seconds may still be being written; the
// next scan takes them. Windows never overlap, so each change is seen once.
constexpr int64_t kLagNs = 2'000'000'000;

int64_t now_ns() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t mtime_ns(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec; }

// Where the watch starts: the catalog's last save (files that arrived while
// the player was closed are new too), or now without a catalog.
int64_t watch_start(const AppState& s) {
    struct stat st {};
    if (!s.library.catalog_path.empty() && ::stat(s.library.catalog_path.c_str(), &st) == 0) return mtime_ns(st);
    return now_ns();
}

void take_found(AppState& s) {
    std::vector<Track> found;
    {
        std::lock_guard<std::mutex> g(s.new_songs.scan->mu);
        found.swap(s.new_songs.scan->found);
    }
    if (found.empty()) return;
    // The table sorts the new songs into its order (table_dirty).
    if (import_add_tracks(s, found) == 0) return;
    import_save_catalog(s);
    app_trace_mark("new songs added");
}

}  // namespace

void new_songs_scan(std::shared_ptr<NewSongsScan> scan, std::string root, int64_t from_ns, int64_t to_ns) {
    // Nobody waits for these songs: one reading thread at a low priority
    // leaves the cores to the interface and the audio.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
    const std::vector<std::string> files = folder_watch_scan(scan->folders, root, from_ns, to_ns);
    std::vector<Track> tracks;
    tracks.reserve(files.size());
    for (const std::string& f : files) tracks.push_back(track_from_file(f));
    if (!tracks.empty()) {
        std::lock_guard<std::mutex> g(scan->mu);
        for (Track& t : tracks) scan->found.push_back(std::move(t));
    }
    scan->busy.store(false);
    if (!tracks.empty()) app_wake();
}

void new_songs_watch(AppState& s, double now) {
    NewSongsState& ns = s.new_songs;
    // The start-up scan appends without a duplicate check, so the watch
    // begins after it, from the catalog's save time (which the scan saved).
    if (!s.library_job_started || s.library_job) return;
    if (!ns.started) {
        ns.since_ns = watch_start(s);
        ns.started = true;
    }
    take_found(s);
    if (now < ns.next_check || ns.scan->busy.load() || s.library.scan_root.empty()) return;
    ns.next_check = now + kEverySec;
    int64_t upto = now_ns() - kLagNs;
    if (upto <= ns.since_ns) return;
    ns.scan->busy.store(true);
    std::thread(new_songs_scan, ns.scan, s.library.scan_root, ns.since_ns, upto).detach();
    ns.since_ns = upto;
}
