#pragma once
#include <string>
#include <vector>

#include "core/backup.h"
#include "core/points_edit.h"

// Undo and redo of the shared points history, and backups, from the title
// line of the song table; the state is AppState::hist_ui. Main thread only.

struct AppState;

struct HistUi {
    double refresh_at = 0;   // UI time of the next safety re-read of the labels; 0 = read now
    std::string undo_label;  // what an undo would take back (empty: nothing)
    std::string redo_label;  // what a redo would bring back
    std::string message;     // the last result text
    double message_time = -100;
    std::vector<BackupInfo> backups;  // listed in the popup
    // The history position and the points file as last read; either changing
    // (the tool recorded a step, the player saved points) re-reads the labels.
    IoFileStamp pos_stamp;
    IoFileStamp points_stamp;
    int waiting = 0;  // an undo (-1) or redo (+1) waiting for the command line's lock
};

// The Undo, Redo and Backups... controls and the last message (the song
// table's title line).
void hist_ui_buttons(AppState& s);
// Re-reads the labels when the history or the points file changed on disk.
void hist_ui_refresh(AppState& s);
// Undo or redo at once, or, while the command line holds the history, once
// it lets go (tried again each frame by hist_ui_keys); the frame never waits.
void hist_ui_undo(AppState& s);
void hist_ui_redo(AppState& s);
void hist_ui_retry(AppState& s);
// Ctrl+Z and Ctrl+Shift+Z outside the I/O mode (per frame).
void hist_ui_keys(AppState& s);
// The "##backups" popup: back up now, or restore one of the list.
void hist_ui_backups_popup(AppState& s);
// Puts a backup back and reloads what it replaced: the catalog, the
// originals, the I/O settings (the points come through the points watcher).
void hist_ui_restore(AppState& s, const std::string& name);
// Sets the message shown after the controls.
void hist_ui_say(AppState& s, const std::string& text);
