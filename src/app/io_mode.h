// The I/O editing mode: the loaded song's In and Out points, setting,
// nudging, dragging, undo and redo per song, looping between them and
// stopping at Out, and keeping io_points.toml in step both ways.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "audio/player.h"
#include "core/points_rules.h"

struct AppState;

// --- the per-frame tick and its steps ---
void io_tick(AppState& state);
// First use: fixes the file paths and loads points, settings and originals.
void io_load_once(AppState& state);
void io_switch_track(AppState& state);
// Takes over what another program wrote to the points file.
void io_store_watch(AppState& state);
// Saves the loaded song's points when they changed (that song only); when
// another program holds the lock it tries again next frame.
void io_persist(AppState& state);
// The same, waiting for the lock (before the loaded song changes).
void io_persist_wait(AppState& state);
// Hands the loop or the stop at Out to the engine (see io_play_span).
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
bool io_clear_songs_points(AppState& state, const std::vector<std::string>& paths,
                           const std::string& label);
// Length of the loaded song: the engine's, else the catalog's.
float io_song_length(const AppState& state);
// The span to export: [In or 0, Out or the length); false when empty or no song.
bool io_resolve_range(const AppState& state, int32_t& index, float& in, float& out);
// "--" for a negative time, else "m:ss.s".
std::string io_fmt_time(float seconds);
// The message for a rule's note ("" for none).
const char* io_note_text(IoRuleNote note);

// --- keys ---
void handle_io_keys(AppState& state);
void io_edit_keys(AppState& state);

// --- drawing, in the transport bar ---
void draw_io_mode_button(AppState& state);
void draw_io_buttons(AppState& state, float x, float y);
void draw_io_hint_strip(AppState& state, float x, float y);
void draw_io_fade_controls(AppState& state);
void io_drag_handles(AppState& state, float x, float width, float y);
void draw_io_bar_marks(const AppState& state, ImDrawList* list, float x0, float x1, float y, float half);
void draw_io_marker(ImDrawList* list, float x, float y, float half, float tip, ImU32 colour);
