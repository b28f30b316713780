/*
 * Tests the backup, backups and restore commands by running the built binary against a temporary
 * home. The Home helper builds paths inside the state folder. Unless a test supplies its own, Home
 * sets LUMORA_MUSIC_APP_PROC to a name no process has, so a real player on the machine cannot
 * change the outcome. backup() runs one backup, checks that it succeeded and returns the id the
 * tool printed, which the restore tests then pass back.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "support/support.h"

extern char** environ;

using tsup::RunResult;
using tsup::TempDir;

namespace {

struct Home {
    TempDir dir;
    // Path of file f inside the home's .lumoramusic state folder.
    std::string state(const std::string& f) const { return dir / (".lumoramusic/" + f); }
    RunResult cli(const std::vector<std::string>& args, tsup::RunOptions o = {}) const {
        // A player may really run on this machine; look for a name nobody has.
        if (!o.env.count("LUMORA_MUSIC_APP_PROC")) o.env["LUMORA_MUSIC_APP_PROC"] = "lm-not-running";
        return tsup::run_cli(dir.path(), args, o);
    }
    std::string backup(const std::vector<std::string>& label) const {
        std::vector<std::string> args{"backup"};
        args.insert(args.end(), label.begin(), label.end());
        RunResult r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind("backup ", 0), 0u);
        // The output is "backup <id>\n". substr(7, size - 8) drops the 7-character prefix and the
        // trailing newline: for "backup X\n" (9 characters) it gives substr(7, 1) = "X".
        return r.out.substr(7, r.out.size() - 8);
    }
};

TEST(CliBackup, LabelsAndListing) {
    Home h;
    RunResult r = h.cli({"backups"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "no backups\n");

    tsup::write_file(h.state("io_points.toml"),
                     "[[song]]\npath = \"/a\"\nin = 1\n\n[[song]]\npath = \"/b\"\nin = 2\n\n");
    std::string manual = h.backup({});
    std::string gig = h.backup({"before", "gig"});
    // An id is year/month/day/six-digit time, an optional -N suffix, then the label. No label
    // gives "manual"; several words are joined with hyphens, so "before gig" becomes "before-gig".
    EXPECT_TRUE(std::regex_match(manual, std::regex(R"(\d{4}/\d\d/\d\d/\d{6}(-\d+)?-manual)"))) << manual;
    EXPECT_TRUE(std::regex_match(gig, std::regex(R"(\d{4}/\d\d/\d\d/\d{6}(-\d+)?-before-gig)"))) << gig;

    r = h.cli({"backups"});
    EXPECT_EQ(r.status, 0);
    // A row is the id, padding, the time, the number of songs with points, then the label. The
    // count is 2 because io_points.toml above holds two songs.
    std::regex row(R"(([^ ]+) +  (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)    2 songs w/ points  (.*))");
    std::vector<std::string> lines;
    for (size_t a = 0, b; (b = r.out.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(r.out.substr(a, b - a));
    ASSERT_EQ(lines.size(), 2u) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, row)) << lines[0];
    // Newest first: ids begin with the time, so the larger string must be on the first line.
    EXPECT_EQ(m[1], std::max(manual, gig));
    // The name column is padded to 40 characters, so characters 40 to 43 are two spaces followed
    // by the first two digits of the year.
    EXPECT_EQ(lines[0].substr(40, 4), "  " + m[2].str().substr(0, 2));  // name column is 40 wide
    ASSERT_TRUE(std::regex_match(lines[1], m, row)) << lines[1];
    EXPECT_EQ(m[1], std::min(manual, gig));

    // A state folder that cannot be written into: the backup fails.
    std::filesystem::remove_all(h.dir / ".lumoramusic/backups");
    // A plain file where the backups folder belongs makes the backup fail with status 1.
    tsup::write_file(h.state("backups"), "a file in the way");
    r = h.cli({"backup"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "backup failed\n");
}

// No id, or only a flag, is a usage error (status 2). An id that climbs out with "../" fails with
// status 1. --points-only restores io_points.toml, leaves library.toml alone, and can be reverted
// with undo. When two ids are given, the last one is used.
TEST(CliBackup, RestoreCommand) {
    Home h;
    tsup::write_file(h.state("io_points.toml"), "[[song]]\npath = \"/a\"\nin = 1\n\n");
    tsup::write_file(h.state("library.toml"), "old catalog\n");
    std::string id = h.backup({"x"});
    tsup::write_file(h.state("io_points.toml"), "[[song]]\npath = \"/a\"\nin = 5\n\n");
    tsup::write_file(h.state("library.toml"), "new catalog\n");

    RunResult r = h.cli({"restore"});
    EXPECT_EQ(r.status, 2);
    r = h.cli({"restore", "--points-only"});
    EXPECT_EQ(r.status, 2);
    r = h.cli({"restore", "../" + id});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "restore failed: ../" + id + "\n");

    r = h.cli({"restore", "--points-only", id});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "restored " + id +
                         " (points only) (previous state saved as a before-restore backup; undo reverts points)\n");
    EXPECT_EQ(tsup::read_file(h.state("library.toml")), "new catalog\n");
    EXPECT_NE(tsup::read_file(h.state("io_points.toml")).find("in = 1\n"), std::string::npos);
    r = h.cli({"undo"});
    EXPECT_EQ(r.out, "undid: Restore " + id + "\n");
    EXPECT_NE(tsup::read_file(h.state("io_points.toml")).find("in = 5\n"), std::string::npos);

    r = h.cli({"restore", id, "no-such-backup"});  // last name wins
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "restore failed: no-such-backup\n");
    r = h.cli({"restore", id});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "restored " + id + " (previous state saved as a before-restore backup; undo reverts points)\n");
    EXPECT_EQ(tsup::read_file(h.state("library.toml")), "old catalog\n");
}

// A full restore is refused with status 1 while the player process is found; a points-only restore
// is still allowed.
TEST(CliBackup, FullRestoreRefusedWhilePlayerRuns) {
    Home h;
    tsup::write_file(h.state("library.toml"), "catalog\n");
    std::string id = h.backup({});
    // A stand-in "player": a copy of sleep under a unique process name.
    std::string name = "lmplay" + std::to_string(::getpid() % 100000);
    std::string fake = h.dir / name;
    std::filesystem::copy_file("/bin/sleep", fake);
    pid_t pid = 0;
    char* argv[] = {fake.data(), const_cast<char*>("30"), nullptr};
    ASSERT_EQ(posix_spawn(&pid, fake.c_str(), nullptr, nullptr, argv, environ), 0);
    tsup::RunOptions o;
    o.env["LUMORA_MUSIC_APP_PROC"] = name;
    RunResult r = h.cli({"restore", id}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Lumora Music is open: use its Backups menu, quit it, or add --points-only\n");
    r = h.cli({"restore", id, "--points-only"}, o);
    EXPECT_EQ(r.status, 0) << r.err;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
