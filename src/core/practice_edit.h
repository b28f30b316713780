// The one way to change practice settings. Like io_points_edit it holds the
// history lock from reading practice.toml until the history step is
// committed, so the tool and the player never lose each other's changes and
// every change can be undone. flock is not re-entrant: never call this while
// holding the lock (inside io_points_edit's change, for instance).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/practice.h"

struct PracticeEditRequest {
    std::vector<std::string> songs;  // song paths; repeats allowed
    // Called under the lock, in order, with each song's current settings;
    // false leaves that song as it was.
    std::function<bool(const std::string& song, PracticeSet& s)> change;
    std::string label;       // the history step; "" = no step
    bool wait = true;        // false: return `busy` at once when the lock is taken
    bool lock_held = false;  // the caller holds the history lock already (HistLock)
};

struct PracticeEditResult {
    bool ok = false;
    bool busy = false;
    int changed = 0;
    std::string error;
    PracticeStore store;  // the settings as they now are on disk (when ok)
};

PracticeEditResult practice_edit(const PracticeEditRequest& request);
