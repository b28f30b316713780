// The click track and the count-in, mixed over the heard sound: a short
// tone on every beat of the song's grid (accented on downbeats) while it
// plays, and one or two bars of clicks at the song's tempo, slowed with it,
// while the song waits before a loop pass or a start.
#pragma once
#include <cstdint>

#include "audio/player.h"

struct ClickState {
    ClickPlan plan;
    int rate = 0;
    uint64_t countin_len = 0;   // heard frames of the bars being counted in
    uint64_t countin_done = 0;  // of those, already sounded
    bool counting = false;
    int countin_next = 0;        // the count-in's next beat
    bool countin_asked = false;  // count_in() before the next play
    int64_t voice = INT64_MIN;   // frames into the click sounding now (< 0: starts later; MIN: none)
    bool voice_accent = false;
};

// The plan's beats to a bar (4 when it has none that makes sense).
int click_meter(const ClickPlan& plan);
// The plan's bars counted in: 1 or 2.
int click_bars(const ClickPlan& plan);
// Heard frames of the whole count-in (all its bars).
uint64_t click_countin_frames(const ClickPlan& plan, double speed, int rate);
// Starts a count-in.
void click_countin_start(ClickState& c, double speed);
// Adds the count-in clicks to n frames of `out` and moves on; the frames of
// the count-in that were left (so the rest of `out` belongs to the song).
size_t click_countin_render(ClickState& c, float* out, size_t n);
// Adds clicks for the beats the song passed over n heard frames: its song
// frame went from `from` to `to` (a loop's seam in between: `to` < `from`,
// with the pass restarting at `seam_in`).
void click_track_render(ClickState& c, float* out, size_t n, uint64_t from, uint64_t to, uint64_t seam_in);
