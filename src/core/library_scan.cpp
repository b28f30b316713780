// Getting songs into the catalog: the folder walk, the first scan, adding
// paths, and refreshing durations. Reading a file's tags and length is the
// slow part, so it runs on every core while the catalog order stays the walk's.
#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unordered_set>

#include "core/duration.h"
#include "core/library.h"

namespace {

// stat follows symbolic links, so a link to a folder counts as a folder here; a failed stat
// (missing path, no permission) reads as not a folder.
bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Symbolic links to folders are not followed, which also keeps link loops
// from trapping the walk.
void walk(const std::string& dir, std::vector<std::string>& out) {
    // A trailing slash is not doubled: "/music/" and "/music" both give "/music/a.mp3".
    std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    // Entries arrive sorted by name, so the output is a depth-first walk in byte order, which the
    // catalog keeps.
    for (auto& [name, type] : library_folder_entries(dir)) {
        std::string p = base + name;
        if (type == DT_DIR) {
            walk(p, out);
        } else if (type == DT_REG) {
            out.push_back(std::move(p));
        } else if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat lst {};
            // lstat examines the entry itself, so a real folder whose type the file system did not
            // report is still walked. A link to a folder is not walked. A link to a regular file
            // passes is_regular, which follows it, and is kept under the link's path; an entry
            // lstat cannot read is skipped.
            if (::lstat(p.c_str(), &lst) != 0) continue;
            if (S_ISDIR(lst.st_mode)) walk(p, out);
            else if (is_regular(p)) out.push_back(std::move(p));
        }
    }
}

}  // namespace

void library_parallel_for(size_t n, const std::function<void(size_t)>& fn) {
    // hardware_concurrency may return 0; the clamp turns that into 1, and a large count stops at
    // 8.
    unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
    // Fewer than two items or one worker: everything runs on the calling thread in index order.
    if (n < 2 || workers == 1) {
        for (size_t i = 0; i < n; ++i) fn(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    // At most min(workers, n) threads start: with 8 workers and n = 3, three threads start.
    for (unsigned w = 0; w < workers && w < n; ++w)
        pool.emplace_back([&] {
            // Each index is claimed atomically, so every i in 0..n-1 runs exactly once, in no
            // fixed order; fn must tolerate concurrent calls for different indices.
            for (size_t i; (i = next++) < n;) fn(i);
        });
    // Joining before return makes every fn(i) finished and its writes visible to the caller.
    for (auto& t : pool) t.join();
}

namespace {

std::vector<Track> tracks_for(const std::vector<std::string>& paths) {
    // Sized up front so each worker writes only its own slot; the results keep the order of paths
    // whichever thread finishes first.
    std::vector<Track> out(paths.size());
    library_parallel_for(paths.size(), [&](size_t i) { out[i] = track_from_file(paths[i]); });
    return out;
}

}  // namespace

// A line break cannot be stored in the catalog's line format, so such a file
// could never be found again under its own path: it is left out.
bool library_storable_path(std::string_view path) {
    return path.find('\n') == std::string_view::npos && path.find('\r') == std::string_view::npos;
}

bool library_skipped_folder(std::string_view name) {
    return name == ".lumoramusic" || name == ".lumoramusic-trash" || name == "Lumora Music Phone Cuts";
}

std::vector<std::pair<std::string, unsigned char>> library_folder_entries(const std::string& dir) {
    std::vector<std::pair<std::string, unsigned char>> entries;
    DIR* d = ::opendir(dir.c_str());
    // An unopenable folder yields no entries, so the walk skips it silently.
    if (!d) return entries;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const unsigned char type = e->d_type;
        // Skipped names are dropped only for entries that may be folders; a regular file with such
        // a name is still listed.
        if ((type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) && library_skipped_folder(name)) continue;
        entries.emplace_back(name, type);
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool library_path_skipped(std::string_view path) {
    // Each '/'-separated component is checked: "/home/u/.lumoramusic/x.mp3" is skipped at its
    // ".lumoramusic" component.
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (library_skipped_folder(path.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> library_walk(const std::string& dir) {
    std::vector<std::string> out;
    // A walk started inside the state folder or a trash finds nothing either.
    if (library_path_skipped(dir)) return out;
    std::vector<std::string> files;
    walk(dir, files);
    for (auto& f : files)
        if (is_audio_ext(f) && library_storable_path(f)) out.push_back(std::move(f));
    return out;
}

void Library::scan_folder(const std::string& dir) {
    // scan_folder appends without checking for paths already in the catalog, unlike add_paths.
    if (!is_dir(dir)) return;
    std::vector<Track> found = tracks_for(library_walk(dir));
    for (Track& t : found) tracks.push_back(std::move(t));
}

void Library::add_path(const std::string& path) { add_paths({path}); }

void Library::add_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (is_dir(path)) {
            for (std::string& f : library_walk(path)) files.push_back(std::move(f));
        } else if (is_regular(path) && is_audio_ext(path) && library_storable_path(path) &&
                   !library_path_skipped(path)) {
            files.push_back(path);
        }
    }
    if (files.empty()) return;
    std::unordered_set<std::string> have;
    for (const Track& t : tracks) have.insert(t.path);
    std::vector<std::string> fresh;
    for (auto& f : files)
        if (have.insert(f).second) fresh.push_back(std::move(f));
    for (Track& t : tracks_for(fresh)) tracks.push_back(std::move(t));
}

void Library::refresh_durations() {
    std::vector<uint32_t> secs(tracks.size());
    library_parallel_for(tracks.size(), [&](size_t i) { secs[i] = estimate_mp3_duration(tracks[i].path); });
    for (size_t i = 0; i < tracks.size(); ++i)
        if (secs[i] != 0) tracks[i].duration = secs[i];
}

int Library::find_path(const std::string& path) const {
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].path == path) return static_cast<int>(i);
    // Linear search; gives the first matching index, or -1 when the path is absent.
    return -1;
}
