// Meter and downbeat of the full detector. A bar line is where chords
// change, where the bass and the kick land and where the accent is; the
// meter is the bar length (3, 4 or 6 beats) whose bar lines stand out most
// from the other beats, and the downbeat the phase where they do.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

// How much the bar of six must stand out against the groups of three for
// each step (by a factor of e) that the groups of three repeat more
// strongly than the beats: a 6/8's eighths fall lightly inside their dotted
// beat, a waltz strikes each of its beats.
constexpr float kLightEighths = 0.3f;

float near_max(const std::vector<float>& f, int i) {
    float v = 0.0f;
    for (int j = i - 1; j <= i + 1; ++j)
        if (j >= 0 && j < static_cast<int>(f.size())) v = std::max(v, f[j]);
    return v;
}

float mean_of(const std::vector<float>& f) {
    double s = 0.0;
    for (float v : f) s += v;
    return f.empty() ? 0.0f : static_cast<float>(s / f.size());
}

// How far the best phase of a bar of m beats stands above the others, as a
// share of the mean evidence; `phase` gets that phase.
float contrast(const std::vector<float>& e, int m, int& phase) {
    std::vector<double> sum(static_cast<size_t>(m), 0.0);
    std::vector<int> cnt(static_cast<size_t>(m), 0);
    for (size_t i = 0; i < e.size(); ++i) {
        sum[i % m] += e[i];
        ++cnt[i % m];
    }
    phase = 0;
    std::vector<double> mean(static_cast<size_t>(m), 0.0);
    for (int p = 0; p < m; ++p) {
        mean[p] = cnt[p] ? sum[p] / cnt[p] : 0.0;
        if (mean[p] > mean[phase]) phase = p;
    }
    double rest = 0.0;
    for (int p = 0; p < m; ++p)
        if (p != phase) rest += mean[p];
    rest /= m - 1;
    double all = mean_of(e);
    return all > 1e-9 ? static_cast<float>((mean[phase] - rest) / all) : 0.0f;
}

}  // namespace

std::vector<float> det_bar_evidence(const std::vector<int>& beats, const DetAccent& accent,
                                    const std::vector<float>& novelty, const std::vector<float>& changes) {
    float mo = mean_of(accent.onset) + 1e-9f, ml = mean_of(accent.low) + 1e-9f;
    float mn = mean_of(novelty) + 1e-9f;
    std::vector<float> e(beats.size());
    for (size_t i = 0; i < beats.size(); ++i) {
        e[i] = 0.5f * near_max(novelty, beats[i]) / mn + 0.3f * near_max(accent.low, beats[i]) / ml +
               0.15f * near_max(accent.onset, beats[i]) / mo;
        if (i < changes.size()) e[i] += changes[i];
    }
    return e;
}

DetMeter det_meter(const std::vector<float>& evidence, float bpm, float split, float grouped) {
    DetMeter out;
    int p3 = 0, p4 = 0, p6 = 0;
    float c3 = contrast(evidence, 3, p3), c4 = contrast(evidence, 4, p4), c6 = contrast(evidence, 6, p6);
    out.meter = 4;
    out.phase = p4;
    // Bars of three must stand out clearly; where nothing does, the bar is
    // the common one of four.
    if (c3 > c4 + 0.1f) {
        // Three fast beats that are hardly divided (a lilting 6/8 puts its
        // late middle eighth between them), in bars of two such groups that
        // stand out nearly as clearly as the groups of three, are a bar of
        // 6/8; otherwise a bar of three. A fast waltz whose chords last two
        // bars shows its bar of six less clearly than that, or else strikes
        // each beat as firmly as the bar (oom-pah-pah): the more firmly the
        // beats are struck against their groups, the more clearly the bar
        // of six must stand out.
        bool compound = bpm >= 100.0f && split < 0.3f && c6 >= 0.9f * c3 && c3 > 0.0f &&
                        c6 / c3 + kLightEighths * std::log(std::max(grouped, 1e-3f)) >= 1.0f;
        out.meter = compound ? 6 : 3;
        out.phase = compound ? p6 : p3;
    }
    return out;
}
