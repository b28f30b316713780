// The song's sections, as a musician marks them on a chart: parts start on
// bar lines, in phrases of four or eight bars, and a part that comes back
// (the second verse, every chorus) carries the label it had the first time.
// The bars are compared by the chords on their beats and by their sound;
// the four-bar grid is the one under which the song repeats itself most,
// with its lines where the harmony moves on and where runs of repeated bars
// start and end; on it, each part is one phrase or two.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "chords/det_full.h"

namespace {

// A beat before the song's first bar line that the beats do not reach.
constexpr int kNoBeat = -1000;

struct Bar {
    std::vector<int> chords;  // chord per beat, kNoBeat where the bar has none
    DetChroma chroma{};       // mean, unit length
    int first = 0;            // index of the bar's first beat; negative for a bar the beats enter late
};

float cosine(const DetChroma& a, const DetChroma& b) {
    float d = 0.0f;
    for (int i = 0; i < 12; ++i) d += a[i] * b[i];
    return d;
}

float bar_sim(const Bar& a, const Bar& b) {
    size_t n = std::min(a.chords.size(), b.chords.size());
    size_t eq = 0, both = 0;
    for (size_t i = 0; i < n; ++i) {
        if (a.chords[i] == kNoBeat || b.chords[i] == kNoBeat) continue;
        ++both;
        eq += a.chords[i] == b.chords[i];
    }
    if (both == 0) return 0.0f;
    float sound = std::max(0.0f, (cosine(a.chroma, b.chroma) - 0.5f) / 0.5f);
    return 0.75f * static_cast<float>(eq) / static_cast<float>(both) + 0.25f * sound;
}

// Mean likeness of the `len` bars from a and from b.
float block_sim(const std::vector<std::vector<float>>& sim, int a, int b, int len) {
    int n = static_cast<int>(sim.size());
    float s = 0.0f;
    int cnt = 0;
    for (int k = 0; k < len && a + k < n && b + k < n; ++k, ++cnt) s += sim[a + k][b + k];
    return cnt == len ? s / static_cast<float>(len) : 0.0f;
}

constexpr int kPhrase = 4;

struct Grid {
    int offset = 0;
    float score = -1.0f;
    int phase = 0;  // beat of the first bar line
};

// Bars of `meter` beats from the bar line at beat `phase`, up to the last
// bar with a chord. Beats before it
// make a bar of their own, missing its first beats: the beat tracker often
// finds the song's first beat late, and the bar it cuts short is as often
// the first bar of the first phrase as a pickup to it.
std::vector<Bar> make_bars(const std::vector<int>& chords, const std::vector<DetChroma>& chroma, size_t beats,
                           int meter, int phase) {
    std::vector<Bar> bars;
    int start = phase - (phase + meter - 1) / meter * meter;
    for (int b = start; b + meter <= static_cast<int>(beats); b += meter) {
        Bar bar;
        bar.first = b;
        for (int i = 0; i < meter; ++i) {
            if (b + i < 0) {
                bar.chords.push_back(kNoBeat);
                continue;
            }
            bar.chords.push_back(chords[b + i]);
            for (int k = 0; k < 12; ++k) bar.chroma[k] += chroma[b + i][k];
        }
        float len = 0.0f;
        for (float v : bar.chroma) len += v * v;
        len = std::sqrt(len);
        if (len > 1e-6f)
            for (float& v : bar.chroma) v /= len;
        bars.push_back(std::move(bar));
    }
    // The song ends with its last chord: the silence after it is no part.
    auto silent = [](const Bar& bar) {
        return std::all_of(bar.chords.begin(), bar.chords.end(), [](int c) { return c < 0; });
    };
    while (!bars.empty() && silent(bars.back())) bars.pop_back();
    return bars;
}

// Where repetition starts and stops: a run of bars like the bars a fixed
// number of bars earlier (the second verse after the first) starts and ends
// on the lines of parts, whatever chords stand there, while the chords
// change at every bar line alike. Each bar line's share of the runs of four
// bars and more that start or end there, long runs counting most; the line
// with most counts 1.
std::vector<float> repeat_lines(const std::vector<std::vector<float>>& sim) {
    int n = static_cast<int>(sim.size());
    std::vector<float> lines(static_cast<size_t>(n + 1), 0.0f);
    for (int lag = kPhrase; lag < n; ++lag) {
        int run = 0;
        for (int i = lag; i <= n; ++i) {
            if (i < n && sim[i][i - lag] >= 0.7f) {
                ++run;
                continue;
            }
            if (run >= kPhrase) {
                float w = static_cast<float>(std::min(run, 16)) / 16.0f;
                for (int at : {i - run, i - run - lag, i, i - lag}) lines[static_cast<size_t>(at)] += w;
            }
            run = 0;
        }
    }
    float top = *std::max_element(lines.begin(), lines.end());
    if (top > 0.0f)
        for (float& v : lines) v /= top;
    return lines;
}

// How well a grid of four-bar phrases from bar `offset` explains the song:
// each bar counts with its phrase's best likeness to another, and the lines
// count where the harmony moves on and where repetition starts or stops.
// The bars before the first phrase and after the last count half their
// likeness to the end or the start of a phrase (an intro that is the end of
// the verse, an outro that starts like the chorus): a lead-in must earn its
// place by the phrases it puts in line.
float grid_score(const std::vector<std::vector<float>>& sim, const std::vector<float>& lines, int offset) {
    int n = static_cast<int>(sim.size());
    std::vector<int> starts;
    for (int s = offset; s + kPhrase <= n; s += kPhrase) starts.push_back(s);
    if (starts.size() < 2) return -1.0f;
    float rep = 0.0f, edge = 0.0f;
    for (int a : starts) {
        float best = 0.0f;
        for (int b : starts)
            if (b != a) best = std::max(best, block_sim(sim, a, b, kPhrase));
        rep += best * static_cast<float>(kPhrase);
        if (a > 0) edge += 1.0f - sim[a - 1][a] + 2.0f * lines[static_cast<size_t>(a)];
    }
    int tail = starts.back() + kPhrase;
    float lead = 0.0f, end = 0.0f;
    for (int b : starts) {
        if (offset > 0) lead = std::max(lead, block_sim(sim, 0, b + kPhrase - offset, offset));
        if (tail < n) end = std::max(end, block_sim(sim, tail, b, n - tail));
    }
    rep += 0.5f * (lead * static_cast<float>(offset) + end * static_cast<float>(n - tail));
    float k = static_cast<float>(starts.size());
    return rep / static_cast<float>(n) + 0.15f * edge / k;
}

// The parts on a grid of four-bar phrases from bar `offset` up to bar
// `end`: each part one phrase or two, chosen so that every bar counts with
// its part's best likeness to another place of the grid, with a little for
// the change of harmony at each part's line and for parts of eight bars (a
// verse of eight bars is one part even when its two halves are alike, while
// a bridge of four among parts of eight moves the lines of the parts after
// it). Returns each part's first bar.
std::vector<int> phrase_parts(const std::vector<std::vector<float>>& sim, int offset, int end) {
    std::vector<int> grid;
    for (int s = offset; s + kPhrase <= end; s += kPhrase) grid.push_back(s);
    int units = static_cast<int>(grid.size());
    auto value = [&](int k, int len) {
        int bars = len * kPhrase;
        // A lone phrase's likeness is sought beyond its neighbours, and a
        // part of two alike phrases is explained, a little less, by
        // itself: a bridge played twice with another ending is one part,
        // not two parts alike.
        int gap = len == 1 ? 1 : 0;
        float best = 0.0f;
        for (int j = 0; j + len <= units; ++j)
            if (j + len + gap <= k || j >= k + len + gap) best = std::max(best, block_sim(sim, grid[k], grid[j], bars));
        if (len == 2) best = std::max(best, 0.9f * block_sim(sim, grid[k], grid[k + 1], kPhrase));
        int a = grid[k];
        float edge = a > 0 ? 1.0f - sim[a - 1][a] : 0.0f;
        // A part counts by the square of its likeness: a bridge joined to
        // half a chorus is not worth half a repeat.
        return best * best * static_cast<float>(bars) + 0.3f * edge + (len == 2 ? 0.6f : 0.0f);
    };
    std::vector<float> total(static_cast<size_t>(units + 1), -1e9f);
    std::vector<int> from(static_cast<size_t>(units + 1), 0);
    total[0] = 0.0f;
    for (int k = 1; k <= units; ++k)
        for (int len = 1; len <= 2 && len <= k; ++len) {
            float v = total[k - len] + value(k - len, len);
            if (v > total[k]) {
                total[k] = v;
                from[k] = k - len;
            }
        }
    std::vector<int> starts;
    for (int k = units; k > 0; k = from[k]) starts.push_back(grid[from[k]]);
    std::reverse(starts.begin(), starts.end());
    return starts;
}

std::string letter(int i) { return std::string(1, static_cast<char>('A' + i % 26)); }

}  // namespace

std::vector<ChordEv> det_sections(const std::vector<int>& beat_chords, const std::vector<DetChroma>& beat_chroma,
                                  const std::vector<float>& beat_times, int meter, int phase) {
    std::vector<ChordEv> out;
    size_t beats = std::min({beat_chords.size(), beat_chroma.size(), beat_times.size()});
    if (meter < 1 || phase < 0 || static_cast<size_t>(phase) >= beats) return out;
    // The bar lines the meter found come first; when the chords repeat more
    // clearly on another beat of the bar, the bar line was misheard there.
    Grid best;
    std::vector<std::vector<float>> sim;
    std::vector<Bar> bars;  // the best phase's, kept as the loop goes
    int n = 0;
    for (int shift = 0; shift < meter; ++shift) {
        int p = (phase + shift) % meter;
        std::vector<Bar> shifted = make_bars(beat_chords, beat_chroma, beats, meter, p);
        int count = static_cast<int>(shifted.size());
        if (count < 8) continue;  // too short to have parts
        std::vector<std::vector<float>> s(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(count)));
        for (int i = 0; i < count; ++i)
            for (int j = i; j < count; ++j) s[i][j] = s[j][i] = bar_sim(shifted[i], shifted[j]);
        std::vector<float> lines = repeat_lines(s);
        for (int off = 0; off < kPhrase; ++off) {
            float score = grid_score(s, lines, off) + (shift == 0 ? 0.1f : 0.0f);
            if (score > best.score) best = {off, score, p};
        }
        if (best.phase == p) {
            sim = std::move(s);
            bars = std::move(shifted);
            n = count;
        }
    }
    if (best.score < 0.0f) return out;
    phase = best.phase;

    // Parts: a lead-in before the grid of four-bar phrases, the parts on it
    // (one phrase or two), and a tail. A bar the beats enter late that is
    // all the lead-in is a pickup: the first part starts with the song. A
    // tail of a bar or two (the last chord ringing) belongs to the part
    // before it.
    int offset = best.offset;
    int end = offset + (n - offset) / kPhrase * kPhrase;
    std::vector<int> starts;
    bool pickup = offset == 1 && bars[0].first < 0;
    if (offset > 0 && !pickup) starts.push_back(0);
    for (int s : phrase_parts(sim, offset, end)) starts.push_back(s);
    if (n - end > 2) starts.push_back(end);
    std::vector<int> label(starts.size(), -1);
    int labels = 0;
    // A part takes the label of the earlier part it is most like, compared
    // over the bars they share: the last part carries the song's tail, and
    // a lone phrase may be the first half of a part of two.
    for (size_t i = 0; i < starts.size(); ++i) {
        int len = (i + 1 < starts.size() ? starts[i + 1] : n) - starts[i];
        float like = 0.7f;
        for (size_t j = 0; j < i; ++j) {
            int lj = (j + 1 < starts.size() ? starts[j + 1] : n) - starts[j];
            if (std::abs(lj - len) > 2) continue;
            float s = block_sim(sim, starts[j], starts[i], std::min(lj, len));
            if (s >= like) {
                like = s;
                label[i] = label[j];
            }
        }
        if (label[i] < 0) label[i] = labels++;
    }
    std::vector<int> uses(static_cast<size_t>(labels), 0);
    for (int l : label) ++uses[l];
    // Letters in order of first appearance, skipping the lead-in and the
    // tail when they are heard once: those are the intro and the outro.
    std::vector<std::string> names(static_cast<size_t>(labels));
    int next = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        int l = label[i];
        if (!names[l].empty()) continue;
        if (uses[l] == 1 && i == 0 && starts.size() > 2) names[l] = "Intro";
        else if (uses[l] == 1 && i + 1 == starts.size() && starts.size() > 2) names[l] = "Outro";
        else names[l] = letter(next++);
    }
    for (size_t i = 0; i < starts.size(); ++i) {
        int beat = bars[static_cast<size_t>(starts[i])].first;
        float t = i == 0 || beat < 0 ? 0.0f : beat_times[static_cast<size_t>(beat)];
        out.push_back({t, names[label[i]]});
    }
    return out;
}
