// The playback engine, driven without a device: frames are pulled directly
// from a manual engine, so fades, seeks and the end can be checked exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "audio/player.h"
#include "audio/player_store.h"
#include "core/decode.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kRamp = kRate * 12 / 1000;  // 12 ms in frames: 529

// A loaded, fully decoded constant-level song (0.5) of `frames` frames.
struct EngineFixture : ::testing::Test {
    tsup::TempDir dir;
    Player player;
    std::string song = dir / "dc.wav";

    void SetUp() override { ASSERT_TRUE(player.init_manual(kRate)); }

    void load(int frames) {
        tsup::write_wav_const(song, frames, kRate, 0.5);
        ASSERT_TRUE(player.load(song));
        wait_ready();
    }
    void wait_ready() {
        for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.ready());
    }
    // Left channel of the next n frames.
    std::vector<float> pull(int n) {
        std::vector<float> buf(size_t(n) * 2);
        player.pull(buf.data(), n);
        std::vector<float> left(buf.size() / 2);
        for (int i = 0; i < n; ++i) left[size_t(i)] = buf[size_t(2 * i)];
        return left;
    }
};

TEST_F(EngineFixture, NothingLoadedIsNeutralAndSilent) {
    player.play();
    player.seek(3.0f);
    player.fade(0.0f, 0.5f, 100);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.position_sec(), 0.0f);
    EXPECT_EQ(player.duration_sec(), 0.0f);
    EXPECT_EQ(player.fade_volume(), 1.0f);
    EXPECT_FALSE(player.finished());
    for (float v : pull(256)) ASSERT_EQ(v, 0.0f);
}

TEST_F(EngineFixture, FailedLoadLeavesNothingLoaded) {
    load(kRate);
    EXPECT_TRUE(player.loaded());
    tsup::write_file(dir / "text.mp3", "this is not audio at all");
    for (const std::string& bad : {dir / "missing.wav", dir / "text.mp3"}) {
        EXPECT_FALSE(player.load(bad)) << bad;
        EXPECT_FALSE(player.loaded());
        EXPECT_EQ(player.duration_sec(), 0.0f);
    }
}

TEST_F(EngineFixture, LoadedSongWaitsUntilPlayed) {
    load(kRate / 2);
    EXPECT_FLOAT_EQ(player.duration_sec(), 0.5f);
    for (float v : pull(1000)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(player.position_sec(), 0.0f);
    player.play();
    // A fresh song is at full level, so play has nothing to ramp.
    auto out = pull(10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
}

TEST_F(EngineFixture, PauseRampsDownThenHoldsAndPlayResumesWithRamp) {
    load(kRate);
    player.play();
    pull(1000);
    player.pause();
    EXPECT_FALSE(player.playing);
    auto down = pull(kRamp + 200);
    EXPECT_FLOAT_EQ(down[0], 0.5f);
    EXPECT_NEAR(down[kRamp / 2], 0.25f, 0.002f);
    for (int i = 1; i < kRamp; ++i) ASSERT_LE(down[size_t(i)], down[size_t(i - 1)]) << i;
    for (int i = kRamp; i < kRamp + 200; ++i) ASSERT_EQ(down[size_t(i)], 0.0f) << i;
    // The cursor moved through the ramp and then stopped.
    const float held = player.position_sec();
    EXPECT_FLOAT_EQ(held, float(1000 + kRamp) / kRate);
    pull(500);
    EXPECT_EQ(player.position_sec(), held);
    EXPECT_FALSE(player.finished());

    player.play();
    auto up = pull(kRamp + 10);
    EXPECT_NEAR(up[0], 0.0f, 0.002f);
    EXPECT_NEAR(up[kRamp / 2], 0.25f, 0.002f);
    EXPECT_FLOAT_EQ(up[kRamp + 5], 0.5f);
    EXPECT_FLOAT_EQ(player.position_sec(), held + float(kRamp + 10) / kRate);
}

TEST_F(EngineFixture, CallerFadesAreLinearAndCanStartFromTheCurrentLevel) {
    load(kRate);
    const int len = kRate / 10;  // 100 ms
    player.fade(0.0f, 1.0f, 100);
    EXPECT_EQ(player.fade_volume(), 0.0f);
    player.play();  // its 12 ms ramp starts from the level the fade left: 0
    pull(kRamp / 2);
    EXPECT_NEAR(player.fade_volume(), 0.5f, 0.01f);
    pull(kRamp);
    EXPECT_FLOAT_EQ(player.fade_volume(), 1.0f);

    player.fade(1.0f, 0.0f, 100);
    pull(len / 4);
    EXPECT_NEAR(player.fade_volume(), 0.75f, 0.001f);
    player.fade(-1.0f, 1.0f, 100);  // from where the previous fade got to
    auto out = pull(2);
    EXPECT_NEAR(out[0], 0.5f * 0.75f, 0.002f);
    pull(len);
    EXPECT_FLOAT_EQ(player.fade_volume(), 1.0f);
}

TEST_F(EngineFixture, SeekIsExactAndClampedToTheSong) {
    load(kRate);
    player.seek(0.25f);
    EXPECT_FLOAT_EQ(player.position_sec(), float(kRate / 4) / kRate);
    player.play();
    pull(100);
    EXPECT_FLOAT_EQ(player.position_sec(), float(kRate / 4 + 100) / kRate);
    player.seek(-2.0f);
    EXPECT_EQ(player.position_sec(), 0.0f);
    player.seek(50.0f);
    EXPECT_FLOAT_EQ(player.position_sec(), 1.0f);
}

TEST_F(EngineFixture, EndIsReportedExactlyAndOnlyWhilePlaying) {
    load(1000);
    player.play();
    pull(999);
    EXPECT_FALSE(player.finished());
    auto tail = pull(10);
    EXPECT_FLOAT_EQ(tail[0], 0.5f);
    EXPECT_EQ(tail[1], 0.0f);
    EXPECT_TRUE(player.finished());
    EXPECT_FLOAT_EQ(player.position_sec(), 1000.0f / kRate);
    player.pause();
    EXPECT_FALSE(player.finished());
    player.play();
    player.seek(0.0f);  // seeking back leaves the end
    pull(10);
    EXPECT_FALSE(player.finished());
    player.stop();
    EXPECT_FALSE(player.finished());
    EXPECT_FALSE(player.loaded());
}

TEST_F(EngineFixture, SeekAndPlayBeforeTheDecodeEndsTakeEffectWhenItDoes) {
    tsup::write_wav_const(song, kRate * 2, kRate, 0.5);
    ASSERT_TRUE(player.load(song));
    player.seek(1.5f);
    player.play();
    wait_ready();
    EXPECT_FLOAT_EQ(player.position_sec(), 1.5f);
    auto out = pull(10);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(player.position_sec(), 1.5f + 10.0f / kRate);
}

// Largest difference between what the engine played and a full decode: the
// store keeps 16-bit samples, so they agree to half a step of 1/32768.
float max_diff(const std::vector<float>& a, const std::vector<float>& b, size_t n) {
    float worst = 0.0f;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(std::clamp(b[i], -1.0f, 32767.0f / 32768) - a[i]));
    return worst;
}

constexpr float kStep = 1.0f / 32768;

// Pulls stereo frames until the engine reports the end (or `limit` frames).
// Pulls are one mixer step (256 frames) long: where the decode has not kept
// up, a step plays what there is and then silence, and a longer pull would
// hold such gaps in its middle.
std::vector<float> pull_to_end(Player& p, size_t limit) {
    constexpr int kPull = 256;
    std::vector<float> all, buf(2 * kPull);
    for (int spins = 0; all.size() / 2 < limit && !p.finished() && spins < 400000; ++spins) {
        uint64_t before = p.position_frame();
        p.pull(buf.data(), kPull);
        uint64_t moved = std::min<uint64_t>(p.position_frame() - before, kPull);
        all.insert(all.end(), buf.begin(), buf.begin() + long(2 * moved));
        if (moved == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A block that was only partly decoded when pulled leaves the last pull past the limit.
    if (all.size() > 2 * limit) all.resize(2 * limit);
    return all;
}

TEST(PlayerStream, SoundStartsBeforeTheDecodeEndsAndEqualsAFullDecode) {
    tsup::TempDir dir;
    std::string song = dir / "long.mp3";
    tsup::make_noise(song, 150.0);
    std::vector<float> full;
    ASSERT_TRUE(decode_audio(song, kRate, 2, full));
    Player player;
    ASSERT_TRUE(player.init_manual(kRate));
    ASSERT_TRUE(player.load(song));
    player.play();
    // Sound comes out while the rest of the song is still being decoded.
    std::vector<float> buf(2 * 512);
    bool sounded = false, early = false;
    for (int i = 0; i < 2000 && !sounded; ++i) {
        player.pull(buf.data(), 512);
        for (float v : buf) sounded = sounded || v != 0.0f;
        early = sounded && !player.ready();
        if (!sounded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sounded);
    EXPECT_TRUE(early) << "the song sounded only after it was decoded whole";
    // From the start, the stream equals the full decode through to the exact end.
    for (int i = 0; i < 3000 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(player.ready());
    player.seek(0.0f);
    // A song this long is held as a window, decoded while it plays.
    std::vector<float> played = pull_to_end(player, full.size() / 2 + 4096);
    EXPECT_TRUE(player.finished());
    ASSERT_GE(played.size(), full.size());
    player.pull(buf.data(), 512);
    for (float v : buf) ASSERT_EQ(v, 0.0f) << "sound past the end";
    played.resize(full.size());
    EXPECT_LE(max_diff(played, full, full.size()), kStep / 2 + 1e-7f);
    EXPECT_FLOAT_EQ(player.duration_sec(), float(double(full.size() / 2) / kRate));
}

TEST(PlayerStream, SeekPastWhatIsDecodedWaitsThenPlaysTheRightSamples) {
    tsup::TempDir dir;
    std::string song = dir / "noise.flac";
    tsup::make_noise(song, 90.0);
    std::vector<float> full;
    ASSERT_TRUE(decode_audio(song, kRate, 2, full));
    Player player;
    ASSERT_TRUE(player.init_manual(kRate));
    ASSERT_TRUE(player.load(song));
    player.seek(80.0f);  // far ahead of the decode
    player.play();
    EXPECT_FLOAT_EQ(player.position_sec(), 80.0f);
    std::vector<float> got = pull_to_end(player, 4096);
    ASSERT_EQ(got.size(), 2u * 4096);
    const size_t at = size_t(80 * kRate) * 2;
    EXPECT_LE(
        max_diff(got, std::vector<float>(full.begin() + long(at), full.begin() + long(at + got.size())), got.size()),
        kStep / 2 + 1e-7f);
}

// n frames from a store as the mixer reads them: telling it where it plays,
// waiting while they are not decoded yet.
std::vector<float> read_store(SampleStore& store, uint64_t frame, size_t n) {
    std::vector<float> out(2 * n);
    size_t done = 0;
    for (int spins = 0; done < n && spins < 20000; ++spins) {
        store.want(frame + done);
        size_t got = store.read(frame + done, out.data() + 2 * done, n - done);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        done += got;
    }
    out.resize(2 * done);
    return out;
}

std::vector<float> slice(const std::vector<float>& full, uint64_t frame, size_t n) {
    return std::vector<float>(full.begin() + long(2 * frame), full.begin() + long(2 * (frame + n)));
}

// A windowed store (as a two-hour recording gets): memory stays bounded
// while it plays through, and a seek back out of the window decodes there
// again and gives the same samples.
TEST(PlayerStream, WindowedStoreHoldsABoundedWindowAndSeeksBackExactly) {
    tsup::TempDir dir;
    std::string song = dir / "long.flac";
    tsup::make_noise(song, 40.0);
    std::vector<float> full;
    ASSERT_TRUE(decode_audio(song, kRate, 2, full));
    StoreWindow w{uint64_t(3 * kRate), uint64_t(2 * kRate)};
    SampleStore store(song, kRate, w, nullptr);
    const size_t max_bytes = size_t((w.ahead + w.behind) / kStoreBlock + 3) * kStoreBlock * 4;
    auto read_at = [&](uint64_t frame, size_t n) { return read_store(store, frame, n); };
    size_t peak = 0;
    const uint64_t frames = full.size() / 2;
    for (uint64_t f = 0; f + 4096 <= frames; f += 4096) {
        std::vector<float> got = read_at(f, 4096);
        ASSERT_EQ(got.size(), 2u * 4096) << f;
        ASSERT_LE(max_diff(got, std::vector<float>(full.begin() + long(2 * f), full.begin() + long(2 * f + got.size())),
                           got.size()),
                  kStep / 2 + 1e-7f)
            << "at frame " << f;
        peak = std::max(peak, store.held_bytes());
    }
    EXPECT_LE(peak, max_bytes);
    // The worker sets the length once it has seen the end, just after the
    // last samples it gave.
    for (int i = 0; i < 400 && store.total() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store.total(), int64_t(frames));
    const uint64_t back = uint64_t(5.3 * kRate);
    std::vector<float> again = read_at(back, 8192);
    ASSERT_EQ(again.size(), 2u * 8192);
    EXPECT_LE(
        max_diff(again, std::vector<float>(full.begin() + long(2 * back), full.begin() + long(2 * back + again.size())),
                 again.size()),
        kStep / 2 + 1e-7f);
    EXPECT_EQ(store_window_for(7200.0, 48000).ahead, uint64_t(30 * 48000)) << "a two-hour song is windowed";
    EXPECT_EQ(store_window_for(360.0, 48000).ahead, uint64_t(30 * 48000)) << "so is a six-minute one";
    EXPECT_EQ(store_window_for(80.0, 48000).ahead, UINT64_MAX) << "a short song is held whole";
}

// A windowed store knows the song's exact length long before playback nears
// its end (lyrics and chords wait for it), without decoding past its window;
// and a loop longer than the window finds its start held at every pass.
TEST(PlayerStream, WindowedStoreKnowsItsLengthEarlyAndKeepsALoopStart) {
    tsup::TempDir dir;
    std::string song = dir / "long.flac";
    tsup::make_noise(song, 40.0);
    std::vector<float> full;
    ASSERT_TRUE(decode_audio(song, kRate, 2, full));
    const uint64_t frames = full.size() / 2;
    StoreWindow w{uint64_t(3 * kRate), uint64_t(2 * kRate)};
    SampleStore store(song, kRate, w, nullptr);
    const size_t window_bytes = size_t((w.ahead + w.behind) / kStoreBlock + 3) * kStoreBlock * 4;
    store.want(0);
    for (int i = 0; i < 2000 && store.total() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store.total(), int64_t(frames)) << "the length while playing at the start";
    EXPECT_LE(store.held_bytes(), window_bytes);

    // A 10-second loop from 10 s against a 2-second window behind.
    const uint64_t in = 10 * kRate, out = 20 * kRate;
    store.keep(in, in + kRate);
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<float> first(2 * 4096);
        store.want(in);
        if (pass > 0) {
            // The turn: the loop's start is there at once, no decoding waited for.
            ASSERT_EQ(store.read(in, first.data(), 4096), 4096u) << "pass " << pass;
            EXPECT_LE(max_diff(first, slice(full, in, 4096), first.size()), kStep / 2 + 1e-7f);
        }
        for (uint64_t f = in; f < out; f += 4096) {
            std::vector<float> got = read_store(store, f, 4096);
            ASSERT_EQ(got.size(), 2u * 4096) << "pass " << pass << " frame " << f;
            ASSERT_LE(max_diff(got, slice(full, f, 4096), got.size()), kStep / 2 + 1e-7f)
                << "pass " << pass << " frame " << f;
        }
        // The worker frees what fell behind once it has seen the position.
        const size_t bound = window_bytes + size_t(kRate / kStoreBlock + 2) * kStoreBlock * 4;
        for (int i = 0; i < 200 && store.held_bytes() > bound; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_LE(store.held_bytes(), bound);
    }
    // Let go of, the loop's start is freed like the rest behind the play position.
    store.keep(0, 0);
    std::vector<float> tail = read_store(store, out + 4 * kRate, 4096);
    ASSERT_EQ(tail.size(), 2u * 4096);
    for (int i = 0; i < 200 && store.held_bytes() > window_bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<float> none(2);
    EXPECT_EQ(store.read(in, none.data(), 1), 0u);
}

TEST(PlayerDecode, EveryCatalogTypePlaysAtTheEngineRate) {
    tsup::TempDir dir;
    Player player;
    ASSERT_TRUE(player.init_manual(48000));
    for (const char* ext : {"mp3", "flac", "wav", "m4a", "ogg", "opus", "aac", "wma"}) {
        std::string path = dir / (std::string("tone.") + ext);
        tsup::make_tone(path, 1.0);
        ASSERT_TRUE(player.load(path)) << ext;
        for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(player.ready()) << ext;
        EXPECT_NEAR(player.duration_sec(), 1.0f, 0.06f) << ext;
    }
}

}  // namespace

namespace {

// The SDL device: an unusable driver falls back to the silent dummy driver
// with a note for the now-playing line; the dummy driver plays in real time.
TEST(PlayerDevice, FallsBackToTheDummyDriverAndPlaysInRealTime) {
    struct Case {
        const char* driver;
        bool note;
    } cases[] = {{"dummy", false}, {"no-such-driver", true}};
    tsup::TempDir dir;
    tsup::write_wav_const(dir / "s.wav", 44100 * 2, 44100, 0.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        tsup::ScopedEnv env("SDL_AUDIODRIVER", c.driver);
        Player p;
        ASSERT_TRUE(p.init());
        EXPECT_EQ(!p.device_note().empty(), c.note) << p.device_note();
        EXPECT_GT(p.rate(), 0);
        ASSERT_TRUE(p.load(dir / "s.wav"));
        p.play();
        for (int i = 0; i < 500 && !p.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_GT(p.position_sec(), 0.1f);
        EXPECT_LT(p.position_sec(), 1.9f);
        p.shutdown();
        EXPECT_FALSE(p.loaded());
    }
}

}  // namespace

namespace {

// Through SDL's disk driver, which writes what the device would play to a
// file in real time: a 6-minute MP3 sounds within 100 ms of Play, and what
// sounds is the full decode's samples.
TEST(PlayerDevice, DiskDriverSoundsAtOnceWithTheDecodedSamples) {
    tsup::TempDir dir;
    std::string song = dir / "six.mp3";
    tsup::make_noise(song, 360.0);
    std::vector<double> latencies;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::string out = dir / ("out" + std::to_string(attempt) + ".raw");
        tsup::ScopedEnv drv("SDL_AUDIODRIVER", "disk");
        tsup::ScopedEnv file("SDL_DISKAUDIOFILE", out);
        Player p;
        ASSERT_TRUE(p.init());
        ASSERT_TRUE(p.device_note().empty()) << p.device_note();
        auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto t1 = std::chrono::steady_clock::now();
        ASSERT_TRUE(p.load(song));
        p.play();
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        const int rate = p.rate();
        p.shutdown();
        std::string raw = tsup::read_file(out);
        std::vector<float> played(raw.size() / sizeof(float));
        std::memcpy(played.data(), raw.data(), played.size() * sizeof(float));
        size_t k = 0;
        while (k < played.size() && played[k] == 0.0f) ++k;
        ASSERT_LT(k, played.size()) << "no sound at all";
        double play_at = std::chrono::duration<double>(t1 - t0).count();
        latencies.push_back(double(k / 2) / rate - play_at);
        if (attempt > 0) continue;
        std::vector<float> full;
        ASSERT_TRUE(decode_audio(song, rate, 2, full));
        size_t j = 0;
        while (j < full.size() && full[j] == 0.0f) ++j;
        ASSERT_EQ(j % 2, k % 2) << "the first sound is on another channel";
        size_t n = std::min(played.size() - k, full.size() - j);
        ASSERT_GT(n, size_t(rate));  // over a second of sound to compare
        // The device wrote silence after the stop: compare up to the last sound.
        while (n > 0 && played[k + n - 1] == 0.0f) --n;
        std::vector<float> tail(full.begin() + long(j), full.begin() + long(j + n));
        EXPECT_LE(max_diff(std::vector<float>(played.begin() + long(k), played.begin() + long(k + n)), tail, n),
                  kStep / 2 + 1e-7f);
    }
    std::sort(latencies.begin(), latencies.end());
    EXPECT_LT(latencies[1], 0.100) << "median of three play-to-sound times";
}

}  // namespace
