// Practice playback in the engine: slowed and transposed sound pulled from a
// manual engine and analysed (pitch by spectral peak, length by the frames
// heard), song-time positions, the count-in before a loop pass and the click
// track.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct PracticeFixture : ::testing::Test {
    tsup::TempDir dir;
    Player player;

    void SetUp() override { ASSERT_TRUE(player.init_manual(kRate)); }

    // A song of `fn(t)` (mono, both channels) lasting `seconds`.
    void load_fn(double seconds, const std::function<double(double)>& fn) {
        std::string song = dir / "song.wav";
        tsup::write_wav_fn(song, int(seconds * kRate), kRate, [&](int i) {
            double v = fn(double(i) / kRate);
            return std::make_pair(v, v);
        });
        ASSERT_TRUE(player.load(song));
        for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.ready());
    }
    void load_tone(double seconds, double hz) {
        load_fn(seconds, [hz](double t) { return 0.5 * std::sin(2 * kPi * hz * t); });
    }
    // The left channel of the next n frames.
    std::vector<float> pull(int n) {
        std::vector<float> buf(size_t(n) * 2);
        player.pull(buf.data(), n);
        std::vector<float> left(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) left[size_t(i)] = buf[size_t(2 * i)];
        return left;
    }
};

// The strongest frequency between lo and hi Hz, to 0.05 Hz (a Hann-windowed
// DFT evaluated on a fine grid, then the best bin refined).
double peak_hz(const std::vector<float>& x, double lo, double hi) {
    const size_t n = x.size();
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) w[i] = x[i] * (0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1)));
    auto power = [&](double f) {
        double re = 0, im = 0, step = 2 * kPi * f / kRate;
        for (size_t i = 0; i < n; ++i) {
            re += w[i] * std::cos(step * double(i));
            im += w[i] * std::sin(step * double(i));
        }
        return re * re + im * im;
    };
    double best = lo, best_p = -1;
    for (double f = lo; f <= hi; f += 0.5)
        if (double p = power(f); p > best_p) best_p = p, best = f;
    for (double f = best - 0.5; f <= best + 0.5; f += 0.05)
        if (double p = power(f); p > best_p) best_p = p, best = f;
    return best;
}

struct PitchCase {
    int speed;
    int semis;
    double want_hz;
};

TEST_F(PracticeFixture, PitchStaysOrMovesByTheTransposeWhateverTheSpeed) {
    const PitchCase cases[] = {
        {75, 0, 440.0},    // slowed: same pitch
        {100, 2, 493.88},  // two semitones up
        {125, -12, 220.0},
        {50, 0, 440.0},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << "% " << c.semis << " st");
        load_tone(6.0, 440.0);
        player.set_practice(c.speed, c.semis);
        player.play();
        pull(kRate);  // past the stretcher's start
        double hz = peak_hz(pull(kRate), c.want_hz - 40, c.want_hz + 40);
        EXPECT_NEAR(hz, c.want_hz, 1.0);
    }
}

// 10 s of song at 75 % lasts 13.33 s heard, and the position it shows is
// song time all along: a quarter of the way through the heard length it is
// a quarter of the way through the song.
TEST_F(PracticeFixture, SlowedSongLastsLongerAndShowsSongTime) {
    load_tone(10.0, 440.0);
    player.set_practice(75, 0);
    player.play();
    const int block = 512;
    int heard = 0, last_sound = 0;
    double pos_at_quarter = -1;
    while (!player.finished() && heard < kRate * 20) {
        std::vector<float> b = pull(block);
        for (int i = 0; i < block; ++i)
            if (std::fabs(b[size_t(i)]) > 0.01f) last_sound = heard + i;
        heard += block;
        if (pos_at_quarter < 0 && heard >= int(kRate * 13.333 / 4)) pos_at_quarter = player.position_sec();
    }
    ASSERT_TRUE(player.finished());
    EXPECT_NEAR(double(last_sound) / kRate, 10.0 / 0.75, 0.01 * 10.0 / 0.75);
    EXPECT_NEAR(pos_at_quarter, 2.5, 0.1);
    EXPECT_NEAR(player.position_sec(), 10.0, 0.05);
}

// A song without practice settings goes straight from the mixer to the
// device, sample for sample as it always did.
TEST_F(PracticeFixture, PlainSettingsLeaveTheSoundUntouched) {
    load_tone(2.0, 440.0);
    player.play();
    std::vector<float> plain = pull(kRate);
    load_tone(2.0, 440.0);
    player.set_practice(100, 0);
    player.play();
    EXPECT_EQ(pull(kRate), plain);
}

// A speed change while playing: the song's pace changes within 150 ms, with
// no gap over 20 ms and no step in the wave (a gliding tone, so no two
// stretches of it are alike).
TEST_F(PracticeFixture, SpeedChangeWhilePlayingIsQuickAndSmooth) {
    // f(t) = 300 + 40 t Hz: phase = 2 pi (300 t + 20 t^2)
    load_fn(12.0, [](double t) { return 0.5 * std::sin(2 * kPi * (300 * t + 20 * t * t)); });
    player.set_practice(100, 1);  // engaged from the start
    player.play();
    pull(kRate * 2);
    const int block = 1024;
    std::vector<float> all;
    double pos_before = player.position_sec();
    player.set_practice(60, 1);
    for (int k = 0; k < kRate / block; ++k) {
        std::vector<float> b = pull(block);
        all.insert(all.end(), b.begin(), b.end());
    }
    // No gap: every 20 ms window holds sound.
    const int win = kRate / 50;
    for (size_t i = 0; i + win <= all.size(); i += win / 2) {
        float peak = 0;
        for (int j = 0; j < win; ++j) peak = std::max(peak, std::fabs(all[i + size_t(j)]));
        ASSERT_GT(peak, 0.1f) << "silent at " << double(i) / kRate << " s";
    }
    // No click: a wave of at most ~1 kHz at 0.5 never steps far between samples.
    for (size_t i = 1; i < all.size(); ++i) ASSERT_LT(std::fabs(all[i] - all[i - 1]), 0.2f) << i;
    // Heard 1 s since the change; at 60 % from (at the latest) 150 ms on the
    // song moved at most 0.15 + 0.85 * 0.6 = 0.66 s and at least 0.6 s.
    double moved = player.position_sec() - pos_before;
    EXPECT_LE(moved, 0.15 + 0.85 * 0.6 + 0.02);
    EXPECT_GE(moved, 0.6 - 0.02);
}

// Finds the onsets of sound after at least `quiet` seconds of silence.
std::vector<double> onsets(const std::vector<float>& x, double quiet, float level = 0.05f) {
    std::vector<double> out;
    int still = int(quiet * kRate);
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::fabs(x[i]) > level) {
            if (still >= int(quiet * kRate)) out.push_back(double(i) / kRate);
            still = 0;
        } else {
            ++still;
        }
    }
    return out;
}

// A loop at 70 % with a count-in: one bar of 4/4 at 120 BPM slowed to 70 %
// (a beat every 0.714 s) before the first pass and before the next, the
// clicks on that grid within 5 ms, and each pass starting at In one beat
// after the bar's last click.
TEST_F(PracticeFixture, LoopWithCountInKeepsTheGridAndTheSeamAtIn) {
    // A tone from 1 s to 1.3 s in silence: the pass (In 1 s .. Out 1.5 s)
    // sounds from its first frame and is quiet before the next count-in, so
    // every start is easy to find.
    load_fn(3.0, [](double t) { return t >= 1.0 && t < 1.3 ? 0.5 * std::sin(2 * kPi * 220 * t) : 0.0; });
    ClickPlan plan;
    plan.count_in = true;
    plan.volume = 0.5f;
    player.set_clicks(plan);
    player.set_practice(70, 0);
    player.set_span(PlaySpan{1.0f, 1.5f, true, 0, 5});
    player.seek(1.0f);
    player.count_in();
    player.play();
    std::vector<float> all = pull(kRate * 8);
    const double beat = 60.0 / (120 * 0.7), bar = 4 * beat, pass = 0.5 / 0.7;
    std::vector<double> on = onsets(all, 0.1);
    // Bar, pass, bar, pass: clicks 0..3, pass start, clicks 4..7, pass start.
    ASSERT_GE(on.size(), 10u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(on[size_t(k)] - on[0], k * beat, 0.005) << "click " << k;
    EXPECT_NEAR(on[4] - on[0], bar, 0.010) << "first pass starts at In";
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(on[size_t(5 + k)] - on[5], k * beat, 0.005) << "second bar, click " << k;
    EXPECT_NEAR(on[9] - on[5], bar, 0.010) << "second pass starts at In";
    EXPECT_GE(on[5] - on[4], pass - 0.01) << "the whole pass was heard first";
}

// A song starts counting in before its chord sheet (and tempo) is known:
// the tempo that arrives a moment later sets the rest of the bar.
TEST_F(PracticeFixture, CountInTakesTheTempoThatArrivesWhileCounting) {
    load_fn(6.0, [](double t) { return t >= 1.0 ? 0.5 * std::sin(2 * kPi * 220 * t) : 0.0; });
    ClickPlan plan;
    plan.count_in = true;
    player.set_clicks(plan);  // no sheet yet: 120 BPM
    player.seek(1.0f);
    player.count_in();
    player.play();
    std::vector<float> all = pull(kRate / 20);
    plan.bpm = 60;
    player.set_clicks(plan);
    std::vector<float> rest = pull(kRate * 5);
    all.insert(all.end(), rest.begin(), rest.end());
    std::vector<double> on = onsets(all, 0.1);
    ASSERT_GE(on.size(), 5u);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(on[size_t(k)], k * 1.0, 0.005) << "click " << k;
    EXPECT_NEAR(on[4], 4.0, 0.005) << "the song starts after the bar";
    EXPECT_NEAR(player.position_sec(), 1.0 + (5.05 - 4.0), 0.03);
}

// The click track sounds on every beat of the grid while the song plays:
// onsets in a silent song land on the beats, slowed with the song.
TEST_F(PracticeFixture, ClickTrackFollowsTheBeatGridInSongTime) {
    load_fn(6.0, [](double) { return 0.0; });
    ClickPlan plan;
    plan.click = true;
    for (int k = 0; k < 8; ++k) {
        plan.beats.push_back(0.5 + 0.5 * k);
        plan.downbeat.push_back(k % 4 == 0);
    }
    player.set_clicks(plan);
    for (int speed : {100, 75}) {
        SCOPED_TRACE(speed);
        player.seek(0.0f);
        player.set_practice(speed, 0);
        player.play();
        std::vector<double> on = onsets(pull(kRate * 5), 0.1);
        ASSERT_GE(on.size(), 5u);
        for (size_t k = 1; k < 5; ++k) EXPECT_NEAR(on[k] - on[k - 1], 0.5 / (speed / 100.0), 0.005) << k;
        player.pause();
        pull(kRate / 2);
    }
}

}  // namespace

namespace {

// Two bars counted in: eight clicks at the tempo, accented on each bar's
// first, then the song; the engine says which beat sounds meanwhile.
TEST_F(PracticeFixture, TwoBarCountInCountsEightBeatsThenPlays) {
    load_fn(8.0, [](double t) { return t >= 1.0 ? 0.5 * std::sin(2 * kPi * 220 * t) : 0.0; });
    ClickPlan plan;
    plan.count_in = true;
    plan.count_in_bars = 2;
    player.set_clicks(plan);  // 4/4 at 120 BPM: a bar is 2 s
    player.seek(1.0f);
    player.count_in();
    player.play();
    std::vector<float> all = pull(int(kRate * 2.6));
    const Player::CountInAt at = player.count_in_at();
    EXPECT_TRUE(at.counting);
    EXPECT_EQ(at.beats, 8);
    EXPECT_EQ(at.meter, 4);
    EXPECT_EQ(at.beat, 5) << "2.6 s in: the second bar's second beat";
    std::vector<float> rest = pull(kRate * 2);
    all.insert(all.end(), rest.begin(), rest.end());
    EXPECT_FALSE(player.count_in_at().counting);
    std::vector<double> on = onsets(all, 0.1);
    ASSERT_GE(on.size(), 9u);
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(on[size_t(k)], k * 0.5, 0.005) << "click " << k;
    EXPECT_NEAR(on[8], 4.0, 0.005) << "the song starts after two bars";
    EXPECT_NEAR(player.position_sec(), 1.0 + 0.6, 0.03);
}

// Every turn of the loop at Out is one completed pass; seeks and plain play
// count none.
TEST_F(PracticeFixture, LoopTurnsCountCompletedPasses) {
    load_tone(4.0, 440);
    EXPECT_EQ(player.loop_turns(), 0u);
    player.play();
    pull(kRate);
    EXPECT_EQ(player.loop_turns(), 0u) << "no loop";
    player.set_span(PlaySpan{1.0f, 1.5f, true, 0, 0});
    player.seek(1.0f);
    pull(kRate * 5 / 4);  // 2.5 passes
    EXPECT_EQ(player.loop_turns(), 2u);
    player.seek(1.2f);
    EXPECT_EQ(player.loop_turns(), 2u);
    pull(kRate / 2);  // 0.3 s to Out, then 0.2 s of the next pass
    EXPECT_EQ(player.loop_turns(), 3u);
}

// Fine tuning moves the pitch by 2^(cents/1200), with the transpose and at
// any speed; none of it at 100 % leaves the sound untouched.
TEST_F(PracticeFixture, CentsMoveThePitchWithTheTranspose) {
    struct Case {
        int speed, semis, cents;
        double hz;
    };
    const Case cases[] = {
        {100, 0, 50, 440.0 * std::pow(2.0, 50 / 1200.0)},
        {100, 0, -50, 440.0 * std::pow(2.0, -50 / 1200.0)},
        {75, 2, -20, 440.0 * std::pow(2.0, 180 / 1200.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cents);
        load_tone(6.0, 440);
        player.set_practice(c.speed, c.semis, c.cents);
        EXPECT_EQ(player.cents(), c.cents);
        player.play();
        pull(kRate);  // past the stretcher's start
        EXPECT_NEAR(peak_hz(pull(kRate / 2), 380, 520), c.hz, 0.5);
    }
    load_tone(2.0, 440);
    player.set_practice(100, 0, 0);
    player.play();
    std::vector<float> out = pull(kRate / 2);
    for (size_t i = 0; i < out.size(); i += 997)
        EXPECT_NEAR(out[i], 0.5 * std::sin(2 * kPi * 440 * double(i) / kRate), 1e-3) << "untouched at " << i;
}

}  // namespace
