// Part focus: the lead, the bass and the drums of a stereo mix turned down
// (or up) by classical signal processing, and the channels heard. One
// short-time Fourier transform of both channels (4096 points at 44.1 and
// 48 kHz, 75 % overlap) carries three soft masks:
//   - drums: median-filter harmonic/percussive separation over the frames
//     before, so it adds no look-ahead;
//   - bass: everything below a raised-cosine crossover (150-250 Hz), a
//     zero-phase gain per bin, so nothing smears;
//   - lead: above ~100-160 Hz, the mid of the bins whose side power is a
//     small share of their mid power, subtracted from both channels alike.
//     The centre's pitch is found in each frame from its centred bins; on
//     its harmonics the mask is loose (the lead goes even where a chord's
//     partial shares the bin), elsewhere it is strict (the chords keep
//     their mid where the lead is not). Centred bins that are new and
//     noise-like (a snare) are spared.
// Wide and side-panned parts have as much side as mid and lose little;
// unlike a left-minus-right cancel, nothing is turned into anti-phase
// wholesale, and the bass and drums stay.
//
// A FocusState is a stream: samples in, the same samples processed out
// focus_latency() frames later. All of it is allocated by focus_init; the
// per-block calls never allocate and suit the audio thread.
#pragma once
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/practice.h"

// What the chain is asked to do: linear gains (0 = off, 1 = as recorded).
struct FocusMix {
    float lead = 1.0f;
    float bass = 1.0f;
    float drums = 1.0f;
    FocusChannels channels = FocusChannels::stereo;
    bool operator==(const FocusMix&) const = default;
};

// The linear gain of a level in dB (kFocusOff: 0).
float focus_gain(int db);
// The mix a song's practice settings ask for.
FocusMix focus_mix_of(const PracticeSet& s);
// True when every part is as recorded in stereo: the chain has nothing to do.
bool focus_plain(const FocusMix& m);

struct FocusFft;  // FFTW plans and their buffers

struct FocusState {
    FocusState();
    ~FocusState();
    FocusState(const FocusState&) = delete;
    FocusState& operator=(const FocusState&) = delete;

    int rate = 0;
    int n = 0;  // transform length
    int hop = 0;
    int bins = 0;    // n / 2 + 1
    int ahead = 0;   // frames of look-ahead of the time median
    int behind = 0;  // frames of history of the time median
    std::unique_ptr<FocusFft> fft;

    FocusMix want;                                    // set by focus_set
    float cur_lead = 1, cur_bass = 1, cur_drums = 1;  // ramped a frame at a time
    float mat[4] = {1, 0, 0, 1};                      // channel matrix now (ll, lr, rl, rr)
    float mat_want[4] = {1, 0, 0, 1};

    // Analysis: the last n input samples of each channel.
    std::vector<float> in_l, in_r;
    int in_fill = 0;  // samples since the last frame (0..hop)
    // Ring of analysed frames (behind + 1 + ahead of them).
    int ring = 0;
    int64_t frames = 0;                               // frames analysed since the reset
    std::vector<std::complex<float>> spec_l, spec_r;  // ring x bins
    std::vector<float> mag;                           // ring x bins, for the medians
    std::vector<float> cross, power;                  // ring x bins, for the coherence
    // Synthesis: overlap-add of the last n output samples; `out_q` holds
    // finished samples (interleaved) not yet taken.
    std::vector<float> ola_l, ola_r;
    std::vector<float> out_q;
    size_t out_head = 0, out_count = 0;
    // Per-bin tables and scratch.
    std::vector<float> window, crossover, lead_edge, gain, sub, scratch, hmed, pmed;
    std::vector<float> cen, cm;  // per bin: side/mid power, centred magnitude (for the pitch)
    std::vector<float> tilt;     // per harmonic: its weight in the pitch search
    std::vector<float> held;     // per bin: the lead's mask in the frame before
    double last_pitch = 0.0;     // the centre's pitch in the frame before (0: none)
    uint64_t settled = 0;        // samples put out since every gain reached unity
    // Set by the caller while the output is not wanted (a warm-up before a
    // seek's first frame): frames are analysed but not synthesised.
    bool analyse_only = false;
    // Measurement: when `record` is set, the gains and mid shares of every
    // frame synthesised are appended to it; when `replay` is set, they are
    // taken from it instead of computed (the masks of one run applied to
    // another signal, such as one stem of the mix).
    std::vector<float>* record = nullptr;
    const std::vector<float>* replay = nullptr;
};

// Builds the transforms for `rate` (the only step that allocates; thread-safe).
void focus_init(FocusState& st, int rate);
// The delay of the stream in frames.
int focus_latency(const FocusState& st);
// Sets what is wanted; the gains move there in smooth ramps (about 50 ms).
void focus_set(FocusState& st, const FocusMix& mix);
// Jumps to the wanted gains at once (a fresh start, an offline render).
void focus_snap(FocusState& st);
// Forgets the stream (a seek): the next samples start from silence.
void focus_reset(FocusState& st);
// Feeds `frames` interleaved stereo frames and takes as many out (delayed by
// focus_latency; the first ones after a reset are the silence before).
// `in` and `out` may be the same buffer.
void focus_process(FocusState& st, const float* in, float* out, size_t frames);
// The channel matrix alone, ramped, for when the transform is not needed.
void focus_channels(FocusState& st, float* buf, size_t frames);
// True while the transform has something to do: a part not at unity, or a
// ramp back to unity whose last frames are still on their way out.
bool focus_busy(const FocusState& st);
// A whole buffer at once (offline): `frames` interleaved stereo frames of
// `in` processed into `out`, lined up with the input (the latency taken up
// by feeding silence after the end). Resets the stream first and starts at
// the wanted gains. Allocates `out`.
void focus_apply(FocusState& st, const float* in, size_t frames, std::vector<float>& out);
