// The waveform and beat snapping in the real player on a private desktop:
// what the seek bar shows on screen, the cache that spares the second run a
// decode (seen in the player's trace), and I landing on a beat of the chord
// sheet (read back from io_points.toml).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "audio/waveform_peaks.h"
#include "chords/chord_sheet.h"
#include "core/points.h"
#include "support/app_support.h"
#include "support/desktop_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;
using tsup::wait_for;

constexpr int kRate = 44100;
// The seek bar: 40 % of the content column (right of the 200-pixel sidebar
// and its border), centred, 46 pixels into the transport bar, 20 high. With
// a song loaded the transport bar is 96 high plus the 24 of its sections
// strip.
constexpr float kColumn = 1360 - 201;
constexpr float kBarLeft = 201 + kColumn * 0.3f, kBarWidth = kColumn * 0.4f;
constexpr int kBarTop = 900 - (96 + 24) + 46;

struct WaveE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string music = home / "Music";
    std::map<std::string, std::string> trace{{"LUMORA_TRACE", "1"}};

    void SetUp() override { ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon"; }
    void start_playing() {
        ASSERT_TRUE(desk.start_player(home.path(), "", trace)) << desk.player_err();
        ASSERT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << desk.player_err();
        ASSERT_TRUE(desk.mpris("Play"));
        ASSERT_TRUE(wait_for([&] { return desk.position() > 0.3; })) << "no sound";
    }
};

// Ten silent seconds, then ten loud ones: on screen the silent part's
// columns are a hairline and the loud part's fill the bar; the second run
// takes the waveform from the cache and decodes nothing for it.
TEST_F(WaveE2e, TheBarShowsQuietAndLoudAndASecondRunUsesTheCache) {
    const std::string song = music + "/quiet_loud.wav";
    tsup::write_wav_fn(song, kRate * 20, kRate, [](int i) {
        double v = i < kRate * 10 ? 0.0 : 0.9 * std::sin(i * 2 * M_PI * 440 / kRate);
        return std::make_pair(v, v);
    });
    start_playing();
    const std::string cache = wave_cache_file(home / ".lumoramusic/waveforms", song);
    ASSERT_TRUE(wait_for([&] { return tsup::exists(cache); }, 10000)) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Pause"));
    const double at = desk.position();
    sleep_ms(400);
    desk.mouse_move(760, 120);  // away from the bar: no knob over the waveform
    sleep_ms(200);
    tsup::RgbImage img = desk.screenshot();
    ASSERT_GE(img.h, kBarTop + 24);
    // Rows of a column that differ from the transport's own colour just
    // under the bar.
    auto tall = [&](int x) {
        const unsigned char* bg = &img.px[(size_t(kBarTop + 22) * size_t(img.w) + size_t(x)) * 3];
        int n = 0;
        for (int y = kBarTop; y < kBarTop + 20; ++y) {
            const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
            n += std::abs(p[0] - bg[0]) + std::abs(p[1] - bg[1]) + std::abs(p[2] - bg[2]) > 40;
        }
        return n;
    };
    // The playhead's line, and the seam at 10 s give or take the few pixels
    // the window's own padding may move the bar by, are left out.
    const int head = int(kBarLeft + kBarWidth * at / 20);
    int quiet_max = 0, loud_min = 99, quiet_cols = 0, loud_cols = 0, quiet_at = 0, loud_at = 0;
    for (int x = int(kBarLeft + kBarWidth * 0.05f); x < int(kBarLeft + kBarWidth * 0.95f); ++x) {
        if (std::abs(x - head) < 10 || std::abs(x - int(kBarLeft + kBarWidth / 2)) < 10) continue;
        if (x < kBarLeft + kBarWidth / 2) {
            if (tall(x) > quiet_max) quiet_at = x;
            quiet_max = std::max(quiet_max, tall(x));
            ++quiet_cols;
        } else {
            if (tall(x) < loud_min) loud_at = x;
            loud_min = std::min(loud_min, tall(x));
            ++loud_cols;
        }
    }
    EXPECT_GT(quiet_cols, 100);
    EXPECT_GT(loud_cols, 100);
    EXPECT_LE(quiet_max, 2) << "a silent column is a hairline; at x " << quiet_at << ", playhead at " << head;
    EXPECT_GE(loud_min, 12) << "a loud column fills the bar; at x " << loud_at;
    EXPECT_EQ(desk.quit_player(), 0);
    EXPECT_NE(desk.player_err().find("waveform decoded"), std::string::npos) << desk.player_err();

    start_playing();
    sleep_ms(500);
    const std::string err = desk.player_err();
    EXPECT_EQ(desk.quit_player(), 0);
    EXPECT_NE(err.find("waveform from cache"), std::string::npos) << err;
    EXPECT_EQ(err.find("waveform decoded"), std::string::npos) << "the second run decoded again";
}

// A 120 BPM sheet with its downbeat at 0: I pressed anywhere lands on a
// half second, the beat nearest to the press.
TEST_F(WaveE2e, IPressedOnA120BpmSheetLandsOnTheNearestBeat) {
    const std::string song = music + "/beat.wav";
    tsup::write_wav_clock(song, 20, kRate);
    ChordSheet sheet;
    sheet.bpm = 120;
    sheet.downbeat = 0;
    sheet.chords = {{0.0f, "C"}, {4.0f, "G"}, {8.0f, "Am"}};
    ASSERT_TRUE(chords_save(chords_path(song), sheet));
    start_playing();
    desk.click(760, 120);  // keys go where the pointer is
    ASSERT_TRUE(wait_for([&] { return desk.position() > 3.2; }, 8000));
    const std::string points_file = home / ".lumoramusic/io_points.toml";
    auto in = [&] {
        IoStore st = io_store_load(points_file);
        return st.count(song) ? st[song].in : -1.0f;
    };
    double before = 0, after = 0;
    for (int tries = 0; tries < 3 && in() < 0; ++tries) {
        before = desk.position();
        desk.key("i", 150);
        wait_for([&] { return in() >= 0; }, 3000);
        after = desk.position();
    }
    const float got = in();
    ASSERT_GE(got, 0) << desk.player_err();
    EXPECT_NEAR(got * 2, std::round(got * 2), 1e-3) << got << " is not on a beat";
    EXPECT_GE(got, before - 0.25 - 1e-3);
    EXPECT_LE(got, after + 0.25 + 1e-3);
    EXPECT_EQ(desk.quit_player(), 0);
}

}  // namespace
