// The player's "Clear I/O" and the real command-line set running at the
// same time against one state folder: no change of either is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_state.h"
#include "app/library_views/library_views.h"
#include "core/history_locked.h"
#include "core/points.h"
#include "support/points_support.h"
#include "support/standin_support.h"

namespace {

std::string word(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "q%02dz", i);
    return buf;
}

std::string cleared(int round, int k) { return "/m/clear-" + std::to_string(round) + "-" + std::to_string(k) + ".mp3"; }

// The sequence that lost updates: "Clear I/O" read the file, waited for the
// lock while a set of another song committed, then saved what it had read.
// The test holds the lock and commits as the set command does.
TEST(ClearIoRace, ClearReadsThePointsOnlyOnceItHoldsTheLock) {
    tsup::StateHome home;
    AppState app;
    IoStore s;
    s["/m/a.mp3"] = {1, 10};
    s["/m/b.mp3"] = {2, 20};
    ASSERT_TRUE(io_store_save(s, io_store_file()));
    std::thread player;
    {
        HistLock tool;
        player = std::thread([&] { EXPECT_EQ(list_clear_io(app, {"/m/a.mp3"}), "Clear I/O (1 song)"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        IoStore now = io_store_load(io_store_file());
        now["/m/b.mp3"].in = 7;
        ASSERT_TRUE(io_store_save(now, io_store_file()));
        ASSERT_TRUE(hist_commit_locked("Set I/O (1 song)"));
    }
    player.join();
    IoStore end = io_store_load(io_store_file());
    EXPECT_EQ(end.count("/m/a.mp3"), 0u);
    EXPECT_FLOAT_EQ(end["/m/b.mp3"].in, 7);
}

TEST(ClearIoRace, SetsOfOtherSongsSurviveClearsInTheSameMoment) {
    const int kRounds = 6, kClears = 400;
    tsup::StateHome home;
    AppState app;
    std::vector<Track> tracks;
    for (int i = 0; i < kRounds; ++i) {
        Track t;
        t.path = "/m/set-" + std::to_string(i) + ".mp3";
        t.title = word(i);
        tracks.push_back(t);
    }
    tsup::write_catalog(home.dir.path(), tracks, "/m");
    IoStore start;
    for (int r = 0; r < kRounds; ++r)
        for (int k = 0; k < kClears; ++k) start[cleared(r, k)] = {1, 9};
    ASSERT_TRUE(io_store_save(start, io_store_file()));

    for (int r = 0; r < kRounds; ++r) {
        // The player clears one song after another for as long as the tool runs.
        std::atomic<bool> tool_done{false};
        std::thread player([&] {
            for (int k = 0; k < kClears && !tool_done.load(); ++k)
                EXPECT_EQ(list_clear_io(app, {cleared(r, k)}), "Clear I/O (1 song)");
        });
        tsup::RunResult res = tsup::run_cli(home.dir.path(), {"set", word(r), "--in", "7"});
        tool_done.store(true);
        player.join();
        EXPECT_EQ(res.status, 0) << res.err;
    }
    IoStore end = io_store_load(io_store_file());
    for (int r = 0; r < kRounds; ++r) {
        ASSERT_TRUE(end.count(tracks[size_t(r)].path)) << "lost the set of round " << r;
        EXPECT_FLOAT_EQ(end[tracks[size_t(r)].path].in, 7);
    }
}

}  // namespace
