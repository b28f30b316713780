// The engine's span: a loop In..Out with its fades and the end at Out, kept
// sample-exactly by the mixer. Frames are pulled from a manual engine and
// read back through a song that encodes its own time in its samples.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 8000;
constexpr double kSong = 6.0;  // seconds

struct SpanFixture : ::testing::Test {
    tsup::TempDir dir;
    Player player;

    void SetUp() override {
        ASSERT_TRUE(player.init_manual(kRate));
        std::string song = dir / "clock.wav";
        tsup::write_wav_clock(song, kSong, kRate);
        ASSERT_TRUE(player.load(song));
        for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.ready());
    }
    // The next n frames, interleaved.
    std::vector<float> pull(int n) {
        std::vector<float> buf(size_t(n) * 2);
        player.pull(buf.data(), n);
        return buf;
    }
};

double largest_step(const std::vector<float>& b) {
    double worst = 0;
    for (size_t i = 2; i < b.size(); ++i) worst = std::max(worst, double(std::fabs(b[i] - b[i - 2])));
    return worst;
}

TEST_F(SpanFixture, LoopTurnsAtOutExactlyWithoutAClick) {
    player.set_span(PlaySpan{2.0f, 3.0f, true, 10, 10});
    player.seek(2.5f);
    player.play();
    std::vector<float> b = pull(kRate * 3);  // 0.5 s to Out, two whole passes, half a third
    // Every sample's time: none past Out, and the playhead goes back to In
    // exactly when it reaches Out.
    int seams = 0;
    double last = -1, latest = 0;
    for (size_t i = 0; i < b.size(); i += 2) {
        double t = tsup::position_of(b[i], b[i + 1], kSong);
        if (t < 0) continue;  // the bottom of a fade
        latest = std::max(latest, t);
        if (last >= 0 && t < last - 0.5) {
            ++seams;
            EXPECT_NEAR(t, 2.0, 0.02) << "goes on at In";
            EXPECT_GT(last, 3.0 - 0.02) << "turns at Out";
        }
        last = t;
    }
    EXPECT_EQ(seams, 3);
    EXPECT_LE(latest, 3.0 + 0.001) << "nothing sounds past Out";
    EXPECT_LT(largest_step(b), 0.01) << "10 ms fades leave no click";
    EXPECT_TRUE(player.playing);
    EXPECT_FALSE(player.finished());
}

TEST_F(SpanFixture, WithoutFadesTheSeamIsAHardCut) {
    // The same seam without fades jumps by the music's difference: the click
    // the fades are there to remove, and proof that the test can see one.
    player.set_span(PlaySpan{2.0f, 3.0f, true, 0, 0});
    player.seek(2.9f);
    player.play();
    std::vector<float> b = pull(kRate / 2);
    EXPECT_GT(largest_step(b), 0.05);
    EXPECT_NEAR(player.position_sec(), 2.4f, 0.001f);
}

TEST_F(SpanFixture, EndAtOutFadesThenEnds) {
    player.set_span(PlaySpan{0.0f, 1.5f, false, 0, 20});
    player.seek(1.0f);
    player.play();
    std::vector<float> b = pull(kRate);
    EXPECT_TRUE(player.finished());
    EXPECT_NEAR(player.position_sec(), 1.5f, 1.0f / kRate);
    const int out = int(0.5 * kRate);  // Out's frame in what was pulled
    EXPECT_FLOAT_EQ(b[size_t(2 * out)], 0.0f);
    EXPECT_NEAR(b[size_t(2 * (out - kRate / 100)) + 1], 0.25f, 0.01f) << "half way down the 20 ms fade";
    EXPECT_LT(largest_step(b), 0.01);
}

TEST_F(SpanFixture, ASeekPastOutPlaysOnAndSpansGoWithTheSong) {
    player.set_span(PlaySpan{1.0f, 2.0f, true, 10, 10});
    player.seek(2.5f);
    player.play();
    pull(kRate / 2);
    EXPECT_NEAR(player.position_sec(), 3.0f, 0.001f);
    EXPECT_TRUE(player.span() == (PlaySpan{1.0f, 2.0f, true, 10, 10}));
    player.set_span(PlaySpan{});
    player.seek(1.9f);
    pull(kRate / 2);
    EXPECT_NEAR(player.position_sec(), 2.4f, 0.001f) << "no span, no loop";

    player.set_span(PlaySpan{1.0f, 2.0f, true, 10, 10});
    ASSERT_TRUE(player.load(dir / "clock.wav"));
    EXPECT_TRUE(player.span() == PlaySpan{}) << "a new load starts without a span";
}

}  // namespace

namespace {

// A loop longer than the window of held samples (a minute behind the play
// position): its start is kept while the rest goes, so the pass after the
// turn sounds at once, every sample in time, no silence while decoding.
TEST(LongSpan, ALoopLongerThanTheWindowTurnsWithoutAGap) {
    tsup::TempDir dir;
    Player player;
    ASSERT_TRUE(player.init_manual(kRate));
    const double len = 100.0;
    std::string song = dir / "long-clock.wav";
    tsup::write_wav_clock(song, len, kRate);
    ASSERT_TRUE(player.load(song));
    player.set_span(PlaySpan{5.0f, 80.0f, true, 0, 0});
    for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(player.ready());
    // Near Out, far from In: everything around In but the kept start is freed.
    player.seek(79.5f);
    player.play();
    std::vector<float> buf(2 * 256);
    for (int spins = 0; spins < 5000 && player.position_frame() < uint64_t(79.9 * kRate); ++spins) {
        uint64_t before = player.position_frame();
        player.pull(buf.data(), 256);
        if (player.position_frame() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(player.position_frame(), uint64_t(79.9 * kRate));
    // 0.1 s to Out, then 0.4 s of the next pass, in one pull.
    buf.assign(2 * size_t(kRate / 2), 0.0f);
    player.pull(buf.data(), kRate / 2);
    // A clock this long tells time to about 3 ms (16-bit samples over 100 s).
    const double tell = 2 * len / 32768;
    double last = -1;
    int turns = 0;
    for (size_t i = 0; i < buf.size(); i += 2) {
        double t = tsup::position_of(buf[i], buf[i + 1], len);
        ASSERT_GE(t, 0.0) << "silence at frame " << i / 2 << " of the pull";
        if (last >= 0 && t < last - 1.0) {
            ++turns;
            EXPECT_NEAR(last, 80.0, tell);
            EXPECT_NEAR(t, 5.0, tell);
        } else if (last >= 0) {
            ASSERT_NEAR(t, last, tell) << "frame " << i / 2;
        }
        last = t;
    }
    EXPECT_NEAR(last, 5.0 + 0.4, 0.02) << "the pass went on at the engine's pace";
    EXPECT_EQ(turns, 1);
}

}  // namespace
