// download with a spotdl stand-in on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "cli/download.h"
#include "support/standin_support.h"

namespace {

// Each test gets a temporary home with an empty catalog rooted at music, a fake spotdl first on
// PATH, and an old.mp3 already in the root.
class Download : public ::testing::Test {
protected:
    tsup::TempDir home;
    std::string root = home / "music";
    tsup::FakeBin bin{home / "bin"};
    tsup::RunOptions opts;

    void SetUp() override {
        tsup::make_tone(home / "tone.mp3", 1.0);
        bin.add("spotdl", tsup::fake_spotdl_script());
        opts.env = {{"PATH", bin.path_env()},
                    {"FAKE_SPOTDL_SRC", home / "tone.mp3"},
                    {"FAKE_SPOTDL_NAME", "Art 'x'|Alb $(y)|Song \"q\""},
                    {"FAKE_SPOTDL_LOG", home / "spotdl.log"}};
        tsup::write_file(root + "/old.mp3", "old");
        // old.mp3 gets an old modification time; only the new file may be reported as added.
        struct utimbuf old_time {
            1000000000, 1000000000
        };
        ::utime((root + "/old.mp3").c_str(), &old_time);
        tsup::write_catalog(home.path(), {}, root);
    }
};

TEST_F(Download, AddsWhatArrived) {
    // The query words are joined with spaces into one argument, as the log shows.
    tsup::RunResult r = tsup::run_cli(home.path(), {"download", "-weird", "song;", "$(name)"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got = root + "/Art 'x'/Alb $(y)/Art 'x' - Song \"q\".mp3";
    EXPECT_EQ(r.out, "added " + got + "\n");
    EXPECT_EQ(tsup::read_file(home / "spotdl.log"),
              "download\n--output\n" + root +
                  "/{artist}/{album}/{artists} - {title}.{output-ext}\n--format\nmp3\n--bitrate\n192k\n"
                  "--\n-weird song; $(name)\n")
        << "a query starting with - comes after --, so spotdl cannot take it for an option";
    Library lib = tsup::read_catalog(home.path());
    ASSERT_EQ(lib.tracks.size(), 1u);
    EXPECT_EQ(lib.tracks[0].path, got);
}

TEST_F(Download, NothingNewOrNoRootOrNoQuery) {
    // Without a source file the fake delivers nothing, and the command fails with exit 1.
    opts.env.erase("FAKE_SPOTDL_SRC");  // the stand-in finds nothing
    tsup::RunResult r = tsup::run_cli(home.path(), {"download", "x"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nothing new downloaded (not found, or already in library)\n");

    opts.env["PATH"] = "/usr/bin:/bin";  // no downloader at all: the same answer
    EXPECT_EQ(tsup::run_cli(home.path(), {"download", "x"}, opts).status, 1);

    // A missing query is a usage error; an empty scan_root fails with exit 1 and its own message.
    EXPECT_EQ(tsup::run_cli(home.path(), {"download"}, opts).status, 2);
    tsup::write_catalog(home.path(), {}, "");
    r = tsup::run_cli(home.path(), {"download", "x"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "library has no scan_root\n");
}

// Folder links inside the scan root (one pointing back at the root, one at
// its parent folder) are not followed: the new song is added once, and the
// search ends.
TEST_F(Download, FolderLinksAreNotFollowed) {
    ::mkdir(root.c_str(), 0755);
    // Both links form loops: "loop" points at the root itself and "up" at deep's parent. Following
    // either would revisit the tree.
    ASSERT_EQ(::symlink(".", (root + "/loop").c_str()), 0);
    ::mkdir((root + "/deep").c_str(), 0755);
    ASSERT_EQ(::symlink("..", (root + "/deep/up").c_str()), 0);
    opts.timeout_s = 60;
    tsup::RunResult r = tsup::run_cli(home.path(), {"download", "song"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "added " + root + "/Art 'x'/Alb $(y)/Art 'x' - Song \"q\".mp3\n");
    EXPECT_EQ(tsup::read_catalog(home.path()).tracks.size(), 1u);
}

// cli_spotdl_path prepends per-user bin folders that hold a spotdl. The 3.11 folder has one and is
// added; the 3.9 folder has only "other" and is not. Once .local/bin has one, it comes first.
TEST(DownloadHelpers, PerUserInstallJoinsPath) {
    tsup::TempDir home;
    tsup::FakeBin a(home / "Library");
    tsup::FakeBin b(home / "Library/Python");
    tsup::write_file(home / "Library/Python/3.11/bin/spotdl", "");
    tsup::write_file(home / "Library/Python/3.9/bin/other", "");
    tsup::ScopedEnv h("HOME", home.path());
    tsup::ScopedEnv p("PATH", std::string("/usr/bin"));
    cli_spotdl_path();
    EXPECT_STREQ(std::getenv("PATH"), (home / "Library/Python/3.11/bin:/usr/bin").c_str());
    tsup::write_file(home / ".local/bin/spotdl", "");
    ::setenv("PATH", "/usr/bin", 1);
    cli_spotdl_path();
    EXPECT_STREQ(std::getenv("PATH"), (home / ".local/bin:" + home / "Library/Python/3.11/bin:/usr/bin").c_str());

    tsup::write_file(home / "r/a/new.mp3", "x");
    tsup::write_file(home / "r/old.flac", "x");
    tsup::write_file(home / "r/notes.txt", "x");
    // old.flac gets mtime 1000, below the cutoff of 5000 given to cli_new_audio. new.mp3 is
    // freshly written; notes.txt is not expected in the result either.
    struct utimbuf old_time {
        1000, 1000
    };
    ::utime((home / "r/old.flac").c_str(), &old_time);
    EXPECT_EQ(cli_new_audio(home / "r", 5000), std::vector<std::string>{home / "r/a/new.mp3"});
}

}  // namespace
