// The Trash view: the deleted songs with restore and move on to the system
// Trash, "Restore All" and "Empty Trash" with its confirmation; and the toast
// beside the song table's title with its Undo offer. Drawing only files
// requests; the trash's per-frame step carries them out.
#pragma once
#include <string>

struct AppState;
struct TrashEntry;

// How long a trash status (and the Undo offer) stays on screen, seconds.
constexpr double kTrashToastSec = 8.0;

void draw_trash_panel(AppState& state);
void draw_trash_empty_state(AppState& state);
void draw_trash_table(AppState& state);
void draw_trash_row(AppState& state, int index);
// The "##empty_trash" popup (opened by "Empty Trash...").
void draw_trash_confirm(AppState& state);
// The status and the Undo button, right of the song table's title.
void draw_trash_toast(AppState& state);

// --- decisions ---
// Whether the trash status is still to be shown at interface time `now`.
bool trash_status_fresh(const AppState& state, double now);
// Whether the Undo offer is still up at `now`.
bool trash_undo_offered(const AppState& state, double now);
// Undo: the newest entry is restored on the next frame.
void trash_undo(AppState& state);
// The "Deleted" column: "%b %d, %H:%M" in local time.
std::string trash_when_text(const TrashEntry& entry);
