/*
 * Applies one batch of In/Out point changes to the points file while holding the history lock.
 * io_points_edit checks the lock, the caller's validity callback and an optional checkpoint, then
 * reads the file afresh. It edits either the caller's cached store, when its text still matches
 * the file, or a fresh parse, and calls the change callback for each song. Undo records earlier
 * entries so that a refusal or failed write restores the cached store. Changed text is written
 * through a history step; a labelled request with no changes still commits a step.
 */
#include "core/points_edit.h"

#include <cerrno>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "core/history_locked.h"
#include "core/state.h"

IoFileStamp io_file_stamp(const std::string& path) {
    IoFileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return s;
    // Example: 1 s plus 500 ns gives 1000000500; a failed stat leaves size -1, meaning no file.
    s.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.size = int64_t(st.st_size);
    s.inode = uint64_t(st.st_ino);
    return s;
}

// Written as negations so a NaN point counts as unset.
bool io_points_empty(const IoSaved& p) { return !(p.in >= 0) && !(p.out > 0); }

bool io_points_valid(const IoSaved& p) {
    if (!std::isfinite(p.in) || !std::isfinite(p.out)) return false;
    // In 5 with Out 3 is invalid; In 5 with Out -1 is valid, since Out is unset.
    return !(p.in >= 0 && p.out > 0 && p.in >= p.out);
}

namespace {

// The file's text (`had` false when there is none); false when it exists but
// cannot be read, so that an unreadable file is never replaced by the few
// entries this edit knows.
bool read_fresh(const std::string& path, std::string& text, bool& had) {
    had = state_read(path, text);
    if (had) return true;
    struct stat st {};
    // Only a missing file (ENOENT) counts as empty; any other failure returns false.
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool same(const IoSaved& a, const IoSaved& b) {
    // Two empty pairs count as equal whatever their values, so -1/-1 and -2/0 are not a change.
    return io_points_empty(a) ? io_points_empty(b) : a.in == b.in && a.out == b.out;
}

// Entries as they were before this edit touched them, to put back when the
// edit stops half-way in the caller's own copy.
struct Undo {
    IoStore& store;
    std::vector<std::pair<std::string, std::optional<IoSaved>>> was;
    void note(const std::string& song) {
        auto it = store.find(song);
        was.emplace_back(song, it != store.end() ? std::optional<IoSaved>(it->second) : std::nullopt);
    }
    void revert() {
        // Undone newest first, so for a song listed twice the earliest recorded state wins.
        for (auto it = was.rbegin(); it != was.rend(); ++it) {
            if (it->second) store[it->first] = *it->second;
            else store.erase(it->first);
        }
        was.clear();
    }
};

}  // namespace

IoEditResult io_points_edit(const IoEditRequest& req) {
    IoEditResult r;
    std::optional<HistLock> lock;
    // The lock is taken only when the caller does not hold it already; the optional releases it on
    // return.
    if (!req.lock_held) lock.emplace(req.wait);
    if (lock && lock->busy) {
        r.busy = true;
        r.error = "points file busy";
        return r;
    }
    if (req.still_valid && !req.still_valid()) {
        r.stale = true;
        r.error = "the catalog changed";
        return r;
    }
    if (req.checkpoint && !hist_checkpoint_locked()) {
        r.error = "could not write the undo history";
        return r;
    }
    const std::string path = io_store_file();
    std::string text;
    bool had_file = false;
    if (!read_fresh(path, text, had_file)) {
        r.error = "could not read " + path;
        return r;
    }
    IoStore parsed;
    // Both pointers must be given and the cached text must equal the file byte for byte.
    r.in_place = req.known && req.known_text && *req.known_text == text;
    IoStore& store = r.in_place ? *req.known : (parsed = io_store_parse(text));
    Undo undo{store, {}};
    for (const std::string& song : req.songs) {
        auto it = store.find(song);
        IoSaved before = it != store.end() ? it->second : IoSaved{};
        IoSaved p = before;
        IoVerdict v = req.change(song, p);
        if (v == IoVerdict::Keep) continue;
        // A refusal undoes every earlier change of this batch in the caller's store, and nothing
        // is written.
        if (v == IoVerdict::Refuse || !io_points_valid(p)) {
            undo.revert();
            r.refused = true;
            r.error = "In must come before Out";
            return r;
        }
        if (same(before, p)) continue;
        undo.note(song);
        if (io_points_empty(p)) store.erase(song);
        else store[song] = p;
        ++r.changed;
    }
    if (r.changed > 0) {
        std::string next = io_store_text(store);
        const HistStep step = hist_write_step_locked(path, next, text, had_file, false, req.label);
        if (step != HistStep::Done) {
            undo.revert();
            r.error = step == HistStep::WriteFailed ? "could not save " + path
                                                    : "could not write the undo history; nothing was changed";
            return r;
        }
        text = std::move(next);
    } else if (!req.label.empty() && !hist_commit_locked(req.label)) {
        r.error = "could not write the undo history";
        return r;
    }
    r.stamp = io_file_stamp(path);
    r.text = std::move(text);
    if (!r.in_place) r.store = std::move(parsed);
    r.ok = true;
    return r;
}
