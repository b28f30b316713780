/*
 * Checks the per-song chord sheet files: where they go, the exact text written, how loose text is
 * parsed, how loads and saves fail, the tuning offset and detected sections. A ChordSheet holds
 * key, bpm, meter, downbeat, tuning and timed chord and section lists. It also holds
 * sections_found, which saving marks with "auto = true" and parsing rebuilds from those marks.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "chords/chord_sheet.h"
#include "support/support.h"

namespace {

// Only the last path part loses its extension, so the dot in "v1.2" stays and a name without one
// just gets the suffix.
TEST(ChordsPath, CutsTheExtensionOfTheFileOnly) {
    EXPECT_EQ(chords_path("/music/Song.mp3"), "/music/Song.chords.toml");
    EXPECT_EQ(chords_path("/music/v1.2/Song"), "/music/v1.2/Song.chords.toml");
    EXPECT_EQ(chords_path("a.b.flac"), "a.b.chords.toml");
}

// Header values use fixed decimals (bpm 2, downbeat 3, t 3). After them, every section table and
// then every chord table follows a blank line.
TEST(ChordsSave, ExactBytes) {
    ChordSheet s;
    s.key = "Am";
    s.bpm = 96;
    s.meter = 3;
    s.downbeat = 0.5f;
    s.sections = {{1.0f, "Verse"}};
    s.chords = {{0.0f, "Am"}, {2.25f, "F"}};
    EXPECT_EQ(chords_text(s),
              "# Lumora Music chords. t = seconds from song start; chord lasts until next t.\n"
              "# meter = beats per bar; downbeat = time of a beat 1 (-1 = first chord).\n"
              "key = \"Am\"\nbpm = 96.00\nmeter = 3\ndownbeat = 0.500\n"
              "\n[[section]]\nt = 1.000\nname = \"Verse\"\n"
              "\n[[chord]]\nt = 0.000\nname = \"Am\"\n"
              "\n[[chord]]\nt = 2.250\nname = \"F\"\n");
}

// Quotes and backslashes in names are escaped on save and restored on load. Meter and downbeat
// were never set, so the loaded 4 and -1 are the defaults.
TEST(ChordsLoad, RoundTripsOddNames) {
    tsup::TempDir d;
    ChordSheet s;
    s.key = "E\"b\\";
    s.chords = {{1.5f, "C\"x\\"}, {0.5f, "\\"}, {0.5f, "second at 0.5"}};
    // Sorting first lets the names be compared index by index with the time-ordered load.
    std::sort(s.chords.begin(), s.chords.end(), [](const ChordEv& a, const ChordEv& b) { return a.t < b.t; });
    ASSERT_TRUE(chords_save(d / "s.chords.toml", s));
    ChordSheet r;
    ASSERT_TRUE(chords_load(d / "s.chords.toml", r));
    EXPECT_EQ(r.key, s.key);
    ASSERT_EQ(r.chords.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(r.chords[i].name, s.chords[i].name);
    EXPECT_EQ(r.meter, 4);
    EXPECT_FLOAT_EQ(r.downbeat, -1.0f);
}

// Indented lines and headers not in column 1 are ignored, and so are table keys other than t and
// name. Bad numbers and NaN read as 0, and meter is clamped to 1 to 16. Chords without a closed
// name are dropped, and the rest are sorted by time with ties kept in file order. Chords already
// in the sheet are replaced.
TEST(ChordsLoad, ClampsDropsSortsAndIgnores) {
    std::string text =
        "# comment = ignored\nkey = \"G\"\nbpm = abc\nmeter = 40\ndownbeat = nan\nunknown = 3\n"
        "  key = \"indented\"\n"
        "[[chord]]\nt = 5\nname = \"late\"\n"
        "[[chord]]\nt = 1\n"   // no name: dropped
        " [[chord]]\nt = 9\n"  // not in column 1: ignored header
        "[[section]]\nt = 2\nname = \"Chorus\"\n"
        "[[chord]]\nt = 3\nname = \"early\"\nkey = \"ignored in tables\"\n"
        "[[chord]]\nt = 3\nname = \"same time\"\n"
        "[[chord]]\nt = nan\nname = \"bad time\"\n"
        "[[chord]]\nname = \"unquoted\n";
    ChordSheet s;
    s.chords = {{7.0f, "stale"}};
    ASSERT_TRUE(chords_parse(text, s));
    EXPECT_EQ(s.key, "G");
    EXPECT_FLOAT_EQ(s.bpm, 0.0f);
    EXPECT_EQ(s.meter, 16);
    EXPECT_FLOAT_EQ(s.downbeat, 0.0f);
    ASSERT_EQ(s.chords.size(), 4u);
    EXPECT_EQ(s.chords[0].name, "bad time");  // NaN reads as 0
    EXPECT_EQ(s.chords[1].name, "early");
    EXPECT_EQ(s.chords[2].name, "same time");
    EXPECT_EQ(s.chords[3].name, "late");
    ASSERT_EQ(s.sections.size(), 1u);
    EXPECT_EQ(s.sections[0].name, "Chorus");

    ChordSheet m;
    chords_parse("meter = 0\n[[chord]]\nname = \"C\"\n", m);
    EXPECT_EQ(m.meter, 1);
    chords_parse("meter = -7\n", m);
    EXPECT_EQ(m.meter, 1);
    // With no chord entries the parse reports false.
    EXPECT_FALSE(chords_parse("key = \"C\"\n", m));
}

// A failed load resets the sheet to its defaults instead of keeping the old values.
TEST(ChordsLoad, MissingFileGivesDefaults) {
    tsup::TempDir d;
    ChordSheet s;
    s.key = "X";
    s.chords = {{1.0f, "C"}};
    EXPECT_FALSE(chords_load(d / "none.chords.toml", s));
    EXPECT_EQ(s.key, "");
    EXPECT_TRUE(s.chords.empty());
    EXPECT_EQ(s.meter, 4);
}

TEST(ChordsSave, ReadOnlyFolderFailsAndKeepsOldFile) {
    // Root can write into a read-only folder, so the check would not hold there.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    tsup::TempDir d;
    std::string path = d / "ro/s.chords.toml";
    tsup::write_file(path, "old");
    ASSERT_EQ(::chmod((d / "ro").c_str(), 0555), 0);
    ChordSheet s;
    s.chords = {{0.0f, "C"}};
    EXPECT_FALSE(chords_save(path, s));
    EXPECT_FALSE(chords_save(d / "ro/new.chords.toml", s));
    ::chmod((d / "ro").c_str(), 0755);
    // When a save fails, neither the old file nor a new one is touched.
    EXPECT_EQ(tsup::read_file(path), "old");
    EXPECT_FALSE(tsup::exists(d / "ro/new.chords.toml"));
}

TEST(ChordsSave, UnwritableDestinationFailsAndKeepsOldFile) {
    tsup::TempDir d;
    // A folder standing where the file should go cannot be replaced.
    tsup::write_file(d / "s.chords.toml/inside", "old");
    ChordSheet s;
    s.chords = {{0.0f, "C"}};
    EXPECT_FALSE(chords_save(d / "s.chords.toml", s));
    EXPECT_EQ(tsup::read_file(d / "s.chords.toml/inside"), "old");
    // A plain file standing where the folder should be.
    tsup::write_file(d / "file", "x");
    EXPECT_FALSE(chords_save(d / "file/s.chords.toml", s));
    EXPECT_EQ(tsup::read_file(d / "file"), "x");
}

}  // namespace

namespace {

// Tuning is written only when nonzero, rounded to a whole number, right after downbeat. Reading
// clamps it to -50 to 50, and NaN or a quoted string gives 0.
TEST(ChordsTuning, WrittenOffPitchOnlyAndReadBackClamped) {
    ChordSheet s;
    s.chords = {{0.0f, "C"}};
    std::string in_tune = chords_text(s);
    EXPECT_EQ(in_tune.find("tuning"), std::string::npos);
    s.tuning = -19.6f;
    std::string text = chords_text(s);
    EXPECT_NE(text.find("downbeat = -1.000\ntuning = -20\n\n[[chord]]"), std::string::npos) << text;
    ChordSheet r;
    ASSERT_TRUE(chords_parse(text, r));
    EXPECT_FLOAT_EQ(r.tuning, -20.0f);
    struct Case {
        const char* line;
        float want;
    };
    for (Case c : {Case{"tuning = 12", 12.0f}, Case{"tuning = 400", 50.0f}, Case{"tuning = -90", -50.0f},
                   Case{"tuning = nan", 0.0f}, Case{"tuning = \"x\"", 0.0f}}) {
        ASSERT_TRUE(chords_parse(std::string(c.line) + "\n[[chord]]\nt = 0\nname = \"C\"\n", r));
        EXPECT_FLOAT_EQ(r.tuning, c.want) << c.line;
    }
}

// A section counts as detected only if both its time and name match an entry of sections_found.
// chords_keep_sections keeps the old list when any old section is the user's, so a B renamed or
// moved to 9 s is kept. A list made only of detections gives way to the new one.
TEST(ChordsSections, DetectedOnesAreMarkedAndTheUsersAreKept) {
    ChordSheet s;
    s.chords = {{0.0f, "C"}};
    s.sections = {{0.0f, "A"}, {8.0f, "B"}, {12.5f, "Solo"}};
    s.sections_found = {{0.0f, "A"}, {8.0f, "B"}};
    std::string text = chords_text(s);
    EXPECT_NE(text.find("name = \"B\"\nauto = true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name = \"Solo\"\n\n"), std::string::npos) << text;
    ChordSheet r;
    ASSERT_TRUE(chords_parse(text, r));
    ASSERT_EQ(r.sections_found.size(), 2u);
    EXPECT_EQ(r.sections_found[1].name, "B");
    EXPECT_TRUE(chords_section_found(r, r.sections[0]));
    EXPECT_FALSE(chords_section_found(r, r.sections[2]));

    ChordSheet detected;
    detected.sections = {{0.0f, "Intro"}, {4.0f, "A"}};
    detected.sections_found = detected.sections;
    struct Case {
        const char* what;
        std::vector<ChordEv> sections;
        std::vector<ChordEv> found;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"no sections", {}, {}, {"Intro", "A"}},
        {"only detected ones", {{0.0f, "A"}, {8.0f, "B"}}, {{0.0f, "A"}, {8.0f, "B"}}, {"Intro", "A"}},
        {"one of the user's",
         {{0.0f, "A"}, {8.0f, "B"}, {12.5f, "Solo"}},
         {{0.0f, "A"}, {8.0f, "B"}},
         {"A", "B", "Solo"}},
        {"a detected one renamed", {{0.0f, "A"}, {8.0f, "Chorus"}}, {{0.0f, "A"}, {8.0f, "B"}}, {"A", "Chorus"}},
        {"a detected one moved", {{0.0f, "A"}, {9.0f, "B"}}, {{0.0f, "A"}, {8.0f, "B"}}, {"A", "B"}},
        {"all hand-made", {{3.0f, "Verse"}}, {}, {"Verse"}},
    };
    for (const Case& c : cases) {
        ChordSheet old;
        old.sections = c.sections;
        old.sections_found = c.found;
        ChordSheet d = detected;
        chords_keep_sections(old, d);
        std::vector<std::string> names;
        for (const ChordEv& e : d.sections) names.push_back(e.name);
        EXPECT_EQ(names, c.want) << c.what;
    }
}

}  // namespace
