// Chroma of the full detector. A bass guitar's upper partials are far
// stronger than the general harmonic estimate assumes: the third partial of
// a walking bass's C# reads as a G# in the chord above it. The bass range is
// cleaned of its own partials before the treble chroma is folded, and the
// bass is read as the energy of each pitch class rather than as a
// log-compressed profile, so that the loudest bass note stands out. A lead
// melody louder than the band is brought down to the level of the chord's
// notes, so that its passing notes do not outweigh the harmony.
#include <algorithm>
#include <cmath>
#include <functional>

#include "chords/det_full.h"

namespace {

constexpr int kBassTop = 52;  // E3: the highest note heard as a bass note

}  // namespace

void det_unharm_bass(std::vector<DetSemi>& frames) {
    static const int kStep[5] = {12, 19, 24, 28, 31};
    static const float kShare[5] = {0.8f, 0.6f, 0.45f, 0.35f, 0.3f};
    for (DetSemi& f : frames) {
        for (int i = 0; i + kDetLowNote <= kBassTop; ++i) {
            float x = f[i];
            if (!(x > 0.0f)) continue;
            for (int h = 0; h < 5; ++h) {
                int j = i + kStep[h];
                if (j >= kDetBands) break;
                f[j] = std::max(f[j] - kShare[h] * x, 0.0f);
            }
        }
    }
}

void det_unlead(std::vector<DetSemi>& frames) {
    constexpr int kLo = 48 - kDetLowNote;  // C3 and up: chords and melody
    for (DetSemi& f : frames) {
        std::array<float, kDetBands - kLo> v;
        std::copy(f.begin() + kLo, f.end(), v.begin());
        std::nth_element(v.begin(), v.begin() + 2, v.end(), std::greater<float>());
        float cap = v[2];
        for (int i = kLo; i < kDetBands; ++i) f[i] = std::min(f[i], cap);
    }
}

std::vector<DetChroma> det_bass_energy(const std::vector<DetSemi>& frames) {
    std::vector<DetChroma> out(frames.size());
    for (size_t t = 0; t < frames.size(); ++t) {
        DetChroma& c = out[t];
        c.fill(0.0f);
        for (int n = kDetLowNote; n <= kBassTop; ++n) {
            float v = frames[t][n - kDetLowNote];
            c[n % 12] += v * v;
        }
        float m = *std::max_element(c.begin(), c.end());
        if (m > 1e-9f)
            for (float& v : c) v /= m;
    }
    return out;
}
