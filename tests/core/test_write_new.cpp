#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/write_new.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

int entries(const std::string& dir) {
    int n = 0;
    for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
    return n;
}

TEST(WriteNew, CreatesOnlyWhatIsNotThere) {
    tsup::TempDir d;
    const std::string p = d / "a.lrc";
    ASSERT_TRUE(state_write_new(p, "first"));
    EXPECT_EQ(tsup::read_file(p), "first");
    EXPECT_FALSE(state_write_new(p, "second"));
    EXPECT_EQ(tsup::read_file(p), "first");
    // A dangling link counts as taken: writing through it could land anywhere.
    ASSERT_EQ(::symlink((d / "nowhere").c_str(), (d / "b.lrc").c_str()), 0);
    EXPECT_FALSE(state_write_new(d / "b.lrc", "x"));
    EXPECT_FALSE(tsup::exists(d / "nowhere"));
    // A missing folder: no file, no error left behind.
    EXPECT_FALSE(state_write_new(d / "missing/c.lrc", "x"));
    EXPECT_EQ(entries(d.path()), 2);  // a.lrc and the link, no temporary files
}

}  // namespace
