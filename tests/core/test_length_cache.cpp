// The length cache file: what is written reads back, and a damaged or odd
// file loses only the entries it damages.
#include <gtest/gtest.h>

#include "core/length_cache.h"
#include "support/support.h"

namespace {

TEST(LengthCache, RoundTripsEntriesAndThePendingScan)
{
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

TEST(LengthCache, ReaderKeepsOnlyWholeEntries)
{
    const std::string text =
        "# Lumora Music song lengths\r\n"
        "unknown = 3\r\n"
        "[[file]]\r\n"
        "path = \"/ok.mp3\"\r\n"
        "size = 10\r\n"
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
        "size=4\n"
        "mtime=5\n"
        "duration=6";  // no final line break
    LengthCache c = length_cache_parse(text);
    EXPECT_EQ(c.files.size(), 2u);
    ASSERT_TRUE(c.files.count("/ok.mp3"));
    EXPECT_EQ(c.files["/ok.mp3"].stamp, (FileStamp{10, 20}));
    EXPECT_EQ(c.files["/ok.mp3"].duration, 30u);
    ASSERT_TRUE(c.files.count("/spaced.mp3"));
    EXPECT_EQ(c.files["/spaced.mp3"].duration, 6u);
    EXPECT_TRUE(c.scan_pending.empty());
}

TEST(LengthCache, StampFollowsSizeAndModificationTime)
{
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

}  // namespace
