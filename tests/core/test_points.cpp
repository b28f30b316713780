/*
 * Tests the store of per-song I/O points, the fade settings and the index of saved originals. Each
 * of these has a text writer, a lenient reader and file load and save. The tests pin the exact
 * text each writer produces, so any change to the format shows up, and then read that text back to
 * check the round trip. Every file test builds a tsup::StateHome first, because the tests expect
 * each file and folder path function to resolve inside its directory.
 */
#include <gtest/gtest.h>

#include "core/io_settings.h"
#include "core/originals.h"
#include "core/points.h"
#include "support/points_support.h"

using tsup::StateHome;

namespace {

// Every io_store_text output starts with this header and a blank line; each expected text below
// adds its [[song]] tables after it.
const std::string kHead = "# Lumora Music — per-song I/O points\n\n";

TEST(PointsStore, WritesOnlySetPointsInSixDigitNotation) {
    IoStore s;
    s["/M/a.mp3"] = {12.5f, 183.067f};
    s["/M/b \"live\".mp3"] = {5.0f, -1.0f};
    // In is unset and Out is 0, so neither key is written, but the table with its path still is.
    s["/M/c.mp3"] = {-1.0f, 0.0f};
    EXPECT_EQ(io_store_text(s), kHead +
                                    "[[song]]\npath = \"/M/a.mp3\"\nin = 12.5\nout = 183.067\n\n"
                                    "[[song]]\npath = \"/M/b \\\"live\\\".mp3\"\nin = 5\n\n"
                                    "[[song]]\npath = \"/M/c.mp3\"\n\n");
    // All three paths come back, including c.mp3, which has no points on file.
    IoStore back = io_store_parse(io_store_text(s));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FLOAT_EQ(back["/M/b \"live\".mp3"].in, 5.0f);
    EXPECT_FLOAT_EQ(back["/M/b \"live\".mp3"].out, -1.0f);
    // An explicit out = 0 is not written, so the entry comes back unset.
    EXPECT_FLOAT_EQ(back["/M/c.mp3"].out, -1.0f);
}

// Each case gives a text, the one path to look up, its expected In and Out, and the expected
// number of entries.
TEST(PointsStore, ReaderRules) {
    struct Case {
        const char* name;
        std::string text;
        std::string path;
        float in, out;
        size_t size;
    };
    // Per the cases, text after a number is ignored ("7.25s"), a value with no number ("abc", nan,
    // inf, 1e39) reads as 0 rather than unset, and keys before any header fill an implicit first
    // table.
    const Case cases[] = {
        {"last table for a path wins", "[[song]]\npath = \"/a\"\nin = 1\nout = 9\n[[song]]\npath = \"/a\"\nin = 2\n",
         "/a", 2, -1, 1},
        {"explicit out = 0 stays 0", "[[song]]\npath = \"/a\"\nout = 0\n", "/a", -1, 0, 1},
        {"lenient numbers", "[[song]]\npath = \"/a\"\nin =   7.25s\nout = abc\n", "/a", 7.25f, 0, 1},
        {"nan and inf read as no number", "[[song]]\npath = \"/a\"\nin = nan\nout = inf\n", "/a", 0, 0, 1},
        {"beyond float range reads as no number", "[[song]]\npath = \"/a\"\nin = 1e39\nout = -1e300\n", "/a", 0, 0, 1},
        {"keys before any header still count", "path = \"/a\"\nin = 3\n", "/a", 3, -1, 1},
        {"comments, junk and unknown keys skipped",
         "# in = 4\n[[song]]\njunk line\n#path = \"/x\"\npath = \"/a\"\nzzz = 1\nin = 4\n", "/a", 4, -1, 1},
        {"tables without a path are dropped", "[[song]]\nin = 3\n[[song]]\npath = \"\"\nout = 4\n", "", 0, 0, 0},
        {"CRLF lines", "[[song]]\r\npath = \"/a\"\r\nin = 1.5\r\n", "/a", 1.5f, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IoStore s = io_store_parse(c.text);
        ASSERT_EQ(s.size(), c.size);
        // The dropped-table case expects an empty store, so it has no path to check.
        if (!c.size) continue;
        ASSERT_TRUE(s.count(c.path));
        EXPECT_FLOAT_EQ(s[c.path].in, c.in);
        EXPECT_FLOAT_EQ(s[c.path].out, c.out);
    }
}

// A missing file loads as an empty store, and saving to an empty path fails without writing.
TEST(PointsStore, FileLoadSaveAndClear) {
    StateHome home;
    std::string file = io_store_file();
    EXPECT_EQ(file, home.state("io_points.toml"));
    EXPECT_TRUE(io_store_load(file).empty());  // missing file
    EXPECT_FALSE(io_store_save({}, ""));

    IoStore s;
    s["/a.mp3"] = {1, 2};
    s["/b.mp3"] = {3, -1};
    ASSERT_TRUE(io_store_save(s, file));
    IoStore back = io_store_load(file);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_TRUE(back.count("/b.mp3"));
}

// The defaults are fade_in 10, phone_fade_out 1500 and phone_cut on. fade_in is held to 0..5000,
// an overflowing number reads as 5000, "phone_cut = 2" leaves it on while "x" and "0" turn it off,
// and spaces around = are optional.
TEST(IoSettings, ClampsAndDefaults) {
    struct Case {
        const char* line;
        int fade_in, phone_fade_out;
        bool phone_cut;
    };
    const Case cases[] = {
        {"", 10, 1500, true},
        {"fade_in_ms = 9000", 5000, 1500, true},
        {"fade_in_ms = -4", 0, 1500, true},
        {"phone_cut = 2", 10, 1500, true},
        {"phone_cut = x", 10, 1500, false},
        {"phone_cut = 0", 10, 1500, false},
        {"phone_fade_out_ms = 99999999999999999999", 10, 5000, true},
        {"# fade_in_ms = 3", 10, 1500, true},
        {"fade_in_ms=25", 25, 1500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        IoSettings s;
        io_settings_parse(s, c.line);
        EXPECT_EQ(s.fade_in_ms, c.fade_in);
        EXPECT_EQ(s.phone_fade_out_ms, c.phone_fade_out);
        EXPECT_EQ(s.phone_cut, c.phone_cut);
    }
}

// Saving needs a path. Loading a missing file keeps the defaults. The saved file is always two
// comment lines and five keys, with phone_cut written as 1 or 0.
TEST(IoSettings, SevenLineFileRoundTrips) {
    StateHome home;
    IoSettings s;
    EXPECT_FALSE(io_settings_save(s));  // no path yet: nothing written
    s.path = io_settings_file();
    io_settings_load(s);  // missing file keeps the defaults
    EXPECT_EQ(s.phone_fade_in_ms, 300);
    s.fade_out_ms = 40;
    s.phone_cut = false;
    ASSERT_TRUE(io_settings_save(s));
    EXPECT_EQ(tsup::read_file(home.state("io_settings.toml")),
              "# Lumora Music — I/O fades (ms). 10 = quick declick; raise for musical fades.\n"
              "fade_in_ms = 10\nfade_out_ms = 40\n"
              "# Phone sends: cut to I/O points (1/0) + their own fades (ms).\n"
              "phone_cut = 0\nphone_fade_in_ms = 300\nphone_fade_out_ms = 1500\n");
    IoSettings back;
    back.path = s.path;
    io_settings_load(back);
    EXPECT_EQ(back.fade_out_ms, 40);
    EXPECT_FALSE(back.phone_cut);
}

// io_originals_dir is expected to exist once asked for. The index below holds a backup key before
// any song, a pair whose backup file was never written, and a path with escaped quotes.
TEST(Originals, DropsVanishedFilesAndStrayBackups) {
    StateHome home;
    std::string dir = io_originals_dir();
    EXPECT_EQ(dir, home.state("originals"));
    EXPECT_TRUE(tsup::exists(dir));
    tsup::write_file(dir + "/kept.mp3", "x");
    std::string index = io_originals_file();
    tsup::write_file(index,
                     "# header\n\nbackup = \"" + dir +
                         "/kept.mp3\"\n"  // no song before it
                         "[[original]]\nsong = \"/m/gone.mp3\"\nbackup = \"" +
                         dir +
                         "/gone.mp3\"\n\n"
                         "[[original]]\nsong = \"/m/a \\\"q\\\".mp3\"\nbackup = \"" +
                         dir + "/kept.mp3\"\n\n");
    // Only the pair whose backup exists survives. The stray backup key and the pair for gone.mp3
    // are dropped.
    IoOriginals m = io_originals_load(index);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m["/m/a \"q\".mp3"], dir + "/kept.mp3");

    // The rewrite puts its own header in place of the file's comment and drops the skipped
    // entries.
    ASSERT_TRUE(io_originals_save(m, index));
    EXPECT_EQ(tsup::read_file(index),
              "# Lumora Music — replaced songs and their saved originals (Restore Original)\n\n"
              "[[original]]\nsong = \"/m/a \\\"q\\\".mp3\"\nbackup = \"" +
                  dir + "/kept.mp3\"\n\n");
    EXPECT_EQ(io_originals_load(index), m);
    EXPECT_FALSE(io_originals_save(m, ""));
}

// Where a trimmed song lies in its original travels in the same index,
// between the song and its backup, so the plain pairing reads it as before;
// a writer that passes no spans keeps those on file for the songs it keeps.
TEST(Originals, TrimSpansRoundTripAndSurviveABareRewrite) {
    StateHome home;
    const std::string dir = io_originals_dir(), index = io_originals_file();
    tsup::write_file(dir + "/a.mp3", "x");
    tsup::write_file(dir + "/b.mp3", "x");
    IoOriginals m{{"/m/a.mp3", dir + "/a.mp3"}, {"/m/b.mp3", dir + "/b.mp3"}};
    IoTrimSpans spans{{"/m/a.mp3", IoSaved{20.5f, -1.0f}}};
    // When spans are passed, trim_in and trim_out go between song and backup, and only for songs
    // that have a span; b.mp3 gets a plain pair.
    ASSERT_TRUE(io_originals_save(m, index, &spans));
    EXPECT_EQ(tsup::read_file(index),
              "# Lumora Music — replaced songs and their saved originals (Restore Original)\n\n"
              "[[original]]\nsong = \"/m/a.mp3\"\ntrim_in = 20.5\ntrim_out = -1\nbackup = \"" +
                  dir + "/a.mp3\"\n\n[[original]]\nsong = \"/m/b.mp3\"\nbackup = \"" + dir + "/b.mp3\"\n\n");
    // The plain loader skips the trim keys, so the pairing is read just as it is without spans.
    EXPECT_EQ(io_originals_load(index), m);
    IoTrimSpans read = io_originals_spans_load(index);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FLOAT_EQ(read["/m/a.mp3"].in, 20.5f);
    EXPECT_FLOAT_EQ(read["/m/a.mp3"].out, -1.0f);

    m.erase("/m/b.mp3");
    // A save without spans keeps the span on file for a.mp3, which is still in the map.
    ASSERT_TRUE(io_originals_save(m, index));
    EXPECT_EQ(io_originals_spans_load(index).size(), 1u) << "a bare rewrite lost the span";
    m.erase("/m/a.mp3");
    m["/m/b.mp3"] = dir + "/b.mp3";
    // Once a.mp3 is gone, its span goes too, even though this save also passes no spans.
    ASSERT_TRUE(io_originals_save(m, index));
    EXPECT_TRUE(io_originals_spans_load(index).empty()) << "a span outlived its song";

    // Damaged values and keys outside a pair are ignored.
    tsup::write_file(index, "trim_in = 3\n[[original]]\nsong = \"/m/a.mp3\"\ntrim_in = nan\ntrim_out = 9\nbackup = \"" +
                                dir + "/a.mp3\"\n");
    // trim_in before the first header is ignored, and nan reads as unset (-1) here, while the
    // points reader above reads it as 0.
    read = io_originals_spans_load(index);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FLOAT_EQ(read["/m/a.mp3"].in, -1.0f);
    EXPECT_FLOAT_EQ(read["/m/a.mp3"].out, 9.0f);
}

}  // namespace
