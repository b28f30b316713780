// Key by Krumhansl-Kessler correlation, and the downbeat phase; for the
// full detector, the key among close ones that the song treats as home.
#include <algorithm>
#include <cmath>

#include "chords/det_full.h"

namespace {

const double kMajor[12] = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
const double kMinor[12] = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};

double pearson(const double* x, const double* p) {
    double mx = 0.0, mp = 0.0;
    for (int i = 0; i < 12; ++i) {
        mx += x[i];
        mp += p[i];
    }
    mx /= 12.0;
    mp /= 12.0;
    double sxy = 0.0, sxx = 0.0, spp = 0.0;
    for (int i = 0; i < 12; ++i) {
        sxy += (x[i] - mx) * (p[i] - mp);
        sxx += (x[i] - mx) * (x[i] - mx);
        spp += (p[i] - mp) * (p[i] - mp);
    }
    return sxy / (std::sqrt(sxx * spp) + 0.000000001);
}

double key_corr(const double* h, int tonic, bool minor) {
    double x[12];
    for (int j = 0; j < 12; ++j) x[j] = h[(tonic + j) % 12];
    return pearson(x, minor ? kMinor : kMajor);
}

std::string key_name(int tonic, bool minor) {
    ChordName key;
    key.root = tonic;
    key.quality = minor ? "m" : "";
    return note_spell(tonic, key_flat(key)) + key.quality;
}

// What a beat's chord offers as a tonic: its root, its third (4 major, 3
// minor, 0 none or diminished) and whether it is a dominant seventh.
struct KeyBeat {
    int root = -1;
    int third = 0;
    bool dom7 = false;
};

KeyBeat key_beat(int s) {
    const std::vector<DetChord>& vocab = det_vocab();
    KeyBeat b;
    if (s < 0 || static_cast<size_t>(s) >= vocab.size()) return b;
    const std::vector<int>& iv = det_kinds()[vocab[s].kind].intervals;
    auto has = [&](int i) { return std::find(iv.begin(), iv.end(), i) != iv.end(); };
    b.root = vocab[s].root;
    b.third = has(6) ? 0 : has(4) ? 4 : has(3) ? 3 : 0;
    b.dom7 = b.third == 4 && has(10);
    return b;
}

bool same_chord(const KeyBeat& a, const KeyBeat& b) { return a.root == b.root && a.third == b.third; }

struct Home {
    double dwell = 0.0;    // share of the chords' beats on the tonic chord
    double cadence = 0.0;  // share of chord changes that are V to I
    double opens = 0.0;    // share of parts that open on it
    double seventh = 0.0;  // share of the tonic chord's beats as a dominant seventh
    bool first = false, last = false;
};

// How much the song treats the chord on `tonic` as home. A dominant seventh
// on it counts half: it leans on to the key a fifth below (C7 to F), though
// a blues rests on one. A chord without a third (sus2, a power chord) is
// no one's tonic.
Home home_of(const std::vector<KeyBeat>& beats, const std::vector<int>& part_starts, int tonic, bool minor) {
    Home h;
    int third = minor ? 3 : 4;
    auto tonic_at = [&](const KeyBeat& b) { return b.root == tonic && b.third == third; };
    size_t chords = 0, changes = 0, cadences = 0;
    double on = 0.0;
    size_t tonic_beats = 0, sevenths = 0;
    const KeyBeat* first = nullptr;
    const KeyBeat* last = nullptr;
    const KeyBeat* prev = nullptr;
    for (const KeyBeat& b : beats) {
        if (b.root < 0) continue;
        ++chords;
        if (tonic_at(b)) {
            on += b.dom7 && !minor ? 0.5 : 1.0;
            ++tonic_beats;
            sevenths += b.dom7;
        }
        if (!first) first = &b;
        last = &b;
        if (prev && !same_chord(*prev, b)) {
            ++changes;
            // V to I, onto a chord that rests: a seventh chord leads on (A7
            // to D7 in a blues is no cadence in D).
            if (tonic_at(b) && !b.dom7 && prev->root == (tonic + 7) % 12 && prev->third == 4) ++cadences;
        }
        prev = &b;
    }
    if (chords == 0) return h;
    h.dwell = on / static_cast<double>(chords);
    h.seventh = tonic_beats ? static_cast<double>(sevenths) / static_cast<double>(tonic_beats) : 0.0;
    h.cadence = changes ? static_cast<double>(cadences) / static_cast<double>(changes) : 0.0;
    size_t opens = 0;
    for (int i : part_starts)
        opens += i >= 0 && static_cast<size_t>(i) < beats.size() && tonic_at(beats[static_cast<size_t>(i)]);
    h.opens = part_starts.empty() ? 0.0 : static_cast<double>(opens) / static_cast<double>(part_starts.size());
    h.first = tonic_at(*first);
    h.last = tonic_at(*last);
    return h;
}

// The key a song rests in may lie a signature away from the one its chord
// notes fit best: a march that dwells on its dominant (D7 as long as G), a
// song that keeps visiting its fourth (F G A Dm in F reads as C's notes),
// or a tonic chord coloured by the flat sixth and seventh (A with F and G,
// which a musician still calls A). So the keys of the neighbouring
// signatures, and the signature's two tonics in the other mode, are weighed
// by how the song treats their tonic chord: how long it dwells there,
// whether its parts open, start and end there, how often a dominant
// resolves to it, and how well the key fits the chord notes. A key's notes
// that fit far worse are no candidate however long one chord lasts, and a
// candidate must beat the chosen key clearly. A tonic keeps its mode when
// the song ends on its chord: a last chord is the clearest word on it
// (a power chord heard with its fifth partial's major third is no major
// tonic).
void nearby_home(const std::vector<KeyBeat>& beats, const std::vector<int>& part_starts, const double* hist, int& tonic,
                 bool& minor) {
    double base = key_corr(hist, tonic, minor);
    auto evidence = [&](int t, bool m) {
        Home h = home_of(beats, part_starts, t, m);
        return h.dwell + 0.2 * h.opens + 0.1 * h.first + 0.15 * h.last + h.cadence +
               0.5 * (key_corr(hist, t, m) - base);
    };
    int major = minor ? (tonic + 3) % 12 : tonic;
    struct Cand {
        int tonic;
        bool minor;
    };
    std::vector<Cand> cands;
    for (int step : {-1, 0, 1}) {
        int m = (major + 7 * step + 12) % 12;
        cands.push_back({m, false});
        cands.push_back({(m + 9) % 12, true});
    }
    for (Cand own : {Cand{major, false}, Cand{(major + 9) % 12, true}})
        if (!home_of(beats, part_starts, own.tonic, own.minor).last) cands.push_back({own.tonic, !own.minor});
    double best = evidence(tonic, minor) + 0.1;
    Cand pick{tonic, minor};
    for (const Cand& c : cands) {
        if (key_corr(hist, c.tonic, c.minor) < base - 0.25) continue;
        double e = evidence(c.tonic, c.minor);
        if (e > best) {
            best = e;
            pick = c;
        }
    }
    tonic = pick.tonic;
    minor = pick.minor;
}

}  // namespace

std::string det_key_home(const std::string& key, const std::vector<int>& path, const std::vector<int>& part_starts) {
    ChordName k;
    if (!chord_parse(key, k)) return key;
    bool minor = !k.quality.empty() && k.quality[0] == 'm';
    std::vector<KeyBeat> beats;
    double hist[12] = {};
    const std::vector<DetChord>& vocab = det_vocab();
    for (int s : path) {
        beats.push_back(key_beat(s));
        if (s < 0 || static_cast<size_t>(s) >= vocab.size()) continue;
        for (int iv : det_kinds()[vocab[s].kind].intervals) {
            double w = iv == 0 || iv == 3 || iv == 4 ? 1.0 : iv == 6 || iv == 7 ? 0.8 : 0.6;
            hist[(vocab[s].root + iv) % 12] += w;
        }
    }
    // A major tonic that acts as a dominant, sounding as a seventh (C7 in a
    // song in F) or resolving often to the chord a fifth below (B to Em in
    // E minor), gives way to that chord, major or minor, when the song
    // dwells on and resolves to it more (weighed with how well its notes
    // fit the chords); otherwise the chord notes' own key stands. Moves
    // onto the chord below are no dominant's on their own: a tonic going
    // to its fourth (A D A in A) reads the same. Without the seventh, the
    // song must treat the chord below as home more than its own tonic,
    // by how long it rests there and whether it opens, starts and ends
    // there.
    double base = key_corr(hist, k.root, minor);
    auto treated = [&](int t, bool m) {
        Home h = home_of(beats, part_starts, t, m);
        return h.dwell + 0.2 * h.opens + 0.1 * h.first + 0.15 * h.last;
    };
    auto holds = [&](int tonic, bool m) {
        Home h = home_of(beats, part_starts, tonic, m);
        return h.dwell + 2.0 * h.cadence + 0.5 * (key_corr(hist, tonic, m) - base);
    };
    int below = (k.root + 5) % 12;
    auto resolved_to = [&](int tonic) {
        double c = 0.0;
        for (bool m : {false, true}) c = std::max(c, home_of(beats, part_starts, tonic, m).cadence);
        return c;
    };
    bool sounds_dominant = home_of(beats, part_starts, k.root, false).seventh >= 0.25;
    if (!minor && (sounds_dominant || resolved_to(below) >= 0.15)) {
        double here = holds(k.root, false) + 0.05;
        double home_here = treated(k.root, false) + 0.05;
        bool moved = false, below_minor = false;
        for (bool m : {false, true}) {
            double there = holds(below, m);
            if (there > here && (sounds_dominant || treated(below, m) > home_here)) {
                here = there;
                moved = true;
                below_minor = m;
            }
        }
        if (moved) {
            k.root = below;
            minor = below_minor;
        }
    }
    // Within the signature, major or relative minor: the one whose tonic
    // chord the song dwells on, opens its parts with, starts and ends on.
    int tonic = minor ? (k.root + 3) % 12 : k.root, rel = (tonic + 9) % 12;
    bool as_minor = minor;
    double own = as_minor ? treated(rel, true) : treated(tonic, false);
    double other = as_minor ? treated(tonic, false) : treated(rel, true);
    if (other > own + 0.05) as_minor = !as_minor;
    int home = as_minor ? rel : tonic;
    nearby_home(beats, part_starts, hist, home, as_minor);
    return key_name(home, as_minor);
}

std::string det_key(const std::vector<DetChroma>& profiles) {
    double h[12] = {};
    for (const DetChroma& p : profiles)
        for (int i = 0; i < 12; ++i) h[i] += p[i];
    double best = -2.0;
    int tonic = 0;
    bool minor = false;
    for (int i = 0; i < 12; ++i) {
        double maj = key_corr(h, i, false), min = key_corr(h, i, true);
        if (maj > best) {
            best = maj;
            tonic = i;
            minor = false;
        }
        if (min > best) {
            best = min;
            tonic = i;
            minor = true;
        }
    }
    return key_name(tonic, minor);
}

int det_downbeat(const std::vector<int>& path, int meter) {
    if (meter < 1) return 0;
    std::vector<int> count(static_cast<size_t>(meter), 0);
    int first = -1;
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == path[i - 1]) continue;
        int phase = static_cast<int>(i % static_cast<size_t>(meter));
        ++count[phase];
        if (first < 0) first = phase;
    }
    int best = first < 0 ? 0 : first;
    for (int p = 0; p < meter; ++p)
        if (count[p] > count[best]) best = p;
    return best;
}
