// A chord sheet cut along with its song.
#include <gtest/gtest.h>

#include "chords/chord_sheet.h"

namespace {

// A fixed key, 120 bpm and four beats per bar from 0.5 s give 2 s bars, so the tests only vary the
// events.
ChordSheet sheet_of(std::vector<ChordEv> chords, std::vector<ChordEv> sections = {}) {
    ChordSheet s;
    s.key = "Am";
    s.bpm = 120;
    s.meter = 4;
    s.downbeat = 0.5f;
    s.chords = std::move(chords);
    s.sections = std::move(sections);
    return s;
}

// Renders events as "name@time " so a whole list compares as one string.
std::string names(const std::vector<ChordEv>& list) {
    std::string out;
    for (const ChordEv& e : list) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s@%.2f ", e.name.c_str(), double(e.t));
        out += buf;
    }
    return out;
}

// The cut keeps times from start up to start + length, shifted down by start, and the chord
// sounding at start moves to 0. From 10 with length 5, C (8) goes to 0, G (12) to 2, and Am (16)
// is dropped since 16 ≥ 15. A length of 0 keeps everything after start.
TEST(ChordsShift, TimesFollowTheCut) {
    struct Case {
        const char* what;
        float start, length;
        const char* chords;
    };
    const ChordSheet s = sheet_of({{0, "Am"}, {4, "F"}, {8, "C"}, {12, "G"}, {16, "Am"}});
    const Case cases[] = {
        {"the chord sounding at In opens the cut", 10, 5, "C@0.00 G@2.00 "},
        {"a chord right at In needs no carry", 8, 5, "C@0.00 G@4.00 "},
        {"chords at or past the end go", 4, 8, "F@0.00 C@4.00 "},
        {"unknown length keeps the rest", 12, 0, "G@0.00 Am@4.00 "},
        {"In past every chord keeps the last", 20, 5, "Am@0.00 "},
        {"nothing cut", 0, 0, "Am@0.00 F@4.00 C@8.00 G@12.00 Am@16.00 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names(chords_shift(s, c.start, c.length).chords), c.chords);
    }
}

TEST(ChordsShift, SectionsTempoAndBarGrid) {
    ChordSheet s = sheet_of({{0, "Am"}, {6, "F"}}, {{0, "Intro"}, {5, "Verse"}, {20, "Chorus"}});
    ChordSheet cut = chords_shift(s, 6.2f, 10);
    EXPECT_EQ(names(cut.sections), "Verse@0.00 ");
    EXPECT_EQ(cut.key, "Am");
    EXPECT_FLOAT_EQ(cut.bpm, 120);
    EXPECT_EQ(cut.meter, 4);
    // Bars of 2 s from 0.5 s: the first bar line in the cut is at 6.5 s of the song.
    EXPECT_NEAR(cut.downbeat, 6.5f - 6.2f, 1e-4);

    // Without bpm no bar line can be found from a downbeat before the cut, so it becomes -1. A
    // downbeat inside the cut is only shifted, 9 - 6.2 = 2.8.
    s.bpm = 0;  // no tempo: a downbeat before the cut has nothing to stand on
    EXPECT_FLOAT_EQ(chords_shift(s, 6.2f, 10).downbeat, -1);
    s.downbeat = 9;
    EXPECT_FLOAT_EQ(chords_shift(s, 6.2f, 10).downbeat, 2.8f);
    s.downbeat = -1;
    EXPECT_FLOAT_EQ(chords_shift(s, 6.2f, 10).downbeat, -1);
}

// sections_found is cut along with the sections. A at 5, carried to 0, and A at 20, moved to 13.8,
// stay detections, while Solo stays the user's.
TEST(ChordsShift, DetectedSectionsStayDetectionsAndTheUsersStayTheirs) {
    ChordSheet s = sheet_of({{0, "Am"}, {6, "F"}}, {{0, "Intro"}, {5, "A"}, {12, "Solo"}, {20, "A"}});
    s.sections_found = {{0, "Intro"}, {5, "A"}, {20, "A"}};
    ChordSheet cut = chords_shift(s, 6.2f, 30);
    ASSERT_EQ(names(cut.sections), "A@0.00 Solo@5.80 A@13.80 ");
    EXPECT_TRUE(chords_section_found(cut, cut.sections[0]));
    EXPECT_FALSE(chords_section_found(cut, cut.sections[1]));
    EXPECT_TRUE(chords_section_found(cut, cut.sections[2]));
}

}  // namespace
