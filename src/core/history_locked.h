// History steps for callers that already hold the history lock, so that a
// whole read-modify-write of the points file (the tool's set command) can run
// as one locked step. The public hist_checkpoint/hist_commit take the lock
// themselves; flock is not re-entrant, so never call those while holding it.
#pragma once
#include <string>

// Holds hist_lock() for one scope. HistLock(false) does not wait: when
// another process holds the lock it takes nothing and sets `busy`.
struct HistLock {
    int fd;
    bool busy = false;
    HistLock();
    explicit HistLock(bool wait);
    ~HistLock();
    HistLock(const HistLock&) = delete;
    HistLock& operator=(const HistLock&) = delete;
};

// Both return false when a snapshot or the position could not be written
// (true when there was nothing to record).
bool hist_checkpoint_locked();
bool hist_commit_locked(const std::string& label);

// What became of one locked edit's file write and its history step.
enum class HistStep {
    Done,         // the file holds the new text and the step is recorded
    WriteFailed,  // nothing changed
    StepFailed,   // the step could not be recorded, so the file was put back
};
// The one rule for every edit of a file the history keeps (points,
// practice), while holding the lock: with `checkpoint` the files as they are
// are snapshotted first; the new text is written, then the step `label` ("" =
// none) committed; a change that undo could not take back is not kept, so a
// failed commit puts the file back (`old_text`, or no file when !had_file).
HistStep hist_write_step_locked(const std::string& path, const std::string& new_text, const std::string& old_text,
                                bool had_file, bool checkpoint, const std::string& label);
