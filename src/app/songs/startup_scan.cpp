// Index: the worker (lengths of known songs, then the scan for new ones);
// the frame loop's side (taking results, saving at the end and at quit).
#include "app/songs/songs.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "core/duration.h"
#include "core/library.h"
#include "core/state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTakeEverySec = 0.25;

// Wakes the loop at most every quarter second while results come in.
struct Waker {
    explicit Waker(LibraryJob& j) : job(j) {}
    LibraryJob& job;
    std::mutex mu;
    Clock::time_point last{};
    void poke() {
        if (!job.wake) return;
        std::lock_guard<std::mutex> g(mu);
        auto now = Clock::now();
        if (now - last < std::chrono::duration<double>(kTakeEverySec)) return;
        last = now;
        job.wake();
    }
};

// Lengths of the catalog's songs: from the cache when the file is unchanged,
// measured again otherwise. Files that cannot be read keep their catalog
// value and lose their cache entry, as do songs no longer in the catalog.
void check_known(LibraryJob& job) {
    std::vector<size_t> stale;
    std::vector<FileStamp> stamps(job.known.size());
    LengthCache& cache = job.cache;  // only the worker writes it until `done`
    size_t hits = 0;
    for (size_t i = 0; i < job.known.size() && !job.cancel.load(); ++i) {
        const auto& [path, secs] = job.known[i];
        if (!file_stamp(path, stamps[i])) continue;
        std::lock_guard<std::mutex> g(job.mu);
        auto it = cache.files.find(path);
        if (it == cache.files.end() || !(it->second.stamp == stamps[i])) {
            stale.push_back(i);
            continue;
        }
        ++hits;
        if (it->second.duration != 0 && it->second.duration != secs)
            job.lengths.emplace_back(path, it->second.duration);
    }
    library_parallel_for(stale.size(), [&](size_t k) {
        if (job.cancel.load()) return;
        const auto& [path, secs] = job.known[stale[k]];
        uint32_t measured = estimate_mp3_duration(path);
        std::lock_guard<std::mutex> g(job.mu);
        cache.files[path] = LengthEntry{stamps[stale[k]], measured};
        job.cache_changed = true;
        if (measured != 0 && measured != secs) job.lengths.emplace_back(path, measured);
    });
    if (job.cancel.load()) return;
    std::lock_guard<std::mutex> g(job.mu);
    if (cache.files.size() == hits + stale.size()) return;
    std::unordered_set<std::string> keep;
    for (const auto& k : job.known) keep.insert(k.first);
    std::erase_if(cache.files, [&](const auto& e) { return !keep.count(e.first); });
    job.cache_changed = true;
}

// The scan for songs not in the catalog yet: tags and length of each.
void scan_new(LibraryJob& job, Waker& waker) {
    std::unordered_set<std::string> have;
    have.reserve(job.known.size());
    for (const auto& k : job.known) have.insert(k.first);
    std::vector<std::string> files;
    for (auto& f : library_walk(job.root))
        if (!have.count(f)) files.push_back(std::move(f));
    job.total.store(files.size());
    job.walked.store(true);
    waker.poke();
    // Test hook: LUMORA_TEST_SCAN_PACE_US=N spends N microseconds more on
    // each file, as a slow disk would, so a test can close mid-scan.
    const char* pace_env = std::getenv("LUMORA_TEST_SCAN_PACE_US");
    const long pace_us = pace_env ? std::atol(pace_env) : 0;
    library_parallel_for(files.size(), [&](size_t i) {
        if (job.cancel.load(std::memory_order_relaxed)) return;
        if (pace_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
        FileStamp stamp;
        bool stamped = file_stamp(files[i], stamp);
        Track t = track_from_file(files[i]);
        {
            std::lock_guard<std::mutex> g(job.mu);
            if (stamped) job.cache.files[t.path] = LengthEntry{stamp, t.duration};
            job.cache_changed = true;
            job.found.push_back(std::move(t));
        }
        job.read.fetch_add(1);
        waker.poke();
    });
}

void job_run(std::shared_ptr<LibraryJob> job) {
    LengthCache old = length_cache_load(job->cache_path);
    // A loaded catalog is scanned only to finish a first scan cut short.
    const bool scan = !job->root.empty() && (job->known.empty() || old.scan_pending == job->root);
    // Checking the lengths of known songs runs a little below normal priority
    // (the reading threads inherit it): the interface and the audio come
    // first. A first scan is what the user is waiting for, with nothing to
    // play yet, so it keeps normal priority: on a busy machine a lowered one
    // made it several times slower than the same scan run on its own.
    if (!scan) setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 4);
    std::string marked;
    {
        std::lock_guard<std::mutex> g(job->mu);
        std::string pending = scan ? job->root : std::string();
        job->cache_changed = old.scan_pending != pending;
        job->cache = std::move(old);
        job->cache.scan_pending = pending;
        job->cache_loaded = true;
        if (scan && job->cache_changed) marked = length_cache_text(job->cache);
    }
    // The unfinished scan is on disk before anything it finds can reach a
    // saved catalog (a delete during the scan saves one): after a crash the
    // next start sees the mark and resumes the scan.
    if (!marked.empty()) state_write(job->cache_path, marked);
    check_known(*job);
    Waker waker(*job);
    if (scan && !job->cancel.load()) {
        job->scanning.store(true);
        scan_new(*job, waker);
    }
    {
        std::lock_guard<std::mutex> g(job->mu);
        job->scan_complete = !job->cancel.load();
    }
    job->done.store(true, std::memory_order_release);
    if (job->wake) job->wake();
}

// Moves what the worker has handed over into the library.
bool take_results(AppState& s, LibraryJob& job) {
    std::vector<Track> found;
    std::vector<std::pair<std::string, uint32_t>> lengths;
    {
        std::lock_guard<std::mutex> g(job.mu);
        found.swap(job.found);
        lengths.swap(job.lengths);
    }
    if (!lengths.empty()) {
        std::unordered_map<std::string, uint32_t> by_path(lengths.begin(), lengths.end());
        for (Track& t : s.library.tracks) {
            auto it = by_path.find(t.path);
            if (it != by_path.end()) t.duration = it->second;
        }
    }
    for (Track& t : found) s.library.tracks.push_back(std::move(t));
    if (!found.empty()) s.views.table_dirty = true;
    return !found.empty() || !lengths.empty();
}

// A scan that reached its end is no longer pending; the file must say so
// even when the scan found nothing new. Under the job's lock.
void clear_pending_if_complete(LibraryJob& job) {
    if (!job.scan_complete || job.cache.scan_pending.empty()) return;
    job.cache.scan_pending.clear();
    job.cache_changed = true;
}

// The catalog in natural order, as a first scan leaves it; the playing and
// focused songs stay pointed at.
void sort_keeping_current(AppState& s) {
    auto path_of = [&](int32_t i) {
        return i >= 0 && size_t(i) < s.library.tracks.size() ? s.library.tracks[size_t(i)].path : std::string();
    };
    std::string foc = path_of(s.views.focus);
    s.library.sort_natural();
    library_rows_moved(s);
    if (!foc.empty()) s.views.focus = s.library.find_path(foc);
    s.views.table_dirty = true;
}

}  // namespace

std::shared_ptr<LibraryJob> library_job_start(const Library& library, const std::string& root,
                                              const std::string& cache_path, void (*wake)()) {
    auto job = std::make_shared<LibraryJob>();
    job->root = root;
    job->cache_path = cache_path;
    job->wake = wake;
    job->known.reserve(library.tracks.size());
    for (const Track& t : library.tracks) job->known.emplace_back(t.path, t.duration);
    std::thread(job_run, job).detach();
    return job;
}

void library_job_begin(AppState& s) {
    if (s.library_job_started) return;
    s.library_job_started = true;
    s.library_job = library_job_start(s.library, s.library.scan_root, length_cache_path(), app_wake);
}

bool library_job_tick(AppState& s, double now) {
    if (!s.library_job) return false;
    LibraryJob& job = *s.library_job;
    const bool done = job.done.load(std::memory_order_acquire);
    if (!done && now - s.library_job_taken < kTakeEverySec) return false;
    s.library_job_taken = now;
    bool changed = take_results(s, job);
    if (!done) return changed;
    const bool scanned = job.scanning.load();
    bool cache_changed;
    auto cache = std::make_shared<LengthCache>();
    {
        std::lock_guard<std::mutex> g(job.mu);
        clear_pending_if_complete(job);
        cache_changed = job.cache_changed || !job.cache.scan_pending.empty();
        *cache = std::move(job.cache);
    }
    if (scanned) {
        sort_keeping_current(s);
        // A catalog that exists but could not be read is never saved over.
        if (!s.library.catalog_unreadable) saver_write_async(s.saver, s.library.catalog_path, s.library.catalog_text());
    }
    if (cache_changed) saver_write_async(s.saver, job.cache_path, [cache] { return length_cache_text(*cache); });
    app_trace_mark(scanned ? "library scanned" : "lengths checked");
    s.library_job.reset();
    memory_trim_soon(s);
    return true;
}

bool library_job_finish(AppState& s) {
    bool ok = true;
    if (s.library_job) {
        LibraryJob& job = *s.library_job;
        job.cancel.store(true);
        take_results(s, job);
        LengthCache cache;
        bool write = false;
        {
            std::lock_guard<std::mutex> g(job.mu);
            if (job.done.load()) clear_pending_if_complete(job);
            // Before the worker read the old cache there is nothing new to keep.
            write = job.cache_loaded && (job.cache_changed || !job.cache.scan_pending.empty());
            if (write) cache = job.cache;
        }
        // What was found is kept; an unfinished scan stays marked for the next start.
        if (write) ok = saver_write_now(*s.saver, job.cache_path, length_cache_text(cache));
        s.library_job.reset();
    }
    return ok;
}

std::string library_job_progress(const LibraryJob& job) {
    if (!job.scanning.load() || job.done.load()) return "";
    if (!job.walked.load()) return "Scanning...";
    return "Scanning: " + count_text(job.read.load()) + " of " + count_text(job.total.load());
}

std::string count_text(size_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
