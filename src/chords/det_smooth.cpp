// Harmony-aware smoothing of the full detector: a Viterbi path through the
// beats in which staying costs nothing, a new bass under the same chord
// (a walking or descending bass) costs a little, and a new chord costs more.
// A passing chord of one beat survives when it fits that beat clearly better
// than the chord around it; a melody note, which fits no other chord much
// better, does not pay for two changes.
#include <algorithm>

#include "chords/det_full.h"

namespace {

// The group of a state: chords that differ only in their bass share one.
std::vector<int> state_groups() {
    const std::vector<DetChord>& vocab = det_vocab();
    int kinds = static_cast<int>(det_kinds().size());
    std::vector<int> g(vocab.size() + 1);
    for (size_t i = 0; i < vocab.size(); ++i) g[i] = vocab[i].kind * 12 + vocab[i].root;
    g[vocab.size()] = kinds * 12;
    return g;
}

}  // namespace

std::vector<int> det_smooth(const std::vector<std::vector<float>>& scores, const DetSmooth& cost) {
    size_t n = scores.size();
    if (n == 0) return {};
    static const std::vector<int> groups = state_groups();
    size_t states = groups.size();
    int group_count = groups.back() + 1;
    std::vector<float> delta(states);
    for (size_t j = 0; j < states; ++j) delta[j] = j < scores[0].size() ? scores[0][j] : -1e9f;
    std::vector<int> back(n * states);
    std::vector<float> group_best(static_cast<size_t>(group_count));
    std::vector<int> group_arg(static_cast<size_t>(group_count));
    for (size_t t = 1; t < n; ++t) {
        std::fill(group_best.begin(), group_best.end(), -1e30f);
        int best = 0;
        for (size_t j = 0; j < states; ++j) {
            int g = groups[j];
            if (delta[j] > group_best[g]) {
                group_best[g] = delta[j];
                group_arg[g] = static_cast<int>(j);
            }
            if (delta[j] > delta[best]) best = static_cast<int>(j);
        }
        std::vector<float> next(states);
        int* bk = back.data() + t * states;
        for (size_t j = 0; j < states; ++j) {
            int g = groups[j];
            float v = delta[j];
            int from = static_cast<int>(j);
            if (group_best[g] - cost.rebass > v) {
                v = group_best[g] - cost.rebass;
                from = group_arg[g];
            }
            if (delta[best] - cost.change > v) {
                v = delta[best] - cost.change;
                from = best;
            }
            next[j] = v + (j < scores[t].size() ? scores[t][j] : -1e9f);
            bk[j] = from;
        }
        delta.swap(next);
    }
    std::vector<int> path(n);
    path[n - 1] = static_cast<int>(std::max_element(delta.begin(), delta.end()) - delta.begin());
    for (size_t t = n - 1; t > 0; --t) path[t - 1] = back[t * states + path[t]];
    return path;
}

namespace {

// Qualities that share a triad (or its absence): a run of one of them is
// one chord whose colour is decided over the whole run.
int family(int kind) {
    static const std::vector<int> fam = [] {
        std::vector<int> f;
        for (const DetKind& k : det_kinds()) {
            std::string s = k.suffix;
            if (s == "m" || s == "m7" || s == "m6") f.push_back(1);
            else if (s == "dim" || s == "dim7" || s == "m7b5") f.push_back(2);
            else if (s == "sus2" || s == "sus4") f.push_back(3);
            else if (s == "5") f.push_back(4);
            else f.push_back(0);
        }
        return f;
    }();
    return fam[static_cast<size_t>(kind)];
}

}  // namespace

namespace {

// Within a run of one chord, a bass note that lasts a single beat is a
// walking bass passing through, not a slash chord: those beats go back to
// the chord in root position.
void settle_bass(std::vector<int>& path) {
    const std::vector<DetChord>& vocab = det_vocab();
    auto chord_of = [&](int s) {
        if (s < 0 || static_cast<size_t>(s) >= vocab.size()) return -1;
        return vocab[s].root * 64 + family(vocab[s].kind);
    };
    size_t n = path.size();
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && chord_of(path[j]) == chord_of(path[i])) ++j;
        for (size_t a = i; chord_of(path[i]) >= 0 && a < j;) {
            size_t b = a + 1;
            while (b < j && vocab[path[b]].bass == vocab[path[a]].bass) ++b;
            const DetChord& c = vocab[path[a]];
            if (b - a < 2 && j - i > 1 && c.bass != c.root)
                for (size_t t = a; t < b; ++t) path[t] = vocab[path[t]].kind * 12 + vocab[path[t]].root;
            a = b;
        }
        i = j;
    }
}

}  // namespace

void det_refine(std::vector<int>& path, const std::vector<std::vector<float>>& scores) {
    const std::vector<DetChord>& vocab = det_vocab();
    settle_bass(path);
    auto same = [&](int a, int b) {
        if (a == b) return true;
        size_t n = vocab.size();
        if (a < 0 || b < 0 || static_cast<size_t>(a) >= n || static_cast<size_t>(b) >= n) return false;
        const DetChord &x = vocab[a], &y = vocab[b];
        return x.root == y.root && x.bass == y.bass && family(x.kind) == family(y.kind);
    };
    size_t n = std::min(path.size(), scores.size());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && same(path[j], path[i])) ++j;
        if (static_cast<size_t>(path[i]) < vocab.size()) {
            // The member of the run's family that fits the whole run best.
            int best = path[i];
            float best_sum = -1e30f;
            for (size_t k = 0; k < vocab.size(); ++k) {
                if (!same(static_cast<int>(k), path[i])) continue;
                float sum = 0.0f;
                for (size_t t = i; t < j; ++t) sum += scores[t][k];
                if (sum > best_sum) {
                    best_sum = sum;
                    best = static_cast<int>(k);
                }
            }
            for (size_t t = i; t < j; ++t) path[t] = best;
        }
        i = j;
    }
}
