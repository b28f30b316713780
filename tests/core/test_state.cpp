#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "core/state.h"
#include "support/support.h"

using tsup::TempDir;

TEST(TomlStrings, QuotedValueRules) {
    struct Case {
        std::string line, want;
    } cases[] = {
        {R"(label = "a\"b")", "a\"b"},    {R"(label = "x")", "x"},      {"label = none", ""},
        {R"(label = "only one)", ""},     {R"(label = "a\nb")", "anb"}, {R"(label = "a\\b")", "a\\b"},
        {R"(label = "ends\")", "ends\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(io_toml_str(c.line), c.want) << c.line;
}

TEST(TomlStrings, EscapeRoundTripsThroughReader) {
    for (std::string v : {"plain", "quote\"in", "back\\slash", "\\\"", "tab\there", ""}) {
        EXPECT_EQ(io_toml_str("k = \"" + io_toml_esc(v) + "\""), v);
        EXPECT_EQ(toml_str_list("k = " + toml_str_list_write({v, "x"})), (std::vector<std::string>{v, "x"}));
    }
}

TEST(TomlStrings, StringLists) {
    using V = std::vector<std::string>;
    EXPECT_EQ(toml_str_list(R"(paths = ["a", "b\"c", "d]"])"), (V{"a", "b\"c", "d]"}));
    EXPECT_EQ(toml_str_list("paths = []"), V{});
    EXPECT_EQ(toml_str_list(R"(paths = ["a", "b)"), V{"a"});
    EXPECT_EQ(toml_str_list("no bracket"), V{});
}

TEST(TomlNumbers, LenientAndFormatted) {
    EXPECT_DOUBLE_EQ(toml_num("  12.5xyz"), 12.5);
    EXPECT_DOUBLE_EQ(toml_num("abc"), 0.0);
    EXPECT_EQ(toml_int(" -7 "), -7);
    EXPECT_EQ(toml_fmt(12.5), "12.5");
    EXPECT_EQ(toml_fmt(123.456789), "123.457");
    EXPECT_EQ(toml_fmt(30), "30");
    EXPECT_EQ(toml_key("in = 3"), "in");
    EXPECT_EQ(toml_key("in=3"), "in");
    EXPECT_EQ(toml_value("a = b = c"), " b = c");
}

TEST(StateFiles, WriteCreatesFoldersAndReplacesAtomically) {
    TempDir d;
    std::string p = d / "x/y/z.toml";
    ASSERT_TRUE(state_write(p, "one\n"));
    std::string got;
    ASSERT_TRUE(state_read(p, got));
    EXPECT_EQ(got, "one\n");
    ASSERT_TRUE(state_write(p, "two\n"));
    ASSERT_TRUE(state_read(p, got));
    EXPECT_EQ(got, "two\n");
    // No temporary file is left beside it.
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(d / "x/y")) n += e.is_regular_file();
    EXPECT_EQ(n, 1);
}

TEST(StateFiles, FailedWriteReportsFalseAndLeavesNoTemporary) {
    TempDir d;
    // The rename cannot replace a folder that holds files.
    tsup::write_file(d / "busy/inside", "keep");
    EXPECT_FALSE(state_write(d / "busy", "lost\n"));
    EXPECT_EQ(tsup::read_file(d / "busy/inside"), "keep");
    // The parent is a file, so nothing can be opened there.
    tsup::write_file(d / "plain", "x");
    EXPECT_FALSE(state_write(d / "plain/sub.toml", "y"));
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator(d.path())) n += e.is_regular_file();
    EXPECT_EQ(n, 1) << "only the plain file: no temporary left behind";
}

TEST(StateFiles, ReadMissingAndEmpty) {
    TempDir d;
    std::string out = "junk";
    EXPECT_FALSE(state_read(d / "missing", out));
    EXPECT_EQ(out, "");
    tsup::write_file(d / "empty", "");
    EXPECT_TRUE(state_read(d / "empty", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(state_read(d.path(), out)) << "a folder is not a file";
}

TEST(StateFiles, MetaLabelFoundOnAnyLine) {
    TempDir d;
    tsup::write_file(d / "m/meta.toml", "time = 5\nlabel = \"Set \\\"x\\\"\"\n");
    EXPECT_EQ(state_meta_label(d / "m"), "Set \"x\"");
    EXPECT_EQ(state_meta_label(d / "none"), "");
    tsup::write_file(d / "n/meta.toml", state_meta("a\\b"));
    EXPECT_EQ(state_meta_label(d / "n"), "a\\b");
}

TEST(StateHome, BuiltFromHomeAndCreated) {
    TempDir d;
    tsup::ScopedEnv home("HOME", d.path());
    EXPECT_EQ(state_home(), d.path() + "/.lumoramusic");
    EXPECT_TRUE(tsup::exists(d.path() + "/.lumoramusic"));
}

TEST(TomlNumbers, FormatMatchesPrintfG) {
    for (double v : {0.0, -0.0, 1.0, -2.5, 0.1, 1e-7, 123456.0, 1234567.0, 3.14159265, 1e21, -1.0, 59.996}) {
        char want[64];
        std::snprintf(want, sizeof want, "%g", v);
        EXPECT_EQ(toml_fmt(v), want) << v;
    }
}

// Saving a state file that is a symbolic link (to a synced folder, say)
// replaces the file it leads to; the link stays a link.
TEST(StateFiles, WriteGoesThroughSymbolicLinks) {
    TempDir d;
    tsup::write_file(d / "real/points.toml", "old\n");
    struct Case {
        std::string link, target;  // link text, and the file it must reach
    } cases[] = {
        {d / "real/points.toml", d / "real/points.toml"},
        {"real/points.toml", d / "real/points.toml"},
        {"real/new.toml", d / "real/new.toml"},  // dangling: the target is created
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = d / ("link" + std::to_string(n++) + ".toml");
        ASSERT_EQ(::symlink(c.link.c_str(), link.c_str()), 0);
        std::string text = "saved " + std::to_string(n) + "\n";
        ASSERT_TRUE(state_write(link, text));
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a plain file";
        EXPECT_EQ(tsup::read_file(c.target), text);
    }
    // A chain of links ends at the file too.
    ASSERT_EQ(::symlink((d / "link0.toml").c_str(), (d / "chain.toml").c_str()), 0);
    ASSERT_TRUE(state_write(d / "chain.toml", "chained\n"));
    EXPECT_EQ(tsup::read_file(d / "real/points.toml"), "chained\n");
}

// Files beside songs never get a folder made for them: a song on an
// unplugged drive must not grow a local folder tree that hides the drive's
// own files once it is mounted again.
TEST(StateFiles, WriteBesideNeverCreatesFolders) {
    TempDir d;
    EXPECT_FALSE(state_write_beside(d / "Drive/Album/song.chords.toml", "x"));
    EXPECT_FALSE(tsup::exists(d / "Drive"));
    ::mkdir((d / "Drive").c_str(), 0755);
    EXPECT_TRUE(state_write_beside(d / "Drive/song.lrc", "[00:01.00]x\n"));
    EXPECT_EQ(tsup::read_file(d / "Drive/song.lrc"), "[00:01.00]x\n");
}

// Temporaries of killed saves are cleared: those of processes that are gone,
// and any older than a day; a live writer's temporary and other files stay.
// Only names this program makes go: its own suffix anywhere, the older plain
// ".tmp" scheme only in its own folder or for the side files it writes
// beside songs, never a user's "setlist.2024-05.tmp".
TEST(StateFiles, SweepRemovesStaleTemporariesOnly) {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string me = std::to_string(::getpid()), dead = std::to_string(gone);
    const std::string ours = kStateTmpSuffix;
    struct Case {
        std::string name;
        bool in_state_folder, swept;
    } cases[] = {
        {"library.toml." + dead + "-0" + ours, true, true},
        {"song.lrc." + dead + "-4" + ours, false, true},
        {"library.toml." + dead + "-0.tmp", true, true},
        {"io_points.toml." + dead + "-17.tmp", true, true},
        {"song.chords.toml." + dead + "-2.tmp", false, true},
        {"song.lrc." + dead + "-2.tmp", false, true},
        {"library.toml." + me + "-3" + ours, true, false},  // being written
        {"setlist.2024-05.tmp", false, false},
        {"setlist.2024-05.tmp", true, true},  // the state folder holds only our files
        {"notes." + dead + "-1.tmp", false, false},
        {"notes.tmp", false, false},
        {"a.b-c.tmp", true, false},
        {"x.12-.tmp", true, false},
        {"library.toml", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (c.in_state_folder ? " (state folder)" : " (song folder)"));
        TempDir d;
        tsup::write_file(d / c.name, "data");
        EXPECT_EQ(state_sweep_tmp(d.path(), c.in_state_folder), c.swept ? 1 : 0);
        EXPECT_EQ(tsup::exists(d / c.name), !c.swept);
    }
    // Older than a day goes even when the id is taken by a live process now.
    TempDir d;
    tsup::write_file(d / "song.chords.toml.1-2.tmp", "pid 1 lives, but this is two days old");
    struct timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ::utimensat(AT_FDCWD, (d / "song.chords.toml.1-2.tmp").c_str(), old, 0);
    EXPECT_EQ(state_sweep_tmp(d.path()), 1);
}

// On a full disk a save fails, says so, and the old file stays whole.
TEST(StateFiles, FullDiskFailsAndKeepsTheOldFile) {
    tsup::SmallDisk disk("1m");
    if (!disk.ok()) GTEST_SKIP() << tsup::kNoSmallDisk;
    ASSERT_TRUE(state_write(disk / "lib.toml", "old\n"));
    disk.fill();
    EXPECT_FALSE(state_write(disk / "lib.toml", std::string(20000, 'n')));
    EXPECT_EQ(tsup::read_file(disk / "lib.toml"), "old\n");
    EXPECT_EQ(state_sweep_tmp(disk.path()), 0) << "no temporary left behind";
}
