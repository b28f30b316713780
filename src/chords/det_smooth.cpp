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
std::vector<int> state_groups()
{
    const std::vector<DetChord>& vocab = det_vocab();
    int kinds = static_cast<int>(det_kinds().size());
    std::vector<int> g(vocab.size() + 1);
    for (size_t i = 0; i < vocab.size(); ++i) g[i] = vocab[i].kind * 12 + vocab[i].root;
    g[vocab.size()] = kinds * 12;
    return g;
}

}  // namespace

std::vector<int> det_smooth(const std::vector<std::vector<float>>& scores, const DetSmooth& cost)
{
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
