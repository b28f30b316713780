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
