// The song's sections, as a musician marks them on a chart: parts start on
// bar lines, in phrases of four or eight bars, and a part that comes back
// (the second verse, every chorus) carries the label it had the first time.
// The bars are compared by the chords on their beats and by their sound;
// the phrase grid is the one under which the song repeats itself most, with
// its lines where the harmony moves on.
#include <algorithm>
#include <cmath>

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

struct Grid {
    int phrase = 8;
    int offset = 0;
    float score = -1.0f;
    int phase = 0;  // beat of the first bar line
};

// Bars of `meter` beats from the bar line at beat `phase`. Beats before it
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
    return bars;
}

// How well a phrase grid explains the song: each bar counts with its whole
// phrase's best likeness to another, and the change of harmony at the
// phrase lines. The bars before the first phrase and after the last count
// half their likeness to the end or the start of a phrase (an intro that
// is the end of the verse, an outro that starts like the chorus): a
// lead-in must earn its place by the phrases it puts in line.
float grid_score(const std::vector<std::vector<float>>& sim, int phrase, int offset) {
    int n = static_cast<int>(sim.size());
    std::vector<int> starts;
    for (int s = offset; s + phrase <= n; s += phrase) starts.push_back(s);
    if (starts.size() < 2) return -1.0f;
    float rep = 0.0f, edge = 0.0f;
    for (int a : starts) {
        float best = 0.0f;
        for (int b : starts)
            if (b != a) best = std::max(best, block_sim(sim, a, b, phrase));
        rep += best * static_cast<float>(phrase);
        if (a > 0) edge += 1.0f - sim[a - 1][a];
    }
    int tail = starts.back() + phrase;
    float lead = 0.0f, end = 0.0f;
    for (int b : starts) {
        if (offset > 0) lead = std::max(lead, block_sim(sim, 0, b + phrase - offset, offset));
        if (tail < n) end = std::max(end, block_sim(sim, tail, b, n - tail));
    }
    rep += 0.5f * (lead * static_cast<float>(offset) + end * static_cast<float>(n - tail));
    float k = static_cast<float>(starts.size());
    return rep / static_cast<float>(n) + 0.15f * edge / k;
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
    int n = 0;
    for (int shift = 0; shift < meter; ++shift) {
        int p = (phase + shift) % meter;
        std::vector<Bar> bars = make_bars(beat_chords, beat_chroma, beats, meter, p);
        int count = static_cast<int>(bars.size());
        if (count < 8) continue;  // too short to have parts
        std::vector<std::vector<float>> s(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(count)));
        for (int i = 0; i < count; ++i)
            for (int j = i; j < count; ++j) s[i][j] = s[j][i] = bar_sim(bars[i], bars[j]);
        for (int phrase : {8, 4}) {
            for (int off = 0; off < phrase; ++off) {
                // Long phrases are preferred: a verse of eight bars is one
                // part even when its two halves are alike.
                float score = grid_score(s, phrase, off) + (phrase == 8 ? 0.08f : 0.0f) + (shift == 0 ? 0.05f : 0.0f);
                if (score > best.score) best = {phrase, off, score, p};
            }
        }
        if (best.phase == p) {
            sim = std::move(s);
            n = count;
        }
    }
    if (best.score < 0.0f) return out;
    phase = best.phase;
    std::vector<Bar> bars = make_bars(beat_chords, beat_chroma, beats, meter, phase);

    // Blocks: a lead-in before the grid, the whole phrases, and a tail.
    std::vector<int> starts;
    // A bar the beats enter late that is all the lead-in is a pickup: the
    // first part starts with the song.
    bool pickup = best.offset == 1 && bars[0].first < 0;
    if (best.offset > 0 && !pickup) starts.push_back(0);
    for (int s = best.offset; s < n; s += best.phrase) starts.push_back(s);
    // A tail shorter than half a phrase belongs to the phrase before it.
    if (starts.size() > 1 && n - starts.back() < best.phrase / 2) starts.pop_back();
    std::vector<int> label(starts.size(), -1);
    int labels = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        int len = (i + 1 < starts.size() ? starts[i + 1] : n) - starts[i];
        for (size_t j = 0; j < i && label[i] < 0; ++j) {
            int lj = (j + 1 < starts.size() ? starts[j + 1] : n) - starts[j];
            if (lj != len) continue;
            if (block_sim(sim, starts[j], starts[i], len) >= 0.7f) label[i] = label[j];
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
