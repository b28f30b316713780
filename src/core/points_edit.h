// The one way to change In/Out points. Every writer of io_points.toml (the
// tool's set and autoio, the player's I/O mode and its "Clear I/O") goes
// through io_points_edit, so the player and the tool can edit at the same
// time without losing each other's changes.
//
// Lock: the history lock (history/lock, an flock; see core/history.h) is
// held from reading the file until the history step is committed. History
// undo and redo take the same lock, so no write of the file falls between
// this function's read and its save.
//
// Guarantees: the file is read afresh under the lock; only the entries of
// the named songs change; a pair with In at or after Out (or a value that is
// not a finite number) is never written; a file that exists but cannot be
// read is never saved over; every write (points, history) is checked and a
// failure is reported in the result, never as success.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/points.h"

// What a change decided for one song.
enum class IoVerdict {
    Keep,    // leave the song as it is
    Write,   // store the changed points (no points: the entry is removed)
    Refuse,  // stop: nothing at all is written
};

struct IoEditRequest {
    std::vector<std::string> songs;  // song paths, resolved by the caller; repeats allowed
    // Called under the lock, in order, for each song with its current points
    // (-1/-1 when it has none); changes them and says what to do.
    std::function<IoVerdict(const std::string& song, IoSaved& points)> change;
    bool checkpoint = false;  // snapshot the file as it was first ("Start"/"Edits")
    std::string label;        // commit a history step with this label; "" = none
    bool wait = true;         // false: return `busy` at once when the lock is taken
    bool lock_held = false;   // the caller holds the history lock already (HistLock)
    // Called under the lock before anything is read: false means the songs
    // were resolved from a catalog that has changed since (an organize moved
    // them), and nothing is written; the result says `stale`.
    std::function<bool()> still_valid;
    // The caller's copy, when it keeps one: `known_text` is the file's text as
    // it last read or wrote it, `known` the points parsed from that text. When
    // the file still holds exactly that text, `known` is edited in place
    // instead of parsing the file again; it always ends up matching the file.
    IoStore* known = nullptr;
    const std::string* known_text = nullptr;
};

// Identity of the points file on disk. Every atomic save makes a new inode,
// so two saves within one clock tick still differ.
struct IoFileStamp {
    int64_t mtime_ns = 0;
    int64_t size = -1;  // -1 = no file
    uint64_t inode = 0;
    bool operator==(const IoFileStamp&) const = default;
};

struct IoEditResult {
    bool ok = false;        // everything asked for was done (or nothing needed doing)
    bool busy = false;      // wait = false and another process held the lock
    bool refused = false;   // a change refused, or produced an invalid pair
    bool stale = false;     // still_valid said no: resolve the songs again and retry
    int changed = 0;        // songs whose entry changed
    std::string error;      // why it failed, for the user
    IoStore store;          // the points as they now are on disk (when ok and not in_place)
    bool in_place = false;  // the edit was made in the caller's `known` (store is empty)
    std::string text;       // the file's text now (when ok)
    IoFileStamp stamp;      // the file right after the edit, taken under the lock
};

// Runs one edit (see the guarantees above).
IoEditResult io_points_edit(const IoEditRequest& request);
// The file's identity now.
IoFileStamp io_file_stamp(const std::string& path);
// Finite values, and In before Out when both are set.
bool io_points_valid(const IoSaved& points);
// Neither an In (>= 0) nor an Out (> 0): such a song has no entry.
bool io_points_empty(const IoSaved& points);
