// Rhythm features of the full detector: broadband and low-band onset
// strength from one pass of the short spectrum, and the harmonic novelty
// that marks chord changes.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

// Bins of the 1024-point spectrum up to about 200 Hz (10.8 Hz per bin).
constexpr int kLowBins = 19;

}  // namespace

DetAccent det_accent_pcm(const std::vector<float>& samples) {
    size_t frames = static_cast<size_t>(det_frame_count(samples.size(), 1024));
    std::vector<float> flux(frames), low(frames);
    std::vector<float> prev(512), prev_low(kLowBins);
    det_stft_each(samples, 1024, [&](int i, const float* m) {
        flux[i] = det_flux_frame(m, 1, 512, prev, i == 0);
        low[i] = det_flux_frame(m, 1, kLowBins, prev_low, i == 0);
    });
    return {det_local_mean(flux), det_local_mean(low)};
}

std::vector<float> det_novelty(const std::vector<DetChroma>& treble, const std::vector<DetChroma>& bass, int half) {
    size_t n = std::min(treble.size(), bass.size());
    // Prefix sums of the 24 values (treble, then bass at half weight).
    std::vector<std::array<double, 24>> prefix(n + 1);
    prefix[0].fill(0.0);
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 24; ++k) prefix[i + 1][k] = prefix[i][k] + (k < 12 ? treble[i][k] : 0.5 * bass[i][k - 12]);
    // Indexed by onset frame: chroma frame i is centred three onset frames later.
    std::vector<float> out(n + 3, 0.0f);
    for (size_t i = static_cast<size_t>(half); i + static_cast<size_t>(half) <= n; ++i) {
        double dot = 0.0, la = 0.0, lb = 0.0;
        for (int k = 0; k < 24; ++k) {
            double a = prefix[i][k] - prefix[i - half][k];
            double b = prefix[i + half][k] - prefix[i][k];
            dot += a * b;
            la += a * a;
            lb += b * b;
        }
        double den = std::sqrt(la * lb);
        out[i + 3] = den > 1e-9 ? static_cast<float>(1.0 - dot / den) : 0.0f;
    }
    return out;
}
