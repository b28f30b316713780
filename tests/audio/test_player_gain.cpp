// The master volume at the engine's output: it slides without a step a
// listener would hear as a click, lands exactly on its target, and at full
// level leaves the sound untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "audio/player_gain.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;
// One slide step at full scale: 10 ms from 0 to 1 is 441 frames.
constexpr float kMaxStep = 1.0f / 441.0f + 1e-6f;

// Full-scale constant stereo frames.
std::vector<float> ones(size_t frames) { return std::vector<float>(2 * frames, 1.0f); }

}  // namespace

TEST(OutGain, SlidesWithoutAStepAndLandsOnTheTarget) {
    struct Case {
        float from, to;
        size_t blocks;  // the slide split over this many blocks
    };
    const Case cases[] = {{1.0f, 0.0f, 1}, {0.0f, 1.0f, 7}, {1.0f, 0.5f, 3}, {0.25f, 0.3f, 1}, {0.8f, 0.8f, 2}};
    for (const Case& c : cases) {
        OutGain g;
        gain_set(g, c.from);  // no rate yet: the level jumps
        ASSERT_EQ(g.level, c.from);
        gain_init(g, kRate);
        gain_set(g, c.to);
        std::vector<float> buf = ones(1200);
        const size_t per = buf.size() / 2 / c.blocks;
        for (size_t b = 0; b < c.blocks; ++b) {
            const size_t n = b + 1 == c.blocks ? buf.size() / 2 - b * per : per;
            gain_apply(g, buf.data() + 2 * b * per, n);
        }
        float prev = c.from;
        for (size_t i = 0; i < buf.size(); i += 2) {
            EXPECT_LE(std::fabs(buf[i] - prev), kMaxStep) << c.from << " -> " << c.to << " at frame " << i / 2;
            EXPECT_EQ(buf[i], buf[i + 1]);
            prev = buf[i];
        }
        // 10 ms at most for the whole way, then exactly the target.
        EXPECT_EQ(buf[2 * 441], c.to) << c.from << " -> " << c.to;
        EXPECT_EQ(buf.back(), c.to);
    }
}

TEST(OutGain, FullLevelIsUntouchedAndBadTargetsAreHeld) {
    OutGain g;
    gain_init(g, kRate);
    std::vector<float> in = {0.1f, -0.7f, 0.3333f, 1e-30f, -1.0f, 0.999f};
    std::vector<float> out = in;
    gain_apply(g, out.data(), 3);
    EXPECT_EQ(out, in);

    gain_set(g, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(g.target, 1.0f);
    gain_set(g, -3.0f);
    EXPECT_EQ(g.target, 0.0f);
    gain_set(g, 7.0f);
    EXPECT_EQ(g.target, 1.0f);
}

// The engine applies it after everything it mixes, and keeps it across loads.
TEST(OutGain, EngineOutputFollowsTheVolume) {
    tsup::TempDir dir;
    Player player;
    ASSERT_TRUE(player.init_manual(kRate));
    player.set_volume(0.5f);
    const std::string song = dir / "dc.wav";
    tsup::write_wav_const(song, kRate * 2, kRate, 0.5);
    ASSERT_TRUE(player.load(song));
    for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(player.ready());
    EXPECT_EQ(player.volume(), 0.5f);
    player.play();
    std::vector<float> buf(2 * 4096);
    player.pull(buf.data(), 4096);  // past the play ramp
    player.pull(buf.data(), 64);
    for (size_t i = 0; i < 128; ++i) ASSERT_NEAR(buf[i], 0.25f, 1e-6f);
    player.set_volume(1.0f);
    player.pull(buf.data(), 1024);
    EXPECT_NEAR(buf[2 * 1023], 0.5f, 1e-6f);
    EXPECT_LE(std::fabs(buf[0] - 0.25f), 0.5f * kMaxStep);
}
