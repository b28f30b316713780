// The full chord detector, the default: the basic detector's front end
// (chroma, onset strength, beat tracking) with a bass-aware decision over a
// larger vocabulary (colours, diminished chords, power chords and slash
// basses), harmony-aware smoothing, tempo octave resolution, and meter
// detection with downbeats that follow it. Pure functions, like det.h.
#pragma once
#include <string>
#include <vector>

#include "chords/det.h"

// --- rhythm features (one value per onset frame) ---
struct DetAccent {
    std::vector<float> onset;  // broadband spectral flux minus local mean
    std::vector<float> low;    // the same below 200 Hz: bass and kick
};
DetAccent det_accent_pcm(const std::vector<float>& samples);
// How much the harmony changes at each frame: the distance between the
// mean chroma of the frames before and after it.
std::vector<float> det_novelty(const std::vector<DetChroma>& treble, const std::vector<DetChroma>& bass,
                               int half = 8);

// --- tempo ---
struct DetPulse {
    float period = 0.0f;     // beat period in onset frames
    std::vector<int> beats;  // beat frames, ascending
};
// Beat period and beats: tempo candidates from the accent's periodicity,
// the octave chosen by where chord changes and bass notes fall.
DetPulse det_pulse(const DetAccent& accent, const std::vector<float>& novelty);

// --- meter ---
struct DetMeter {
    int meter = 4;  // beats per bar: 3, 4 or 6
    int phase = 0;  // index of the first beat that starts a bar
};
// Per-beat evidence of a bar line: chord change, bass onset, accent.
std::vector<float> det_bar_evidence(const std::vector<int>& beats, const DetAccent& accent,
                                    const std::vector<float>& novelty);
// Meter from the periodicity of the bar evidence; `bpm` rules out 6 at
// slow beats (a bar of six slow beats is two bars of three).
DetMeter det_meter(const std::vector<float>& evidence, float bpm);

// --- vocabulary ---
// One chord of the vocabulary: root and quality, and the bass it is heard
// over (the root, or another pitch class for a slash chord).
struct DetChord {
    int root = 0;
    int kind = 0;  // index into det_kinds()
    int bass = 0;
    DetChroma profile{};  // unit-length template over the upper voices
    float prior = 0.0f;   // penalty of rarer qualities and of slash basses
};
struct DetKind {
    const char* suffix;
    std::vector<int> intervals;
    float prior;
};
const std::vector<DetKind>& det_kinds();
// Every chord of the vocabulary, root position first; "no chord" is the
// state one past the last.
const std::vector<DetChord>& det_vocab();
// The chord's name: D/F#, Bbm7, C#dim7.
std::string det_chord_name(const DetChord& c, bool flat);
// One score per vocabulary chord plus "no chord", from a beat's treble and
// bass chroma: template fit, the bass heard under it, and the priors.
std::vector<float> det_vocab_scores(const DetChroma& treble, const DetChroma& bass,
                                    const std::vector<float>& key_bonus);
// A bonus per pitch class for chord roots that belong to the key.
std::vector<float> det_key_bonus(const std::string& key);

// --- smoothing ---
struct DetSmooth {
    float change = 0.30f;  // cost of moving to another chord
    float rebass = 0.12f;  // cost of a new bass under the same chord
};
// Best chord path through the beats' scores.
std::vector<int> det_smooth(const std::vector<std::vector<float>>& scores, const DetSmooth& cost);

// The whole pipeline; false (sheet untouched) for under 8 long frames.
bool det_detect_full(const std::vector<float>& samples, ChordSheet& sheet);
