#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chords/det_full.h"

namespace {

constexpr int kRate = 11025;

double hz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Partial amplitudes of an organ- or brass-like tone: the upper partials
// stay strong, so the third partial of a chord's third and the seventh of
// its root are as loud as a softly played seventh.
const std::vector<float> kRich = {1.0f, 0.75f, 0.65f, 0.55f, 0.5f, 0.45f, 0.4f, 0.35f};

struct Bar {
    std::vector<int> notes;  // MIDI notes of the chord
    int bass;                // MIDI note
};

// Bars of four beats: held chord tones of the given timbre, a bass note,
// a click on every beat and a louder one on bar lines; `cents` off pitch.
std::vector<float> render(const std::vector<Bar>& bars, float bpm, const std::vector<float>& partials,
                          float cents = 0.0f) {
    size_t beat_len = static_cast<size_t>(kRate * 60.0f / bpm);
    std::vector<float> out;
    uint32_t seed = 11;
    for (const Bar& bar : bars) {
        std::vector<std::pair<double, float>> tones;  // frequency, amplitude
        for (int n : bar.notes)
            for (size_t h = 0; h < partials.size(); ++h)
                tones.push_back({hz(n + cents / 100.0) * (h + 1), 0.06f * partials[h]});
        for (size_t h = 0; h < 3; ++h) tones.push_back({hz(bar.bass + cents / 100.0) * (h + 1), 0.15f / (h + 1)});
        for (int b = 0; b < 4; ++b) {
            float click = b == 0 ? 0.5f : 0.2f;
            for (size_t i = 0; i < beat_len; ++i) {
                double t = static_cast<double>(out.size()) / kRate;
                float env = 0.6f + 0.4f * std::exp(-3.0f * static_cast<float>(i) / beat_len);
                float v = 0.0f;
                for (const auto& [f, a] : tones)
                    if (f < kRate / 2.0) v += a * env * static_cast<float>(std::sin(2 * M_PI * f * t));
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

std::vector<std::string> chord_names(const ChordSheet& s) {
    std::vector<std::string> out;
    for (const ChordEv& e : s.chords) out.push_back(e.name);
    return out;
}

bool has_seventh(const std::string& name) { return name.find('7') != std::string::npos; }

TEST(DetHearing, PlainTriadsOnRichTonesAreNotSevenths) {
    // F, G, A and C in low close voicings: the voicings where the partials
    // of the third land on the major seventh and those of the root on the
    // minor seventh.
    std::vector<Bar> loop = {{{53, 57, 60}, 41}, {{55, 59, 62}, 43}, {{57, 61, 64}, 45}, {{52, 55, 60}, 36}};
    std::vector<Bar> bars;
    for (int i = 0; i < 3; ++i) bars.insert(bars.end(), loop.begin(), loop.end());
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(bars, 96, kRich), s));
    std::vector<std::string> got = chord_names(s);
    for (const std::string& n : got) EXPECT_FALSE(has_seventh(n)) << n;
    EXPECT_NE(std::find(got.begin(), got.end(), "F"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "A"), got.end());
}

TEST(DetHearing, LowTriadsWhoseThirdPartialOutsoundsTheirFundamentalAreNotSevenths) {
    // A cello- or bassoon-like tone: weak fundamental, the second and third
    // partials loudest. F, G and A voiced under C3, so the third partials
    // of their thirds (E, F#, G#) land among the chord's octaves.
    const std::vector<float> low_rich = {0.2f, 0.8f, 1.0f, 0.6f, 0.5f, 0.4f, 0.3f};
    std::vector<Bar> loop = {{{41, 45, 48}, 29}, {{43, 47, 50}, 31}, {{45, 49, 52}, 33}, {{41, 45, 48}, 29}};
    std::vector<Bar> bars;
    for (int i = 0; i < 3; ++i) bars.insert(bars.end(), loop.begin(), loop.end());
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(bars, 90, low_rich), s));
    std::vector<std::string> got = chord_names(s);
    for (const std::string& n : got) EXPECT_FALSE(has_seventh(n)) << n;
    for (const char* want : {"F", "G", "A"}) EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
}

TEST(DetHearing, SeventhsThatSoundOnRichTonesAreKept) {
    // The same timbre and register with the seventh played among the
    // chord's notes.
    std::vector<Bar> loop = {
        {{53, 57, 60, 64}, 41}, {{55, 59, 62, 65}, 43}, {{57, 60, 64, 67}, 45}, {{52, 55, 58, 60}, 36}};
    std::vector<Bar> bars;
    for (int i = 0; i < 3; ++i) bars.insert(bars.end(), loop.begin(), loop.end());
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(bars, 96, kRich), s));
    std::vector<std::string> got = chord_names(s);
    for (const char* want : {"Fmaj7", "G7", "Am7", "C7"})
        EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want;
}

// Bars of four beats struck once, as a piano or a guitar strikes a held
// chord: the chord fades to a twentieth over the bar while the bass note
// under it is struck again on the first and third beats, so late in the bar
// the bass and its partials outsound the chord. Clicks mark the beats.
std::vector<float> render_struck(const std::vector<Bar>& bars, float bpm, const std::vector<float>& partials) {
    size_t beat_len = static_cast<size_t>(kRate * 60.0f / bpm), bar_len = 4 * beat_len;
    std::vector<float> out;
    uint32_t seed = 5;
    for (const Bar& bar : bars) {
        std::vector<std::pair<double, float>> chord, bass;
        for (int n : bar.notes)
            for (size_t h = 0; h < partials.size(); ++h) chord.push_back({hz(n) * (h + 1), 0.07f * partials[h]});
        for (size_t h = 0; h < 3; ++h) bass.push_back({hz(bar.bass) * (h + 1), 0.15f / (h + 1)});
        for (size_t i = 0; i < bar_len; ++i) {
            double t = static_cast<double>(out.size()) / kRate;
            float fade = std::exp(-3.0f * static_cast<float>(i) / bar_len);
            float thump = std::exp(-2.0f * static_cast<float>(i % (2 * beat_len)) / (2 * beat_len));
            float v = 0.0f;
            for (const auto& [f, a] : chord)
                if (f < kRate / 2.0) v += a * fade * static_cast<float>(std::sin(2 * M_PI * f * t));
            for (const auto& [f, a] : bass) v += a * thump * static_cast<float>(std::sin(2 * M_PI * f * t));
            if (i % beat_len < 110) {
                seed = seed * 1664525u + 1013904223u;
                v += (i < beat_len ? 0.5f : 0.2f) * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
            }
            out.push_back(v);
        }
    }
    return out;
}

// The chord the sheet names at `t` seconds.
std::string chord_at(const ChordSheet& s, float t) {
    std::string name;
    for (const ChordEv& e : s.chords)
        if (e.t <= t) name = e.name;
    return name;
}

TEST(DetHearing, StruckChordsVoicedLowKeepTheirColourThroughTheBar) {
    struct Case {
        const char* label;
        std::vector<float> partials;
        std::vector<Bar> loop;
        std::vector<std::string> want;  // per bar
    };
    const Case cases[] = {
        // A clean tone, a triad then its seventh, voiced from G2 up over a
        // bass in the octave below.
        {"clean sevenths",
         {1.0f, 0.3f, 0.1f},
         {{{48, 53, 57}, 41},
          {{48, 52, 53, 57}, 41},
          {{47, 50, 55}, 31},
          {{47, 50, 53, 55}, 31},
          {{45, 48, 52}, 33},
          {{45, 48, 52, 55}, 33},
          {{48, 52, 55}, 36},
          {{48, 52, 55, 58}, 36}},
         {"F", "Fmaj7", "G", "G7", "Am", "Am7", "C", "C7"}},
        // Sevenths voiced at the bottom of the chord, a step under its root
        // on G2 or A flat 2, down in the bass's register.
        {"sevenths a step under the chord",
         {1.0f, 0.3f, 0.1f},
         {{{43, 46, 50}, 31}, {{41, 43, 46, 50}, 31}, {{44, 48, 51}, 32}, {{42, 44, 48, 51}, 32}},
         {"Gm", "Gm7", "Ab", "Ab7"}},
        // The same fading strikes on a rich tone: what its partials put on
        // the sevenths' places is carried no more than it is heard.
        {"rich triads",
         kRich,
         {{{41, 45, 48}, 29}, {{43, 47, 50}, 31}, {{45, 49, 52}, 33}, {{48, 52, 55}, 36}},
         {"F", "G", "A", "C"}},
    };
    for (const Case& c : cases) {
        std::vector<Bar> bars;
        for (int i = 0; i < 3; ++i) bars.insert(bars.end(), c.loop.begin(), c.loop.end());
        const float bpm = 88.0f, bar_secs = 4 * 60.0f / bpm;
        ChordSheet s;
        ASSERT_TRUE(det_detect_full(render_struck(bars, bpm, c.partials), s)) << c.label;
        // The second pass through the loop, on the last two beats of each
        // bar: where the chord has faded under the bass struck again.
        for (size_t b = 0; b < c.loop.size(); ++b)
            for (float beat : {2.5f, 3.5f}) {
                float t = (static_cast<float>(c.loop.size() + b) * 4 + beat) * bar_secs / 4;
                EXPECT_EQ(chord_at(s, t), c.want[b]) << c.label << " bar " << b << " beat " << beat;
            }
    }
}

TEST(DetHearing, TuningOfARecordOffConcertPitch) {
    struct Case {
        float cents;
    };
    for (Case c : {Case{-30.0f}, Case{-20.0f}, Case{0.0f}, Case{15.0f}, Case{40.0f}}) {
        std::vector<Bar> bars(4, Bar{{60, 64, 67}, 48});
        bars[1] = {{57, 60, 64}, 45};
        std::vector<float> x = render(bars, 100, {1.0f, 0.5f, 0.3f}, c.cents);
        EXPECT_NEAR(det_tuning(x), c.cents, 3.0f) << c.cents;
        ChordSheet s;
        ASSERT_TRUE(det_detect_full(x, s));
        EXPECT_NEAR(s.tuning, c.cents, 3.0f);
        ASSERT_GE(s.chords.size(), 2u);
        EXPECT_EQ(s.chords[0].name, "C") << c.cents;
        EXPECT_EQ(s.chords[1].name, "Am") << c.cents;
    }
    EXPECT_EQ(det_tuning(std::vector<float>(kRate * 3, 0.0f)), 0.0f);
    EXPECT_EQ(det_tuning({}), 0.0f);
}

int state_of(const std::string& name) {
    const std::vector<DetChord>& vocab = det_vocab();
    for (size_t i = 0; i < vocab.size(); ++i)
        if (det_chord_name(vocab[i], false) == name) return static_cast<int>(i);
    ADD_FAILURE() << name;
    return 0;
}

TEST(DetHearing, AnAddedToneCountsOnlyInTheChordsRegister) {
    // Beats of C major (C3 E3 G3) with a B at the given MIDI note and level
    // against the triad's notes at 1.
    struct Case {
        const char* chord;
        int b_note;
        float b_level;
        const char* want;
    };
    const Case cases[] = {
        {"Cmaj7", 59, 0.8f, "Cmaj7"},  // B3 inside the voicing: played
        {"Cmaj7", 71, 0.8f, "C"},      // B4: the third partial of E3
        {"Cmaj7", 59, 0.2f, "C"},      // too faint to be a chord tone
        {"C7", 70, 0.7f, "C"},         // Bb4, with the chord at C3: partial
        {"C7", 58, 0.7f, "C7"},        // Bb3: played
        {"Am7", 67, 0.9f, "Am7"},      // G4 above A3 C4 E4: in the register
        {"C", 71, 1.0f, "C"},          // a triad stays a triad
    };
    for (const Case& c : cases) {
        DetSemi band{};
        bool minor = std::string(c.chord).rfind("Am", 0) == 0;
        std::vector<int> triad = minor ? std::vector<int>{57, 60, 64} : std::vector<int>{48, 52, 55};
        for (int n : triad) band[n - kDetLowNote] = 1.0f;
        band[c.b_note - kDetLowNote] = c.b_level;
        std::vector<int> path(4, state_of(c.chord));
        det_uncolour(path, std::vector<DetSemi>(4, band), 0.3f);
        for (int s : path) EXPECT_EQ(det_chord_name(det_vocab()[s], false), c.want) << c.chord << " " << c.b_note;
    }
}

TEST(DetHearing, AnAddedToneMustStandAboveThePartialsOfItsKind) {
    // Beats of F major (F3 A3 C4) on a tone whose low notes sound their
    // third partial louder than their fundamental: A2's lands on E4, the
    // major seventh, C3's on G4, the ninth. Where the ninth carries as much,
    // the E is a partial; a played E stands above it.
    struct Case {
        const char* chord;
        float e4, g4;  // levels of the seventh's and the ninth's place
        const char* want;
    };
    const Case cases[] = {
        {"Fmaj7", 0.5f, 0.5f, "F"},      // both places get the same partials
        {"Fmaj7", 0.5f, 0.0f, "Fmaj7"},  // nothing at the ninth: the E is played
        {"Fmaj7", 0.9f, 0.3f, "Fmaj7"},  // the E well above the partials
        {"F", 0.5f, 0.5f, "F"},
    };
    for (const Case& c : cases) {
        DetSemi band{};
        band[45 - kDetLowNote] = 0.1f;  // A2, weak fundamental
        band[48 - kDetLowNote] = 0.15f;
        band[53 - kDetLowNote] = 0.8f;
        band[57 - kDetLowNote] = 0.6f;
        band[60 - kDetLowNote] = 0.7f;
        band[64 - kDetLowNote] = c.e4;
        band[67 - kDetLowNote] = c.g4;
        std::vector<int> path(4, state_of(c.chord));
        det_uncolour(path, std::vector<DetSemi>(4, band), 0.3f);
        for (int s : path) EXPECT_EQ(det_chord_name(det_vocab()[s], false), c.want) << c.e4 << " " << c.g4;
    }
}

TEST(DetHearing, TheSongsPartialLevelsComeFromPlacesNoChordPlays) {
    // C major beats whose fifth (G3) sounds its third partial (D5) at the
    // given share: what the song's tones put an octave and a fifth up.
    struct Case {
        float share;
        float want;
    };
    for (Case c : {Case{0.1f, 0.2f}, Case{0.4f, 0.8f}, Case{2.0f, 1.5f}}) {
        DetSemi band{};
        for (int n : {48, 52, 55}) band[n - kDetLowNote] = 1.0f;
        band[55 + 19 - kDetLowNote] = c.share;
        DetPartials p = det_partials(std::vector<int>(12, state_of("C")), std::vector<DetSemi>(12, band));
        EXPECT_NEAR(p.third, c.want, 0.01f) << c.share;
    }
    // Too few places to read: the defaults.
    DetPartials none = det_partials({}, {});
    EXPECT_EQ(none.third, DetPartials{}.third);
    EXPECT_EQ(none.fifth, DetPartials{}.fifth);
}

TEST(DetHearing, AColourThatSoundsThroughPartOfALongChordIsNamed) {
    DetSemi plain{}, seventh{};
    for (int n : {48, 52, 55}) plain[n - kDetLowNote] = seventh[n - kDetLowNote] = 1.0f;
    seventh[59 - kDetLowNote] = 0.9f;  // B3 among the chord's notes
    struct Case {
        const char* label;
        std::vector<int> with;  // beats of the run where the B sounds
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a bar of C, then Cmaj7", {4, 5, 6, 7}, {"C", "C", "C", "C", "Cmaj7", "Cmaj7", "Cmaj7", "Cmaj7"}},
        {"one beat is a passing note", {5}, {"C", "C", "C", "C", "C", "C", "C", "C"}},
        {"nothing added", {}, {"C", "C", "C", "C", "C", "C", "C", "C"}},
    };
    for (const Case& c : cases) {
        std::vector<DetSemi> bands(8, plain);
        for (int b : c.with) bands[b] = seventh;
        std::vector<int> path(8, state_of("C"));
        det_colour(path, bands, 0.3f);
        std::vector<std::string> got;
        for (int s : path) got.push_back(det_chord_name(det_vocab()[s], false));
        EXPECT_EQ(got, c.want) << c.label;
    }
}

TEST(DetHearing, AColourMustSoundThroughTheRunOrThroughAChordStruckAnew) {
    // Runs of Cmaj7 (C3 E3 G3) beat by beat: the triad's level and the B3's.
    struct Case {
        const char* label;
        std::vector<float> triad, b;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a melody note on one beat, ringing into the next",
         {1, 1, 1, 1},
         {0.0f, 0.9f, 0.4f, 0.0f},
         {"C", "C", "C", "C"}},
        {"held through the run", {1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 0.8f}, {"Cmaj7", "Cmaj7", "Cmaj7", "Cmaj7"}},
        // A bar of C, then a bar of Cmaj7, each struck once and fading: the
        // B is clear where the second bar is struck.
        {"struck anew with the colour",
         {1.0f, 0.5f, 0.35f, 0.25f, 1.0f, 0.5f, 0.35f, 0.25f},
         {0.0f, 0.0f, 0.0f, 0.0f, 0.9f, 0.45f, 0.05f, 0.02f},
         {"C", "C", "C", "C", "Cmaj7", "Cmaj7", "Cmaj7", "Cmaj7"}},
    };
    for (const Case& c : cases) {
        std::vector<DetSemi> bands(c.triad.size());
        for (size_t k = 0; k < bands.size(); ++k) {
            for (int n : {48, 52, 55}) bands[k][n - kDetLowNote] = c.triad[k];
            bands[k][59 - kDetLowNote] = c.b[k];
        }
        std::vector<int> path(bands.size(), state_of("Cmaj7"));
        det_uncolour(path, bands, 0.3f);
        std::vector<std::string> got;
        for (int s : path) got.push_back(det_chord_name(det_vocab()[s], false));
        EXPECT_EQ(got, c.want) << c.label;
    }
}

TEST(DetHearing, ASlashBassIsNeverTheColour) {
    // E over a D bass that also rings an octave up among the chord's notes:
    // the D is heard as the bass, the chord stays E/D.
    DetSemi band{};
    for (int n : {52, 56, 59}) band[n - kDetLowNote] = 1.0f;
    band[38 - kDetLowNote] = 1.0f;
    band[62 - kDetLowNote] = 0.9f;
    std::vector<int> path(8, state_of("E/D"));
    det_colour(path, std::vector<DetSemi>(8, band), 0.3f);
    for (int s : path) EXPECT_EQ(det_chord_name(det_vocab()[s], false), "E/D");
}

// Beat chords of a song built from parts of whole bars: each part is a list
// of chord ids, one per bar, in 4/4.
struct Form {
    std::vector<int> groups;
    std::vector<DetChroma> chroma;
    std::vector<float> times;
};

Form build(const std::vector<std::vector<int>>& parts, int lead_in_beats = 0) {
    Form f;
    auto add = [&](int chord) {
        f.groups.push_back(chord);
        DetChroma c{};
        c[chord % 12] = 0.8f;
        c[(chord + 4) % 12] = 0.6f;
        f.chroma.push_back(c);
        f.times.push_back(0.5f * static_cast<float>(f.times.size()));
    };
    for (int i = 0; i < lead_in_beats; ++i) add(11);
    for (const auto& part : parts)
        for (int chord : part)
            for (int b = 0; b < 4; ++b) add(chord);
    return f;
}

TEST(DetSections, BoundariesOnPhraseLinesAndRepeatedPartsShareALabel) {
    const std::vector<int> intro = {0, 0, 5, 7}, verse = {9, 5, 0, 7, 9, 5, 0, 7}, chorus = {5, 7, 0, 9, 5, 7, 0, 0},
                           outro = {5, 7, 0, 0}, bridge = {2, 7, 4, 4}, chorus_turn = {5, 7, 0, 9, 5, 7, 0, 7},
                           bridge_twice = {2, 7, 4, 4, 2, 7, 4, 9};
    struct Case {
        std::vector<std::vector<int>> parts;
        int lead_in;
        std::vector<std::string> names;
        std::vector<float> times;
    };
    const Case cases[] = {
        {{intro, verse, chorus, verse, chorus, outro},
         0,
         {"Intro", "A", "B", "A", "B", "Outro"},
         {0.0f, 8.0f, 24.0f, 40.0f, 56.0f, 72.0f}},
        // A two-beat pickup: the bars, and the parts, start after it.
        {{verse, chorus, verse, chorus}, 2, {"A", "B", "A", "B"}, {0.0f, 17.0f, 33.0f, 49.0f}},
        {{verse, verse, chorus, verse, chorus, chorus},
         0,
         {"A", "A", "B", "A", "B", "B"},
         {0.0f, 16.0f, 32.0f, 48.0f, 64.0f, 80.0f}},
        // A bridge of four bars moves the lines of every part after it.
        {{verse, chorus, verse, chorus, bridge, chorus, chorus},
         0,
         {"A", "B", "A", "B", "C", "B", "B"},
         {0.0f, 16.0f, 32.0f, 48.0f, 64.0f, 72.0f, 88.0f}},
        // A bridge of a phrase played twice with another ending is one part.
        {{verse, chorus, verse, chorus, bridge_twice, chorus},
         0,
         {"A", "B", "A", "B", "C", "B"},
         {0.0f, 16.0f, 32.0f, 48.0f, 64.0f, 80.0f}},
        // The chorus comes back with its last bar changed, and the song
        // ends on a ringing chord: it is still the chorus.
        {{verse, chorus, verse, chorus_turn, {0}}, 0, {"A", "B", "A", "B"}, {0.0f, 16.0f, 32.0f, 48.0f}},
    };
    for (const Case& c : cases) {
        Form f = build(c.parts, c.lead_in);
        std::vector<ChordEv> got = det_sections(f.groups, f.chroma, f.times, 4, c.lead_in);
        std::vector<std::string> names;
        std::vector<float> times;
        for (const ChordEv& e : got) {
            names.push_back(e.name);
            times.push_back(e.t);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(times, c.times);
    }
}

// The beat tracker often finds the song's first beat late: the beats start
// inside the first bar, whose first beats are missing. That bar still
// belongs to the first phrase, or every part starts a bar early.
TEST(DetSections, ABarTheBeatsEnterLateStillOpensTheFirstPart) {
    const std::vector<int> intro = {0, 0, 5, 7}, verse = {9, 5, 0, 7, 9, 5, 0, 7}, chorus = {5, 7, 0, 9, 5, 7, 0, 0},
                           loop = {9, 5, 0, 7}, turn = {5, 7, 9, 2};
    struct Case {
        const char* label;
        std::vector<std::vector<int>> parts;
        int missing;  // beats of the first bar the tracker missed
        std::vector<std::string> names;
        std::vector<int> bars;  // first bar of each part
    };
    const Case cases[] = {
        {"verse and chorus, one beat missed", {verse, chorus, verse, chorus}, 1, {"A", "B", "A", "B"}, {0, 8, 16, 24}},
        {"verse and chorus, three beats missed",
         {verse, chorus, verse, chorus},
         3,
         {"A", "B", "A", "B"},
         {0, 8, 16, 24}},
        {"an intro of four bars",
         {intro, verse, chorus, verse, chorus},
         2,
         {"Intro", "A", "B", "A", "B"},
         {0, 4, 12, 20, 28}},
        {"a loop of four bars, then another",
         {loop, loop, loop, loop, turn, turn, turn, turn},
         3,
         {"A", "A", "B", "B"},
         {0, 8, 16, 24}},
    };
    for (const Case& c : cases) {
        Form f = build(c.parts);
        f.groups.erase(f.groups.begin(), f.groups.begin() + c.missing);
        f.chroma.erase(f.chroma.begin(), f.chroma.begin() + c.missing);
        f.times.erase(f.times.begin(), f.times.begin() + c.missing);
        std::vector<ChordEv> got = det_sections(f.groups, f.chroma, f.times, 4, 4 - c.missing);
        std::vector<std::string> names;
        std::vector<float> times;
        for (const ChordEv& e : got) {
            names.push_back(e.name);
            times.push_back(e.t);
        }
        std::vector<float> want;
        for (int bar : c.bars) want.push_back(bar == 0 ? 0.0f : 0.5f * static_cast<float>(bar * 4));
        EXPECT_EQ(names, c.names) << c.label;
        EXPECT_EQ(times, want) << c.label;
    }
}

TEST(DetSections, ShortOrEmptySongsHaveNoParts) {
    Form f = build({{0, 5, 7, 0, 5, 7, 0}});
    EXPECT_TRUE(det_sections(f.groups, f.chroma, f.times, 4, 0).empty());
    EXPECT_TRUE(det_sections({}, {}, {}, 4, 0).empty());
    Form g = build({{0, 5, 7, 0, 5, 7, 0, 0, 0, 5, 7, 0}});
    EXPECT_TRUE(det_sections(g.groups, g.chroma, g.times, 0, 0).empty());
    EXPECT_TRUE(det_sections(g.groups, g.chroma, g.times, 4, -1).empty());
    EXPECT_TRUE(det_sections(g.groups, g.chroma, g.times, 4, 1000).empty());
}

}  // namespace
