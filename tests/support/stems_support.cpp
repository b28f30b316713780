/*
 * Synthesises two test songs as four stereo parts whose sample-wise sum is the mix, and measures
 * what a processing step did to each part. stems_make and stems_make_other build the parts from
 * seeded additive tones and filtered-noise hits on a beat grid. finish then sets each part's RMS
 * and scales all parts down if the mix would peak above 0.9. The measures work on short-time
 * spectra. They either fit per-part gains by least squares or run each part alone, and they also
 * score frame-to-frame gain jumps and left–right correlation.
 */
#include "support/stems_support.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <random>

#include "audio/focus_render.h"

namespace tsup {

namespace {

constexpr double kTau = 2.0 * M_PI;

// MIDI note 69 is 440 Hz, and each semitone multiplies by 2^(1/12), so note 57 gives 220 Hz.
double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A tone of harmonics with amplitudes 1/k^tilt; phases from `rng` unless
// `phases` is given; `detune` in cents; vibrato depth in cents at 5.5 Hz.
void add_tone(std::vector<float>& buf, int rate, size_t ch, double start, double len, double hz, int harmonics,
              double tilt, double amp, double attack, double decay_tau, double release, double detune, double vibrato,
              const std::vector<double>& phases) {
    // buf is interleaved stereo: frames is half its length, and channel ch of frame i sits at
    // 2*i+ch.
    const size_t frames = buf.size() / 2;
    // The tone spans its length plus its release, clipped to the buffer's end. At 48000 Hz, start
    // 1.0 with len 0.45 and release 0.04 covers frames 48000 up to 71520.
    const size_t a = size_t(start * rate), b = std::min(frames, size_t((start + len + release) * rate));
    // Detune is in cents: +4 multiplies the frequency by 2^(4/1200), about 1.0023.
    const double f0 = hz * std::pow(2.0, detune / 1200.0);
    double phase = 0.0;
    for (size_t i = a; i < b; ++i) {
        const double t = double(i - a) / rate;
        // A linear rise to full level over `attack` seconds, times an optional exponential decay,
        // then a linear fall to zero over `release` after len.
        double env = std::min(1.0, t / attack);
        if (decay_tau > 0) env *= std::exp(-t / decay_tau);
        if (t > len) env *= std::max(0.0, 1.0 - (t - len) / release);
        // Vibrato begins only after 0.15 s, so each note starts at a steady pitch.
        const double vib = vibrato > 0 && t > 0.15 ? vibrato * std::sin(kTau * 5.5 * t) : 0.0;
        // Phase is accumulated per sample rather than computed from t, so the changing vibrato
        // pitch bends smoothly without phase jumps.
        phase += kTau * f0 * std::pow(2.0, vib / 1200.0) / rate;
        double v = 0.0;
        for (int k = 1; k <= harmonics; ++k) {
            // Harmonics above 0.45 of the rate are dropped to stay under Nyquist. A 2000 Hz tone
            // at 48000 Hz keeps harmonics 1 to 10, because 11 × 2000 = 22000 exceeds 21600.
            if (f0 * k > rate * 0.45) break;
            // phases is indexed from 1 by harmonic number, so it needs harmonics+1 entries;
            // random_phases supplies 64.
            v += std::sin(k * phase + phases[size_t(k)]) / std::pow(k, tilt);
        }
        buf[2 * i + ch] += float(amp * env * v);
    }
}

std::vector<double> random_phases(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, kTau);
    std::vector<double> p(64);
    for (double& x : p) x = u(rng);
    return p;
}

void scale_to_rms(std::vector<float>& buf, double want) {
    double sum = 0;
    for (float v : buf) sum += double(v) * v;
    // The max with 1 avoids dividing by zero on an empty buffer; a silent buffer has rms 0 and is
    // left unchanged.
    const double rms = std::sqrt(sum / double(std::max<size_t>(1, buf.size())));
    if (rms > 0)
        for (float& v : buf) v = float(v * want / rms);
}

// One-pole filters on noise, per channel.
struct Noise {
    std::mt19937 rng;
    std::normal_distribution<double> n{0.0, 1.0};
    explicit Noise(unsigned seed) : rng(seed) {}
    double next() { return n(rng); }
};

void add_hit(std::vector<float>& buf, int rate, double start, double tau, double gain_l, double gain_r, double hp_hz,
             double tone_hz, double tone_amp, double sweep_from, Noise& noise) {
    const size_t frames = buf.size() / 2;
    // A hit lasts 8 time constants, when its envelope has fallen to e^-8, about 0.03% of its
    // start.
    const size_t a = size_t(start * rate), b = std::min(frames, a + size_t(8 * tau * rate));
    // The coefficient of a one-pole high-pass at hp_hz. With hp_hz 0 it is 1, and the noise branch
    // is discarded further down anyway.
    const double alpha = std::exp(-kTau * hp_hz / rate);
    double prev_in = 0, prev_out = 0, phase = 0;
    for (size_t i = a; i < b; ++i) {
        const double t = double(i - a) / rate;
        // A 1 ms linear ramp ahead of the decay keeps the onset from clicking.
        const double env = std::exp(-t / tau) * std::min(1.0, t / 0.001);
        double x = noise.next();
        double hp = alpha * (prev_out + x - prev_in);  // first-order high-pass
        prev_in = x;
        prev_out = hp;
        // hp_hz 0 switches the noise off and leaves only the tone, as the kicks use.
        double v = hp_hz > 0 ? hp : 0.0;
        if (tone_amp > 0) {
            // With sweep_from set, the pitch starts there and glides toward tone_hz with a 30 ms
            // time constant; for the kick that is 150 Hz falling toward 50 Hz.
            double f = sweep_from > 0 ? tone_hz + (sweep_from - tone_hz) * std::exp(-t / 0.03) : tone_hz;
            phase += kTau * f / rate;
            v += tone_amp * std::sin(phase);
        }
        buf[2 * i] += float(gain_l * env * v);
        buf[2 * i + 1] += float(gain_r * env * v);
    }
}

// Each part at its level (RMS, in the order of the parts), then the
// headroom: the mix must survive 16-bit storage unclipped.
void finish(Stems& s, const std::array<double, kStemCount>& rms) {
    // Each part is set to its own RMS first. The peak limit below scales every part by one factor,
    // so the ratios between parts survive.
    for (size_t i = 0; i < size_t(kStemCount); ++i) scale_to_rms(s.parts[i], rms[i]);
    float peak = 0.0f;
    for (float v : s.mix()) peak = std::max(peak, std::fabs(v));
    // One common factor keeps the mix equal to the sum of the parts, with its peak brought to
    // exactly 0.9.
    if (peak > 0.9f)
        for (auto& p : s.parts)
            for (float& v : p) v *= 0.9f / peak;
}

}  // namespace

std::vector<float> Stems::mix() const {
    // Every part is assumed to be as long as parts[0]; the mix is their sample-wise sum.
    std::vector<float> m(parts[0].size(), 0.0f);
    for (const auto& p : parts)
        for (size_t i = 0; i < m.size(); ++i) m[i] += p[i];
    return m;
}

Stems stems_make(int rate, double seconds) {
    Stems s;
    s.rate = rate;
    const size_t frames = size_t(seconds * rate);
    for (auto& p : s.parts) p.assign(2 * frames, 0.0f);
    // Fixed seeds for the phases and the noise make every call produce the same samples.
    std::mt19937 rng(27);
    const double beat = 0.5;  // 120 BPM

    // Lead: a sung-like line in the centre (identical in both channels).
    const int melody[] = {69, 72, 74, 76, 74, 72, 69, 67, 69, 71, 72, 74, 76, 79, 76, 74};
    // One note per beat, played an octave below the table. With 10 seconds, k runs 0 to 19, so the
    // 16-note melody starts over.
    for (size_t k = 0; k * beat < seconds; ++k) {
        std::vector<double> ph = random_phases(rng);
        // One set of phases per note, shared by both channels, makes the lead identical left and
        // right.
        const double hz = midi_hz(melody[k % 16] - 12);
        for (size_t ch = 0; ch < 2; ++ch)
            add_tone(s.parts[kLead], rate, ch, double(k) * beat, beat * 0.9, hz, 12, 1.0, 1.0, 0.03, 0, 0.04, 0, 25.0,
                     ph);
    }
    // Chords: two takes panned apart (as a double-tracked guitar or a wide
    // pad): each note has its own phases and a few cents of detune per side,
    // and leans to one side.
    const int chords[4][4] = {{57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}, {52, 55, 59, 64}};
    for (size_t c = 0; c * 2.0 < seconds; ++c)
        for (int k = 0; k < 4; ++k) {
            const double hz = midi_hz(chords[c % 4][k]);
            // The right side gets 1.3 minus lean. Even-indexed chord notes sit 0.85 left and 0.45
            // right, and odd ones 0.45 left and 0.85 right.
            const double lean = k % 2 == 0 ? 0.85 : 0.45;
            for (size_t ch = 0; ch < 2; ++ch) {
                // Unlike the lead, phases are drawn per channel here, so left and right are
                // different takes of each note.
                std::vector<double> ph = random_phases(rng);
                const double side = ch == 0 ? lean : 1.3 - lean;
                add_tone(s.parts[kChords], rate, ch, double(c) * 2.0, 1.95, hz, 8, 1.5, side, 0.02, 0, 0.05,
                         ch == 0 ? -4.0 : 4.0, 0.0, ph);
            }
        }
    // Bass: plucked roots in the centre, falling off fast above the fundamental.
    const int roots[4] = {33, 29, 31, 28};
    for (size_t k = 0; k * beat < seconds; ++k) {
        std::vector<double> ph = random_phases(rng);
        // The root changes every four beats, and the fourth beat of each group plays its fifth (+7
        // semitones).
        const double hz = midi_hz(roots[(k / 4) % 4] + (k % 4 == 3 ? 7 : 0));
        for (size_t ch = 0; ch < 2; ++ch)
            add_tone(s.parts[kBass], rate, ch, double(k) * beat, beat * 0.95, hz, 10, 2.0, 1.0, 0.005, 0.8, 0.03, 0,
                     0.0, ph);
    }
    // Drums: kick on 1 and 3, snare on 2 and 4 (both centred), hats on the
    // eighths leaning right.
    Noise noise(7);
    for (size_t k = 0; k * beat < seconds; ++k) {
        const double t = double(k) * beat;
        // Even beats get a kick: no noise, and a 50 Hz tone swept from 150 Hz. Odd beats get a
        // snare: noise high-passed at 300 Hz plus a 190 Hz tone at half level.
        if (k % 2 == 0) add_hit(s.parts[kDrums], rate, t, 0.07, 1, 1, 0, 50, 1.0, 150, noise);
        else add_hit(s.parts[kDrums], rate, t, 0.06, 0.6, 0.6, 300, 190, 0.5, 0, noise);
        // Two hats per beat on the eighths, noise high-passed at 6000 Hz, at 0.15 left and 0.25
        // right.
        for (int h = 0; h < 2; ++h)
            add_hit(s.parts[kDrums], rate, t + h * beat / 2, 0.02, 0.15, 0.25, 6000, 0, 0, 0, noise);
    }
    // RMS targets in the order of the parts array.
    finish(s, {0.08, 0.07, 0.08, 0.08});
    return s;
}

Stems stems_make_other(int rate, double seconds) {
    Stems s;
    s.rate = rate;
    const size_t frames = size_t(seconds * rate);
    for (auto& p : s.parts) p.assign(2 * frames, 0.0f);
    std::mt19937 rng(41);
    const double beat = 0.6;  // 100 BPM

    // Lead: a brighter, reedy line lower down, with a wide vibrato, notes of
    // uneven length and rests between phrases.
    struct Note {
        int midi;
        double beats;  // 0 midi: a rest
    };
    const Note line[] = {{62, 1}, {64, 0.5}, {65, 0.5}, {67, 1.5}, {0, 0.5},  {69, 1}, {67, 0.5}, {65, 0.5},
                         {64, 1}, {62, 1},   {0, 1},    {60, 0.5}, {62, 0.5}, {65, 1}, {64, 2}};
    double t = 0.0;
    // Advances by each note's length until past `seconds`, so the last note can overrun; add_tone
    // clips it at the buffer's end.
    for (size_t k = 0; t < seconds; ++k) {
        const Note& n = line[k % (sizeof line / sizeof line[0])];
        const double len = n.beats * beat;
        // A midi value of 0 is a rest: time moves on and nothing is added.
        if (n.midi > 0) {
            std::vector<double> ph = random_phases(rng);
            for (size_t ch = 0; ch < 2; ++ch)
                add_tone(s.parts[kLead], rate, ch, t, len * 0.92, midi_hz(n.midi - 7), 16, 0.8, 1.0, 0.05, 0, 0.05, 0,
                         50.0, ph);
        }
        t += len;
    }
    // Chords: two instruments panned, not spread: a piano-like decaying
    // chord well to the left and a sustained organ-like one to the right,
    // each the same take in both channels at two levels.
    const int chords[4][3] = {{50, 57, 62}, {46, 53, 58}, {48, 55, 60}, {45, 52, 57}};
    for (size_t c = 0; double(c) * 4 * beat < seconds; ++c)
        for (int k = 0; k < 3; ++k) {
            const double hz = midi_hz(chords[c % 4][k] + 12);
            // Piano and organ each get one set of phases shared by both channels, so each is one
            // take at two levels: piano 0.9 left and 0.3 right, organ 0.2 left and 0.6 right.
            std::vector<double> piano = random_phases(rng), organ = random_phases(rng);
            for (size_t ch = 0; ch < 2; ++ch) {
                add_tone(s.parts[kChords], rate, ch, double(c) * 4 * beat, 4 * beat * 0.95, hz, 10, 1.2,
                         ch == 0 ? 0.9 : 0.3, 0.005, 1.2, 0.05, 0.0, 0.0, piano);
                // The organ enters one beat into each four-beat chord, an octave above the piano,
                // and holds for about three beats.
                add_tone(s.parts[kChords], rate, ch, double(c) * 4 * beat + beat, 3 * beat * 0.95, hz * 2, 6, 1.0,
                         ch == 0 ? 0.2 : 0.6, 0.08, 0, 0.08, 0.0, 0.0, organ);
            }
        }
    // Bass: held roots an octave apart, centred.
    const int roots[4] = {38, 34, 36, 33};
    for (size_t k = 0; double(k) * beat < seconds; ++k) {
        std::vector<double> ph = random_phases(rng);
        // Odd beats lift the root an octave; the root changes every four beats.
        const double hz = midi_hz(roots[(k / 4) % 4] + (k % 2 == 1 ? 12 : 0));
        for (size_t ch = 0; ch < 2; ++ch)
            add_tone(s.parts[kBass], rate, ch, double(k) * beat, beat * 0.9, hz, 8, 1.6, 1.0, 0.01, 1.5, 0.04, 0, 0.0,
                     ph);
    }
    // Drums: kick on every beat, a centred rim on 2 and 4, hats leaning left.
    Noise noise(11);
    for (size_t k = 0; double(k) * beat < seconds; ++k) {
        const double at = double(k) * beat;
        // A kick on every beat, then a rim on odd beats and four hats per beat at 0.3 left and
        // 0.12 right.
        add_hit(s.parts[kDrums], rate, at, 0.09, 1, 1, 0, 55, 1.0, 120, noise);
        if (k % 2 == 1) add_hit(s.parts[kDrums], rate, at, 0.04, 0.7, 0.7, 800, 400, 0.3, 0, noise);
        for (int h = 0; h < 4; ++h)
            add_hit(s.parts[kDrums], rate, at + h * beat / 4, 0.015, 0.3, 0.12, 7000, 0, 0, 0, noise);
    }
    finish(s, {0.1, 0.06, 0.07, 0.06});
    return s;
}

namespace {

// 4096-sample windows stepped by 1024 overlap by 75%; at 48000 Hz each bin is about 11.7 Hz wide.
constexpr int kN = 4096;
constexpr int kHop = 1024;

// STFT of one channel: frames x (kN/2+1).
std::vector<std::complex<float>> stft(const std::vector<float>& stereo, size_t ch) {
    const size_t frames = stereo.size() / 2, bins = kN / 2 + 1;
    // Only whole windows count. 10000 frames give (10000 − 4096) / 1024 + 1 = 6 windows, and input
    // shorter than kN gives none.
    const size_t count = frames >= size_t(kN) ? (frames - kN) / kHop + 1 : 0;
    std::vector<std::complex<float>> out(count * bins);
    float* in = fftwf_alloc_real(kN);
    fftwf_complex* bins_out = fftwf_alloc_complex(bins);
    // One plan is reused for every window; FFTW_ESTIMATE plans without trial runs, so the buffers
    // are not overwritten while planning.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kN, in, bins_out, FFTW_ESTIMATE);
    for (size_t f = 0; f < count; ++f) {
        for (int i = 0; i < kN; ++i)
            in[i] = stereo[2 * (f * kHop + size_t(i)) + ch] * float(0.5 - 0.5 * std::cos(kTau * i / kN));
        fftwf_execute(plan);
        // fftwf_complex is a pair of floats with the same layout as std::complex<float>, so a
        // block copy fills the row.
        std::memcpy(static_cast<void*>(&out[f * bins]), bins_out, bins * sizeof(fftwf_complex));
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(bins_out);
    return out;
}

// Solves the symmetric n x n system a x = b in place (Gaussian elimination).
void solve(std::vector<double>& a, std::vector<double>& b, int n) {
    for (int c = 0; c < n; ++c) {
        int piv = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[piv * n + c])) piv = r;
        for (int k = 0; k < n; ++k) std::swap(a[c * n + k], a[piv * n + k]);
        std::swap(b[c], b[piv]);
        if (std::fabs(a[c * n + c]) < 1e-30) continue;
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    // Only the diagonal is left nonzero in each row, so each unknown is its b divided by that
    // diagonal.
    for (int c = 0; c < n; ++c) b[c] = std::fabs(a[c * n + c]) < 1e-30 ? 0.0 : b[c] / a[c * n + c];
}

}  // namespace

std::array<double, kStemCount> stems_moved_db(const Stems& s, const std::vector<float>& out, double edge_sec) {
    const size_t bins = kN / 2 + 1;
    std::array<std::vector<std::complex<float>>, kStemCount> sl, sr;
    for (int k = 0; k < kStemCount; ++k) {
        sl[k] = stft(s.parts[k], 0);
        sr[k] = stft(s.parts[k], 1);
    }
    std::vector<float> o = out;
    // The output is padded with zeros or cut to the parts' length, so its STFT frames line up with
    // theirs.
    o.resize(s.parts[0].size(), 0.0f);
    const auto ol = stft(o, 0), orr = stft(o, 1);
    const size_t count = ol.size() / bins;
    // Third-octave bands from 25 Hz; half-second stretches.
    std::vector<size_t> edges = {1};
    // Band edges grow by 2^(1/3) from 25 Hz, at bin hz·kN/rate. An edge is kept only if it lies
    // past the previous one, so low bands that land in the same bin merge. The first edge, 1,
    // leaves out the DC bin.
    for (double hz = 25.0; hz < s.rate / 2.0; hz *= std::pow(2.0, 1.0 / 3.0)) {
        size_t b = size_t(hz * kN / s.rate);
        if (b > edges.back()) edges.push_back(std::min(b, bins));
    }
    if (edges.back() < bins) edges.push_back(bins);
    // seg is the number of frames in half a second: 0.5 · 48000 / 1024 gives 23. skip drops
    // edge_sec worth of frames at each end.
    const size_t seg = size_t(0.5 * s.rate / kHop), skip = size_t(edge_sec * s.rate / kHop);
    std::array<double, kStemCount> before{}, after{};
    for (size_t f0 = skip; f0 + seg + skip <= count; f0 += seg)
        for (size_t e = 0; e + 1 < edges.size(); ++e) {
            std::vector<double> a(kStemCount * kStemCount, 0.0), b(kStemCount, 0.0);
            std::array<double, kStemCount> energy{};
            for (size_t f = f0; f < f0 + seg; ++f)
                for (size_t bin = edges[e]; bin < edges[e + 1]; ++bin) {
                    const size_t at = f * bins + bin;
                    for (int j = 0; j < kStemCount; ++j) {
                        for (int k = j; k < kStemCount; ++k) {
                            // a sums the parts' cross-spectra over both channels (upper triangle
                            // only), and b sums each part against the output. Solving a·g = b
                            // gives the per-part gains that best rebuild the output in this band
                            // and stretch, by least squares.
                            double v =
                                (sl[j][at] * std::conj(sl[k][at])).real() + (sr[j][at] * std::conj(sr[k][at])).real();
                            a[j * kStemCount + k] += v;
                        }
                        b[j] += (sl[j][at] * std::conj(ol[at])).real() + (sr[j][at] * std::conj(orr[at])).real();
                    }
                }
            for (int j = 0; j < kStemCount; ++j) {
                energy[j] = a[j * kStemCount + j];
                // The upper triangle is mirrored into the lower, so solve gets the full symmetric
                // matrix.
                for (int k = 0; k < j; ++k) a[j * kStemCount + k] = a[k * kStemCount + j];
            }
            double trace = 0;
            for (int j = 0; j < kStemCount; ++j) trace += energy[j];
            if (trace <= 0) continue;
            // A tiny ridge scaled by the trace keeps the system solvable when a part is silent in
            // this band.
            for (int j = 0; j < kStemCount; ++j) a[j * kStemCount + j] += 1e-9 * trace;
            solve(a, b, kStemCount);
            for (int j = 0; j < kStemCount; ++j) {
                before[j] += energy[j];
                // Kept energy is the fitted gain squared times the part's energy. An untouched
                // part gives gain 1 and 0 dB; a halved amplitude gives about −6 dB.
                after[j] += b[j] * b[j] * energy[j];
            }
        }
    std::array<double, kStemCount> moved{};
    for (int j = 0; j < kStemCount; ++j)
        moved[j] = before[j] > 0 ? 10.0 * std::log10(std::max(after[j], 1e-30) / before[j]) : 0.0;
    return moved;
}

std::array<double, kStemCount> stems_moved_exact(
    const Stems& s, const std::function<std::vector<float>(const std::vector<float>&, int)>& run, double edge_sec) {
    // The mix goes through run first with index −1 and its output is discarded. Then each part
    // goes through alone with its own index.
    run(s.mix(), -1);
    std::array<double, kStemCount> moved{};
    // The margin is counted in interleaved samples, hence the factor 2, and the same count is cut
    // from the end.
    const size_t from = 2 * size_t(edge_sec * s.rate);
    for (int k = 0; k < kStemCount; ++k) {
        const std::vector<float> out = run(s.parts[size_t(k)], k);
        const size_t to = std::min(out.size(), s.parts[size_t(k)].size()) - from;
        double e_in = 0, e_out = 0;
        for (size_t i = from; i < to; ++i) {
            e_in += double(s.parts[size_t(k)][i]) * s.parts[size_t(k)][i];
            e_out += double(out[i]) * out[i];
        }
        // The energy ratio in dB; the 1e-30 floors keep the log finite for silence.
        moved[size_t(k)] = 10.0 * std::log10(std::max(e_out, 1e-30) / std::max(e_in, 1e-30));
    }
    return moved;
}

double stems_flutter_db(const std::vector<float>& in, const std::vector<float>& out, int rate, double edge_sec) {
    const size_t bins = kN / 2 + 1;
    std::vector<float> o = out;
    o.resize(in.size(), 0.0f);
    const auto il = stft(in, 0), ir = stft(in, 1), ol = stft(o, 0), orr = stft(o, 1);
    const size_t count = il.size() / bins, skip = size_t(edge_sec * rate / kHop);
    // Bins below 100 Hz are left out; at 48000 Hz, from is 8.
    const size_t from = size_t(100.0 * kN / rate);
    std::vector<float> pin(il.size()), gdb(il.size());
    float top = 0.0f;
    for (size_t at = 0; at < il.size(); ++at) {
        pin[at] = std::norm(il[at]) + std::norm(ir[at]);
        const float pout = std::norm(ol[at]) + std::norm(orr[at]);
        // Per-cell gain in dB, clamped to −40…+12 so cells the step nearly silenced or boosted
        // cannot dominate the average.
        gdb[at] = std::clamp(10.0f * std::log10((pout + 1e-20f) / (pin[at] + 1e-20f)), -40.0f, 12.0f);
        top = std::max(top, pin[at]);
    }
    // Cells whose input power is more than 40 dB (a factor of 1e-4) below the loudest input cell
    // are ignored.
    const float floor = top * 1e-4f;
    double sum = 0.0;
    size_t n = 0;
    // Starts one frame after the skipped edge because each frame is compared with the one before
    // it. The result is the mean absolute gain change in dB between neighbouring frames.
    for (size_t f = skip + 1; f + skip < count; ++f)
        for (size_t b = from; b < bins; ++b) {
            const size_t at = f * bins + b, before = at - bins;
            if (pin[at] < floor || pin[before] < floor) continue;
            sum += std::fabs(gdb[at] - gdb[before]);
            ++n;
        }
    return n ? sum / double(n) : 0.0;
}

double stems_lr_correlation(const std::vector<float>& stereo, int rate, double hz) {
    const size_t bins = kN / 2 + 1;
    const auto l = stft(stereo, 0), r = stft(stereo, 1);
    const size_t from = size_t(hz * kN / rate);
    double cross = 0, pl = 0, pr = 0;
    for (size_t f = 0; f < l.size() / bins; ++f)
        for (size_t b = from; b < bins; ++b) {
            const size_t at = f * bins + b;
            cross += (l[at] * std::conj(r[at])).real();
            pl += std::norm(l[at]);
            pr += std::norm(r[at]);
        }
    // Normalised real cross-spectrum above hz: 1 for identical channels, −1 for inverted ones,
    // near 0 for unrelated ones. It is 0 when either side is silent.
    return pl > 0 && pr > 0 ? cross / std::sqrt(pl * pr) : 0.0;
}

std::string stems_text(const std::array<double, kStemCount>& moved) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "lead %+.1f dB, chords %+.1f dB, bass %+.1f dB, drums %+.1f dB", moved[kLead],
                  moved[kChords], moved[kBass], moved[kDrums]);
    return buf;
}

bool stems_write_wav(const std::string& path, const std::vector<float>& stereo, int rate) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // The header gets the frame count, half the number of interleaved samples.
    focus_wav_header(f, rate, stereo.size() / 2);
    const bool ok = std::fwrite(stereo.data(), sizeof(float), stereo.size(), f) == stereo.size();
    // fclose runs even when the write fell short; success needs both a full write and a clean
    // close.
    return std::fclose(f) == 0 && ok;
}

}  // namespace tsup
