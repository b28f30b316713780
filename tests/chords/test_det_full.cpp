/*
 * Tests the full detector from its parts up to whole songs. Vocabulary scoring is fed synthetic
 * treble and bass chroma, optionally with a key bonus, and every chord name must parse back
 * through chord_parse. Per-beat scores are smoothed and refined, meter and pulse are estimated
 * from synthetic evidence curves, and det_detect_full runs on rendered sine songs and odd signals.
 * chords_detect is checked to use the full detector by default and the basic one on request.
 * Helpers build chroma (treble_of, bass_of), accent curves (accent_of) and audio (render,
 * write_wav) whose right answers are known.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chords/det_full.h"
#include "support/chords_support.h"
#include "support/support.h"

namespace {

// Unit-length treble chroma with the given pitch classes at equal level
// over a faint floor, as det_fold makes it.
DetChroma treble_of(const std::vector<int>& pcs) {
    // Every pitch class starts at the 0.05 floor before the chord tones are set to 1.
    DetChroma c;
    c.fill(0.05f);
    for (int p : pcs) c[p] = 1.0f;
    float len = 0.0f;
    for (float v : c) len += v * v;
    // Normalises to unit length: for a triad the squared length is 3 + 9 * 0.0025 = 3.0225.
    for (float& v : c) v /= std::sqrt(len);
    return c;
}

// Bass energy with one loud note, as det_bass_energy makes it.
DetChroma bass_of(int pc) {
    // Unlike the treble, this profile is not normalised; only its shape relative to the floor
    // matters.
    DetChroma c;
    c.fill(0.02f);
    c[pc] = 1.0f;
    return c;
}

std::string name_of(int state) {
    const std::vector<DetChord>& vocab = det_vocab();
    // Any index past the vocabulary, such as the no-chord state, names N.C.; the cast to size_t
    // also sends a negative state there.
    return static_cast<size_t>(state) < vocab.size() ? det_chord_name(vocab[state], false) : "N.C.";
}

std::string best_name(const DetChroma& treble, const DetChroma& bass) {
    // An empty key bonus is passed, so no key favours any chord.
    std::vector<float> s = det_vocab_scores(treble, bass, {});
    // max_element returns the first of equal maxima, so ties go to the lower state index.
    return name_of(static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin()));
}

TEST(DetVocab, TheBassNamesInversionsSlashChordsAndColours) {
    struct Case {
        std::vector<int> treble;
        int bass;
        const char* name;
    };
    const Case cases[] =
        {
            {{0, 4, 7}, 0, "C"},          {{2, 6, 9}, 6, "D/F#"},  // first inversion, not F#m
            {{0, 4, 7}, 4, "C/E"},        {{9, 0, 4}, 0, "Am/C"},
            {{4, 7, 11}, 2, "Em/D"},    // a bass outside the triad stays a slash bass
            {{7, 11, 2, 4}, 7, "G6"},   // the same four notes ...
            {{7, 11, 2, 4}, 4, "Em7"},  // ... named by their bass
            {{1, 4, 7, 10}, 1, "C#dim7"}, {{2, 5, 9, 0}, 2, "Dm7"},
            {{0, 2, 7}, 0, "Csus2"},      {{0, 5, 7}, 0, "Csus4"},
            {{4, 11}, 4, "E5"},           {{11, 2, 5, 9}, 11, "Bm7b5"},
        };
    for (const Case& c : cases) EXPECT_EQ(best_name(treble_of(c.treble), bass_of(c.bass)), c.name) << c.name;
}

TEST(DetVocab, AChordWhoseThirdIsUnclearTakesTheQualityItsKeyMakes) {
    // A and C sound, the third between C# and C is split evenly: the key
    // decides between A and Am, as a musician hears it.
    DetChroma treble = treble_of({9, 4});
    // Assigned after normalisation, so this treble is not unit length; C# (1) and C (0) share the
    // third evenly at 0.45 each.
    treble[1] = treble[0] = 0.45f;
    struct Case {
        const char* key;
        const char* want;
    };
    // A, E and F#m contain C#, so they pick A; C and Em contain C natural, so they pick Am.
    for (Case c : {Case{"A", "A"}, Case{"E", "A"}, Case{"C", "Am"}, Case{"Em", "Am"}, Case{"F#m", "A"}}) {
        std::vector<float> s = det_vocab_scores(treble, bass_of(9), det_key_bonus(c.key));
        EXPECT_EQ(name_of(static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin())), c.want) << c.key;
    }
    // An unknown key favours nothing.
    std::vector<float> none = det_key_bonus("");
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
}

TEST(DetVocab, EveryNameIsOneTheChordCodeParsesBack) {
    const std::vector<DetChord>& vocab = det_vocab();
    ASSERT_FALSE(vocab.empty());
    for (const DetChord& c : vocab) {
        for (bool flat : {false, true}) {
            std::string name = det_chord_name(c, flat);
            ChordName parsed;
            ASSERT_TRUE(chord_parse(name, parsed)) << name;
            EXPECT_EQ(parsed.root, c.root) << name;
            // A root-position chord parses with bass -1; only a real slash bass comes back as a
            // pitch class.
            EXPECT_EQ(parsed.bass, c.bass == c.root ? -1 : c.bass) << name;
            EXPECT_EQ(parsed.quality, det_kinds()[c.kind].suffix) << name;
        }
    }
    // Index 10 holds root 10 in the first block, so the flat spelling reads Bb.
    EXPECT_EQ(det_chord_name(vocab[10], true), "Bb");  // root position major comes first, by root
}

// Scores each beat without a key bonus, picks a path with default smoothing settings, refines it
// in place against the same scores, then names each state.
std::vector<std::string> smoothed(const std::vector<std::pair<DetChroma, DetChroma>>& beats) {
    std::vector<std::vector<float>> scores;
    for (const auto& b : beats) scores.push_back(det_vocab_scores(b.first, b.second, {}));
    std::vector<int> path = det_smooth(scores, DetSmooth{});
    det_refine(path, scores);
    std::vector<std::string> out;
    for (int s : path) out.push_back(name_of(s));
    return out;
}

TEST(DetSmooth, APassingChordOfOneBeatSurvivesAMelodyNoteDoesNot) {
    auto c = std::make_pair(treble_of({0, 4, 7}), bass_of(0));
    auto dim = std::make_pair(treble_of({1, 4, 7, 10}), bass_of(1));
    auto dm7 = std::make_pair(treble_of({2, 5, 9, 0}), bass_of(2));
    // The one-beat C#dim7 sits between four beats of C and four of Dm7 and must stay on its own
    // beat.
    std::vector<std::string> got = smoothed({c, c, c, c, dim, dm7, dm7, dm7, dm7});
    EXPECT_EQ(got, (std::vector<std::string>{"C", "C", "C", "C", "C#dim7", "Dm7", "Dm7", "Dm7", "Dm7"}));

    // A melody's D and B on single beats colour nothing.
    auto with_d = std::make_pair(treble_of({0, 2, 4, 7}), bass_of(0));
    auto with_b = std::make_pair(treble_of({0, 4, 7, 11}), bass_of(0));
    got = smoothed({c, c, with_d, c, with_b, c});
    EXPECT_EQ(got, std::vector<std::string>(6, "C"));

    // A walking bass under one chord keeps the chord's name.
    auto third = std::make_pair(treble_of({0, 4, 7}), bass_of(4));
    auto fifth = std::make_pair(treble_of({0, 4, 7}), bass_of(7));
    got = smoothed({c, third, fifth, c, third, fifth, c});
    EXPECT_EQ(got, std::vector<std::string>(7, "C"));
    EXPECT_TRUE(smoothed({}).empty());
}

TEST(DetMeter, BarLengthAndPhaseFromTheBarEvidence) {
    struct Case {
        const char* label;
        std::vector<float> bar;  // evidence of one bar, repeated
        int lead;                // beats before the first bar line
        float bpm, split;
        int meter, phase;
    };
    const Case cases[] = {
        {"3/4", {3, 1, 1}, 1, 120, 0.3f, 3, 1},
        {"4/4", {3, 1, 2, 1}, 0, 100, 0.3f, 4, 0},
        {"4/4 late", {3, 1, 2, 1}, 3, 100, 0.3f, 4, 3},
        {"6/8", {3, 1, 1, 2, 1, 1}, 2, 150, 0.0f, 6, 2},
        {"divided beats are 3/4", {3, 1, 1, 2, 1, 1}, 0, 150, 0.4f, 3, 0},
        {"slow beats are 3/4", {3, 1, 1, 2, 1, 1}, 0, 70, 0.0f, 3, 0},
        // Onsets between the beats from a late middle eighth, and chords
        // that fill the bar of six.
        {"lilting 6/8", {4, 1, 1, 2, 1, 1}, 1, 150, 0.2f, 6, 1},
        {"3/4 with onsets between beats", {3, 1, 1, 2.9f, 1, 1}, 0, 150, 0.2f, 3, 0},
        // Hardly any bar evidence at all: the common bar of four.
        {"faint evidence is 4/4", {1.3f, 1, 1, 1.1f, 1, 1.1f, 1, 1, 1, 1, 1, 1.1f}, 0, 112, 0.0f, 4, 0},
    };
    for (const Case& c : cases) {
        // Starts with `lead` beats of neutral evidence 1.0, then 16 copies of the bar, so the
        // expected phase equals the lead whenever it is shorter than the bar.
        std::vector<float> e(static_cast<size_t>(c.lead), 1.0f);
        for (int i = 0; i < 16; ++i) e.insert(e.end(), c.bar.begin(), c.bar.end());
        // The cases show the `split` value changing the verdict: the same six-beat bar at 150 BPM
        // reads 6/8 at 0.0 but 3/4 at 0.4.
        DetMeter m = det_meter(e, c.bpm, c.split);
        EXPECT_EQ(m.meter, c.meter) << c.label;
        EXPECT_EQ(m.phase, c.phase) << c.label;
    }
    // With no evidence at all, the meter falls back to four.
    DetMeter none = det_meter({}, 120, 0.0f);
    EXPECT_EQ(none.meter, 4);
}

// An accent curve of `seconds` at the onset frame rate with a pulse every
// `beat` seconds: strength by position in the bar, `subs` weaker onsets
// between beats, and low-band onsets on the bar lines.
DetAccent accent_of(float bpm, const std::vector<float>& bar, int subs, float sub_level, float seconds = 40) {
    // The curve covers `seconds` at kDetFps frames per second.
    size_t n = static_cast<size_t>(seconds * kDetFps);
    DetAccent a{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    float beat = 60.0f / bpm;
    // Stopping a second before the end keeps every beat frame f below n; only the subdivisions
    // need the explicit bound check.
    for (int b = 0; b * beat < seconds - 1; ++b) {
        float t = b * beat;
        size_t f = static_cast<size_t>(std::lround(t * kDetFps));
        // Onset strength cycles through the bar pattern, while the low band fires only on bar
        // lines.
        a.onset[f] = bar[static_cast<size_t>(b) % bar.size()];
        if (b % static_cast<int>(bar.size()) == 0) a.low[f] = 1.0f;
        for (int s = 1; s <= subs; ++s) {
            // Subdivisions are evenly spaced: with subs = 1 the weaker onset falls half a beat
            // after each beat, and max keeps a beat's own strength if they coincide.
            size_t g = static_cast<size_t>(std::lround((t + beat * s / (subs + 1)) * kDetFps));
            if (g < n) a.onset[g] = std::max(a.onset[g], sub_level);
        }
    }
    return a;
}

TEST(DetPulse, TheBeatIsTheLevelAMusicianCounts) {
    struct Case {
        const char* label;
        float bpm;
        std::vector<float> bar;
        int subs;
        float sub_level;
    };
    const Case cases[] = {
        {"fast waltz, not one in a bar", 176, {1.0f, 0.6f, 0.6f}, 0, 0.0f},
        // Softer eighths between beats that the bass and melody mark.
        {"slow ballad in eighths, not double time", 64, {1.0f, 0.8f, 0.9f, 0.8f}, 1, 0.25f},
        {"fast rock, not half time", 196, {1.0f, 0.9f, 1.0f, 0.9f}, 1, 0.25f},
        {"pop", 104, {1.0f, 0.7f, 0.9f, 0.7f}, 1, 0.2f},
        // A bar line and a soft third beat, the second and fourth beats
        // faint: still 100, not a half-time count of 50.
        {"pop with faint beats, not half time", 100, {1.0f, 0.2f, 1.0f, 0.5f}, 0, 0.0f},
        {"waltz with faint beats, not half bars", 126, {1.0f, 0.25f, 0.25f, 1.0f, 0.25f, 0.6f}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        DetPulse p = det_pulse(accent_of(c.bpm, c.bar, c.subs, c.sub_level));
        ASSERT_GT(p.period, 0.0f) << c.label;
        // Converts the refined beat period, in frames, to BPM: bpm = 60 * fps / period.
        float bpm = 60.0f * kDetFps / det_period(p.beats, p.period);
        // A 4 % tolerance still catches the half- and double-time errors the labels name.
        EXPECT_NEAR(bpm, c.bpm, c.bpm * 0.04f) << c.label;
    }
}

struct Chord {
    std::vector<int> notes;  // MIDI notes of the upper voices
    int bass;                // MIDI note
    int beats;
};

// Sine chords at 11025 Hz over a bass note, a click on each beat and a
// louder click on each bar line.
std::vector<float> render(const std::vector<Chord>& song, float bpm, int meter) {
    const int rate = 11025;
    // Whole samples per beat, truncated: 6615 at 100 BPM.
    size_t beat_len = static_cast<size_t>(rate * 60.0f / bpm);
    std::vector<float> out;
    uint32_t seed = 7;
    int beat = 0;
    // Equal-tempered MIDI to Hz with note 69 at 440.
    auto hz = [](int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); };
    for (const Chord& c : song) {
        for (int b = 0; b < c.beats; ++b, ++beat) {
            // Beat numbers count across chords, so every `meter`-th beat gets the louder bar-line
            // click.
            float click = beat % meter == 0 ? 0.6f : 0.25f;
            for (size_t i = 0; i < beat_len; ++i) {
                double t = static_cast<double>(out.size()) / rate;
                // The envelope falls from 1 to e^-2 over each beat and restarts on the next,
                // giving each beat a fresh attack.
                float env = std::exp(-2.0f * static_cast<float>(i) / beat_len);
                // Time comes from the total output length, so each sine stays phase-continuous
                // across beat boundaries.
                float v = 0.2f * env * static_cast<float>(std::sin(2 * M_PI * hz(c.bass) * t));
                for (int n : c.notes) v += 0.1f * env * static_cast<float>(std::sin(2 * M_PI * hz(n) * t));
                // The click is the first 110 samples of each beat, about 10 ms at 11025 Hz, filled
                // with linear congruential noise scaled to [-1, 1).
                if (i < 110) {
                    seed = seed * 1664525u + 1013904223u;
                    v += click * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                }
                out.push_back(v);
            }
        }
    }
    return out;
}

std::vector<std::string> names(const ChordSheet& s) {
    std::vector<std::string> out;
    for (const ChordEv& e : s.chords) out.push_back(e.name);
    return out;
}

TEST(DetDetectFull, SlashChordsKeyTempoAndMeterOfASong) {
    // G, D/F#, Em, C: a descending bass under a song in G.
    std::vector<Chord> bars = {
        {{67, 71, 74}, 43, 4}, {{66, 69, 74}, 42, 4}, {{64, 67, 71}, 40, 4}, {{64, 67, 72}, 36, 4}};
    std::vector<Chord> song;
    for (int i = 0; i < 4; ++i) song.insert(song.end(), bars.begin(), bars.end());
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(song, 100, 4), s));
    std::vector<std::string> got = names(s);
    ASSERT_GE(got.size(), 4u);
    got.resize(4);
    EXPECT_EQ(got, (std::vector<std::string>{"G", "D/F#", "Em", "C"}));
    EXPECT_EQ(s.key, "G");
    EXPECT_NEAR(s.bpm, 100.0f, 2.0f);
    EXPECT_EQ(s.meter, 4);
    // At 100 BPM a bar of four beats lasts 2.4 s; the wrap accepts any bar line.
    float phase = std::fmod(s.downbeat + 1.2f, 2.4f) - 1.2f;
    EXPECT_NEAR(phase, 0.0f, 0.1f) << s.downbeat;
}

TEST(DetDetectFull, AWaltzIsInThree) {
    std::vector<Chord> bars = {
        {{65, 69, 72}, 41, 3}, {{65, 69, 72}, 41, 3}, {{64, 67, 70, 72}, 36, 3}, {{64, 67, 70, 72}, 36, 3}};
    std::vector<Chord> song;
    for (int i = 0; i < 5; ++i) song.insert(song.end(), bars.begin(), bars.end());
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(song, 96, 3), s));
    EXPECT_EQ(s.meter, 3);
    EXPECT_NEAR(s.bpm, 96.0f, 4.0f);
    ASSERT_GE(s.chords.size(), 2u);
    EXPECT_EQ(s.chords[0].name, "F");
    EXPECT_EQ(s.chords[1].name, "C7");
}

TEST(DetDetectFull, ShortSilentAndRepeatedInput) {
    ChordSheet s;
    s.key = "Keep";
    // One sample short of 8 frames: both calls fail and the key set beforehand stays.
    EXPECT_FALSE(det_detect_full(std::vector<float>(7679, 0.1f), s));
    EXPECT_FALSE(det_detect_full({}, s));
    EXPECT_EQ(s.key, "Keep");

    ASSERT_TRUE(det_detect_full(std::vector<float>(11025 * 8, 0.0f), s));
    ASSERT_EQ(s.chords.size(), 1u);
    EXPECT_EQ(s.chords[0].name, "N.C.");
    EXPECT_FLOAT_EQ(s.chords[0].t, 0.0f);
    // Silence fixes no particular meter, so only its range is checked.
    EXPECT_TRUE(s.meter >= 1 && s.meter <= 16);

    auto x = tsup::synth_song({{2, "", 4}, {7, "", 4}, {9, "7", 4}, {2, "", 4}}, 120);
    ChordSheet a, b;
    ASSERT_TRUE(det_detect_full(x, a));
    ASSERT_TRUE(det_detect_full(x, b));
    EXPECT_EQ(chords_text(a), chords_text(b));
}

TEST(DetDetectFull, OddSignalsStillGiveAValidSheet) {
    const size_t n = 11025 * 12;
    std::vector<float> noise(n), square(n), dc(n, 0.9f);
    std::vector<float> broken = tsup::synth_song({{0, "", 4}, {7, "", 4}}, 90);
    uint32_t seed = 3;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        // Flips every 25 samples, a 50-sample period of 220.5 Hz at 11025 Hz.
        square[i] = (i / 25) % 2 ? 1.0f : -1.0f;
    }
    // Every 997th sample of an otherwise normal song is NaN.
    for (size_t i = 0; i < broken.size(); i += 997) broken[i] = std::nanf("");
    for (const auto& x : {noise, square, dc, broken}) {
        ChordSheet s;
        ASSERT_TRUE(det_detect_full(x, s));
        // Whatever the input, the meter must be 3, 4 or 6, the tempo finite and non-negative, the
        // times non-decreasing, and every name parseable or N.C.
        EXPECT_TRUE(s.meter == 3 || s.meter == 4 || s.meter == 6) << s.meter;
        EXPECT_TRUE(std::isfinite(s.bpm) && s.bpm >= 0.0f) << s.bpm;
        float last = -1.0f;
        for (const ChordEv& e : s.chords) {
            ChordName c;
            EXPECT_TRUE(e.name == "N.C." || chord_parse(e.name, c)) << e.name;
            EXPECT_GE(e.t, last);
            last = e.t;
        }
    }
}

void write_wav(const std::string& path, const std::vector<float>& x) {
    std::string bytes = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
    };
    auto u16 = [&](uint16_t v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>(v >> 8);
    };
    // The RIFF size counts the 36 header bytes after this field plus two bytes per sample.
    u32(static_cast<uint32_t>(36 + x.size() * 2));
    bytes += "WAVEfmt ";
    // The fmt chunk is 16 bytes: PCM format 1, one channel, 11025 Hz, 22050 bytes per second,
    // 2-byte blocks, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(11025), u32(22050), u16(2), u16(16);
    bytes += "data";
    u32(static_cast<uint32_t>(x.size() * 2));
    // Clamps, then scales to 32000, inside the int16 range; the unsigned cast keeps the
    // two's-complement bits for u16.
    for (float v : x) u16(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -1.0f, 1.0f) * 32000)));
    tsup::write_file(path, bytes);
}

TEST(ChordsDetect, TheFullDetectorByDefaultTheBasicOneOnRequest) {
    tsup::TempDir d;
    std::vector<float> x =
        render({{{62, 66, 69}, 42, 4}, {{67, 71, 74}, 43, 4}, {{62, 66, 69}, 42, 4}, {{69, 73, 76}, 45, 4}}, 110, 4);
    write_wav(d / "s.wav", x);
    float dur = 0.0f;
    std::vector<float> decoded = det_decode(d / "s.wav", dur);
    ASSERT_FALSE(decoded.empty());
    ChordSheet full, basic, want_full, want_basic;
    ASSERT_TRUE(chords_detect(d / "s.wav", full));
    // Comparing against each detector run on the decoded samples shows that chords_detect is
    // decode followed by the chosen detector.
    ASSERT_TRUE(chords_detect(d / "s.wav", basic, DetMethod::basic));
    ASSERT_TRUE(det_detect_full(decoded, want_full));
    ASSERT_TRUE(det_detect_pcm(decoded, want_basic));
    EXPECT_EQ(chords_text(full), chords_text(want_full));
    EXPECT_EQ(chords_text(basic), chords_text(want_basic));
    // Only the full detector names the slash bass.
    EXPECT_EQ(full.chords[0].name, "D/F#");
    EXPECT_NE(basic.chords[0].name, "D/F#");

    ChordSheet keep;
    keep.chords = {{0.0f, "C"}};
    EXPECT_FALSE(chords_detect(d / "missing.wav", keep));
    EXPECT_FALSE(chords_detect(d / "missing.wav", keep, DetMethod::basic));
    EXPECT_EQ(keep.chords.size(), 1u);
}

}  // namespace
