// Tempo of the full detector. The strongest periodicity of the accent is one
// level of the song's metre, but not necessarily the beat: a slow ballad's
// eighths, a fast waltz's bars and a fast rock song's half notes are all as
// periodic as the beat. From that level the detector builds the chain of
// metrical levels above and below it (each step a grouping in two or in
// three, whichever the onsets show, in two where they show neither), then
// takes the slowest level whose beats are divided at most in two, as a
// musician counts the beat. Periodicity counts only above the floor that
// every lag shows, so a bowed or blown attack's scattered onsets make no
// level. Last, the harmony's pace settles the octave: chords last a bar or
// two, so a level that puts eight beats into each is counting eighths; and
// where the onsets show no beat at all, that pace sets it.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

constexpr float kFramesPerMinute = 1291.9922f;  // 60 x frame rate
constexpr float kSlowest = 45.0f, kFastest = 230.0f;
// Onsets per beat above which a level is a grouping of beats, not the beat:
// two per beat is a beat in eighths, three a bar of three or a dotted beat.
constexpr float kMaxDensity = 1.8f;
// The same for a beat divided in three: a dotted beat, whose eighths are
// counted as the beats of a 6/8 however lightly they fall.
constexpr float kMaxDensityDotted = 1.2f;
// A level slower than this is a bar or a half bar, not the beat a musician
// counts, when a faster level is there to count.
constexpr float kSlowestBeat = 56.0f;

float peak_near(const std::vector<float>& f, int i) {
    float v = 0.0f;
    for (int j = i - 1; j <= i + 1; ++j)
        if (j >= 0 && j < static_cast<int>(f.size())) v = std::max(v, f[j]);
    return v;
}

double autocorr(const std::vector<float>& x, float lag) {
    size_t n = x.size();
    size_t k = static_cast<size_t>(lag);
    float f = lag - static_cast<float>(k);
    double a = 0.0;
    for (size_t h = k + 1; h < n; ++h) a += x[h] * ((1.0f - f) * x[h - k] + f * x[h - k - 1]);
    return a;
}

std::vector<float> normalised(const std::vector<float>& x) {
    double sq = 0.0;
    for (float v : x) sq += static_cast<double>(v) * v;
    float rms = static_cast<float>(std::sqrt(sq / std::max<size_t>(x.size(), 1))) + 1e-9f;
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] / rms;
    return out;
}

// The accent's periodicity at tempos from kLowest up in half-BPM steps.
constexpr float kLowest = 20.0f;
constexpr int kTempoSteps = 461;  // 20 .. 250 BPM
struct Periodicity {
    std::vector<double> ac;
    double floor = 0.0;  // the periodicity that any lag shows
    double peak = 0.0;   // the strongest salience of any tempo
    static float tempo(int c) { return kLowest + 0.5f * static_cast<float>(c); }
    double at(float tempo) const {
        long c = std::lround((tempo - kLowest) * 2.0f);
        return c >= 0 && c < static_cast<long>(ac.size()) ? ac[static_cast<size_t>(c)] : 0.0;
    }
    // How far the periodicity at `tempo` (its best within 4%) stands above the floor.
    double salience(float tempo) const { return std::max(0.0, at(refine(tempo)) - floor); }
    // The strongest tempo within 4% of `tempo`.
    float refine(float tempo) const {
        float best = tempo;
        for (float u = tempo * 0.96f; u <= tempo * 1.04f; u += 0.5f)
            if (at(u) > at(best)) best = u;
        return best;
    }
    void set_floor() {
        // The median over the tempos a beat can have.
        std::vector<double> v(ac.begin() + 40, ac.end());
        if (v.empty()) return;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        floor = v[v.size() / 2];
        for (double a : ac) peak = std::max(peak, a - floor);
    }
};

// The period, in onset frames, at which the harmony repeats most strongly
// above its floor (from about one second to eight): the bar, or two bars
// where chords last two; 0 without a clear one.
float harmonic_cycle(const std::vector<float>& novelty) {
    if (novelty.empty()) return 0.0f;
    std::vector<float> x = normalised(novelty);
    int lo = static_cast<int>(0.9f * kDetFps), hi = static_cast<int>(8.0f * kDetFps);
    if (hi + 1 >= static_cast<int>(x.size())) return 0.0f;
    std::vector<double> a;
    for (int lag = lo; lag <= hi; ++lag) a.push_back(autocorr(x, static_cast<float>(lag)));
    std::vector<double> sorted = a;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    double floor = sorted[sorted.size() / 2];
    size_t best = 0;
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i] > a[best]) best = i;
    if (a[best] < 1.15 * floor) return 0.0f;
    // Chords that change every bar repeat every two bars as well: the
    // shorter period, when it repeats nearly as strongly.
    for (;;) {
        int half = (lo + static_cast<int>(best)) / 2 - lo;
        if (half < 0) break;
        size_t h = static_cast<size_t>(half);
        for (int d = -1; d <= 1; ++d)
            if (half + d >= 0 && static_cast<size_t>(half + d) < a.size() && a[half + d] > a[h]) h = half + d;
        if (a[h] - floor < 0.7 * (a[best] - floor)) break;
        best = h;
    }
    return static_cast<float>(lo + static_cast<int>(best));
}

// One metrical level: its beats and where the onsets fall around them.
struct Level {
    float period = 0.0f;
    std::vector<int> beats;
    float on = 0.0f;        // mean onset on the beats
    float half = 0.0f;      // ... halfway between them
    float low_on = 0.0f;    // mean low-band onset (bass, kick) on the beats
    float low_half = 0.0f;  // ... halfway between them
    float density = 0.0f;   // strong onsets per beat
};

// Onsets per beat: the peaks of the curve that reach a share of its strong
// peaks, between the first and the last beat.
float onset_density(const std::vector<float>& f, const std::vector<int>& beats) {
    if (beats.size() < 2) return 0.0f;
    std::vector<float> peaks;
    for (int i = std::max(beats.front(), 1); i < beats.back() && i + 1 < static_cast<int>(f.size()); ++i)
        if (f[i] > f[i - 1] && f[i] >= f[i + 1]) peaks.push_back(f[i]);
    if (peaks.empty()) return 0.0f;
    std::vector<float> sorted = peaks;
    size_t top = sorted.size() * 9 / 10;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(top), sorted.end());
    float strong = sorted[top];
    size_t n = 0;
    for (float p : peaks)
        if (p >= 0.3f * strong) ++n;
    return static_cast<float>(n) / static_cast<float>(beats.size() - 1);
}

Level make_level(const std::vector<float>& mix, const std::vector<float>& onset, const std::vector<float>& low,
                 float tempo) {
    Level l;
    l.period = kFramesPerMinute / tempo;
    l.beats = det_beats(mix, l.period);
    double on = 0.0, half = 0.0, low_on = 0.0, low_half = 0.0;
    size_t gaps = 0;
    for (size_t i = 0; i < l.beats.size(); ++i) {
        on += peak_near(onset, l.beats[i]);
        low_on += peak_near(low, l.beats[i]);
        if (i + 1 == l.beats.size()) continue;
        int b = l.beats[i], d = l.beats[i + 1] - b;
        half += peak_near(onset, b + d / 2);
        low_half += peak_near(low, b + d / 2);
        ++gaps;
    }
    if (!l.beats.empty()) {
        l.on = static_cast<float>(on / l.beats.size());
        l.low_on = static_cast<float>(low_on / l.beats.size());
    }
    if (gaps) {
        l.half = static_cast<float>(half / gaps);
        l.low_half = static_cast<float>(low_half / gaps);
    }
    l.density = onset_density(onset, l.beats);
    return l;
}

// How far the strongest position of groups of m beats stands above the
// other positions, as a share of the mean.
float group_contrast(const std::vector<float>& f, const std::vector<int>& beats, int m) {
    if (beats.size() < static_cast<size_t>(4 * m)) return 0.0f;
    std::vector<double> sum(static_cast<size_t>(m), 0.0);
    std::vector<int> cnt(static_cast<size_t>(m), 0);
    double all = 0.0;
    for (size_t i = 0; i < beats.size(); ++i) {
        float v = peak_near(f, beats[i]);
        sum[i % static_cast<size_t>(m)] += v;
        ++cnt[i % static_cast<size_t>(m)];
        all += v;
    }
    all /= static_cast<double>(beats.size());
    if (all <= 1e-9) return 0.0f;
    int best = 0;
    for (int p = 0; p < m; ++p) {
        sum[p] /= std::max(cnt[p], 1);
        if (sum[p] > sum[best]) best = p;
    }
    double rest = 0.0;
    for (int p = 0; p < m; ++p)
        if (p != best) rest += sum[p];
    rest /= m - 1;
    return static_cast<float>((sum[best] - rest) / all);
}

}  // namespace

DetPulse det_pulse(const DetAccent& accent, const std::vector<float>& novelty) {
    std::vector<float> on = normalised(accent.onset), low = normalised(accent.low);
    std::vector<float> mix(on.size());
    for (size_t i = 0; i < on.size(); ++i) mix[i] = on[i] + 0.5f * (i < low.size() ? low[i] : 0.0f);

    Periodicity per;
    for (int c = 0; c < kTempoSteps; ++c) per.ac.push_back(autocorr(mix, kFramesPerMinute / per.tempo(c)));
    per.set_floor();

    // The strongest level: a periodicity above the floor, the stronger when
    // the level above it (a grouping in two) repeats too, under a broad
    // preference for moderate tempos. A level that stands on the floor is
    // noise however moderate its tempo.
    float start = 100.0f;
    double best = 0.0;
    for (int c = 0; c < kTempoSteps; ++c) {
        float tempo = per.tempo(c);
        if (tempo < kLowest * 2.0f) continue;
        double pref = std::log2(tempo / 110.0);
        double s = (per.salience(tempo) + 0.5 * per.salience(tempo / 2.0f)) * std::exp(-0.5 * pref * pref);
        if (s > best) {
            best = s;
            start = tempo;
        }
    }

    // The top of the peak the preference landed on.
    for (bool moved = true; moved;) {
        moved = false;
        for (float step : {-0.5f, 0.5f})
            if (per.at(start + step) > per.at(start) && start + step >= kLowest * 2.0f) {
                start += step;
                moved = true;
            }
    }

    // The chain of levels, slowest first. A beat divided in three must be
    // heard so: where neither subdivision shows, the beat splits in two, at
    // exactly twice its rate.
    auto next = [&](float tempo, float factor2, float factor3, bool three_ok) {
        float two = per.refine(tempo * factor2), three = per.refine(tempo * factor3);
        double s2 = per.salience(two), s3 = per.salience(three);
        if (three_ok && s3 > 1.2 * s2 + 0.1 * per.peak) return three;
        return s2 > 0.1 * per.peak ? two : tempo * factor2;
    };
    std::vector<Level> chain = {make_level(mix, on, low, start)};
    for (float tempo = start;;) {
        tempo = next(tempo, 2.0f, 3.0f, 3.0f * tempo <= kFastest);
        if (tempo > kFastest) break;
        chain.push_back(make_level(mix, on, low, tempo));
    }
    for (float tempo = start;;) {
        tempo = next(tempo, 0.5f, 1.0f / 3.0f, tempo / 3.0f >= kSlowest);
        if (tempo < kSlowest) break;
        chain.insert(chain.begin(), make_level(mix, on, low, tempo));
    }
    // A subdivision is heard when its periodicity stands clearly above the
    // floor, however a swing smears it.
    auto heard = [&](double salience) { return salience >= 0.25 * per.floor && salience >= 0.1 * per.peak; };
    size_t pick = chain.size() - 1;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Level& l = chain[i];
        if (l.beats.empty()) continue;
        // Many onsets per beat make the level a grouping of beats, when the
        // faster level they form repeats: scattered onsets of a bowed or
        // blown attack do not.
        bool dotted = i + 1 < chain.size() && std::fabs(l.period / chain[i + 1].period - 3.0f) < 0.15f;
        if (l.density > (dotted ? kMaxDensityDotted : kMaxDensity) && i + 1 < chain.size() &&
            heard(per.salience(kFramesPerMinute / chain[i + 1].period)))
            continue;
        if (i + 1 < chain.size()) {
            if (kFramesPerMinute / l.period < kSlowestBeat) continue;
            // Halfway onsets as strong as those on the beats: the level is
            // counted in its halves (a waltz's beats, not its half bars).
            if (l.half >= 0.95f * l.on) continue;
        }
        pick = i;
        break;
    }
    // A level at twice the period of beats whose bass comes every third
    // beat is no beat: it cuts across the bars (a fast waltz counted in
    // pairs of beats). A bass every sixth beat marks bars of two such
    // levels' beats as well, and leaves the pairs standing.
    if (pick + 1 < chain.size()) {
        const Level& fast = chain[pick + 1];
        float ratio = chain[pick].period / fast.period;
        float three = group_contrast(low, fast.beats, 3), two = group_contrast(low, fast.beats, 2);
        if (std::fabs(ratio - 2.0f) < 0.1f && three >= 1.0f && two < 0.35f * three) ++pick;
    }
    // The harmony changes every bar or two: a level that puts eight beats
    // or more into each change counts eighths, when the level below it
    // (half as fast) puts in a bar's worth, the bass lands on its beats
    // rather than between them, and what falls between them is no firmer
    // than what falls on them (a backbeat's snare there makes those halves
    // the beats of chords that last two bars; an even arpeggio does not).
    float cycle = harmonic_cycle(novelty);
    if (cycle > 0.0f && pick > 0) {
        const Level& l = chain[pick];
        const Level& slow = chain[pick - 1];
        float beats_per = cycle / l.period, slow_per = cycle / slow.period;
        float ratio = l.period > 0.0f ? slow.period / l.period : 0.0f;
        if (beats_per > 7.0f && slow_per >= 2.5f && slow_per <= 6.5f && std::fabs(ratio - 2.0f) < 0.1f &&
            kFramesPerMinute / slow.period >= kSlowestBeat && slow.low_half < 0.8f * slow.low_on &&
            slow.half < 1.15f * slow.on && !slow.beats.empty())
            --pick;
    }
    // Where the accent repeats at no tempo more than at any lag (bowed
    // chords swelling into each other, no drums), its levels are guesses and
    // the harmony's cycle is the surer clock: a level that puts no bar or
    // two of beats into it (two, three, four, six or eight) gives way to the
    // one that puts a bar of four there, or of three where the accent
    // favours that.
    if (cycle > 0.0f && per.peak < per.floor) {
        float per_cycle = cycle / chain[pick].period;
        bool bars = false;
        for (float n : {2.0f, 3.0f, 4.0f, 6.0f, 8.0f}) bars = bars || std::fabs(per_cycle - n) < 0.25f;
        if (!bars) {
            float fit = 0.0f;
            double fit_salience = -1.0;
            for (float n : {4.0f, 3.0f}) {
                float tempo = kFramesPerMinute * n / cycle;
                if (tempo < kSlowestBeat || tempo > kFastest) continue;
                double sal = per.salience(tempo);
                if (sal > fit_salience) {
                    fit = tempo;
                    fit_salience = sal;
                }
            }
            if (fit > 0.0f) {
                chain.push_back(make_level(mix, on, low, fit));
                pick = chain.size() - 1;
            }
        }
    }
    // A 6/8's eighths fall lightly inside their dotted beat, so the groups
    // of three repeat more strongly than the eighths; a waltz strikes each
    // of its beats.
    const Level& l = chain[pick];
    float tempo = kFramesPerMinute / l.period;
    double beat = per.salience(tempo), group = per.salience(tempo / 3.0f);
    float grouped = beat > 0.0 ? static_cast<float>(std::min(group / beat, 10.0)) : group > 0.0 ? 10.0f : 0.0f;
    return {l.period, l.beats, l.on > 0.0f ? l.half / l.on : 0.0f, grouped};
}
