// A seek while the loop is on: past Out the loop goes off where it can be
// seen; before In or inside it the loop holds and turns at Out as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/playback/playback.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct LoopSeek : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    std::string song = home.dir / "a.wav";

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, kRate * 30, kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "A";
        t.duration = 30;
        s.library.tracks.push_back(t);
        ASSERT_EQ(track_start(s, 0, 0), 0);
        io_tick(s);
        s.io.settings.fade_in_ms = 10;
        s.io.settings.fade_out_ms = 10;
        s.playback.player.seek(2);
        io_set_in(s);
        s.playback.player.seek(6);
        io_set_out(s);
        s.playback.player.seek(4);
        io_toggle_loop(s);
        ASSERT_TRUE(s.io_loop);
    }
    // Plays `sec` seconds in frame-sized pulls, with the frame's tick after each.
    float play(float sec) {
        std::vector<float> buf(2 * (kRate / 60));
        float furthest = 0;
        // After a seek the song is decoded from there on a worker: a pull
        // that found nothing yet waits for it rather than counting.
        int stalls = 0;
        for (int n = int(sec * 60); n > 0 && stalls < 2000;) {
            const float before = s.playback.player.position_sec();
            s.playback.player.pull(buf.data(), kRate / 60);
            io_tick(s);
            const float t = s.playback.player.position_sec();
            furthest = std::max(furthest, t);
            if (t == before) {
                ++stalls;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            } else {
                --n;
            }
        }
        return furthest;
    }
};

TEST_F(LoopSeek, PassesOverTheSeamKeepTheLoop) {
    float furthest = play(9);  // more than two passes of In..Out
    EXPECT_TRUE(s.io_loop);
    EXPECT_LE(furthest, 6.0f + kIoPastOutSec);
    EXPECT_GE(s.playback.player.position_sec(), 2.0f);
}

TEST_F(LoopSeek, ASeekPastOutTurnsTheLoopOffAndOneBeforeInKeepsIt) {
    struct Case {
        const char* what;
        bool paused;
        float to;
        bool loop_after;
    };
    const Case cases[] = {
        {"past Out while playing", false, 12.0f, false},
        {"past Out while paused", true, 7.0f, false},
        {"before In", false, 0.5f, true},
        {"inside the loop", false, 5.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.playback.player.seek(4);  // looping inside In..Out
        s.io_loop = true;
        s.io.message.clear();
        io_tick(s);
        ASSERT_TRUE(s.io_loop);
        if (c.paused) s.playback.player.pause();
        else s.playback.player.play();
        s.playback.player.seek(c.to);
        io_tick(s);
        EXPECT_EQ(s.io_loop, c.loop_after);
        EXPECT_EQ(s.playback.player.span().loop, c.loop_after) << "the engine follows what the button shows";
        if (!c.loop_after) {
            EXPECT_EQ(s.io.message, "Loop off (played past Out)");
            continue;
        }
        // Still looping: playing on reaches Out and comes back to In.
        s.playback.player.play();
        float furthest = play(8);
        EXPECT_TRUE(s.io_loop);
        EXPECT_LE(furthest, 6.0f + kIoPastOutSec);
        EXPECT_GE(s.playback.player.position_sec(), 2.0f);
    }
}

}  // namespace
