// The mixing core of the playback engine: one song's sample source, its
// cursor and its fade ramp, rendered a block at a time. Pure data and
// functions, so the engine's behaviour can be checked by pulling frames
// without a device.
#pragma once
#include <cstdint>
#include <memory>

#include "audio/player_source.h"

// The loaded song as the mixer sees it. Guarded by the engine's lock.
struct MixSound {
    std::shared_ptr<SampleSource> source;
    float estimate_sec = 0.0f;  // the container's length, shown until the end is decoded
    int rate = 0;
    uint64_t cursor = 0;   // next frame to play
    bool running = false;  // started and not yet stopped by a pause ramp or the end
    bool at_end = false;   // the cursor reached the last frame while running
    // Linear ramp of the level: from -> to over len frames, pos frames done.
    float fade_from = 1.0f;
    float fade_to = 1.0f;
    uint64_t fade_len = 0;
    uint64_t fade_pos = 0;
    bool stop_after_fade = false;  // a pause: stop running when the ramp ends
    // The span kept to, in frames (span_out 0 = none): playing into span_out
    // goes on at span_in (loop) or ends the song there; the last
    // span_fade_out frames before span_out fade out.
    uint64_t span_in = 0;
    uint64_t span_out = 0;
    bool span_loop = false;
    uint64_t span_fade_in = 0;
    uint64_t span_fade_out = 0;
    // A count-in before each loop pass: at the turn the cursor goes to
    // span_in and waits (silence) until the engine clears `held`.
    bool span_hold = false;
    bool held = false;
    uint64_t turns = 0;  // times the loop turned at span_out: completed passes
};

// The song's length in frames once known, else -1.
int64_t mix_total(const MixSound& s);
// The level right now (0..1).
float mix_level(const MixSound& s);
// A new ramp; from < 0 starts at the current level.
void mix_set_fade(MixSound& s, float from, float to, uint64_t frames);
// Writes `frames` stereo frames: the song at its level, silence where there
// is nothing to play (not running, not decoded yet, past the end). While the
// frame at the cursor is not decoded, the cursor and the ramp wait, so a
// seek or fade takes effect from the first frame that sounds. `first`, when
// given, gets the song frame of the first frame played (after a loop's turn).
void mix_render(MixSound& s, float* out, int frames, uint64_t* first = nullptr);
// The level the span's fade-out gives at the cursor (1 outside it).
float mix_span_gain(const MixSound& s);
// Frames of `ms` milliseconds at `rate`.
uint64_t mix_ms_frames(uint32_t ms, int rate);
