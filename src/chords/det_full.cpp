// The full detector's pipeline: samples in, chords with slash basses and
// colours, key, tempo, meter and downbeat out. Also the choice between it
// and the basic detector behind chords_detect.
#include <algorithm>

#include "chords/det_full.h"

namespace {

float frame_time(int frame) {
    // Frame k of the onset curve is centred one hop after its start.
    return static_cast<float>(frame) / kDetFps + kDetFrameSecs;
}

// Mean semitone bands per beat.
std::vector<DetSemi> beat_bands(const std::vector<DetSemi>& semis, const std::vector<int>& beats) {
    std::vector<int> bounds = beats;
    if (bounds.empty() || bounds.front() >= 1) bounds.insert(bounds.begin(), 0);
    bounds.push_back(static_cast<int>(semis.size()));
    std::vector<DetSemi> out(bounds.size() - 1);
    for (size_t s = 0; s + 1 < bounds.size(); ++s) {
        DetSemi mean{};
        int n = 0;
        for (int f = std::max(bounds[s], 0); f < bounds[s + 1] && f < static_cast<int>(semis.size()); ++f, ++n)
            for (int b = 0; b < kDetBands; ++b) mean[b] += semis[f][b];
        if (n == 0) continue;
        for (float& v : mean) v /= static_cast<float>(n);
        out[s] = mean;
    }
    return out;
}

std::vector<int> chord_path(const std::vector<DetChroma>& treble, const std::vector<DetChroma>& bass,
                            const std::vector<float>& key_bonus) {
    std::vector<std::vector<float>> scores(treble.size());
    for (size_t i = 0; i < treble.size(); ++i) scores[i] = det_vocab_scores(treble[i], bass[i], key_bonus);
    std::vector<int> path = det_smooth(scores, DetSmooth{});
    det_refine(path, scores);
    return path;
}

// The key from the chords of the path, each counted by its notes as the
// basic detector counts them (root and third 1, fifth 0.8, a seventh or
// other added tone 0.6): the flat seventh of a dominant points at the key
// it resolves to.
std::string path_key(const std::vector<int>& path) {
    const std::vector<DetChord>& vocab = det_vocab();
    const std::vector<DetKind>& kinds = det_kinds();
    std::vector<DetChroma> profiles;
    for (int s : path) {
        if (s < 0 || static_cast<size_t>(s) >= vocab.size()) continue;
        const DetChord& c = vocab[s];
        DetChroma p{};
        for (int iv : kinds[c.kind].intervals) {
            float w = iv == 0 || iv == 3 || iv == 4 ? 1.0f : iv == 6 || iv == 7 ? 0.8f : 0.6f;
            p[(c.root + iv) % 12] = std::max(p[(c.root + iv) % 12], w);
        }
        profiles.push_back(p);
    }
    return det_key(profiles);
}

std::vector<ChordEv> path_events(const std::vector<int>& path, const std::vector<int>& starts, const std::string& key) {
    const std::vector<DetChord>& vocab = det_vocab();
    ChordName k;
    bool flat = chord_parse(key, k) && key_flat(k);
    std::vector<ChordEv> out;
    size_t n = std::min(path.size(), starts.size());
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && path[i] == path[i - 1]) continue;
        int s = path[i];
        std::string name = s >= 0 && static_cast<size_t>(s) < vocab.size() ? det_chord_name(vocab[s], flat) : "N.C.";
        out.push_back({starts[i] == 0 ? 0.0f : frame_time(starts[i]), std::move(name)});
    }
    return out;
}

// A chord by its root and the triad under it: a seventh that comes in over
// a held triad (C, then Cmaj7) is no new chord for the bar lines or parts.
int triad_group(const DetChord& c) {
    const std::vector<int>& iv = det_kinds()[c.kind].intervals;
    bool m3 = std::find(iv.begin(), iv.end(), 3) != iv.end();
    bool p5 = std::find(iv.begin(), iv.end(), 7) != iv.end();
    bool m4 = std::find(iv.begin(), iv.end(), 4) != iv.end();
    int triad = m4 && p5 ? 0 : m3 && p5 ? 1 : 2 + c.kind;
    return triad * 12 + c.root;
}

// For each beat where the path moves to another chord (a new bass under the
// same chord does not count), how long the new chord lasts, up to a bar of
// four beats, in beats over two; 0 elsewhere. Chords that fill a bar start
// on its first beat, while one or two beats of passing harmony may fall
// anywhere. `offset` path entries come before the first beat.
std::vector<float> beat_changes(const std::vector<int>& path, size_t offset) {
    const std::vector<DetChord>& vocab = det_vocab();
    auto group = [&](int s) { return s >= 0 && static_cast<size_t>(s) < vocab.size() ? triad_group(vocab[s]) : -1; };
    std::vector<float> out;
    for (size_t i = offset; i < path.size(); ++i) {
        float w = 0.0f;
        if (i > 0 && group(path[i]) != group(path[i - 1])) {
            size_t end = i + 1;
            while (end < path.size() && end < i + 4 && group(path[end]) == group(path[i])) ++end;
            w = static_cast<float>(end - i) / 2.0f;
        }
        out.push_back(w);
    }
    return out;
}

// The song's parts from the chord of each beat (whatever its bass) and
// the beat's chroma; `offset` path entries come before the first beat.
std::vector<ChordEv> path_sections(const std::vector<int>& path, const std::vector<DetChroma>& chroma,
                                   const std::vector<int>& beats, size_t offset, int meter, int phase) {
    const std::vector<DetChord>& vocab = det_vocab();
    std::vector<int> groups;
    std::vector<DetChroma> beat_chroma;
    std::vector<float> times;
    for (size_t i = 0; i < beats.size() && offset + i < path.size() && offset + i < chroma.size(); ++i) {
        int s = path[offset + i];
        bool chord = s >= 0 && static_cast<size_t>(s) < vocab.size();
        groups.push_back(chord ? triad_group(vocab[s]) : -1);
        beat_chroma.push_back(chroma[offset + i]);
        times.push_back(frame_time(beats[i]));
    }
    return det_sections(groups, beat_chroma, times, meter, phase);
}

}  // namespace

bool det_detect_full(const std::vector<float>& samples, ChordSheet& sheet) {
    if (det_frame_count(samples.size(), 4096) < 8) return false;
    float tuning = det_tuning(samples);
    std::vector<DetSemi> semis = det_semis_tuned(samples, tuning);
    std::vector<DetChroma> bass = det_bass_energy(semis);
    // The register test of added tones reads the bands as heard: the bass's
    // partials that the reductions below take out are the chord's own notes
    // as often as not.
    std::vector<DetSemi> heard = semis;
    det_unharm_bass(semis);
    det_unharm(semis);
    det_unlead(semis);
    std::vector<DetChroma> treble = det_fold(semis, 48, 96);
    semis = {};
    DetAccent accent = det_accent_pcm(samples);
    std::vector<float> novelty = det_novelty(treble, bass);
    DetPulse pulse = det_pulse(accent, novelty);

    const std::vector<int>& beats = pulse.beats;
    std::vector<int> starts = beats;
    if (beats.empty() || beats.front() >= 4) starts.insert(starts.begin(), 0);
    // The 4096-point frames are centred three hops after the onset frames.
    std::vector<int> shifted(beats.size());
    for (size_t i = 0; i < beats.size(); ++i) shifted[i] = beats[i] < 4 ? 0 : beats[i] - 3;
    std::vector<DetChroma> tsync = det_sync(treble, shifted);
    std::vector<DetSemi> nsync = beat_bands(heard, shifted);
    heard = {};
    std::vector<DetChroma> bsync = det_sync(bass, shifted);

    // A first pass finds the key; the second favours chords of that key.
    std::string key = path_key(chord_path(tsync, bsync, {}));
    std::vector<int> path = chord_path(tsync, bsync, det_key_bonus(key));
    // Colours that partials or the lead put on a chord go, colours that
    // sound through part of a long chord come in.
    DetPartials partials = det_partials(path, nsync);
    det_uncolour(path, nsync, 0.3f, partials);
    det_colour(path, nsync, 0.3f, partials);

    sheet = ChordSheet{};
    sheet.key = key;
    sheet.tuning = tuning;
    sheet.bpm = pulse.period > 0.0f ? 1291.9922f / det_period(beats, pulse.period) : 0.0f;
    std::vector<float> changes = beat_changes(path, starts.size() - beats.size());
    DetMeter meter =
        det_meter(det_bar_evidence(beats, accent, novelty, changes), sheet.bpm, pulse.split, pulse.grouped);
    sheet.meter = meter.meter;
    sheet.downbeat = static_cast<size_t>(meter.phase) < beats.size() ? frame_time(beats[meter.phase]) : -1.0f;
    size_t offset = starts.size() - beats.size();
    sheet.sections = path_sections(path, tsync, beats, offset, sheet.meter, meter.phase);
    sheet.sections_found = sheet.sections;
    std::vector<int> part_starts;  // path index of each part's first chord
    for (const ChordEv& e : sheet.sections) {
        size_t i = offset;
        while (i < starts.size() && frame_time(starts[i]) < e.t - 0.01f) ++i;
        part_starts.push_back(static_cast<int>(i));
    }
    sheet.key = det_key_home(key, path, part_starts);
    sheet.chords = path_events(path, starts, sheet.key);
    return !sheet.chords.empty();
}

bool chords_detect(const std::string& audio_path, ChordSheet& sheet, DetMethod method) {
    float duration = 0.0f;
    std::vector<float> samples = det_decode(audio_path, duration);
    if (samples.empty()) return false;
    return method == DetMethod::basic ? det_detect_pcm(samples, sheet) : det_detect_full(samples, sheet);
}
