// Tempo estimation and dynamic-programming beat tracking over the onset curve.
#include <algorithm>
#include <cmath>

#include "chords/det.h"

namespace {

// Dividing this by a tempo in BPM gives the beat period in onset frames, e.g. 1291.99 / 120 =
// 10.77 frames.
constexpr float kFramesPerMinute = 1291.9922f;  // 60 x frame rate

// Correlates the curve with itself shifted by a fractional lag, interpolating linearly between the
// two neighbouring whole lags. For a lag of 10.77, k = 10 and f = 0.77, so 0.23 weights
// onset[h-10] and 0.77 weights onset[h-11]; starting at h = k + 1 keeps h-k-1 in range.
double lag_autocorr(const std::vector<float>& onset, float lag) {
    size_t n = onset.size();
    size_t k = static_cast<size_t>(lag);
    float f = lag - static_cast<float>(k);
    double a = 0.0;
    for (size_t h = k + 1; h < n; ++h) a += onset[h] * ((1.0f - f) * onset[h - k] + f * onset[h - k - 1]);
    return a;
}

}  // namespace

// Tries 241 tempos from 60 to 180 BPM in half-BPM steps. Each autocorrelation is weighted by a
// log-scale bell centred on 100 BPM, so 60 BPM keeps exp(-0.737²) ≈ 0.58 of its score.
float det_tempo(const std::vector<float>& onset) {
    float best_lag = kFramesPerMinute / 60.0f;
    double best = 0.0;
    for (int c = 0; c <= 240; ++c) {
        float tempo = 60.0f + 0.5f * static_cast<float>(c);
        float lag = kFramesPerMinute / tempo;
        double pref = std::log2(tempo / 100.0);
        double score = lag_autocorr(onset, lag) * std::exp(-pref * pref);
        // The first candidate is always taken, so a lag is returned even when every score is zero
        // or negative.
        if (c == 0 || score > best) {
            best = score;
            best_lag = lag;
        }
    }
    return best_lag;
}

// Each frame's cumulative score is its normalised onset plus the best predecessor's score minus a
// penalty on the log ratio of the gap to the period. A gap of twice the period costs 100 × ln²2 ≈
// 48.
std::vector<int> det_beats(const std::vector<float>& onset, float period) {
    int n = static_cast<int>(onset.size());
    if (n < 4 || !(period > 0.0f) || !std::isfinite(period)) return {};
    double sq = 0.0;
    for (float v : onset) sq += static_cast<double>(v) * v;
    // RMS of the curve; the tiny constant keeps a silent curve from dividing by zero.
    double norm = std::sqrt(sq / n) + 0.000000001;
    // Lags beyond the curve cannot occur; clamping also keeps an absurd
    // period from sizing the penalty table. A lag of 0 would make a frame its
    // own predecessor.
    int max_lag = static_cast<int>(std::min<double>(2.0 * period, n));
    int min_lag = std::max(1, static_cast<int>(std::min<double>(0.5 * period, n)));
    std::vector<double> penalty(static_cast<size_t>(max_lag) + 1, 0.0);
    for (int h = min_lag; h <= max_lag; ++h) {
        double l = std::log(h / static_cast<double>(period));
        penalty[h] = 100.0 * l * l;
    }
    std::vector<double> cum(static_cast<size_t>(n));
    std::vector<int> back(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        bool found = false;
        double best = 0.0;
        int best_j = -1;
        for (int j = std::max(0, i - max_lag); j <= i - min_lag; ++j) {
            double cand = cum[j] - penalty[i - j];
            if (!found || cand > best) {
                found = true;
                best = cand;
                best_j = j;
            }
        }
        cum[i] = (found ? best : 0.0) + onset[i] / norm;
        // A frame links back only when its best predecessor scores above zero; otherwise the beat
        // chain starts at this frame.
        back[i] = found && best > 0.0 ? best_j : -1;
    }
    // The last beat is the best-scoring frame among the final trunc(period) + 1 frames, e.g. 11
    // frames for a period of 10.77.
    int tail = static_cast<int>(std::min<double>(std::trunc(period) + 1.0, n));
    int last = n - tail;
    for (int i = n - tail; i < n; ++i)
        if (cum[i] > cum[last]) last = i;
    std::vector<int> beats;
    for (int i = last; i >= 0; i = back[i]) beats.push_back(i);
    std::reverse(beats.begin(), beats.end());
    return beats;
}

// Fits frame = slope × index + c by least squares. The slope replaces `period` only within 0.8 to
// 1.25 times it, so a skipped or doubled beat pattern cannot move the tempo far.
float det_period(const std::vector<int>& beats, float period) {
    if (beats.size() < 8) return period;
    double cnt = static_cast<double>(beats.size());
    double mid = (cnt - 1.0) / 2.0;
    double mean = 0.0;
    for (int b : beats) mean += b;
    mean /= cnt;
    double sxy = 0.0, sxx = 0.0;
    for (size_t i = 0; i < beats.size(); ++i) {
        double x = static_cast<double>(i) - mid;
        sxy += x * (beats[i] - mean);
        sxx += x * x;
    }
    double slope = sxy / sxx;
    return slope > 0.8 * period && slope < 1.25 * period ? static_cast<float>(slope) : period;
}
