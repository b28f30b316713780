#pragma once
#include <atomic>
#include <cstdint>
#include <imgui.h>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/player.h"
#include "audio/trim_job.h"
#include "core/io_settings.h"
#include "core/originals.h"
#include "core/points.h"
#include "core/points_edit.h"
#include "core/points_rules.h"

// The I/O editing mode: the loaded song's In and Out points, setting,
// nudging, dragging, undo and redo per song, looping between them and
// stopping at Out, and keeping io_points.toml in step both ways.

struct AppState;

// --- the per-frame tick and its steps ---
void io_tick(AppState& state);
// First use: fixes the file paths and loads points, settings and originals.
void io_load_once(AppState& state);
void io_switch_track(AppState& state);
// Takes over what another program wrote to the points file.
void io_store_watch(AppState& state);
// Saves the loaded song's points when they changed (that song only), on a
// worker once they have not changed for a moment; when another program holds
// the lock it tries again later. A failure is said in the I/O row.
void io_persist(AppState& state);
// Saves now, waiting for a save under way and for the lock (before the loaded
// song changes, and at quit).
void io_persist_wait(AppState& state);
// How far past Out the playhead must be for a seek to count as leaving
// the loop (the seam touches Out itself).
inline constexpr float kIoPastOutSec = 0.05f;
// Hands the loop or the stop at Out to the engine (see io_play_span); a
// playhead found past Out while looping turns the loop off first.
void io_loop_tick(AppState& state);
// The span the engine keeps to now: a loop In..Out while looping, the end at
// Out outside I/O mode, nothing while a handle is dragged or Out is unset.
PlaySpan io_play_span(const AppState& state);

// --- point changes ---
// The only way points change with undo.
void io_apply(AppState& state, float in, float out);
void io_set_in(AppState& state);
void io_set_out(AppState& state);
void io_nudge(AppState& state, bool out_side, float delta);
void io_clear(AppState& state);
void io_undo(AppState& state);
void io_redo(AppState& state);
void io_undo_swap(AppState& state, const std::string& new_path);
void io_toggle_loop(AppState& state);
void io_set_mode(AppState& state, bool on);
// Forgets a song's points everywhere: the live ones when it is loaded, its
// undo stacks and its entry in the file. False when the file could not be
// written (the message says why).
bool io_clear_song_points(AppState& state, const std::string& path);
// The same for several songs as one history step labelled `label`.
bool io_clear_songs_points(AppState& state, const std::vector<std::string>& paths, const std::string& label);
// Gives one song these points as one history step labelled `label`, live
// too when it is loaded (its per-song undo starts afresh). False when the
// file could not be written (the message says why).
bool io_set_song_points(AppState& state, const std::string& path, IoSaved points, const std::string& label);
// The points a restored original takes: the trimmed file's points moved
// into the original's time by the trim's span; a point the trimmed file
// lacks becomes the span's edge (none where the trim had none).
IoSaved io_restored_points(IoSaved trimmed, IoSaved span);
// The span of the original that a trim of [in, out) leaves, given the span
// the song already held (none: it was not trimmed before).
IoSaved io_trimmed_span(IoSaved before, float in, float out, bool to_out);
// Length of the loaded song: the engine's, else the catalog's.
float io_song_length(const AppState& state);
// The span to export: [In or 0, Out or the length); false when empty or no song.
bool io_resolve_range(const AppState& state, int32_t& index, float& in, float& out);
// "--" for a negative time, else "m:ss.s".
std::string io_fmt_time(float seconds);
// The message for a rule's note ("" for none).
const char* io_note_text(IoRuleNote note);

// --- snapping to beats and looping bars ---
// `t` moved to the nearest beat while snapping is on, else `t`.
float io_snap_time(const AppState& state, float t);
// The nearest beat to t on a grid of `beat` seconds through `origin`.
double io_nearest_beat(double t, double beat, double origin);
// In or Out at the playhead, on the nearest beat while snapping.
void io_set_in_snapped(AppState& state);
void io_set_out_snapped(AppState& state);
// A nudge: one beat that way while snapping (fine steps never snap).
void io_nudge_snapped(AppState& state, bool out_side, float delta, bool fine);
// In and Out on whole bars [first, last] of the chord grid, as one undo
// step, and looping on; false (message says why) without bars.
bool io_loop_bars(AppState& state, int32_t first, int32_t last);
// The bar under the playhead looped (the "Loop this bar" key).
void io_loop_this_bar(AppState& state);
// The small Snap toggle at (x, y) of the window (I/O mode with a beat grid).
void draw_io_snap_toggle(AppState& state, float x, float y);

// --- keys ---
void handle_io_keys(AppState& state);
void io_edit_keys(AppState& state);

// --- drawing, in the transport bar ---
void draw_io_mode_button(AppState& state);
void draw_io_buttons(AppState& state, float x, float y);
void draw_io_hint_strip(AppState& state, float x, float y);
void draw_io_fade_controls(AppState& state);
// Where the two handles stand, in pixels: at their points, pushed apart to a
// few pixels when the points are closer; `split` divides their hit areas.
struct IoHandleSpots {
    float in_x = 0, out_x = 0;
    float split = 0;
};
IoHandleSpots io_handle_spots(float in_px, float out_px, bool in_set, bool out_set);
// The handles' hit areas over the bar at (x, y) of the window, width x
// height (call before the bar, so they win the mouse over it). The side
// hovered or held: 0 In, 1 Out, -1 none.
int io_drag_handles(AppState& state, float x, float width, float y, float height);
void draw_io_bar_marks(const AppState& state, ImDrawList* list, float x0, float x1, float y, float half);
void draw_io_marker(ImDrawList* list, float x, float y, float half, float tip, ImU32 colour);

// State of the I/O editing mode and of its trim, save-copy and restore jobs,
// owned by AppState as its `io` member. Main thread only, except the job
// record, which a worker fills (see IoJob).

// One point change, for undo and redo.
struct IoEdit {
    float old_in = -1, old_out = -1;
    float new_in = -1, new_out = -1;
};

// The undo and redo stacks of one song.
struct IoUndoState {
    std::string undo_path;
    std::vector<IoEdit> undo;
    std::vector<IoEdit> redo;
};

// One save of the loaded song's points, shared by the frame and its worker.
struct IoPointsSave {
    std::mutex mu;  // guards everything below
    bool running = false;
    bool done = false;  // the result is there for the frame
    std::string path;   // the song it saved
    IoSaved points;
    IoEditResult result;
};

struct IoState {
    bool active = false;  // I/O editing mode is on
    std::string path;     // the song whose points io_in/io_out hold
    std::string message;  // the status after the points in the I/O row

    std::string undo_path;  // the song the two stacks below belong to
    std::vector<IoEdit> undo;
    std::vector<IoEdit> redo;
    std::map<std::string, IoUndoState> undo_by_song;  // other songs' stacks, until exit

    IoStore store;            // every song's points, as last read or written
    std::string store_text;   // the file's text `store` was read from or written as
    std::string store_path;   // empty until the first tick loads everything
    IoFileStamp store_stamp;  // the points file as last seen

    std::shared_ptr<IoJob> job;  // the running job, until collected
    // Set by a job's catalog save that failed (app/catalog_save.h).
    std::shared_ptr<std::atomic<bool>> catalog_failed = std::make_shared<std::atomic<bool>>(false);

    bool dragging = false;  // an In or Out handle is held
    float drag_saved_in = -1, drag_saved_out = -1;
    float drag_grab = 0;         // point minus pointer time when grabbed: no jump on a grab
    bool drag_out = false;       // the handle held is Out's
    int handle_hot = -1;         // the handle under the pointer or held this frame: 0 In, 1 Out
    bool snap = true;            // snap points to beats when the song has a beat grid
    int32_t bar_drag_from = -1;  // the chord grid's bar a drag across bars began on

    // Fade lengths and phone-cut options, saved to io_settings.toml
    // (settings.path is empty until the first tick).
    IoSettings settings;

    IoOriginals originals;
    IoTrimSpans trim_spans;  // of the songs in `originals`, kept in the same file
    std::string originals_path;

    bool export_request = false;  // open the save-copy popup on the next draw
    bool export_open = false;     // the popup is open this frame
    char clip_name[128] = {};
    bool clip_practice = false;  // bake the song's speed and transpose into the copy

    // A save that failed: not tried again until the points change once more.
    std::string failed_path;
    IoSaved failed_points;
    // The loaded song's points on their way to the file: saved by a worker a
    // moment after the last change (a run of nudges is one write).
    std::shared_ptr<IoPointsSave> save = std::make_shared<IoPointsSave>();  // shared with the worker
    IoSaved save_points;                                                    // the live points the pause is counted for
    double save_at = 0;                                                     // when they are due; 0 = nothing waiting
};

// What track start asks of the I/O editing mode.

struct AppState;

// Where a song starts playing: its stored In point when it has one above 0
// (with or without I/O mode), else 0. Loads the points on first use.
float io_start_at(AppState& state, const std::string& path);
// Length of the fade-in used when starting at an In point (the I/O fade-in).
uint32_t io_fade_in_ms(const AppState& state);

// Trim, save-copy and restore jobs: one at a time, cut or copied on a worker
// thread, committed on the main thread (renames, originals, catalog, the
// playing song reloaded in place), reported in the I/O status line.

struct AppState;

// A job for the current song's span, or null with the reason in the message.
std::shared_ptr<IoJob> io_export_prep(AppState& state, IoJobKind kind);
// Trims the loaded song to its points, keeping the first original.
void io_export_replace(AppState& state);
// The file stem of a copy named `name` (':' and '/' become '-').
std::string io_clip_stem(const std::string& name);
// Saves the span as a new song named `name` beside the loaded one.
void io_export_new(AppState& state, const std::string& name);
// Puts the saved original of `path` back (also from the song table's menu).
void io_restore_original(AppState& state, const std::string& path);
// Starts the worker for a prepared job.
void io_job_run(AppState& state, const std::shared_ptr<IoJob>& job);
// Collects a finished job and commits or reports it (every frame, from io_tick).
void io_job_poll(AppState& state);
void io_new_commit(AppState& state, const IoJob& job);
void io_replace_commit(AppState& state, const IoJob& job);
void io_restore_commit(AppState& state, const IoJob& job);
// A song's file changed: its length in the catalog (when known), and when it
// is playing, reload it so the same music keeps playing `shift` seconds earlier.
void io_reload_song(AppState& state, const std::string& path, float shift, uint32_t duration);

// --- drawing (the I/O row and the song table's menu) ---
void draw_io_export_buttons(AppState& state);
void draw_io_export_popup(AppState& state);
void draw_io_restore_button(AppState& state);

// Bulk automatic In/Out: the song table's menu runs `lumora-music-cli
// autoio` over the chosen songs on a worker; the tool writes the points
// file through the one point-edit path, and the player takes the points in
// through its watcher of that file (app/io_mode_store.cpp).

struct AppState;

// Shared by the menu and the worker that waits for the tool.
struct AutoIoRun {
    std::atomic<bool> busy{false};   // a run is in progress (one at a time)
    std::atomic<int> last_code{-1};  // the last run's exit status (-1: none yet, or not started)
};

// Starts `cli autoio PATH... [--replace]` on a worker; false when nothing
// was started (no tool beside the player, no paths, or a run in progress).
bool list_bulk_autoio(AppState& state, const std::vector<std::string>& paths, bool replace);
// The tool beside the player's own executable; empty when it is not there.
std::string list_cli_path();
// The tool's arguments for these songs.
std::vector<std::string> autoio_argv(const std::string& cli, const std::vector<std::string>& paths, bool replace);
// The menu's entries: "Auto I/O" and "Auto I/O, replace existing" with the
// suffix, or a disabled "Auto I/O running..." while a run is in progress.
void draw_autoio_menu_items(AppState& state, const std::vector<std::string>& items, const std::string& suffix);
