/*
 * Synthesises 11025 Hz mono test signals in memory. synth_song appends each chord beat by beat
 * after a silent lead, mixing decaying sine partials with a seeded noise click. synth_sine gives a
 * plain tone.
 */
#include "support/chords_support.h"

#include <cmath>
#include <cstdint>

namespace tsup {

namespace {

constexpr int kRate = 11025;

// Any other kind, including "", gives a major triad.
std::vector<int> intervals(const std::string& kind) {
    if (kind == "m") return {0, 3, 7};
    if (kind == "7") return {0, 4, 7, 10};
    if (kind == "m7") return {0, 3, 7, 10};
    if (kind == "maj7") return {0, 4, 7, 11};
    return {0, 4, 7};
}

float midi_hz(int note) { return 440.0f * std::pow(2.0f, (note - 69) / 12.0f); }

}  // namespace

std::vector<float> synth_song(const std::vector<SynthChord>& chords, float bpm, float lead, float click) {
    // Truncated: 120 bpm gives 5512 samples per beat.
    size_t beat_len = static_cast<size_t>(kRate * 60.0f / bpm);
    // The lead silence is filled in first; every later sample is appended.
    std::vector<float> out(static_cast<size_t>(lead * kRate), 0.0f);
    // The fixed seed makes every call produce the same noise.
    uint32_t seed = 12345;
    for (const SynthChord& c : chords) {
        std::vector<float> freqs;
        for (int iv : intervals(c.kind)) freqs.push_back(midi_hz(60 + c.root + iv));
        freqs.push_back(midi_hz(36 + c.root));  // bass
        for (int b = 0; b < c.beats; ++b) {
            for (size_t i = 0; i < beat_len; ++i) {
                // Time comes from the absolute sample index, so the sine phases run on across
                // beats and chords.
                double t = static_cast<double>(out.size()) / kRate;
                // The envelope restarts at 1 on every beat.
                float env = std::exp(-3.0f * static_cast<float>(i) / beat_len);
                float v = 0.0f;
                for (float f : freqs) v += 0.12f * env * static_cast<float>(std::sin(2 * M_PI * f * t));
                if (i < 110) {  // 10 ms click of noise on the beat
                    seed = seed * 1664525u + 1013904223u;
                    // A linear congruential step; seed >> 8 lies in 0..2^24-1, so dividing by 2^23
                    // and subtracting 1 gives -1..1.
                    v += click * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                }
                out.push_back(v);
            }
        }
    }
    return out;
}

std::vector<float> synth_sine(float freq, float seconds, float amp) {
    std::vector<float> out(static_cast<size_t>(seconds * kRate));
    // The phase is computed from the sample index, so there is no drift.
    for (size_t i = 0; i < out.size(); ++i) out[i] = amp * static_cast<float>(std::sin(2 * M_PI * freq * i / kRate));
    return out;
}

}  // namespace tsup
