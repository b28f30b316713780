// Notes under the harmonics. Every real instrument sounds its notes with
// partials: the third partial of a C major chord's E is a B, its major
// seventh, the seventh partial of its root a B flat, and a low organ or
// brass triad puts as much there as a soft seventh would. Those partials
// lie well above the chord's own register, while a seventh that is played
// sits among the chord's notes; so an added tone counts only where it is
// heard inside the chord's register. The bands are laid on the record's own
// tuning, estimated first from the spectral peaks, so that a record a fifth
// of a semitone flat does not smear every note over two.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

constexpr int kFft = 4096;
constexpr int kTuneStride = 4;  // every fourth frame is plenty for the tuning

struct BandMap {
    std::vector<int> band;
    std::vector<float> weight;
    int top = 0;
};

BandMap band_map(float cents) {
    BandMap m;
    int bins = kFft / 2;
    m.band.assign(bins, -1);
    m.weight.assign(bins, 0.0f);
    for (int k = 1; k < bins; ++k) {
        float f = static_cast<float>(k) * kDetRate / kFft;
        float p = 69.0f + 12.0f * std::log2(f / 440.0f) - cents / 100.0f;
        float r = std::round(p);
        int b = static_cast<int>(r) - kDetLowNote;
        if (b < 0 || b >= kDetBands) continue;
        m.band[k] = b;
        m.weight[k] = std::cos(static_cast<float>(M_PI) * std::fabs(p - r));
        m.top = k + 1;
    }
    return m;
}

}  // namespace

float det_tuning(const std::vector<float>& samples) {
    double c = 0.0, s = 0.0;
    const int lo = 150 * kFft / kDetRate, hi = 2000 * kFft / kDetRate;
    det_stft_each(
        samples, kFft,
        [&](int, const float* mag) {
            float top = 0.0f;
            for (int k = lo; k <= hi; ++k) top = std::max(top, mag[k]);
            if (!(top > 1e-4f)) return;
            for (int k = lo; k <= hi; ++k) {
                float b = mag[k];
                if (b < 0.1f * top || b <= mag[k - 1] || b < mag[k + 1]) continue;
                float la = std::log(mag[k - 1] + 1e-9f), lb = std::log(b), lc = std::log(mag[k + 1] + 1e-9f);
                float den = la - 2.0f * lb + lc;
                float d = den < 0.0f ? 0.5f * (la - lc) / den : 0.0f;
                float f = (static_cast<float>(k) + d) * kDetRate / kFft;
                double cents = 1200.0 * std::log2(f / 440.0);
                double ang = 2.0 * M_PI * cents / 100.0;
                c += b * std::cos(ang);
                s += b * std::sin(ang);
            }
        },
        hi + 2, kTuneStride);
    if (c * c + s * s < 1e-12) return 0.0f;
    return static_cast<float>(std::atan2(s, c) / (2.0 * M_PI) * 100.0);
}

std::vector<DetSemi> det_semis_tuned(const std::vector<float>& samples, float cents) {
    std::vector<DetSemi> out(static_cast<size_t>(det_frame_count(samples.size(), kFft)));
    BandMap m = band_map(cents);
    det_stft_each(
        samples, kFft,
        [&](int i, const float* mag) {
            DetSemi& f = out[static_cast<size_t>(i)];
            f.fill(0.0f);
            for (int k = 1; k < m.top; ++k)
                if (m.band[k] >= 0) f[m.band[k]] += m.weight[k] * mag[k];
        },
        m.top);
    return out;
}

namespace {

// Levels of a chord's plain triad and of its other tones in a beat's bands,
// counted only in the register of the chord: from its lowest tone among
// `window_mask` (the chord's own, a seventh voiced under the triad too)
// from G2 up, to an octave and a sixth above its lowest from C3 up (a bass
// note in the chord's low register does not pull the window down with
// it). Partials of the chord's own notes lie higher (the third partial of
// the lowest tone is an octave and a fifth up, the seventh partial of the
// root above that), and so does the lead. What the third, fifth and seventh partials of lower notes would
// put on an added tone, at the song's own partial levels, does not count
// for it either.
void voiced(const DetSemi& bands, int triad_mask, int extra_mask, const DetPartials& partials, double& triad,
            double& added, int window_mask, int place_shift = -100) {
    constexpr int kLo = 43 - kDetLowNote, kMid = 48 - kDetLowNote;
    auto has = [](int mask, int band) { return mask >> ((band + kDetLowNote) % 12) & 1; };
    float top = 0.0f;
    for (int b = kLo; b < kDetBands; ++b)
        if (has(triad_mask, b)) top = std::max(top, bands[b]);
    if (!(top > 0.0f)) return;
    auto lowest = [&](int from) {
        while (from < kDetBands && !(has(window_mask, from) && bands[from] >= 0.25f * top)) ++from;
        return from;
    };
    int low = lowest(kLo), high = lowest(kMid) + 18;
    // Under G2 the bass rules, but a seventh voiced a step or two under the
    // chord's lowest tone there (F2 under a G minor triad on G2) is one of
    // its notes; the triad's own notes are still read from G2 up, so that
    // the bass does not count among them.
    int under = place_shift == -100 ? extra_mask : 0;
    for (int b = std::max(low - 2, 0); under && b < std::min(low, kLo); ++b)
        if (has(under, b) && bands[b] >= 0.25f * top) {
            low = b;
            break;
        }
    static const int kBelow[3] = {19, 28, 34};
    const float share[3] = {partials.third, partials.fifth, partials.seventh};
    for (int b = low; b < kDetBands && b <= high; ++b) {
        if (has(triad_mask, b)) {
            if (b >= kLo) triad += bands[b];
        } else if (place_shift == -100 && has(extra_mask, b)) {
            float from = 0.0f;
            for (int h = 0; h < 3; ++h)
                if (b - kBelow[h] >= 0) from += share[h] * bands[b - kBelow[h]];
            added += std::max(0.0f, bands[b] - from);
        }
    }
    // A partial place is read as heard, over the window moved by the step
    // between its partial and the added tone's.
    if (place_shift != -100)
        for (int b = std::max(low + place_shift, 0); b < kDetBands && b <= high + place_shift; ++b)
            if (has(extra_mask, b)) added += bands[b];
}

// Places that the same partials reach as an added tone's and that no
// chord of the kind plays: the ninth against the major seventh (the
// fifth's third partial against the third's, three semitones higher), the
// ninth against a minor chord's seventh (against the minor third's), the
// major seventh against a ninth. What an added tone has beyond such a
// place, read as heard, is what was played; partials of a rich tone put as
// much on both. A major chord's minor seventh has no such place: only the
// root's weak seventh partial lands there.
double partial_place(const DetSemi& bands, int root, bool minor, int triad, int extra, int window,
                     const DetPartials& partials) {
    struct Pair {
        int tone, place, shift;
    };
    static const Pair kMajor[2] = {{11, 2, 3}, {2, 11, -3}};
    static const Pair kMinor[2] = {{10, 2, 4}, {2, 11, -3}};
    double sum = 0.0;
    int n = 0;
    auto on = [&](int mask, int iv) { return mask >> ((root + iv) % 12) & 1; };
    const Pair* pairs = minor ? kMinor : kMajor;
    for (int q = 0; q < 2; ++q) {
        const Pair& p = pairs[q];
        if (!on(extra, p.tone) || on(extra | triad, p.place)) continue;
        double t = 0.0, a = 0.0;
        voiced(bands, triad, 1 << ((root + p.place) % 12), partials, t, a, window, p.shift);
        if (t > 0.0) sum += a / (t / 3.0);
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

// For each beat of a run, the beat whose reading stands for it: the beat
// on which the chord was last struck while it still fades from that
// strike, else the beat itself. A held chord (a piano's, a guitar's) fades
// after it is struck, and a bass note struck again under it puts its own
// partials on the chord's notes: late in a bar a seventh voiced low reads
// far weaker than it sounds. The chord's level is that of its triad tones
// other than the bass's pitch class. A strike is a clear attack (at least
// `kAttack` times the level of the beat before); the beats after it carry
// its reading while the level keeps falling (it may rise by `kSteady`, as
// the bass's partials struck again lift it) and has faded under `kFaded`
// of the strike's. A sustained tone (organ, strings, winds), an arpeggio
// or a chord played again on every beat reads beat by beat.
std::vector<size_t> strikes(const std::vector<DetSemi>& bands, size_t i, size_t j, int triad, int bass) {
    constexpr int kLo = 43 - kDetLowNote;
    constexpr double kAttack = 2.0, kFaded = 0.7, kSteady = 1.1;
    auto level = [&](size_t k) {
        double v = 0.0;
        for (int b = kLo; b < kDetBands; ++b) {
            int pc = (b + kDetLowNote) % 12;
            if (pc != bass && (triad >> pc & 1)) v += bands[k][b];
        }
        return v;
    };
    std::vector<size_t> out(j - i);
    double prev = i > 0 ? level(i - 1) : 0.0, struck = -1.0;
    for (size_t k = i; k < j; ++k) {
        double v = level(k);
        out[k - i] = k - i;
        if (struck > 0.0 && v < kFaded * struck && v < kSteady * prev) {
            out[k - i] = out[k - i - 1];
        } else {
            struck = v >= kAttack * prev ? v : -1.0;
        }
        prev = v;
    }
    return out;
}

// The beats that fade from a strike read the added tone as the strike
// and the beat after it both did (a passing note on the strike does not
// carry), or as themselves when that is higher (a seventh that comes in
// over a held triad).
void carry(std::vector<double>& per, const std::vector<size_t>& strike) {
    std::vector<double> own = per;
    for (size_t k = 0; k < per.size(); ++k) {
        size_t s = strike[k];
        if (k >= s + 2) per[k] = std::max(own[k], std::min(own[s], own[s + 1]));
    }
}

int tone_mask(int root, const std::vector<int>& intervals) {
    int m = 0;
    for (int iv : intervals) m |= 1 << ((root + iv) % 12);
    return m;
}

}  // namespace

void det_uncolour(std::vector<int>& path, const std::vector<DetSemi>& bands, float need, const DetPartials& partials) {
    const std::vector<DetChord>& vocab = det_vocab();
    const std::vector<DetKind>& kinds = det_kinds();
    auto kind_of = [&](const char* suffix) {
        for (size_t k = 0; k < kinds.size(); ++k)
            if (std::string(kinds[k].suffix) == suffix) return static_cast<int>(k);
        return -1;
    };
    static const int major = kind_of(""), minor = kind_of("m");
    size_t n = std::min(path.size(), bands.size());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && path[j] == path[i]) ++j;
        int s = path[i];
        if (s >= 0 && static_cast<size_t>(s) < vocab.size()) {
            const DetChord& c = vocab[s];
            const std::vector<int>& iv = kinds[c.kind].intervals;
            auto has = [&](int v) { return std::find(iv.begin(), iv.end(), v) != iv.end(); };
            // The plain triad under the chord: major over a major third,
            // minor over a minor one (a diminished chord's too).
            int kind = has(4) ? major : has(3) ? minor : -1;
            if (kind >= 0 && kind != c.kind) {
                int triad = tone_mask(c.root, kinds[kind].intervals);
                int extra = c.tones & ~triad;
                int count = __builtin_popcount(static_cast<unsigned>(extra));
                // The tones must sound through the run, beat after beat, as
                // the chord's notes do: the median of the beats decides (of
                // an even run, the mean of its middle two), so that a melody
                // passing through a beat or two does not colour it. Each
                // beat counts what the tones have beyond a place the same
                // partials reach. The first beat counts too: a chord struck
                // once a bar sounds its seventh clearest as it is struck.
                std::vector<double> per(j - i);
                for (size_t k = i; k < j; ++k) {
                    double t = 0.0, a = 0.0;
                    voiced(bands[k], triad, extra, partials, t, a, triad | extra);
                    double r = t > 0.0 && count > 0 ? (a / count) / (t / 3.0) : 0.0;
                    per[k - i] =
                        r - partial_place(bands[k], c.root, kind == minor, triad, extra, triad | extra, partials);
                }
                std::vector<double> own = per;
                std::vector<size_t> strike = strikes(bands, i, j, triad, c.bass);
                carry(per, strike);
                std::vector<double> ratio = per;
                std::sort(ratio.begin(), ratio.end());
                size_t m = ratio.size() / 2;
                double median = ratio.size() % 2 ? ratio[m] : 0.5 * (ratio[m - 1] + ratio[m]);
                int plain = kind * 12 + c.root;
                for (size_t k = 0; k < vocab.size(); ++k)
                    if (vocab[k].kind == kind && vocab[k].root == c.root && vocab[k].bass == c.bass) {
                        plain = static_cast<int>(k);
                        break;
                    }
                if (count > 0 && median < need) {
                    // A chord struck and left to ring is one sounding: where
                    // one of two beats or more carries the colour from its
                    // strike (a bar of C, then a bar of Cmaj7 struck anew),
                    // the colour stays there.
                    for (size_t k = i; k < j; ++k) {
                        size_t a = strike[k - i];
                        bool rings = a + 1 < per.size() && strike[a + 1] == a;
                        if (!rings || std::min(own[a], own[a + 1]) < need) path[k] = plain;
                    }
                } else if (count > 0) {
                    // The colour sounds through most of the run; where it is
                    // missing for two beats or more (C for a bar, then
                    // Cmaj7), the chord is plain.
                    for (size_t a = 0; a < per.size();) {
                        size_t b = a;
                        while (b < per.size() && per[b] < need) ++b;
                        if (b - a >= 2)
                            for (size_t k = a; k < b; ++k) path[i + k] = plain;
                        a = b > a ? b : a + 1;
                    }
                }
            }
        }
        i = j;
    }
}

void det_colour(std::vector<int>& path, const std::vector<DetSemi>& bands, float need, const DetPartials& partials) {
    const std::vector<DetChord>& vocab = det_vocab();
    const std::vector<DetKind>& kinds = det_kinds();
    auto kind_of = [&](const char* suffix) {
        for (size_t k = 0; k < kinds.size(); ++k)
            if (std::string(kinds[k].suffix) == suffix) return static_cast<int>(k);
        return -1;
    };
    static const int major = kind_of(""), minor = kind_of("m");
    static const std::vector<int> major_colours = {kind_of("7"), kind_of("maj7"), kind_of("6")};
    static const std::vector<int> minor_colours = {kind_of("m7"), kind_of("m6")};
    auto state = [&](int root, int kind, int bass) {
        int fallback = kind * 12 + root;
        for (size_t k = 0; k < vocab.size(); ++k)
            if (vocab[k].kind == kind && vocab[k].root == root && vocab[k].bass == bass) return static_cast<int>(k);
        return fallback;
    };
    size_t n = std::min(path.size(), bands.size());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && path[j] == path[i]) ++j;
        int s = path[i];
        if (j - i >= 4 && s >= 0 && static_cast<size_t>(s) < vocab.size() &&
            (vocab[s].kind == major || vocab[s].kind == minor)) {
            const DetChord& c = vocab[s];
            const std::vector<int>& colours = c.kind == major ? major_colours : minor_colours;
            // Per colour, what it has on each beat beyond the partials'
            // place, carried over the beats where the chord was not struck
            // again.
            std::vector<size_t> strike = strikes(bands, i, j, c.tones, c.bass);
            std::vector<std::vector<double>> level(colours.size(), std::vector<double>(j - i, 0.0));
            for (size_t q = 0; q < colours.size(); ++q) {
                int extra = tone_mask(c.root, kinds[colours[q]].intervals) & ~c.tones;
                // A slash bass on the colour's tone is heard as the bass: E/D
                // is no E7/D.
                if (c.bass != c.root && (extra >> c.bass & 1)) {
                    std::fill(level[q].begin(), level[q].end(), -1.0);
                    continue;
                }
                for (size_t k = i; k < j; ++k) {
                    double t = 0.0, a = 0.0;
                    voiced(bands[k], c.tones, extra, partials, t, a, c.tones);
                    double r = t > 0.0 ? a / (t / 3.0) : 0.0;
                    level[q][k - i] =
                        r - partial_place(bands[k], c.root, c.kind == minor, c.tones, extra, c.tones, partials);
                }
                carry(level[q], strike);
            }
            // The colour each beat clearly sounds, -1 for none.
            std::vector<int> beat(j - i, -1);
            for (size_t k = 0; k < j - i; ++k) {
                double best = 2.0 * need;
                for (size_t q = 0; q < colours.size(); ++q)
                    if (level[q][k] >= best) {
                        best = level[q][k];
                        beat[k] = colours[q];
                    }
            }
            // Colours that last at least two beats, as a chord does; a
            // colour on one beat is a passing note.
            for (size_t a = 0; a < beat.size();) {
                size_t b = a + 1;
                while (b < beat.size() && beat[b] == beat[a]) ++b;
                if (beat[a] >= 0 && b - a < 2)
                    for (size_t k = a; k < b; ++k) beat[k] = -1;
                a = b;
            }
            for (size_t k = i; k < j; ++k)
                if (beat[k - i] >= 0) path[k] = state(c.root, beat[k - i], c.bass);
        }
        i = j;
    }
}

DetPartials det_partials(const std::vector<int>& path, const std::vector<DetSemi>& bands) {
    const std::vector<DetChord>& vocab = det_vocab();
    const std::vector<DetKind>& kinds = det_kinds();
    // Per partial: the step above its note, and the chord tones (intervals
    // above the root of a major and of a minor triad) whose partial of that
    // order lands on a note the chord does not hold.
    struct Place {
        int step;
        std::vector<int> major, minor;
    };
    static const Place kPlaces[3] = {
        {19, {7}, {7}},     // the fifth's third partial: the ninth
        {28, {4}, {0}},     // major third -> sharp fifth; a minor chord's root -> major third
        {34, {4, 7}, {7}},  // the third's and fifth's seventh partials: ninth, fourth
    };
    std::vector<float> ratios[3];
    size_t n = std::min(path.size(), bands.size());
    for (size_t k = 0; k < n; ++k) {
        int s = path[k];
        if (s < 0 || static_cast<size_t>(s) >= vocab.size()) continue;
        const DetChord& c = vocab[s];
        const std::vector<int>& iv = kinds[c.kind].intervals;
        auto has = [&](int v) { return std::find(iv.begin(), iv.end(), v) != iv.end(); };
        if (!has(7) || has(2) || has(5)) continue;
        bool minor = has(3);
        if (!minor && !has(4)) continue;
        const DetSemi& b = bands[k];
        float top = *std::max_element(b.begin(), b.end());
        if (!(top > 1e-6f)) continue;
        for (int h = 0; h < 3; ++h) {
            const Place& p = kPlaces[h];
            for (int tone : minor ? p.minor : p.major) {
                int target_pc = (c.root + tone + p.step) % 12;
                if (c.tones >> target_pc & 1) continue;
                for (int src = 0; src + p.step < kDetBands; ++src) {
                    if ((src + kDetLowNote) % 12 != (c.root + tone) % 12) continue;
                    float level = b[src];
                    if (level < 0.25f * top) continue;
                    ratios[h].push_back(b[src + p.step] / level);
                }
            }
        }
    }
    DetPartials out;
    float* share[3] = {&out.third, &out.fifth, &out.seventh};
    for (int h = 0; h < 3; ++h) {
        std::vector<float>& r = ratios[h];
        if (r.size() < 8) continue;
        std::nth_element(r.begin(), r.begin() + static_cast<long>(r.size() / 2), r.end());
        // Twice the median: partials differ from note to note of one
        // instrument, and a seventh that is played stands well above them.
        *share[h] = std::clamp(2.0f * r[r.size() / 2], 0.2f, 1.5f);
    }
    return out;
}
