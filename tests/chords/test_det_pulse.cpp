// The full detector's tempo, meter and key as a musician names them, on
// songs played by note: arpeggios, chords struck once a bar or bowed, a
// lilting 6/8, a dominant seventh that dwells as long as its tonic, homes a
// signature away from the chord notes' key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chords/det_full.h"

namespace {

constexpr int kRate = 11025;

struct Note {
    double start;  // seconds
    double length;
    int midi;
    float amp;
    // A bowed tone swells in over `swell` seconds and holds, its level
    // pushed about by the bow; 0 is a plucked tone that fades.
    double swell = 0.0;
};

// Plucked tones with a few harmonics, and noise hits for drums.
struct Score {
    std::vector<Note> notes;
    std::vector<std::pair<double, float>> hits;  // time, level
    double end = 0.0;
};

float random(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
}

std::vector<float> render(const Score& s) {
    std::vector<float> out(static_cast<size_t>((s.end + 1.0) * kRate), 0.0f);
    for (const Note& n : s.notes) {
        double f0 = 440.0 * std::pow(2.0, (n.midi - 69) / 12.0);
        size_t a = static_cast<size_t>(n.start * kRate), len = static_cast<size_t>(n.length * kRate);
        uint32_t bow = static_cast<uint32_t>(n.midi * 7919 + a);
        float level = 1.0f, from = 1.0f, to = 1.0f;
        size_t push = 0, next_push = 0;
        for (size_t i = 0; i < len && a + i < out.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            float env = std::min(1.0f, static_cast<float>(i) / 40.0f) * std::exp(-2.5f * static_cast<float>(t));
            if (n.swell > 0.0) {
                // The bow's pressure jumps to a new level every 60 to 250 ms,
                // at no steady rate.
                if (i >= next_push) {
                    from = level;
                    to = 0.3f + 1.4f * random(bow);
                    push = i;
                    next_push = i + static_cast<size_t>((0.06 + 0.19 * random(bow)) * kRate);
                }
                float glide = std::min(1.0f, static_cast<float>(i - push) / 200.0f);
                level = from + glide * (to - from);
                env = static_cast<float>(std::min(1.0, t / n.swell)) * level;
            }
            if (len - i < 200) env *= static_cast<float>(len - i) / 200.0f;
            double v = 0.0;
            for (int h = 1; h <= 3; ++h)
                if (f0 * h < kRate / 2.0) v += std::sin(2.0 * M_PI * f0 * h * t) / h;
            out[a + i] += n.amp * env * static_cast<float>(v);
        }
    }
    uint32_t seed = 5;
    for (const auto& [t, level] : s.hits) {
        size_t a = static_cast<size_t>(t * kRate);
        for (size_t i = 0; i < 300 && a + i < out.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            out[a + i] += level * noise * std::exp(-static_cast<float>(i) / 60.0f);
        }
    }
    return out;
}

struct Chord {
    std::vector<int> notes;  // upper voices, MIDI
    int bass;
};

// A slow ballad: eighths arpeggiated evenly over each bar's chord, the bass
// on beats one and three, no drums. The eighths repeat twice as often as
// the beat and as strongly.
Score arpeggio_ballad(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double beat = 60.0 / bpm;
    double t = 0.0;
    for (const Chord& c : bars) {
        std::vector<int> seq = c.notes;
        seq.push_back(c.notes[1] + 12);
        seq.push_back(c.notes[1]);
        for (int k = 0; k < 8; ++k) s.notes.push_back({t + k * beat / 2, beat, seq[k % seq.size()], 0.12f});
        s.notes.push_back({t, 2 * beat, c.bass, 0.3f});
        s.notes.push_back({t + 2 * beat, 2 * beat, c.bass, 0.25f});
        t += 4 * beat;
    }
    s.end = t;
    return s;
}

// Chords held for the bar and struck once, the bass on beats one and
// three: nothing sounds on beats two and four.
Score block_chords(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double beat = 60.0 / bpm;
    double t = 0.0;
    for (const Chord& c : bars) {
        for (int n : c.notes) s.notes.push_back({t, 4 * beat, n, 0.1f});
        s.notes.push_back({t, 2 * beat, c.bass, 0.3f});
        s.notes.push_back({t + 2 * beat, 2 * beat, c.bass, 0.25f});
        t += 4 * beat;
    }
    s.end = t;
    return s;
}

// Bowed chords held for the bar, the bass bowed on beats one and three, no
// drums: the swells and the bow's pushes leave no beat in the onsets.
Score bowed_chords(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double beat = 60.0 / bpm;
    double t = 0.0;
    for (const Chord& c : bars) {
        for (int n : c.notes) s.notes.push_back({t, 4 * beat, n, 0.1f, 0.8});
        s.notes.push_back({t, 2 * beat, c.bass, 0.3f, 0.6});
        s.notes.push_back({t + 2 * beat, 2 * beat, c.bass, 0.25f, 0.6});
        t += 4 * beat;
    }
    s.end = t;
    return s;
}

// A march: chords struck on every beat and held two bars, the bass on beats
// one and three, the kick with it and a firmer snare on two and four.
Score backbeat_march(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double beat = 60.0 / bpm;
    double t = 0.0;
    for (const Chord& c : bars) {
        for (int k = 0; k < 4; ++k) {
            for (int n : c.notes) s.notes.push_back({t + k * beat, 0.9 * beat, n, 0.06f});
            if (k % 2 == 0) s.notes.push_back({t + k * beat, 2 * beat, c.bass, 0.3f});
            s.hits.push_back({t + k * beat, k % 2 == 0 ? 0.15f : 0.6f});
        }
        t += 4 * beat;
    }
    s.end = t;
    return s;
}

// A lilting 6/8 (`bpm` in eighths): an arpeggio in eighths whose middle
// eighth of each group of three comes a quarter of an eighth late, the bass
// and a kick on each group, a softer hit on the second.
Score lilting_six_eight(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double e = 60.0 / bpm;
    double t = 0.0;
    for (const Chord& c : bars) {
        std::vector<int> seq = {c.notes[0], c.notes[1], c.notes[2], c.notes[1] + 12, c.notes[2], c.notes[1]};
        for (int k = 0; k < 6; ++k) {
            double at = t + (k + (k % 3 == 1 ? 0.25 : 0.0)) * e;
            s.notes.push_back({at, 1.8 * e, seq[k], 0.12f});
        }
        for (int g = 0; g < 2; ++g) {
            s.notes.push_back({t + 3 * g * e, 2.8 * e, c.bass, 0.3f});
            s.hits.push_back({t + 3 * g * e, g == 0 ? 0.5f : 0.35f});
        }
        t += 6 * e;
    }
    s.end = t;
    return s;
}

// A waltz in F: the bass on one, the chord on two and three, C7 held as
// long as F and resolving to it (F F C7 C7 C7 C7 F F).
Score waltz_in_f(float bpm) {
    const Chord f = {{65, 69, 72}, 41}, c7 = {{64, 67, 70, 72}, 36};
    std::vector<Chord> bars;
    for (int r = 0; r < 4; ++r) bars.insert(bars.end(), {f, f, c7, c7, c7, c7, f, f});
    Score s;
    double beat = 60.0 / bpm, t = 0.0;
    for (const Chord& c : bars) {
        s.notes.push_back({t, beat, c.bass, 0.3f});
        for (int b = 1; b < 3; ++b)
            for (int n : c.notes) s.notes.push_back({t + b * beat, 0.6 * beat, n, 0.08f});
        t += 3 * beat;
    }
    s.end = t;
    return s;
}

// An oom-pah waltz: the bass alone on one, the chord alone on two and
// three; each chord lasts `span` bars, its bass alternating root and fifth
// bar by bar when `alternate`.
Score oom_pah_waltz(float bpm, const std::vector<Chord>& chords, int span, bool alternate) {
    Score s;
    double beat = 60.0 / bpm, t = 0.0;
    for (const Chord& c : chords)
        for (int bar = 0; bar < span; ++bar) {
            int bass = alternate && bar % 2 == 1 ? c.bass + 7 : c.bass;
            s.notes.push_back({t, 0.9 * beat, bass, 0.3f});
            for (int b = 1; b < 3; ++b)
                for (int n : c.notes) s.notes.push_back({t + b * beat, 0.6 * beat, n, 0.08f});
            t += 3 * beat;
        }
    s.end = t;
    return s;
}

// A 6/8 in even eighths (`bpm`): a running line of single notes over the
// bar's chord, the bass held on each group of three.
Score even_six_eight(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double e = 60.0 / bpm, t = 0.0;
    for (const Chord& c : bars) {
        std::vector<int> seq = {c.notes[0] + 12, c.notes[1], c.notes[2], c.notes[1] + 12, c.notes[2], c.notes[1]};
        for (int k = 0; k < 6; ++k) s.notes.push_back({t + k * e, 0.9 * e, seq[k], k % 3 == 0 ? 0.14f : 0.1f});
        for (int g = 0; g < 2; ++g) s.notes.push_back({t + 3 * g * e, 2.8 * e, c.bass, 0.3f});
        t += 6 * e;
    }
    s.end = t;
    return s;
}

// A jig's texture (`bpm` in eighths): a melody of running eighths, the
// bass on each group of three with a chord on its last eighth.
Score jig(float bpm, const std::vector<Chord>& bars) {
    Score s;
    double e = 60.0 / bpm, t = 0.0;
    for (const Chord& c : bars) {
        std::vector<int> line = {c.notes[2] + 12, c.notes[1] + 12, c.notes[0] + 12,
                                 c.notes[1] + 12, c.notes[2] + 12, c.notes[0] + 24};
        for (int k = 0; k < 6; ++k) s.notes.push_back({t + k * e, 0.9 * e, line[k], k % 3 == 0 ? 0.12f : 0.08f});
        for (int g = 0; g < 2; ++g) {
            s.notes.push_back({t + 3 * g * e, 1.8 * e, c.bass, 0.3f});
            for (int n : c.notes) s.notes.push_back({t + (3 * g + 2) * e, 0.8 * e, n, 0.05f});
        }
        t += 6 * e;
    }
    s.end = t;
    return s;
}

std::vector<Chord> repeat(const std::vector<Chord>& bars, int times) {
    std::vector<Chord> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), bars.begin(), bars.end());
    return out;
}

const std::vector<Chord> kMinorBars = {
    {{64, 67, 71}, 40}, {{60, 64, 67}, 36}, {{67, 71, 74}, 43}, {{62, 66, 69}, 38}};  // Em C G D
const std::vector<Chord> kMajorBars = {
    {{67, 71, 74}, 43}, {{64, 67, 71}, 40}, {{60, 64, 67}, 36}, {{62, 66, 69}, 38}};  // G Em C D

const Chord kF = {{65, 69, 72}, 41}, kC7 = {{64, 67, 70, 72}, 36}, kBb = {{62, 65, 70}, 46},
            kG7 = {{62, 65, 67, 71}, 43};
const std::vector<Chord> kMarchBars = {kF,  kF, kC7, kC7, kC7, kC7, kF, kF,  kF,  kF,  kC7, kC7, kC7,
                                       kC7, kF, kF,  kBb, kBb, kF,  kF, kG7, kG7, kC7, kC7, kBb, kBb,
                                       kF,  kF, kG7, kG7, kC7, kC7, kF, kC7, kF,  kF};  // two strains and an ending

TEST(DetPulse, TempoAndMeterOfSongsWhoseBeatIsNotTheirStrongestPulse) {
    struct Case {
        const char* label;
        Score score;
        float bpm;
        int meter;
    };
    const Case cases[] = {
        // The even eighths are not the beat: the chords fill bars of four
        // beats at 72, not bars of eight at 144.
        {"arpeggio ballad", arpeggio_ballad(72, repeat(kMinorBars, 4)), 72, 4},
        {"arpeggio ballad, 64", arpeggio_ballad(64, repeat(kMajorBars, 4)), 64, 4},
        // Half notes only: the beat splits them in two, not in three.
        {"chords struck once a bar", block_chords(96, repeat(kMajorBars, 5)), 96, 4},
        {"lilting 6/8", lilting_six_eight(132, repeat(kMajorBars, 6)), 132, 6},
        // Chords of two bars are no bar of eight eighths when the snare
        // falls between the slower level's beats.
        {"backbeat march", backbeat_march(120, kMarchBars), 120, 4},
        // Nothing but the chords' changes marks the bars.
        {"bowed chords", bowed_chords(72, repeat(kMajorBars, 6)), 72, 4},
    };
    for (const Case& c : cases) {
        ChordSheet s;
        ASSERT_TRUE(det_detect_full(render(c.score), s)) << c.label;
        EXPECT_NEAR(s.bpm, c.bpm, 0.04f * c.bpm) << c.label;
        EXPECT_EQ(s.meter, c.meter) << c.label;
    }
}

int state_of(const std::string& name) {
    const std::vector<DetChord>& vocab = det_vocab();
    for (size_t i = 0; i < vocab.size(); ++i)
        if (det_chord_name(vocab[i], false) == name) return static_cast<int>(i);
    ADD_FAILURE() << name;
    return 0;
}

// A chord path of `beats` beats per chord.
std::vector<int> path_of(const std::vector<std::string>& chords, int beats) {
    std::vector<int> out;
    for (const std::string& c : chords) out.insert(out.end(), static_cast<size_t>(beats), state_of(c));
    return out;
}

TEST(DetKeyHome, TheKeyIsWhereTheSongRests) {
    struct Case {
        const char* label;
        std::string key;  // the chord-note key
        std::vector<std::string> chords;
        std::string want;
    };
    const Case cases[] = {
        {"a dominant seventh as long as its tonic",
         "C",
         {"F", "F", "C7", "C7", "C7", "C7", "F", "F", "F", "F7", "A#", "A#", "F", "C7", "F", "F"},
         "F"},
        {"a dominant seventh over its bass",
         "A",
         {"D", "A7", "A7", "D", "G", "D", "A7", "A7", "E7", "A7", "D", "D"},
         "D"},
        // A blues rests on its sevenths: the subdominant's seventh is no
        // resolution.
        {"blues", "A", {"A7", "D7", "A7", "A7", "D7", "D7", "A7", "A7", "E7", "D7", "A7", "E7"}, "A"},
        // A dominant triad that the song keeps resolving, to a minor tonic.
        {"a dominant resolving to a minor tonic",
         "B",
         {"Em", "B", "B", "Em", "Am", "Em", "B", "B", "Em", "B", "Em"},
         "Em"},
        // A plain tonic does not give way to its fourth, however long its
        // dominant, nor when it moves to its fourth now and then.
        {"a long dominant without its seventh", "G", {"G", "D", "D", "D", "C", "G", "D", "G"}, "G"},
        {"a tonic that visits its fourth", "A", {"A", "D", "E", "F#m", "G", "D", "A", "E", "Bm", "C#m", "D", "A"}, "A"},
        // A tonic that opens the song and dwells most keeps its key though
        // it keeps moving to its fourth, coloured by the fourth's seventh
        // as a rock song's flat seventh colours it, and though the song
        // stops on its fifth.
        {"a rock song in A that moves to its fourth",
         "A",
         {"A", "A", "D7", "D", "A", "A", "D7", "D", "A", "D", "D", "A", "A", "D", "D", "E", "E"},
         "A"},
        {"a song in A minor that dwells on A minor", "C", {"Am", "Am", "F", "G", "Am", "Am", "E", "Am"}, "Am"},
        {"a song in C that visits its relative minor", "Am", {"C", "Am", "F", "G", "C", "F", "G", "C"}, "C"},
        // A suspended chord has no third: it is no one's tonic.
        {"the last chord suspended", "C", {"Am", "F", "C", "G", "Am", "F", "C", "Csus2"}, "Am"},
        // Homes a signature away from the chord notes' key.
        {"a mixolydian song in A", "D", {"A", "A", "G", "D", "A", "A", "G", "D", "A", "G", "D", "A"}, "A"},
        {"a tonic in A with the flat sixth and seventh",
         "Am",
         {"A", "F", "C", "G", "A", "F", "C", "G", "A", "F", "G", "A"},
         "A"},

        {"a song in F that keeps to its second and third",
         "Am",
         {"F", "G", "A", "Dm", "F", "C", "G", "A", "A#", "F", "G", "F"},
         "F"},
        // A minor song whose power chords sound major still ends on its
        // minor tonic.
        {"power chords in E minor",
         "Em",
         {"E", "E", "G", "A", "E", "E", "C", "D", "E", "E", "C", "D", "G", "B", "C", "D", "Em", "Em"},
         "Em"},
    };
    for (const Case& c : cases) EXPECT_EQ(det_key_home(c.key, path_of(c.chords, 4), {}), c.want) << c.label;
    // A march in two strains that opens both times on its tonic and stops
    // on a suspended dominant, as a strain played to its repeat does.
    std::vector<std::string> march;
    for (int i = 0; i < 2; ++i) march.insert(march.end(), {"G", "G", "D", "D", "D", "D", "G", "G"});
    for (int i = 0; i < 2; ++i) march.insert(march.end(), {"C", "C", "G", "G", "A", "A", "D", "D"});
    march.back() = "Dsus4";
    EXPECT_EQ(det_key_home("D", path_of(march, 4), {0, 32, 64, 96}), "G");
    EXPECT_EQ(det_key_home("", {}, {}), "");
    EXPECT_EQ(det_key_home("Eb", {}, {}), "Eb");
    EXPECT_EQ(det_key_home("F#m", std::vector<int>(8, static_cast<int>(det_vocab().size())), {0}), "F#m");
}

TEST(DetKeyHome, AWaltzWhoseDominantDwellsAsLongAsItsTonicIsInTheTonic) {
    ChordSheet s;
    ASSERT_TRUE(det_detect_full(render(waltz_in_f(150)), s));
    EXPECT_EQ(s.key, "F");
    EXPECT_EQ(s.meter, 3);
    EXPECT_NEAR(s.bpm, 150.0f, 6.0f);
}

// Hits on every beat, firmer on each group's first.
Score with_drums(Score s, float bpm, int group) {
    double beat = 60.0 / bpm;
    for (int b = 0; b * beat < s.end; ++b) s.hits.push_back({b * beat, b % group == 0 ? 0.4f : 0.15f});
    return s;
}

TEST(DetPulse, AnOomPahWaltzIsThreeFourAndASixEightStaysSo) {
    struct Case {
        const char* label;
        Score score;
        float bpm;
        int meter;
    };
    // Chords that last two bars over a bass that alternates root and
    // fifth repeat every six beats as a 6/8's bars do; each beat struck as
    // firmly as the bar's first is the waltz.
    const Case cases[] = {
        {"oom-pah waltz, 150", oom_pah_waltz(150, kMajorBars, 2, true), 150, 3},
        {"oom-pah waltz, 164", oom_pah_waltz(164, kMajorBars, 2, true), 164, 3},
        {"oom-pah waltz, 172", oom_pah_waltz(172, kMajorBars, 2, true), 172, 3},
        {"oom-pah waltz, 180", oom_pah_waltz(180, kMajorBars, 2, true), 180, 3},
        {"oom-pah waltz, 188", oom_pah_waltz(188, kMajorBars, 2, true), 188, 3},
        {"oom-pah waltz, 196", oom_pah_waltz(196, kMajorBars, 2, true), 196, 3},
        {"oom-pah waltz, root only, 164", oom_pah_waltz(164, kMinorBars, 2, false), 164, 3},
        {"oom-pah waltz, a chord a bar, 164", oom_pah_waltz(164, repeat(kMajorBars, 2), 1, false), 164, 3},
        {"oom-pah waltz with drums, 156", with_drums(oom_pah_waltz(156, repeat(kMinorBars, 2), 2, true), 156, 3), 156,
         3},
        {"oom-pah waltz with drums, 188", with_drums(oom_pah_waltz(188, repeat(kMinorBars, 2), 2, true), 188, 3), 188,
         3},
        // 6/8 from a slow ballad to a jig's pace; the bpm counts the eighths.
        {"6/8, 126", even_six_eight(126, repeat(kMinorBars, 6)), 126, 6},
        {"6/8, 150", even_six_eight(150, repeat(kMinorBars, 6)), 150, 6},
        {"6/8, 176", even_six_eight(176, repeat(kMinorBars, 6)), 176, 6},
        {"6/8, 216", even_six_eight(216, repeat(kMinorBars, 6)), 216, 6},
        {"6/8 with drums, 138", with_drums(even_six_eight(138, repeat(kMajorBars, 6)), 138, 3), 138, 6},
        {"6/8 with drums, 196", with_drums(even_six_eight(196, repeat(kMajorBars, 6)), 196, 3), 196, 6},
        {"jig, 176", jig(176, repeat(kMajorBars, 6)), 176, 6},
        {"jig, 216", jig(216, repeat(kMajorBars, 6)), 216, 6},
        {"lilting 6/8, 126", lilting_six_eight(126, repeat(kMinorBars, 6)), 126, 6},
    };
    for (const Case& c : cases) {
        ChordSheet s;
        ASSERT_TRUE(det_detect_full(render(c.score), s)) << c.label;
        EXPECT_NEAR(s.bpm, c.bpm, 0.04f * c.bpm) << c.label;
        EXPECT_EQ(s.meter, c.meter) << c.label;
    }
}

TEST(DetMeter, BeatsAsFirmAsTheirGroupsAreAWaltz) {
    // Bars of six whose second half is marked nearly as the first, as
    // both a two-bar waltz and a 6/8 show them.
    std::vector<float> e;
    for (int i = 0; i < 16; ++i) e.insert(e.end(), {3, 1, 1, 2.5f, 1, 1});
    EXPECT_EQ(det_meter(e, 168, 0.0f, 2.0f).meter, 6);
    EXPECT_EQ(det_meter(e, 168, 0.0f, 0.8f).meter, 3);
}

}  // namespace
