// The master volume, the last stage of the engine's output: a level that
// slides toward its target at a bounded rate, so moving the volume never
// clicks, and that costs nothing while it rests at full level.
#pragma once
#include <cstddef>

// Full scale travels in this time; smaller changes take proportionally less.
constexpr float kGainSlideMs = 10.0f;

struct OutGain {
    float level = 1.0f;   // applied to the next frame
    float target = 1.0f;  // where the level slides to
    float step = 0.0f;    // largest change from one frame to the next; 0 = jump
};

// The slide rate for an output of `rate` frames a second (the level stays).
void gain_init(OutGain& gain, int rate);
// A new target, clamped to 0..1; NaN leaves the target as it is.
void gain_set(OutGain& gain, float target);
// Scales `frames` interleaved stereo frames by the sliding level.
void gain_apply(OutGain& gain, float* out, size_t frames);
