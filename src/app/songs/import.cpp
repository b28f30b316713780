// Index: the import worker; starting and queueing imports; applying the
// tracks on the frame loop; saving the catalog.
#include "app/songs/songs.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>
#include <unordered_set>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "core/library.h"

namespace {

constexpr double kStatusSec = 8.0;

bool is_folder(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files an import takes in: every audio file below each folder, and each
// audio file given itself, minus the songs the catalog already holds.
std::vector<std::string> import_files(const ImportJob& job) {
    std::unordered_set<std::string> seen(job.known.begin(), job.known.end());
    std::vector<std::string> out;
    auto take = [&](std::string f) {
        if (seen.insert(f).second) out.push_back(std::move(f));
    };
    for (const std::string& p : job.paths) {
        if (is_folder(p)) {
            for (std::string& f : library_walk(p)) take(std::move(f));
        } else if (is_audio_ext(p) && !library_path_skipped(p) && p.find('\n') == std::string::npos) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) take(p);
        }
    }
    return out;
}

void import_run(std::shared_ptr<ImportJob> job) {
    // Below the interface and the audio, as the start-up scan is.
    setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 4);
    std::vector<std::string> files = import_files(*job);
    std::vector<Track> found(files.size());
    library_parallel_for(files.size(), [&](size_t i) { found[i] = track_from_file(files[i]); });
    job->found = std::move(found);
    job->done.store(true, std::memory_order_release);
    app_wake();
}

void import_start(AppState& s, std::vector<std::string> paths) {
    auto job = std::make_shared<ImportJob>();
    job->known.reserve(s.library.tracks.size());
    for (const Track& t : s.library.tracks) job->known.push_back(t.path);
    // The last folder given becomes the folder the watcher and Rescan follow
    // (never one the programs fill: nothing there is ever taken in).
    for (const std::string& p : paths)
        if (is_folder(p) && !library_path_skipped(p)) s.library.scan_root = p;
    job->paths = std::move(paths);
    s.imports.job = job;
    std::thread(import_run, job).detach();
}

void set_status(AppState& s, std::string text, double now) {
    s.imports.status = std::move(text);
    s.imports.status_at = now;
}

std::string added_text(size_t n) {
    if (n == 0) return "Nothing new to add";
    return "Added " + std::to_string(n) + (n == 1 ? " song" : " songs");
}

// The finished import's songs join the library in natural order; the playing
// song stays the playing one.
void import_apply(AppState& s, ImportJob& job, double now) {
    size_t added = import_add_tracks(s, job.found);
    if (added > 0) {
        library_sort_keep(s, &Library::sort_natural);
        s.views.focus = -1;
    }
    // Saved even when nothing was new: a new scan root must last.
    import_save_catalog(s);
    set_status(s, added_text(added), now);
    app_trace_mark("import applied");
}

}  // namespace

void import_paths(AppState& s, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    s.imports.waiting.push_back(paths);
}

bool import_busy(const AppState& s) { return s.imports.job != nullptr || !s.imports.waiting.empty(); }

size_t import_add_tracks(AppState& s, std::vector<Track>& tracks) {
    if (tracks.empty()) return 0;
    std::unordered_set<std::string> have;
    have.reserve(s.library.tracks.size() + tracks.size());
    for (const Track& t : s.library.tracks) have.insert(t.path);
    size_t added = 0;
    for (Track& t : tracks) {
        if (!have.insert(t.path).second) continue;
        s.library.tracks.push_back(std::move(t));
        ++added;
    }
    tracks.clear();
    if (added > 0) s.views.table_dirty = true;
    return added;
}

void import_save_catalog(AppState& s) { catalog_save_async(s, s.imports.save_failed); }

void import_tick(AppState& s, double now) {
    ImportState& im = s.imports;
    if (im.job && im.job->done.load(std::memory_order_acquire)) {
        import_apply(s, *im.job, now);
        im.job.reset();
    }
    if (im.save_failed->exchange(false))
        set_status(s, im.status.empty() ? "Catalog not saved" : im.status + " (catalog not saved)", now);
    // The start-up scan appends what it finds without looking for songs
    // added meanwhile; imports wait for it.
    if (!im.job && !im.waiting.empty() && s.library_job_started && !s.library_job) {
        std::vector<std::string> next = std::move(im.waiting.front());
        im.waiting.erase(im.waiting.begin());
        import_start(s, std::move(next));
    }
    if (im.pick && im.pick->done.load(std::memory_order_acquire)) {
        std::shared_ptr<PickJob> pick = std::move(im.pick);
        if (pick->no_chooser) im.path_field = true;
        else import_paths(s, pick->paths);
    }
    if (!import_busy(s) && now - im.status_at > kStatusSec) im.status.clear();
}
