// The length cache file: what is written reads back, and a damaged or odd
// file loses only the entries it damages.
#include <gtest/gtest.h>

#include "core/length_cache.h"
#include "support/support.h"

namespace {

TEST(LengthCache, RoundTripsEntriesAndThePendingScan) {
    tsup::TempDir dir;
    LengthCache c;
    c.scan_pending = "/home/u/Music \"live\"";
    c.files["/m/a \"quoted\" \\ b.mp3"] = {{123456789, 1700000000123456789}, 245};
    c.files["/m/unmeasured.ogg"] = {{7, 0}, 0};
    std::string path = dir / "lengths.toml";
    ASSERT_TRUE(length_cache_save(path, c));
    std::string text = tsup::read_file(path);
    EXPECT_EQ(text.rfind("# Lumora Music", 0), 0u) << text;
    LengthCache back = length_cache_load(path);
    EXPECT_EQ(back.scan_pending, c.scan_pending);
    ASSERT_EQ(back.files.size(), 2u);
    for (const auto& [p, e] : c.files) {
        ASSERT_TRUE(back.files.count(p)) << p;
        EXPECT_EQ(back.files[p].stamp, e.stamp);
        EXPECT_EQ(back.files[p].duration, e.duration);
    }
    EXPECT_TRUE(length_cache_load(dir / "missing.toml").files.empty());
}

TEST(LengthCache, ReaderKeepsOnlyWholeEntries) {
    const std::string text =
        "# Lumora Music song lengths\r\n"
        "unknown = 3\r\n"
        "[[file]]\r\n"
        "path = \"/ok.mp3\"\r\n"
        "size = 1000000\r\n"
        "mtime = 20\r\n"
        "duration = 30\r\n"
        "extra = \"ignored\"\r\n"
        "\n"
        "[[file]]\n"
        "path = \"/no-duration.mp3\"\n"
        "size = 1\n"
        "mtime = 2\n"
        "[[file]]\n"
        "path = \"/not-a-number.mp3\"\n"
        "size = big\n"
        "mtime = 2\n"
        "duration = 3\n"
        "[[file]]\n"
        "path = \"/negative.mp3\"\n"
        "size = 5\n"
        "mtime = -2\n"
        "duration = 3\n"
        "[[file]]\n"
        "path = \"/too-long.mp3\"\n"
        "size = 5\n"
        "mtime = 2\n"
        "duration = 99999999999\n"
        "garbage line without equals\n"
        "[[file]]\n"
        "  path   =   \"/spaced.mp3\"  \n"
        "size=4000\n"
        "mtime=5\n"
        "duration=6";  // no final line break
    LengthCache c = length_cache_parse(text);
    EXPECT_EQ(c.files.size(), 2u);
    ASSERT_TRUE(c.files.count("/ok.mp3"));
    EXPECT_EQ(c.files["/ok.mp3"].stamp, (FileStamp{1000000, 20}));
    EXPECT_EQ(c.files["/ok.mp3"].duration, 30u);
    ASSERT_TRUE(c.files.count("/spaced.mp3"));
    EXPECT_EQ(c.files["/spaced.mp3"].duration, 6u);
    EXPECT_TRUE(c.scan_pending.empty());
}

TEST(LengthCache, StampFollowsSizeAndModificationTime) {
    tsup::TempDir dir;
    std::string p = dir / "f.mp3";
    tsup::write_file(p, "abc");
    FileStamp a, b;
    ASSERT_TRUE(file_stamp(p, a));
    EXPECT_EQ(a.size, 3u);
    tsup::write_file(p, "abcd");
    ASSERT_TRUE(file_stamp(p, b));
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(file_stamp(dir / "missing.mp3", b));
    EXPECT_FALSE(file_stamp(dir.path(), b)) << "a folder is not a song";
}

// A corrupt cache must not hand the catalog a length no file of that size
// can have (4,294,967,295 s for a 5 MB song): such entries are dropped, so
// the song is measured again. The floor is the lowest bitrate, 2 kbit/s.
TEST(LengthCache, ImpossibleLengthsAreMeasuredAgain) {
    struct Case {
        uint64_t size, secs;
        bool kept;
    } cases[] = {
        {5000000, 4294967295u, false},
        {5000000, 300, true},
        {5000000, 20001, true},  // 5 MB at 2 kbit/s, the edge
        {5000000, 20002, false},
        {0, 0, true},  // an empty file that measured nothing
        {100, 1, true},
        {100, 2, false},
    };
    for (const Case& c : cases) {
        std::string text = "[[file]]\npath = \"/m/a.mp3\"\nsize = " + std::to_string(c.size) +
                           "\nmtime = 1\nduration = " + std::to_string(c.secs) + "\n";
        EXPECT_EQ(length_cache_parse(text).files.count("/m/a.mp3"), c.kept ? 1u : 0u) << c.size << " " << c.secs;
        EXPECT_EQ(length_plausible(c.size, c.secs), c.kept);
    }
}

}  // namespace
