#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Deleting songs from the player: the Delete key and the row menu file
// requests; the trash's per-frame step carries them out through the player's
// own delete step, which stops the playing song, keeps every index the player
// holds into the song list on its song, and saves once per batch.

struct AppState;

// Asks for these songs to go to the trash on the next frame.
void song_delete_request(AppState& state, const std::vector<std::string>& paths);

// Moves songs to the trash now: each file into its trash folder, out of the
// playlists and the catalog; the trash index and the catalog are saved once
// at the end and Now Playing published once. `now` is the interface clock
// (for the Undo offer). Returns how many songs left the library; the trash
// status says what happened (a refusal or failure keeps its song).
int song_delete_batch(AppState& state, const std::vector<std::string>& paths, double now);
// One song; false when it is not in the library, refused or failed.
bool song_delete(AppState& state, const std::string& path, double now);

// Removes tracks (sorted, distinct indices) keeping the others' order;
// `current`, `focus`, the open album's first track and the lyrics' and
// chords' song indices follow their songs.
void lib_erase_tracks(AppState& state, const std::vector<int32_t>& indices);
void lib_erase_track(AppState& state, int32_t index);

// The trash's per-frame step with the player's hooks (first load, deletes,
// restores, moves on to the system Trash, the toast clock).
void trash_ui_tick(AppState& state);

// The Trash view: the deleted songs with restore and move on to the system
// Trash, "Restore All" and "Empty Trash" with its confirmation; and the toast
// beside the song table's title with its Undo offer. Drawing only files
// requests; the trash's per-frame step carries them out.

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
// The status and "Undo Delete" in a toast at the bottom centre of the window
// it is called from (the song list), above the dock.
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
