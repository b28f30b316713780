// The full detector's chord vocabulary and its bass-aware scores.
//
// A chord is heard as upper voices over a bass. The upper voices are matched
// against the chord's template; the bass chroma decides which bass the chord
// stands on, so a D triad over a loud F# is named D/F#, not F#m, and a bass
// outside the triad (Em over D) becomes a slash chord instead of taking the
// chord's root away.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

// Root, third and fifth carry the chord; colour tones count a little less,
// so that a melody note does not turn a triad into a four-note chord.
float tone_weight(int interval)
{
    switch (interval % 12) {
    case 0: return 1.0f;
    case 3:
    case 4: return 1.0f;
    case 7: return 0.8f;
    default: return 0.75f;
    }
}

// Slash basses worth naming for a chord: its other chord tones, and the
// flat seventh under a plain triad (a descending bass line: C, C/Bb, Am).
std::vector<int> slash_basses(const DetKind& k)
{
    std::vector<int> out;
    for (int iv : k.intervals)
        if (iv % 12 != 0 && iv % 12 != 2) out.push_back(iv % 12);
    bool triad = k.intervals.size() == 3 && (k.intervals[1] == 3 || k.intervals[1] == 4) &&
                 k.intervals[2] == 7;
    if (triad) out.push_back(10);
    return out;
}

DetChord make_chord(int root, int kind, int bass_iv, const DetKind& k)
{
    DetChord c;
    c.root = root;
    c.kind = kind;
    c.bass = (root + bass_iv) % 12;
    float len = 0.0f;
    for (int iv : k.intervals) {
        float w = tone_weight(iv);
        c.profile[(root + iv) % 12] = w;
    }
    for (float v : c.profile) len += v * v;
    len = std::sqrt(len);
    for (float& v : c.profile) v /= len;
    c.prior = k.prior;
    if (bass_iv != 0) {
        bool in_chord = std::any_of(k.intervals.begin(), k.intervals.end(),
                                    [&](int iv) { return iv % 12 == bass_iv; });
        c.prior -= in_chord ? 0.06f : 0.10f;
    }
    return c;
}

}  // namespace

const std::vector<DetKind>& det_kinds()
{
    static const std::vector<DetKind> kinds = {
        {"", {0, 4, 7}, 0.0f},           {"m", {0, 3, 7}, 0.0f},
        {"7", {0, 4, 7, 10}, -0.03f},    {"maj7", {0, 4, 7, 11}, -0.04f},
        {"m7", {0, 3, 7, 10}, -0.03f},   {"6", {0, 4, 7, 9}, -0.06f},
        {"m6", {0, 3, 7, 9}, -0.07f},    {"sus2", {0, 2, 7}, -0.07f},
        {"sus4", {0, 5, 7}, -0.06f},     {"add9", {0, 2, 4, 7}, -0.06f},
        {"dim", {0, 3, 6}, -0.08f},      {"dim7", {0, 3, 6, 9}, -0.05f},
        {"m7b5", {0, 3, 6, 10}, -0.07f}, {"5", {0, 7}, -0.04f},
    };
    return kinds;
}

const std::vector<DetChord>& det_vocab()
{
    static const std::vector<DetChord> vocab = [] {
        std::vector<DetChord> v;
        const std::vector<DetKind>& kinds = det_kinds();
        for (size_t k = 0; k < kinds.size(); ++k)
            for (int root = 0; root < 12; ++root) v.push_back(make_chord(root, static_cast<int>(k), 0, kinds[k]));
        for (size_t k = 0; k < kinds.size(); ++k) {
            // A diminished seventh is the same four notes on any of them:
            // its bass names it.
            if (std::string(kinds[k].suffix) == "dim7") continue;
            for (int root = 0; root < 12; ++root)
                for (int iv : slash_basses(kinds[k]))
                    v.push_back(make_chord(root, static_cast<int>(k), iv, kinds[k]));
        }
        return v;
    }();
    return vocab;
}

std::string det_chord_name(const DetChord& c, bool flat)
{
    std::string name = note_spell(c.root, flat) + det_kinds()[c.kind].suffix;
    if (c.bass != c.root) name += "/" + note_spell(c.bass, flat);
    return name;
}

std::vector<float> det_key_bonus(const std::string& key)
{
    std::vector<float> bonus(12, 0.0f);
    ChordName k;
    if (!chord_parse(key, k)) return bonus;
    bool minor = !k.quality.empty() && k.quality[0] == 'm' && k.quality.rfind("maj", 0) != 0;
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[8] = {0, 2, 3, 5, 7, 8, 10, 11};  // with the leading tone of V
    if (minor)
        for (int iv : kMinor) bonus[(k.root + iv) % 12] = 0.03f;
    else
        for (int iv : kMajor) bonus[(k.root + iv) % 12] = 0.03f;
    return bonus;
}

std::vector<float> det_vocab_scores(const DetChroma& treble, const DetChroma& bass,
                                    const std::vector<float>& key_bonus)
{
    const std::vector<DetChord>& vocab = det_vocab();
    std::vector<float> s(vocab.size() + 1);
    float bass_sum = 0.0f, bass_max = 0.0f, treble_sum = 0.0f;
    for (int i = 0; i < 12; ++i) {
        bass_sum += bass[i];
        bass_max = std::max(bass_max, bass[i]);
        treble_sum += treble[i];
    }
    bool heard = bass_sum > 0.001f;
    // Upper voices plus a little of the bass, so that the bass note counts
    // as a chord tone of the chord it supports.
    DetChroma upper;
    for (int i = 0; i < 12; ++i) upper[i] = treble[i] + 0.25f * bass[i];
    float len = 0.0f;
    for (float v : upper) len += v * v;
    len = std::sqrt(len);
    if (len > 0.000001f)
        for (float& v : upper) v /= len;
    for (size_t k = 0; k < vocab.size(); ++k) {
        const DetChord& c = vocab[k];
        float v = 0.0f;
        for (int i = 0; i < 12; ++i) v += upper[i] * c.profile[i];
        if (heard) v += 0.35f * (bass[c.bass] - bass_max);
        v += c.prior;
        if (!key_bonus.empty()) v += key_bonus[c.root];
        s[k] = v;
    }
    s[vocab.size()] = treble_sum < 0.5f ? 1.0f : 0.3f;
    return s;
}
