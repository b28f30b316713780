// The full detector's chord vocabulary and its bass-aware scores.
//
// A chord is heard as upper voices over a bass. The upper voices are scored
// on the chord's notes; the bass decides which bass the chord stands on, so
// a D triad over a loud F# is named D/F#, not F#m, and a bass outside the
// triad (Em over D) becomes a slash chord instead of taking the chord's root
// away.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

int pitch_set(int root, const DetKind& k) {
    int set = 0;
    for (int iv : k.intervals) set |= 1 << ((root + iv) % 12);
    return set;
}

// Slash basses worth naming for a chord: its other chord tones, and the
// flat seventh under a plain triad (a descending bass line: C, C/Bb, Am).
std::vector<int> slash_basses(const DetKind& k) {
    std::vector<int> out;
    for (int iv : k.intervals)
        if (iv % 12 != 0 && iv % 12 != 2) out.push_back(iv % 12);
    bool triad = k.intervals.size() == 3 && (k.intervals[1] == 3 || k.intervals[1] == 4) && k.intervals[2] == 7;
    if (triad) out.push_back(10);
    return out;
}

// A slash chord whose notes, bass included, are those of a chord on its
// bass is named by that chord: Em7/G is G6, Am7/C is C6.
bool named_otherwise(int root, const DetKind& k, int bass) {
    int set = pitch_set(root, k) | 1 << bass;
    for (const DetKind& other : det_kinds())
        if (pitch_set(bass, other) == set) return true;
    return false;
}

DetChord make_chord(int root, int kind, int bass_iv, const DetKind& k) {
    DetChord c;
    c.root = root;
    c.kind = kind;
    c.bass = (root + bass_iv) % 12;
    c.tones = pitch_set(root, k);
    c.prior = k.prior;
    if (bass_iv != 0) c.prior -= c.tones >> c.bass & 1 ? 0.07f : 0.11f;
    return c;
}

}  // namespace

const std::vector<DetKind>& det_kinds() {
    // The prior of a quality is about the level (in unit-length chroma) a
    // note beyond the triad must reach before it counts as a chord tone, so
    // that a melody's passing notes leave the triad alone; a power chord
    // wins only when the third is nearly silent.
    static const std::vector<DetKind> kinds = {
        {"", {0, 4, 7}, 0.0f},           {"m", {0, 3, 7}, 0.0f},        {"7", {0, 4, 7, 10}, -0.33f},
        {"maj7", {0, 4, 7, 11}, -0.35f}, {"m7", {0, 3, 7, 10}, -0.33f}, {"6", {0, 4, 7, 9}, -0.37f},
        {"m6", {0, 3, 7, 9}, -0.40f},    {"sus2", {0, 2, 7}, -0.13f},   {"sus4", {0, 5, 7}, -0.11f},
        {"add9", {0, 2, 4, 7}, -0.37f},  {"dim", {0, 3, 6}, -0.09f},    {"dim7", {0, 3, 6, 9}, -0.33f},
        {"m7b5", {0, 3, 6, 10}, -0.37f}, {"5", {0, 7}, 0.15f},
    };
    return kinds;
}

const std::vector<DetChord>& det_vocab() {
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
                    if (!named_otherwise(root, kinds[k], (root + iv) % 12))
                        v.push_back(make_chord(root, static_cast<int>(k), iv, kinds[k]));
        }
        return v;
    }();
    return vocab;
}

std::string det_chord_name(const DetChord& c, bool flat) {
    std::string name = note_spell(c.root, flat) + det_kinds()[c.kind].suffix;
    if (c.bass != c.root) name += "/" + note_spell(c.bass, flat);
    return name;
}

std::vector<float> det_key_bonus(const std::string& key) {
    // First half: chords over a major third (or none) on each root; second
    // half: chords over a minor third.
    std::vector<float> bonus(24, 0.0f);
    ChordName k;
    if (!chord_parse(key, k)) return bonus;
    bool minor = !k.quality.empty() && k.quality[0] == 'm' && k.quality.rfind("maj", 0) != 0;
    static const int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kMinor[8] = {0, 2, 3, 5, 7, 8, 10, 11};  // with the leading tone of V
    for (int iv : minor ? std::vector<int>(kMinor, kMinor + 8) : std::vector<int>(kMajor, kMajor + 7))
        bonus[(k.root + iv) % 12] = bonus[12 + (k.root + iv) % 12] = 0.03f;
    // The key's own triads weigh a little more: where a chord's third is
    // faint or muddied by partials, a musician hears the one the key makes
    // (ii, iii and vi minor in a major key, III, VI and VII major in a minor
    // one), and an A in A major stays major.
    static const int kMajorMaj[3] = {0, 5, 7}, kMajorMin[4] = {2, 4, 9, 11};
    static const int kMinorMaj[4] = {3, 7, 8, 10}, kMinorMin[4] = {0, 2, 5, 7};
    constexpr float kOwn = 0.04f;
    if (minor) {
        for (int iv : kMinorMaj) bonus[(k.root + iv) % 12] += kOwn;
        for (int iv : kMinorMin) bonus[12 + (k.root + iv) % 12] += kOwn;
    } else {
        for (int iv : kMajorMaj) bonus[(k.root + iv) % 12] += kOwn;
        for (int iv : kMajorMin) bonus[12 + (k.root + iv) % 12] += kOwn;
    }
    return bonus;
}

std::vector<float> det_vocab_scores(const DetChroma& treble, const DetChroma& bass,
                                    const std::vector<float>& key_bonus) {
    const std::vector<DetChord>& vocab = det_vocab();
    std::vector<float> s(vocab.size() + 1);
    float bass_sum = 0.0f, bass_max = 0.0f, treble_sum = 0.0f;
    for (int i = 0; i < 12; ++i) {
        bass_sum += bass[i];
        bass_max = std::max(bass_max, bass[i]);
        treble_sum += treble[i];
    }
    bool heard = bass_sum > 0.001f;
    // Each chord scores the chroma on its own notes: a chord of more notes
    // collects more, which its quality's prior pays back.
    for (size_t k = 0; k < vocab.size(); ++k) {
        const DetChord& c = vocab[k];
        float v = 0.0f;
        // A slash chord's bass counts as one of its notes, also outside the triad.
        int with_bass = c.tones | 1 << c.bass;
        float in_bass = 0.0f;
        for (int i = 0; i < 12; ++i) {
            if (c.tones >> i & 1) v += treble[i];
            if (with_bass >> i & 1) in_bass += bass[i];
        }
        // The bass notes under the beat count as chord notes too: a walking
        // bass spells the chord when the comping is sparse or missing.
        if (heard) v += in_bass / bass_sum;
        if (heard) v += 0.12f * std::log((bass[c.bass] + 0.05f) / (bass_max + 0.05f));
        v += c.prior;
        if (key_bonus.size() == 24) v += key_bonus[(c.tones >> ((c.root + 3) % 12) & 1 ? 12 : 0) + c.root];
        s[k] = v;
    }
    s[vocab.size()] = treble_sum < 0.5f ? 1.0f : 0.3f;
    return s;
}
