// A small band with known stems (a centred lead, chords spread wide, a
// centred bass and drums), mixed to stereo, and the measure of how far each
// stem moved in a processed mix: a least-squares fit of the stems to the
// output per frequency band and half-second stretch.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tsup {

enum Stem { kLead, kChords, kBass, kDrums, kStemCount };

struct Stems {
    int rate = 44100;
    std::array<std::vector<float>, kStemCount> parts;  // interleaved stereo each
    std::vector<float> mix() const;
    size_t frames() const { return parts[0].size() / 2; }
};

// `seconds` of the band at `rate` (deterministic).
Stems stems_make(int rate = 44100, double seconds = 8.0);
// A second band, unlike the first where a method could lean on it: another
// key, tempo and timbre, a lower lead with a wide vibrato, uneven notes and
// rests, the chords from two instruments panned (one take in both channels)
// rather than spread, hats to the other side, other levels.
Stems stems_make_other(int rate = 44100, double seconds = 8.0);

// Per stem, the level change in dB of `out` against the stems (0 = as mixed,
// negative = quieter). The first and last `edge_sec` are left out.
std::array<double, kStemCount> stems_moved_db(const Stems& s, const std::vector<float>& out, double edge_sec = 0.5);
// Per stem, the exact level change in dB of a process that is linear once
// its masks are fixed: run(mix, -1) processes the mix (and fixes its masks),
// run(stem, k) applies the same masks to stem k alone. The ratio of stem k's
// energy out to in, leaving out the first and last `edge_sec`.
std::array<double, kStemCount> stems_moved_exact(
    const Stems& s, const std::function<std::vector<float>(const std::vector<float>&, int)>& run,
    double edge_sec = 0.5);
// How much the gain a process applied to a stem warbles ("musical noise"):
// per bin of a 4096-point transform (hop 1024), the gain in dB from `in` to
// `out`, and the mean of its change from one frame to the next, |g_t -
// g_t-1|, over the bins with energy in both frames (within 40 dB of the
// loudest, above 100 Hz). 0 for a steady gain of any depth; the first and
// last `edge_sec` are left out.
double stems_flutter_db(const std::vector<float>& in, const std::vector<float>& out, int rate, double edge_sec = 0.5);
// Correlation of left and right above `hz` (1 = same, -1 = anti-phase).
double stems_lr_correlation(const std::vector<float>& stereo, int rate, double hz);
// "lead -25.1 dB, chords -0.4 dB, ..." for messages.
std::string stems_text(const std::array<double, kStemCount>& moved);
// A float WAV file of interleaved stereo samples.
bool stems_write_wav(const std::string& path, const std::vector<float>& stereo, int rate);

}  // namespace tsup
