// A delete of many songs killed part way loses none: every song is either
// still in the catalog at its place or in the trash with its record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/trash.h"
#include "support/points_support.h"

using tsup::StateHome;

namespace {

constexpr int kSongs = 6;

struct CrashHome : StateHome {
    std::vector<std::string> songs;
    CrashHome() {
        Library lib;
        lib.catalog_path = state("library.toml");
        for (int i = 0; i < kSongs; ++i) {
            std::string p = dir / ("Music/song " + std::to_string(i) + ".mp3");
            tsup::write_file(p, "audio " + std::to_string(i));
            Track t;
            t.path = p;
            t.title = "Song " + std::to_string(i);
            t.plays = uint32_t(i);
            lib.tracks.push_back(t);
            songs.push_back(p);
        }
        lib.playlists = {{"Gym", {songs[0], songs[4]}}};
        EXPECT_TRUE(lib.save_catalog());
    }
};

// Runs the player's delete of every song in a child that the test hook ends
// just before move `die_at` (kSongs + 1: after the last move); returns the
// child's exit status.
int delete_all_and_die(int die_at) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("LUMORA_TEST_TRASH_DIE_AT", std::to_string(die_at).c_str(), 1);
        Library lib;
        lib.catalog_path = std::string(std::getenv("HOME")) + "/.lumoramusic/library.toml";
        lib.load_catalog();
        TrashState trash;
        trash_load(trash);
        std::vector<TrashEntry> taken;
        std::vector<char> moved;
        trash_take_files(trash, lib.tracks, taken, moved);
        ::_exit(0);  // the hook did not fire
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(TrashCrash, KilledBatchDeleteLosesNoSong) {
    for (int die_at : {1, 2, 4, kSongs, kSongs + 1}) {
        SCOPED_TRACE("killed before move " + std::to_string(die_at));
        CrashHome h;
        ASSERT_EQ(delete_all_and_die(die_at), 70) << "the test hook must end the child";

        // The next start: catalog, trash, then what the trash tick does first.
        Library lib;
        lib.catalog_path = h.state("library.toml");
        ASSERT_TRUE(lib.load_catalog());
        TrashState trash;
        IoOriginals originals;
        trash_tick(trash, lib, originals, h.state("originals.toml"), 0.0);

        int in_trash = 0;
        for (int i = 0; i < kSongs; ++i) {
            const std::string& p = h.songs[size_t(i)];
            SCOPED_TRACE(p);
            bool listed = lib.find_path(p) >= 0;
            auto e = std::find_if(trash.entries.begin(), trash.entries.end(),
                                  [&](const TrashEntry& x) { return x.track.path == p; });
            bool trashed = e != trash.entries.end();
            EXPECT_NE(listed, trashed) << "a song is in exactly one of catalog and trash";
            if (listed) {
                EXPECT_EQ(tsup::read_file(p), "audio " + std::to_string(i));
            }
            if (trashed) {
                ++in_trash;
                EXPECT_FALSE(e->pending);
                EXPECT_EQ(tsup::read_file(e->at), "audio " + std::to_string(i));
                EXPECT_EQ(e->track.plays, uint32_t(i)) << "the record is the catalog's";
                if (i == 0 || i == 4) {
                    EXPECT_EQ(e->playlists, std::vector<std::string>{"Gym"});
                }
            }
        }
        EXPECT_EQ(in_trash, die_at - 1);
        // What the start settled is on disk: a second start sees the same.
        Library lib2;
        lib2.catalog_path = lib.catalog_path;
        lib2.load_catalog();
        EXPECT_EQ(lib2.tracks.size(), lib.tracks.size());
        for (const Playlist& pl : lib2.playlists)
            for (const std::string& p : pl.paths) EXPECT_GE(lib2.find_path(p), 0) << "a playlist names a trashed song";
        TrashState again;
        trash_load(again);
        EXPECT_EQ(again.entries.size(), size_t(in_trash));
        EXPECT_EQ(trash_recover(again, lib2).size(), 0u);
        // And every one of them comes back.
        EXPECT_EQ(trash_restore_all(again, lib2), in_trash);
        EXPECT_EQ(lib2.tracks.size(), size_t(kSongs));
    }
}

// Without a crash the batch leaves no pending mark behind once saved.
TEST(TrashCrash, FinishedBatchLeavesNoMarks) {
    CrashHome h;
    Library lib;
    lib.catalog_path = h.state("library.toml");
    lib.load_catalog();
    TrashState trash;
    trash_load(trash);
    std::vector<TrashEntry> taken;
    std::vector<char> moved;
    ASSERT_TRUE(trash_take_files(trash, {lib.tracks[1], lib.tracks[2]}, taken, moved));
    EXPECT_EQ(moved, (std::vector<char>{1, 1}));
    EXPECT_NE(tsup::read_file(h.state("trash.toml")).find("pending = true"), std::string::npos)
        << "the records are on disk before the files move";
    for (TrashEntry& e : taken) trash.entries.push_back(e);
    ASSERT_TRUE(trash_save(trash));
    EXPECT_EQ(tsup::read_file(h.state("trash.toml")).find("pending"), std::string::npos);
    EXPECT_FALSE(tsup::exists(h.songs[1]));
}
