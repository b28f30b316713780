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
#include <functional>

#include "chords/det_full.h"

namespace {

constexpr int kFft = 4096;
constexpr int kTuneStride = 4;  // every fourth frame is plenty for the tuning

struct BandMap {
    std::vector<int> band;
    std::vector<float> weight;
    int top = 0;
};

BandMap band_map(float cents)
{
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

float det_tuning(const std::vector<float>& samples)
{
    double c = 0.0, s = 0.0;
    const int lo = 150 * kFft / kDetRate, hi = 2000 * kFft / kDetRate;
    det_stft_each(samples, kFft, [&](int, const float* mag) {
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
    }, hi + 2, kTuneStride);
    if (c * c + s * s < 1e-12) return 0.0f;
    return static_cast<float>(std::atan2(s, c) / (2.0 * M_PI) * 100.0);
}

std::vector<DetSemi> det_semis_tuned(const std::vector<float>& samples, float cents)
{
    std::vector<DetSemi> out(static_cast<size_t>(det_frame_count(samples.size(), kFft)));
    BandMap m = band_map(cents);
    det_stft_each(samples, kFft, [&](int i, const float* mag) {
        DetSemi& f = out[static_cast<size_t>(i)];
        f.fill(0.0f);
        for (int k = 1; k < m.top; ++k)
            if (m.band[k] >= 0) f[m.band[k]] += m.weight[k] * mag[k];
    }, m.top);
    return out;
}

namespace {

// Level of the triad's tones and of the added tone in a beat's notes,
// counted only in the register of the chord: from its lowest tone from C3
// up to an octave and a sixth above it. Partials of the chord's own notes
// lie higher (the third partial of the lowest tone is an octave and a fifth
// up, the seventh partial of the root above that), and so does the lead.
void voiced(const DetSemi& notes, int root, int third, int extra, double& triad, double& added)
{
    constexpr int kLo = 48 - kDetLowNote;
    int pcs[3] = {root, (root + third) % 12, (root + 7) % 12};
    auto in_triad = [&](int band) {
        int pc = (band + kDetLowNote) % 12;
        return pc == pcs[0] || pc == pcs[1] || pc == pcs[2];
    };
    float top = 0.0f;
    for (int b = kLo; b < kDetBands; ++b)
        if (in_triad(b)) top = std::max(top, notes[b]);
    if (!(top > 0.0f)) return;
    int low = kLo;
    while (low < kDetBands && !(in_triad(low) && notes[low] >= 0.25f * top)) ++low;
    int xpc = (root + extra) % 12;
    for (int b = low; b < kDetBands && b <= low + 18; ++b) {
        int pc = (b + kDetLowNote) % 12;
        if (in_triad(b)) triad += notes[b];
        else if (pc == xpc) added += notes[b];
    }
}

}  // namespace

void det_uncolour(std::vector<int>& path, const std::vector<DetSemi>& notes, float need)
{
    const std::vector<DetChord>& vocab = det_vocab();
    const std::vector<DetKind>& kinds = det_kinds();
    auto kind_of = [&](const char* suffix) {
        for (size_t k = 0; k < kinds.size(); ++k)
            if (std::string(kinds[k].suffix) == suffix) return static_cast<int>(k);
        return -1;
    };
    static const int major = kind_of(""), minor = kind_of("m");
    size_t n = std::min(path.size(), notes.size());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && path[j] == path[i]) ++j;
        int s = path[i];
        if (s >= 0 && static_cast<size_t>(s) < vocab.size()) {
            const DetChord& c = vocab[s];
            const std::vector<int>& iv = kinds[c.kind].intervals;
            // Only a triad with a tone added: its third and fifth are there.
            auto has = [&](int v) { return std::find(iv.begin(), iv.end(), v) != iv.end(); };
            int third = has(4) ? 4 : has(3) ? 3 : 0;
            int extra = -1;
            for (int v : iv)
                if (v != 0 && v != 3 && v != 4 && v != 7) extra = v;
            if (iv.size() == 4 && has(7) && third && extra >= 0) {
                double triad = 0.0, added = 0.0;
                for (size_t t = i; t < j; ++t) voiced(notes[t], c.root, third, extra, triad, added);
                if (added < need * triad / 3.0) {
                    int kind = third == 4 ? major : minor;
                    int plain = kind * 12 + c.root;
                    for (size_t k = 0; k < vocab.size(); ++k)
                        if (vocab[k].kind == kind && vocab[k].root == c.root && vocab[k].bass == c.bass) {
                            plain = static_cast<int>(k);
                            break;
                        }
                    for (size_t t = i; t < j; ++t) path[t] = plain;
                }
            }
        }
        i = j;
    }
}
