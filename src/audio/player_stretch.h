// Practice playback: time-stretching and pitch-shifting between the mixer,
// which keeps running in song time (cursor, span, fades), and the device,
// which hears the stretched sound. Rubber Band's R3 ("finer") engine in
// real-time mode; one stretcher lives as long as the engine, and speed or
// pitch changes only set its ratios, so nothing is rebuilt while playing.
//
// All of it runs under the engine's lock: the main thread sets what it wants,
// the audio thread applies it before its next block.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/player_mix.h"

namespace RubberBand {
class RubberBandStretcher;
}

// Where a block fed to the stretcher came from: input frame `in` (counted
// from the last reset) is song frame `song`; `silent` blocks were fed while
// nothing played (a pause, the end), to push out what the stretcher held.
struct StretchMark {
    uint64_t in = 0;
    uint64_t song = 0;
    bool silent = false;
};

struct StretchState {
    StretchState();
    ~StretchState();  // where the stretcher's type is complete
    std::unique_ptr<RubberBand::RubberBandStretcher> rb;
    bool engaged = false;  // the song goes through the stretcher (else straight out)
    double speed = 1.0;    // wanted: 0.5 .. 1.5
    double pitch = 1.0;    // wanted: frequency ratio
    double applied_speed = 1.0;
    double applied_pitch = 1.0;
    bool primed = false;               // reset and padded since the last load or seek
    uint64_t fed = 0;                  // input frames fed since the reset (the pad not counted)
    double heard = 0.0;                // input frame playing now
    size_t discard = 0;                // output frames still to drop (the start delay)
    uint64_t quiet_from = UINT64_MAX;  // input frame from which nothing played (paused, held, ended)
    std::array<StretchMark, 256> marks{};
    size_t mark_next = 0;  // ring position of the next mark
    size_t mark_count = 0;
    std::vector<float> in_l, in_r, out_l, out_r, mixbuf;
};

// Builds the stretcher for `rate` (call once, before the first block; this
// allocates and is the only slow step). False when it cannot be made.
bool stretch_init(StretchState& st, int rate);
// Sets the wanted speed (percent), transpose (semitones) and fine tuning
// (cents). Engages the stretcher when they are not plain; once engaged it
// stays so until stretch_drop, so changing back to 100 % does not jump.
void stretch_set(StretchState& st, int speed_pct, int semitones, int cents = 0);
// Forgets what the stretcher holds (a load or a seek); the next block
// re-primes it. A new song starts unengaged.
void stretch_restart(StretchState& st);
void stretch_drop(StretchState& st);
// Renders `frames` heard frames: pulls song-time blocks from the mixer as
// the stretcher needs them.
void stretch_render(StretchState& st, MixSound& s, float* out, int frames);
// The song frame heard now (the mixer's cursor runs ahead by the latency).
uint64_t stretch_heard_frame(const StretchState& st, const MixSound& s);
// True once the song stopped sounding (an end, a pause, a loop waiting for
// its count-in) and everything before that has been heard.
bool stretch_drained(const StretchState& st);
