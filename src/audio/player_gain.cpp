#include "audio/player_gain.h"

#include <algorithm>
#include <cmath>

void gain_init(OutGain& g, int rate) { g.step = rate > 0 ? 1000.0f / (kGainSlideMs * float(rate)) : 0.0f; }

void gain_set(OutGain& g, float target) {
    if (std::isnan(target)) return;
    g.target = std::clamp(target, 0.0f, 1.0f);
    // Without a rate there is no sound to click yet.
    if (g.step <= 0.0f) g.level = g.target;
}

void gain_apply(OutGain& g, float* out, size_t frames) {
    size_t i = 0;
    // The slide, a frame at a time, until the level arrives.
    for (; i < frames && g.level != g.target; ++i) {
        const float d = g.target - g.level;
        g.level = std::fabs(d) <= g.step ? g.target : g.level + (d > 0 ? g.step : -g.step);
        out[2 * i] *= g.level;
        out[2 * i + 1] *= g.level;
    }
    if (i == frames || g.level == 1.0f) return;
    const float k = g.level;
    for (size_t j = 2 * i; j < 2 * frames; ++j) out[j] *= k;
}
