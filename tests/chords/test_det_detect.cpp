/*
 * Runs the basic PCM chord detector end to end on synthesized songs and checks chord names, key,
 * tempo, meter and downbeat. Edge cases covered are a silent lead-in, silent and too-short input,
 * a single sine, and repeat determinism. It also decodes files through chords_detect, including a
 * garbage file and a missing one. Two helpers tile a bar list into a song and pull the chord names
 * out of a sheet so they can be compared as a list.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chords/det.h"
#include "support/chords_support.h"
#include "support/support.h"

namespace {

using tsup::SynthChord;

// Appends the whole bar list `times` times in order; a count of zero or less yields an empty song.
std::vector<SynthChord> repeat(const std::vector<SynthChord>& bars, int times) {
    std::vector<SynthChord> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), bars.begin(), bars.end());
    return out;
}

std::vector<std::string> names(const ChordSheet& s) {
    std::vector<std::string> out;
    for (const ChordEv& e : s.chords) out.push_back(e.name);
    return out;
}

// `first` holds the expected opening names: the four bars of one pass plus the first chord of the
// next pass, which checks that the progression repeats.
struct SongCase {
    const char* label;
    std::vector<SynthChord> bars;
    float bpm;
    const char* key;
    std::vector<std::string> first;
};

TEST(DetDetect, KnownProgressionsGiveChordsKeyAndTempo) {
    const SongCase cases[] = {
        {"pop in C", {{0, "", 4}, {7, "", 4}, {9, "m", 4}, {5, "", 4}}, 120, "C", {"C", "G", "Am", "F", "C"}},
        {"A minor", {{9, "m", 4}, {2, "m", 4}, {4, "7", 4}, {9, "m", 4}}, 100, "Am", {"Am", "Dm", "E7", "Am", "Dm"}},
        {"flat key", {{10, "", 4}, {3, "", 4}, {5, "7", 4}, {10, "", 4}}, 90, "Bb", {"Bb", "Eb", "F7", "Bb", "Eb"}},
        {"sevenths",
         {{7, "7", 4}, {0, "maj7", 4}, {2, "m7", 4}, {7, "7", 4}},
         110,
         "G",
         {"G7", "Cmaj7", "Dm7", "G7", "Cmaj7"}},
    };
    for (const SongCase& c : cases) {
        ChordSheet s;
        ASSERT_TRUE(det_detect_pcm(tsup::synth_song(repeat(c.bars, 3), c.bpm), s)) << c.label;
        EXPECT_EQ(s.key, c.key) << c.label;
        EXPECT_NEAR(s.bpm, c.bpm, 1.0f) << c.label;
        EXPECT_EQ(s.meter, 4);
        std::vector<std::string> got = names(s);
        ASSERT_GE(got.size(), c.first.size()) << c.label;
        got.resize(c.first.size());
        EXPECT_EQ(got, c.first) << c.label;
        // Changes land on the bar lines, one bar = 4 beats.
        float bar = 240.0f / c.bpm;
        // One bar of four beats lasts 240 / bpm seconds, e.g. 2 s at 120 BPM, so the changes after
        // the first chord should fall near 2, 4 and 6 s.
        for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(s.chords[i].t, bar * i, 0.1f) << c.label << i;
        // The downbeat is a bar line.
        float phase = std::fmod(s.downbeat + 0.5f * bar, bar) - 0.5f * bar;
        EXPECT_NEAR(phase, 0.0f, 0.1f) << c.label << " downbeat " << s.downbeat;
    }
}

TEST(DetDetect, LeadInGetsAnEventAtZeroAndShiftsTheDownbeat) {
    ChordSheet s;
    auto song = repeat({{0, "", 4}, {7, "", 4}, {9, "m", 4}, {5, "", 4}}, 3);
    ASSERT_TRUE(det_detect_pcm(tsup::synth_song(song, 120, 1.3f), s));
    ASSERT_GE(s.chords.size(), 3u);
    EXPECT_EQ(s.chords[0].name, "N.C.");
    EXPECT_FLOAT_EQ(s.chords[0].t, 0.0f);
    EXPECT_EQ(s.chords[1].name, "C");
    EXPECT_NEAR(s.chords[1].t, 1.3f, 0.1f);
    // The same wrap with a 2 s bar, measured from the 1.3 s lead-in instead of from zero.
    float phase = std::fmod(s.downbeat - 1.3f + 1.0f, 2.0f) - 1.0f;
    EXPECT_NEAR(phase, 0.0f, 0.1f) << s.downbeat;
}

TEST(DetDetect, SilentSongIsOneNoChordInCAt60) {
    ChordSheet s;
    // Eight seconds of zeros at the 11025 Hz rate the detector works at.
    ASSERT_TRUE(det_detect_pcm(std::vector<float>(11025 * 8, 0.0f), s));
    ASSERT_EQ(s.chords.size(), 1u);
    EXPECT_EQ(s.chords[0].name, "N.C.");
    EXPECT_FLOAT_EQ(s.chords[0].t, 0.0f);
    EXPECT_EQ(s.key, "C");
    EXPECT_NEAR(s.bpm, 60.0f, 0.001f);
    EXPECT_TRUE(s.sections.empty());
}

TEST(DetDetect, ShortSongLeavesTheSheetAlone) {
    ChordSheet s;
    s.key = "Keep";
    s.chords = {{1.0f, "G"}};
    // 7679 samples give only 7 frames of 4096 at hop 512, one short of the 8 needed, so detection
    // fails and the sheet keeps its old key and chords.
    EXPECT_FALSE(det_detect_pcm(std::vector<float>(7679, 0.1f), s));
    EXPECT_EQ(s.key, "Keep");
    ASSERT_EQ(s.chords.size(), 1u);
    EXPECT_FALSE(det_detect_pcm({}, s));
    // Exactly 8 long frames is enough.
    EXPECT_TRUE(det_detect_pcm(std::vector<float>(7680, 0.0f), s));
}

TEST(DetDetect, SingleToneIsAChordHoldingA) {
    ChordSheet s;
    ASSERT_TRUE(det_detect_pcm(tsup::synth_sine(440.0f, 5.0f), s));
    ASSERT_EQ(s.chords.size(), 1u);
    // A alone fits every triad with A at full weight equally; the bass decides.
    EXPECT_TRUE(s.chords[0].name == "A" || s.chords[0].name == "Am" || s.chords[0].name == "F" ||
                s.chords[0].name == "F#m")
        << s.chords[0].name;
}

TEST(DetDetect, SameSamplesSameSheet) {
    auto x = tsup::synth_song(repeat({{2, "", 4}, {7, "", 2}, {9, "7", 2}}, 4), 132, 0.2f);
    ChordSheet a, b;
    ASSERT_TRUE(det_detect_pcm(x, a));
    ASSERT_TRUE(det_detect_pcm(x, b));
    EXPECT_EQ(chords_text(a), chords_text(b));
}

TEST(ChordsDetect, DecodesAFileAndFailsOnGarbage) {
    tsup::TempDir d;
    tsup::make_tone(d / "a.mp3", 4.0, 440);
    ChordSheet s;
    EXPECT_TRUE(chords_detect(d / "a.mp3", s));
    EXPECT_EQ(s.chords.size(), 1u);
    float dur = 0;
    // det_decode returns mono samples at 11025 Hz, so dividing the sample count by the rate gives
    // seconds; `dur` is filled as an out-parameter.
    EXPECT_NEAR(det_decode(d / "a.mp3", dur).size() / 11025.0, 4.0, 0.1);
    EXPECT_NEAR(dur, 4.0f, 0.1f);

    // Five thousand identical bytes are not a decodable stream, so detection must fail without
    // touching `keep`.
    tsup::write_file(d / "bad.mp3", std::string(5000, 'x'));
    ChordSheet keep;
    keep.chords = {{0.0f, "C"}};
    EXPECT_FALSE(chords_detect(d / "bad.mp3", keep));
    EXPECT_FALSE(chords_detect(d / "missing.mp3", keep));
    EXPECT_EQ(keep.chords.size(), 1u);
    // A missing file decodes to nothing and resets the out-parameter duration to zero.
    EXPECT_TRUE(det_decode(d / "missing.mp3", dur).empty());
    EXPECT_EQ(dur, 0.0f);
}

}  // namespace
