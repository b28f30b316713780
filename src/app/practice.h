// Practice in the player: the playing song's speed and transpose (kept per
// song in practice.toml), the count-in and the click track, and their keys.
#pragma once
#include <cstdint>
#include <string>

#include "core/practice.h"

struct AppState;
struct ChordSheet;
struct ClickPlan;

struct PracticeUi {
    PracticeStore store;
    bool loaded = false;
    int64_t stamp_ns = -1;       // practice.toml's modification time when read (0 = none)
    bool count_in = false;       // a bar of clicks before playing from In and each loop pass
    bool click = false;          // a click on every beat while playing
    int click_volume = 60;       // percent
    bool phone_bake = false;     // phone cuts at each song's practice speed and key
    int32_t plan_for = -1;       // song whose beat grid the engine's click plan holds
    int64_t plan_sheet_beats = -1;  // and the sheet it came from (tempo, meter, downbeat)
    std::string message;         // why the last change could not be saved
};

// The song's settings from the store (plain when none).
PracticeSet practice_for(const AppState& s, const std::string& path);
// Per frame: rereads practice.toml when another program changed it (the
// tool, an undo) and keeps the engine to the playing song's settings and
// beat grid.
void practice_tick(AppState& s);
// Gives the loaded song its settings at once (before it starts to play).
void practice_apply(AppState& s);
// Changes the playing song's speed by `d_speed` percent and transpose by
// `d_semis`; saved as one undoable step. `reset` goes back to 100 % and 0.
void practice_change(AppState& s, int d_speed, int d_semis, bool reset = false);
// Sets the playing song's speed to `pct` (MPRIS Rate); saved like a change.
void practice_set_speed(AppState& s, int pct);
// The engine's click plan for a sheet (no tempo: 4/4 at 120 BPM).
ClickPlan practice_click_plan(const PracticeUi& p, const ChordSheet& sheet, double song_sec);
// Keys: - and = speed, Shift with them transpose, 0 back to plain, K the
// count-in, M the click.
void handle_practice_keys(AppState& s);
