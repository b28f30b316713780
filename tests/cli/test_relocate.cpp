// relocate: copies under another folder, repoints records, keeps the sources.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cli/org.h"
#include "core/points.h"
#include "core/practice.h"
#include "core/state.h"
#include "core/trash.h"
#include "support/standin_support.h"

namespace {

class Relocate : public ::testing::Test {
protected:
    tsup::TempDir home;
    // The music root and the target both sit inside the temp home; the target's parent "drive"
    // does not exist yet, so the apply run has to create the folders it copies into.
    std::string root = home / "music";
    std::string dest = home / "drive/Music";
    tsup::RunOptions opts;

    void SetUp() override {
        // Names a process that cannot be running, so the check that refuses while the player is
        // open (see UsageAndRefusal) lets relocate go ahead.
        opts.env["LUMORA_MUSIC_APP_PROC"] = "no-such-player-xyz";
        std::vector<Track> tracks;
        // One nested song with a bracketed name and one at the top of the root; each file's bytes
        // embed its relative path, so a copy can be matched to its source by content.
        for (const char* rel : {"A/B/one [1].mp3", "two.mp3"}) {
            Track t;
            t.path = root + "/" + rel;
            t.title = rel;
            tsup::write_file(t.path, std::string("bytes of ") + rel);
            tracks.push_back(t);
        }
        // A catalog song outside the scan root, which relocate is expected to leave at its old
        // path.
        Track outside;
        outside.path = home / "other/out.mp3";
        tsup::write_file(outside.path, "outside");
        tracks.push_back(outside);
        // The lyrics file is not a catalog track, yet CopiesAndRepoints expects it copied beside
        // its song.
        tsup::write_file(root + "/A/B/one [1].lrc", "lyrics");
        // Playlist "P" holds only two.mp3, the entry CopiesAndRepoints checks after repointing.
        tsup::write_catalog(home.path(), tracks, root, {{"P", {tracks[1].path}}});
        // HOME is switched only for the rest of SetUp, so io_store_file and trash_index_file
        // resolve inside the temp home when the points and trash records are written.
        tsup::ScopedEnv env("HOME", home.path());
        IoStore pts;
        pts[tracks[0].path] = {2.0f, 9.0f};
        io_store_save(pts, io_store_file());
        // The trash record's path lies under the root but no file exists there; its file sits
        // outside at t/gone.mp3, so relocate lists it as a "record" line rather than a copy.
        TrashEntry e;
        e.track.path = root + "/C/gone.mp3";
        e.at = home / "t/gone.mp3";
        tsup::write_file(e.at, "x");
        state_write(trash_index_file(), trash_text({e}));
    }
};

TEST_F(Relocate, CopiesAndRepoints) {
    // A dry run with a doubled trailing slash on the target; the expected lines join dest and the
    // relative path with one slash, so trailing slashes are dropped from the target.
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest + "//"}, opts);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("copy   " + root + "/two.mp3\n    -> " + dest + "/two.mp3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("record " + root + "/C/gone.mp3\n    -> " + dest + "/C/gone.mp3\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n3 planned (dry run: add --apply)\n"), std::string::npos);
    // Without --apply nothing is written, not even the target folder.
    EXPECT_FALSE(tsup::exists(dest));

    r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The apply run reports the copy count and the new root, and says that the originals are
    // listed under the state folder's organize directory.
    EXPECT_NE(r.out.find("copied 3; library now at " + dest + "\noriginals listed in " + home.path() +
                         "/.lumoramusic/organize/"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(tsup::read_file(dest + "/A/B/one [1].mp3"), "bytes of A/B/one [1].mp3");
    EXPECT_EQ(tsup::read_file(dest + "/A/B/one [1].lrc"), "lyrics");
    EXPECT_TRUE(tsup::exists(root + "/two.mp3")) << "sources stay";
    // Source and copy must share the same modification second, so the copy carries the source's
    // mtime over.
    struct stat a {
    }, b{};
    ::stat((root + "/two.mp3").c_str(), &a);
    ::stat((dest + "/two.mp3").c_str(), &b);
    EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);

    Library lib = tsup::read_catalog(home.path());
    EXPECT_EQ(lib.scan_root, dest);
    EXPECT_GE(lib.find_path(dest + "/two.mp3"), 0);
    EXPECT_GE(lib.find_path(home / "other/out.mp3"), 0) << "songs outside the root stay";
    EXPECT_EQ(lib.playlists.at(0).paths.at(0), dest + "/two.mp3");
    // HOME is set again so io_store_file finds the points file, whose key must now be the copied
    // path.
    tsup::ScopedEnv env("HOME", home.path());
    EXPECT_EQ(io_store_load(io_store_file()).count(dest + "/A/B/one [1].mp3"), 1u);
    std::string t;
    state_read(trash_index_file(), t);
    // The trash record is repointed even though no file exists at its path.
    EXPECT_EQ(trash_parse(t).at(0).track.path, dest + "/C/gone.mp3");
}

TEST_F(Relocate, FailedCopyRepointsNothingAndRerunFinishes) {
    // A plain file where folder A must be created makes the nested copy fail; the shorter two.mp3
    // is a name clash with a different size.
    tsup::write_file(dest + "/A", "a file blocking the folder");
    tsup::write_file(dest + "/two.mp3", "short");  // same name, other size
    std::string before = tsup::read_file(home / ".lumoramusic/library.toml");
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("skip " + root + "/A/B/one [1].mp3: copy failed or size differs\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("copied 1 of 3 \xE2\x80\x94 library NOT repointed; fix and re-run\n"), std::string::npos);
    // With any copy failing the catalog stays byte for byte as it was, so nothing is half
    // repointed.
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), before);
    EXPECT_EQ(tsup::read_file(dest + "/two.mp3"), "short") << "an existing file is never overwritten";

    // Once both blockers are removed, a rerun with the same arguments copies everything and moves
    // the root.
    std::remove((dest + "/A").c_str());
    std::remove((dest + "/two.mp3").c_str());
    r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tsup::read_file(dest + "/two.mp3"), "bytes of two.mp3");
    EXPECT_EQ(tsup::read_catalog(home.path()).scan_root, dest);
}

TEST_F(Relocate, UsageAndRefusal) {
    // Status 2 is the usage error: no --to at all, or --to with no value after it.
    EXPECT_EQ(tsup::run_cli(home.path(), {"relocate"}, opts).status, 2);
    EXPECT_EQ(tsup::run_cli(home.path(), {"relocate", "--apply", "--to"}, opts).status, 2);
    // /proc/self/comm holds this test process's name followed by a newline; giving that name as
    // the player process makes the running-player check fire.
    std::string comm = tsup::read_file("/proc/self/comm");
    opts.env["LUMORA_MUSIC_APP_PROC"] = comm.substr(0, comm.find('\n'));
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Quit Lumora Music first (it would overwrite the catalog).\n");
    // The refusal comes before any copying, so the target is never created.
    EXPECT_FALSE(tsup::exists(dest));
}

TEST_F(Relocate, InterruptedRunKeepsRecordsOnSourcesAndRelativeTargetIsMadeAbsolute) {
    std::string before = tsup::read_file(home / ".lumoramusic/library.toml");
    // A test hook that stops the run at the first copy; run_cli reports such a killed run as
    // status -1.
    opts.env["LUMORA_TEST_ORG_ABORT"] = "copy:1";
    // The working directory is the home, so the relative "drive/Music/" resolves to dest, which
    // both the output and scan_root must show as an absolute path.
    opts.cwd = home.path();
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", "drive/Music/", "--apply"}, opts);
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), before);
    opts.env.erase("LUMORA_TEST_ORG_ABORT");
    r = tsup::run_cli(home.path(), {"relocate", "--to", "drive/Music/", "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("copy   " + root + "/two.mp3\n    -> " + dest + "/two.mp3\n"), std::string::npos) << r.out;
    EXPECT_EQ(tsup::read_catalog(home.path()).scan_root, dest);
}

TEST(RelocCopy, InterruptedCopyLeavesNoCutFile) {
    tsup::TempDir tmp;
    tsup::write_file(tmp / "src.mp3", std::string(300000, 'a'));
    tsup::write_file(tmp / "out/.dst.mp3.lumora-part", "half");  // left by a killed run
    // reloc_copy_one writes through a hidden ".<name>.lumora-part" file in the target folder; a
    // stale one from an earlier run must not block the copy and is gone afterwards.
    EXPECT_TRUE(reloc_copy_one(tmp / "src.mp3", tmp / "out/dst.mp3"));
    EXPECT_EQ(tsup::read_file(tmp / "out/dst.mp3").size(), 300000u);
    EXPECT_FALSE(tsup::exists(tmp / "out/.dst.mp3.lumora-part"));
    // A missing source returns false and leaves no target file behind.
    EXPECT_FALSE(reloc_copy_one(tmp / "missing.mp3", tmp / "out/m.mp3"));
    EXPECT_FALSE(tsup::exists(tmp / "out/m.mp3"));
}

// Every points record names a catalog song whose file exists.
void expect_points_on_catalog(const std::string& home) {
    // Loads the catalog once and checks every points key against it; an empty points file passes
    // trivially.
    Library lib = tsup::read_catalog(home);
    for (const auto& [path, io] : io_store_load(home + "/.lumoramusic/io_points.toml")) {
        EXPECT_GE(lib.find_path(path), 0) << "orphaned point: " << path;
        EXPECT_TRUE(tsup::exists(path)) << path;
    }
}

// A scan root written with a trailing slash still finds its songs; relocate
// never moves the root without copying them.
TEST_F(Relocate, TrailingSlashOnTheScanRoot) {
    Library lib = tsup::read_catalog(home.path());
    // The same catalog rewritten with the scan root spelled with a doubled trailing slash.
    tsup::write_catalog(home.path(), lib.tracks, root + "//", lib.playlists);
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // An apply run prints "(applying)" where a dry run prints the --apply hint.
    EXPECT_NE(r.out.find("\n3 planned (applying)\n"), std::string::npos) << r.out;
    lib = tsup::read_catalog(home.path());
    EXPECT_EQ(lib.scan_root, dest);
    EXPECT_GE(lib.find_path(dest + "/two.mp3"), 0);
    EXPECT_EQ(tsup::read_file(dest + "/two.mp3"), "bytes of two.mp3");
    expect_points_on_catalog(home.path());
}

// Practice settings are repointed to the copies, like the points.
TEST_F(Relocate, PracticeSettingsFollowTheCopies) {
    std::string file = home / ".lumoramusic/practice.toml";
    // Practice settings {55, 4} are stored for two.mp3 under its old path.
    ASSERT_TRUE(practice_save({{root + "/two.mp3", {55, 4}}}, file));
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    PracticeStore now = practice_load(file);
    EXPECT_EQ(practice_of(now, dest + "/two.mp3"), (PracticeSet{55, 4}));
    // The old key is removed rather than kept beside the new one.
    EXPECT_EQ(now.count(root + "/two.mp3"), 0u);
}

// Nothing under the scan root: nothing is copied, so nothing changes and the
// command fails.
TEST_F(Relocate, NothingToCopyChangesNothing) {
    Library lib = tsup::read_catalog(home.path());
    // The root now points at a folder that does not exist, so no catalog song lies under it.
    tsup::write_catalog(home.path(), lib.tracks, home / "empty-root", lib.playlists);
    std::string before = tsup::read_file(home / ".lumoramusic/library.toml");
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing to copy"), std::string::npos) << r.err;
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), before);
}

// Killed between saving one record file and the next: no point is orphaned
// for good, since a second run finishes the repointing.
TEST_F(Relocate, KilledWhileRepointingIsRepairedByARerun) {
    // This hook kills the run after the first record file is saved during repointing.
    opts.env["LUMORA_TEST_ORG_ABORT"] = "remap:1";
    tsup::RunResult r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, -1) << "killed";
    opts.env.erase("LUMORA_TEST_ORG_ABORT");
    r = tsup::run_cli(home.path(), {"relocate", "--to", dest, "--apply"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    Library lib = tsup::read_catalog(home.path());
    EXPECT_EQ(lib.scan_root, dest);
    EXPECT_GE(lib.find_path(dest + "/A/B/one [1].mp3"), 0);
    expect_points_on_catalog(home.path());
    // Exactly one points record remains, so the rerun did not leave both the old and the new key.
    EXPECT_EQ(io_store_load(home / ".lumoramusic/io_points.toml").size(), 1u);
}

// The state folder's disk is full: the records cannot be saved, so none is
// changed (those saved first are put back), the scan root stays, and the
// command says so and fails.
TEST(RelocateFullDisk, RecordsThatCannotBeSavedStayAsTheyWere) {
    // SmallDisk "1m" provides a small filesystem for the state folder; the test is skipped where
    // one cannot be made.
    tsup::SmallDisk disk("1m");
    if (!disk.ok()) GTEST_SKIP() << tsup::kNoSmallDisk;
    tsup::TempDir music;
    // Only the home, and so the state folder, is on the small disk; the music and the target are
    // on an ordinary temp dir, so the copy itself can still succeed.
    std::string home = disk.path(), root = music / "music", dest = music / "drive";
    Track t;
    t.path = root + "/song.mp3";
    t.title = "song";
    tsup::write_file(t.path, "audio");
    tsup::write_catalog(home, {t}, root);
    {
        tsup::ScopedEnv env("HOME", home);
        IoStore pts;
        pts[t.path] = {1.0f, 2.0f};
        ASSERT_TRUE(io_store_save(pts, io_store_file()));
        ::mkdir((home + "/.lumoramusic/organize").c_str(), 0755);
        ::mkdir((home + "/.lumoramusic/history").c_str(), 0755);
    }
    std::string cat = tsup::read_file(home + "/.lumoramusic/library.toml");
    std::string pts = tsup::read_file(home + "/.lumoramusic/io_points.toml");
    disk.fill(1);  // room for the journal, none for the records
    tsup::RunOptions o;
    o.env["LUMORA_MUSIC_APP_PROC"] = "no-such-player-xyz";
    tsup::RunResult r = tsup::run_cli(home, {"relocate", "--to", dest, "--apply"}, o);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("NOT repointed"), std::string::npos) << r.err;
    // Both record files stay byte for byte as they were before the run, even though the copy
    // succeeded.
    EXPECT_EQ(tsup::read_file(home + "/.lumoramusic/library.toml"), cat);
    EXPECT_EQ(tsup::read_file(home + "/.lumoramusic/io_points.toml"), pts);
    EXPECT_EQ(tsup::read_file(dest + "/song.mp3"), "audio") << "the copy is kept for a rerun";
}

}  // namespace
