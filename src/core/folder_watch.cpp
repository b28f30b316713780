// The remembered folder tree behind the new-songs watcher. On a library of
// 20,000 songs in a few thousand folders, a look that finds nothing changed
// costs one stat per folder instead of one per song.
#include "core/folder_watch.h"

#include <dirent.h>
#include <sys/stat.h>

#include "core/library.h"
#include "core/track.h"

namespace {

int64_t mtime_ns(const struct stat& st) { return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec; }

struct Look {
    FolderWatch& before;  // given up folder by folder as the look goes
    FolderWatch after;
    int64_t from_ns, to_ns;
    std::vector<std::string> found;
};

// Reads one folder: its subfolders are kept, its audio files are statted.
// The walk's rules hold: folder links are not followed.
void read_folder(Look& look, const std::string& dir, FolderWatchDir& out) {
    const std::string base = dir.back() == '/' ? dir : dir + "/";
    for (auto& [name, type] : library_folder_entries(dir)) {
        std::string p = base + name;
        if (type == DT_DIR) {
            out.subdirs.push_back(std::move(p));
            continue;
        }
        if (type == DT_UNKNOWN) {
            struct stat lst {};
            if (::lstat(p.c_str(), &lst) != 0) continue;
            if (S_ISDIR(lst.st_mode)) {
                out.subdirs.push_back(std::move(p));
                continue;
            }
        } else if (type != DT_REG && type != DT_LNK) {
            continue;
        }
        if (!is_audio_ext(p) || !library_storable_path(p)) continue;
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int64_t t = mtime_ns(st);
        if (t > look.to_ns) out.recheck = true;  // still being written: its turn is a later look
        else if (t > look.from_ns) look.found.push_back(std::move(p));
    }
}

void visit(Look& look, const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    FolderWatchDir now;
    now.mtime_ns = mtime_ns(st);
    auto was = look.before.dirs.find(dir);
    const bool same = was != look.before.dirs.end() && was->second.mtime_ns == now.mtime_ns && !was->second.recheck;
    if (same) {
        now.subdirs = std::move(was->second.subdirs);
    } else {
        read_folder(look, dir, now);
        // A folder time this recent may not yet tell a later change apart
        // (file systems with whole-second times): read it once more.
        if (now.mtime_ns > look.to_ns) now.recheck = true;
    }
    auto& kept = look.after.dirs[dir] = std::move(now);
    for (const std::string& sub : kept.subdirs) visit(look, sub);
}

}  // namespace

std::vector<std::string> folder_watch_scan(FolderWatch& w, const std::string& root, int64_t from_ns, int64_t to_ns) {
    if (root.empty() || library_path_skipped(root)) return {};
    Look look{w, {}, from_ns, to_ns, {}};
    look.after.dirs.reserve(w.dirs.size());
    visit(look, root);
    // Folders that are gone drop out with the old tree.
    w = std::move(look.after);
    return std::move(look.found);
}
