// Tempo of the full detector. The strongest periodicity of the accent is one
// level of the song's metre, but not necessarily the beat: a slow ballad's
// eighths, a fast waltz's bars and a fast rock song's half notes are all as
// periodic as the beat. From that level the detector builds the chain of
// metrical levels above and below it (each step a grouping in two or in
// three, whichever the onsets show), then takes the slowest level whose
// beats are divided at most in two, as a musician counts the beat.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

constexpr float kFramesPerMinute = 1291.9922f;  // 60 x frame rate
constexpr float kSlowest = 45.0f, kFastest = 230.0f;
// Onsets per beat above which a level is a grouping of beats, not the beat:
// two per beat is a beat in eighths, three a bar of three or a dotted beat.
constexpr float kMaxDensity = 1.8f;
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

// The accent's periodicity at tempos 40..250 BPM in half-BPM steps.
struct Periodicity {
    std::vector<double> ac;
    double at(float tempo) const {
        long c = std::lround((tempo - 40.0f) * 2.0f);
        return c >= 0 && c < static_cast<long>(ac.size()) ? ac[static_cast<size_t>(c)] : 0.0;
    }
    // The strongest tempo within 4% of `tempo`.
    float refine(float tempo) const {
        float best = tempo;
        for (float u = tempo * 0.96f; u <= tempo * 1.04f; u += 0.5f)
            if (at(u) > at(best)) best = u;
        return best;
    }
};

// One metrical level: its beats and where the onsets fall around them.
struct Level {
    float period = 0.0f;
    std::vector<int> beats;
    float on = 0.0f;       // mean onset on the beats
    float half = 0.0f;     // ... halfway between them
    float density = 0.0f;  // strong onsets per beat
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

Level make_level(const std::vector<float>& mix, const std::vector<float>& onset, float tempo) {
    Level l;
    l.period = kFramesPerMinute / tempo;
    l.beats = det_beats(mix, l.period);
    double on = 0.0, half = 0.0;
    size_t gaps = 0;
    for (size_t i = 0; i < l.beats.size(); ++i) {
        on += peak_near(onset, l.beats[i]);
        if (i + 1 == l.beats.size()) continue;
        int b = l.beats[i], d = l.beats[i + 1] - b;
        half += peak_near(onset, b + d / 2);
        ++gaps;
    }
    if (!l.beats.empty()) l.on = static_cast<float>(on / l.beats.size());
    if (gaps) l.half = static_cast<float>(half / gaps);
    l.density = onset_density(onset, l.beats);
    return l;
}

}  // namespace

DetPulse det_pulse(const DetAccent& accent) {
    std::vector<float> on = normalised(accent.onset), low = normalised(accent.low);
    std::vector<float> mix(on.size());
    for (size_t i = 0; i < on.size(); ++i) mix[i] = on[i] + 0.5f * (i < low.size() ? low[i] : 0.0f);

    // The strongest periodicity under a broad preference for moderate tempos.
    Periodicity per;
    float start = 100.0f;
    double best = -1.0;
    for (int c = 0; c <= 420; ++c) {
        float tempo = 40.0f + 0.5f * static_cast<float>(c);
        double a = autocorr(mix, kFramesPerMinute / tempo);
        per.ac.push_back(a);
        double pref = std::log2(tempo / 110.0);
        double s = a * std::exp(-0.5 * pref * pref);
        if (s > best) {
            best = s;
            start = tempo;
        }
    }
    if (start < kSlowest || start > kFastest)
        start = std::clamp(start * (start < kSlowest ? 2.0f : 0.5f), kSlowest, kFastest);

    // The chain of levels, slowest first.
    std::vector<Level> chain = {make_level(mix, on, start)};
    for (float tempo = start;;) {  // faster: the subdivision the accent repeats more
        bool by_three = 3.0f * tempo <= kFastest && per.at(per.refine(3.0f * tempo)) > per.at(per.refine(2.0f * tempo));
        tempo *= by_three ? 3.0f : 2.0f;
        if (tempo > kFastest) break;
        tempo = per.refine(tempo);
        chain.push_back(make_level(mix, on, tempo));
    }
    for (float tempo = start;;) {  // slower: the grouping the accent repeats more
        float two = tempo / 2.0f, three = tempo / 3.0f;
        bool by_three = three >= kSlowest && per.at(per.refine(three)) > per.at(per.refine(two));
        tempo = by_three ? three : two;
        if (tempo < kSlowest) break;
        tempo = per.refine(tempo);
        chain.insert(chain.begin(), make_level(mix, on, tempo));
    }

    const Level* pick = &chain.back();
    for (size_t i = 0; i < chain.size(); ++i) {
        const Level& l = chain[i];
        if (l.density > kMaxDensity || l.beats.empty()) continue;
        if (i + 1 < chain.size()) {
            if (kFramesPerMinute / l.period < kSlowestBeat) continue;
            // Halfway onsets as strong as those on the beats: the level is
            // counted in its halves (a waltz's beats, not its half bars).
            if (l.half >= 0.95f * l.on) continue;
        }
        pick = &l;
        break;
    }
    return {pick->period, pick->beats, pick->on > 0.0f ? pick->half / pick->on : 0.0f};
}
