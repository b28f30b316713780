// Tempo of the full detector: candidate beat periods from the periodicity of
// the accent, and the metrical level (the tempo octave) chosen by where the
// chord changes, the bass and the onsets fall.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "chords/det_full.h"

namespace {

constexpr float kFramesPerMinute = 1291.9922f;  // 60 x frame rate

float peak_near(const std::vector<float>& f, int i)
{
    float v = 0.0f;
    for (int j = i - 1; j <= i + 1; ++j)
        if (j >= 0 && j < static_cast<int>(f.size())) v = std::max(v, f[j]);
    return v;
}

double autocorr(const std::vector<float>& x, float lag)
{
    size_t n = x.size();
    size_t k = static_cast<size_t>(lag);
    float f = lag - static_cast<float>(k);
    double a = 0.0;
    for (size_t h = k + 1; h < n; ++h) a += x[h] * ((1.0f - f) * x[h - k] + f * x[h - k - 1]);
    return a;
}

std::vector<float> normalised(const std::vector<float>& x)
{
    double sq = 0.0;
    for (float v : x) sq += static_cast<double>(v) * v;
    float rms = static_cast<float>(std::sqrt(sq / std::max<size_t>(x.size(), 1))) + 1e-9f;
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] / rms;
    return out;
}

struct Level {
    float tempo = 0.0f;
    float period = 0.0f;
    std::vector<int> beats;
    float score = 0.0f;
};

// Mean of a feature on the beats and halfway between them.
void on_and_mid(const std::vector<float>& f, const std::vector<int>& beats, float& on, float& mid)
{
    double a = 0.0, b = 0.0;
    size_t na = 0, nb = 0;
    for (size_t i = 0; i < beats.size(); ++i) {
        a += peak_near(f, beats[i]);
        ++na;
        if (i + 1 < beats.size()) {
            b += peak_near(f, (beats[i] + beats[i + 1]) / 2);
            ++nb;
        }
    }
    on = na ? static_cast<float>(a / na) : 0.0f;
    mid = nb ? static_cast<float>(b / nb) : 0.0f;
}

}  // namespace

DetPulse det_pulse(const DetAccent& accent, const std::vector<float>& novelty)
{
    std::vector<float> on = normalised(accent.onset), low = normalised(accent.low);
    std::vector<float> nov = normalised(novelty);
    std::vector<float> mix(on.size());
    for (size_t i = 0; i < on.size(); ++i) mix[i] = on[i] + 0.5f * (i < low.size() ? low[i] : 0.0f);

    // Strongest periodicity under a broad preference for moderate tempos.
    float best_tempo = 100.0f;
    double best = -1.0;
    std::vector<double> ac;
    for (int c = 0; c <= 420; ++c) {
        float tempo = 40.0f + 0.5f * static_cast<float>(c);
        double a = autocorr(mix, kFramesPerMinute / tempo);
        ac.push_back(a);
        double pref = std::log2(tempo / 110.0);
        double s = a * std::exp(-0.5 * pref * pref);
        if (s > best) {
            best = s;
            best_tempo = tempo;
        }
    }
    auto ac_at = [&](float tempo) {
        int c = static_cast<int>(std::lround((tempo - 40.0f) * 2.0f));
        return c >= 0 && c < static_cast<int>(ac.size()) ? ac[c] : 0.0;
    };
    static const float kRatios[] = {1.0f / 3, 0.5f, 2.0f / 3, 1.0f, 1.5f, 2.0f, 3.0f};
    std::vector<Level> levels;
    bool debug = std::getenv("LUMORA_DET_DEBUG") != nullptr;
    for (float r : kRatios) {
        float t = best_tempo * r;
        if (t < 45.0f || t > 230.0f) continue;
        // The local periodicity peak within 4%.
        float bt = t;
        for (float u = t * 0.96f; u <= t * 1.04f; u += 0.5f)
            if (ac_at(u) > ac_at(bt)) bt = u;
        Level l;
        l.tempo = bt;
        l.period = kFramesPerMinute / bt;
        l.beats = det_beats(mix, l.period);
        float on_o, mid_o, on_l, mid_l, on_n, mid_n;
        on_and_mid(on, l.beats, on_o, mid_o);
        on_and_mid(low, l.beats, on_l, mid_l);
        on_and_mid(nov, l.beats, on_n, mid_n);
        // parity: weaker of even / odd beats against the stronger
        double ev[3] = {0, 0, 0}, od[3] = {0, 0, 0};
        for (size_t i = 0; i < l.beats.size(); ++i) {
            double* d = i % 2 ? od : ev;
            d[0] += peak_near(on, l.beats[i]);
            d[1] += peak_near(low, l.beats[i]);
            d[2] += peak_near(nov, l.beats[i]);
        }
        if (debug)
            std::fprintf(stderr,
                         "lvl %6.1f ac %.3g | on %.2f mid %.2f | low %.2f mid %.2f | nov %.2f mid %.2f | alt %.2f %.2f %.2f\n",
                         bt, ac_at(bt), on_o, mid_o, on_l, mid_l, on_n, mid_n,
                         std::min(ev[0], od[0]) / std::max(std::max(ev[0], od[0]), 1e-9),
                         std::min(ev[1], od[1]) / std::max(std::max(ev[1], od[1]), 1e-9),
                         std::min(ev[2], od[2]) / std::max(std::max(ev[2], od[2]), 1e-9));
        levels.push_back(std::move(l));
    }
    DetPulse p;
    for (const Level& l : levels)
        if (std::fabs(l.tempo - best_tempo) < best_tempo * 0.05f) {
            p.period = l.period;
            p.beats = l.beats;
        }
    if (p.beats.empty() && !levels.empty()) {
        p.period = levels[0].period;
        p.beats = levels[0].beats;
    }
    return p;
}
