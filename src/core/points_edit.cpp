#include "core/points_edit.h"

#include <cerrno>
#include <cmath>
#include <sys/stat.h>

#include "core/history_locked.h"
#include "core/state.h"

IoFileStamp io_file_stamp(const std::string& path)
{
    IoFileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = int64_t(st.st_size);
    s.inode = uint64_t(st.st_ino);
    return s;
}

bool io_points_empty(const IoSaved& p)
{
    return !(p.in >= 0) && !(p.out > 0);
}

bool io_points_valid(const IoSaved& p)
{
    if (!std::isfinite(p.in) || !std::isfinite(p.out)) return false;
    return !(p.in >= 0 && p.out > 0 && p.in >= p.out);
}

namespace {

// The file as it is; false when it exists but cannot be read, so that an
// unreadable file is never replaced by the few entries this edit knows.
bool load_fresh(const std::string& path, IoStore& store)
{
    std::string text;
    if (!state_read(path, text)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
    }
    store = io_store_parse(text);
    return true;
}

bool same(const IoSaved& a, const IoSaved& b)
{
    return io_points_empty(a) ? io_points_empty(b) : a.in == b.in && a.out == b.out;
}

}  // namespace

IoEditResult io_points_edit(const IoEditRequest& req)
{
    IoEditResult r;
    HistLock lock(req.wait);
    if (lock.busy) {
        r.busy = true;
        r.error = "points file busy";
        return r;
    }
    if (req.checkpoint && !hist_checkpoint_locked()) {
        r.error = "could not write the undo history";
        return r;
    }
    const std::string path = io_store_file();
    IoStore store;
    if (!load_fresh(path, store)) {
        r.error = "could not read " + path;
        return r;
    }
    for (const std::string& song : req.songs) {
        auto it = store.find(song);
        IoSaved before = it != store.end() ? it->second : IoSaved{};
        IoSaved p = before;
        IoVerdict v = req.change(song, p);
        if (v == IoVerdict::Keep) continue;
        if (v == IoVerdict::Refuse || !io_points_valid(p)) {
            r.refused = true;
            r.error = "In must come before Out";
            return r;
        }
        if (same(before, p)) continue;
        if (io_points_empty(p)) store.erase(song);
        else store[song] = p;
        ++r.changed;
    }
    if (r.changed > 0 && !io_store_save(store, path)) {
        r.error = "could not save " + path;
        return r;
    }
    r.stamp = io_file_stamp(path);
    r.store = std::move(store);
    if (!req.label.empty() && !hist_commit_locked(req.label)) {
        r.error = "could not write the undo history";
        return r;
    }
    r.ok = true;
    return r;
}
