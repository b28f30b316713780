// Undo history of the points and practice files: snapshots of both whole
// files in ~/.lumoramusic/history/NNNN/, a cursor in pos.toml, shared by the
// player and the tool and serialised by an flock on history/lock.
#pragma once
#include <string>

struct HistPos {
    int cur = 0;  // snapshot matching the live file when nothing was edited since; 0 = none
    int top = 0;  // newest snapshot redo can reach
};

// Takes the exclusive history lock (waits); close() the result to release.
// Negative when the lock file cannot be opened (callers then go on unlocked).
int hist_lock();
// state_home() + "/history/" + n as %04d.
std::string hist_entry(int n);
HistPos hist_pos_load();
bool hist_pos_save(const HistPos& pos);
// Records the live file as "Start"/"Edits" when it differs from snapshot cur.
// False when a snapshot was due but could not be written (the cursor then
// stays where it was, so undo keeps working on the steps that exist).
bool hist_checkpoint();
// Records the live file as `label` when it differs from snapshot cur; false
// as for hist_checkpoint.
bool hist_commit(const std::string& label);
// The newest snapshot number, at most `top`, up to which every snapshot
// exists: a damaged pos.toml may claim far more steps than were ever made.
int hist_last_existing(int top);
// Steps back / forward; the label of the step, or "" when nothing happened.
std::string hist_undo();
std::string hist_redo();
// The same without waiting: while another program holds the lock nothing is
// done, `busy` is set and "" returned.
std::string hist_undo_try(bool& busy);
std::string hist_redo_try(bool& busy);
// What hist_undo / hist_redo would report; reads without the lock.
std::string hist_undo_label();
std::string hist_redo_label();
