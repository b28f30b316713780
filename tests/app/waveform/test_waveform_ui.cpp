// The seek bar's waveform through ImGui frames without a window: computed
// once by a worker and cached, taken from the cache in the first frame of a
// later start, rebuilt when the cache is damaged or the song changed.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/headless_ui.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "app/songs/songs.h"
#include "app/waveform/waveform.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct WaveUiTest : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    std::string song = home.dir / "quiet_then_loud.wav";

    void SetUp() override {
        apply_music_theme();
        // Ten silent seconds, then four loud ones.
        tsup::write_wav_fn(song, kRate * 14, kRate, [](int i) {
            double v = i < kRate * 10 ? 0.0 : 0.8 * std::sin(i * 0.3);
            return std::make_pair(v, v);
        });
    }
    // A fresh player run: the song loaded, one frame drawn.
    std::unique_ptr<AppState> start() {
        auto s = std::make_unique<AppState>();
        EXPECT_TRUE(s->playback.player.init_manual(kRate));
        Track t;
        t.path = song;
        t.title = "Song";
        t.duration = 14;
        s->library.tracks.push_back(t);
        s->library.catalog_path = default_catalog();
        EXPECT_EQ(track_start(*s, 0, 0), 0);
        frame(*s);
        return s;
    }
    void frame(AppState& s) {
        ui.frame([&] { draw_transport(s); });
    }
    // Frames until the worker is collected.
    bool settle(AppState& s) {
        for (int i = 0; i < 500 && s.wave.job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            frame(s);
        }
        return !s.wave.job;
    }
    std::string cache_file() const { return wave_cache_file(wave_cache_dir(), song); }
};

TEST_F(WaveUiTest, ComputedOnceThenTakenFromTheCacheInTheFirstFrame) {
    {
        auto s = start();
        EXPECT_EQ(s->wave.decodes, 1u);
        ASSERT_TRUE(settle(*s));
        ASSERT_FALSE(s->wave.overview.empty());
        float lo = 0, hi = 0;
        wave_range(s->wave.overview, 1, 9, lo, hi);
        EXPECT_LT(hi - lo, 0.02f);
        wave_range(s->wave.overview, 11, 13, lo, hi);
        EXPECT_GT(hi - lo, 1.4f);
        EXPECT_TRUE(tsup::exists(cache_file()));
        EXPECT_LT(std::filesystem::file_size(cache_file()), 8192u) << "a few KB, whatever the song's length";
    }
    auto s = start();
    EXPECT_EQ(s->wave.decodes, 0u) << "a second run decodes nothing";
    EXPECT_EQ(s->wave.cache_hits, 1u);
    EXPECT_FALSE(s->wave.overview.empty()) << "not there in the first frame";
}

TEST_F(WaveUiTest, ADamagedCacheOrAChangedSongIsComputedAgain) {
    {
        auto s = start();
        ASSERT_TRUE(settle(*s));
    }
    const std::string good = tsup::read_file(cache_file());
    tsup::write_file(cache_file(), good.substr(0, good.size() - 9));
    {
        auto s = start();
        EXPECT_EQ(s->wave.decodes, 1u);
        EXPECT_TRUE(s->wave.overview.empty());
        ASSERT_TRUE(settle(*s));
        EXPECT_FALSE(s->wave.overview.empty());
        EXPECT_EQ(tsup::read_file(cache_file()), good) << "mended";
    }
    // A file of the first version (a hundred columns a second) is computed
    // and written anew.
    std::string old = good;
    old[6] = '1';
    tsup::write_file(cache_file(), old);
    {
        auto s = start();
        EXPECT_EQ(s->wave.decodes, 1u);
        ASSERT_TRUE(settle(*s));
        EXPECT_EQ(tsup::read_file(cache_file()), good);
    }
    // The song replaced by a louder one: its stamp no longer matches.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tsup::write_wav_const(song, kRate * 15, kRate, 0.5);
    auto s = start();
    EXPECT_EQ(s->wave.decodes, 1u);
    ASSERT_TRUE(settle(*s));
    float lo = 0, hi = 0;
    wave_range(s->wave.overview, 1, 9, lo, hi);
    EXPECT_NEAR(hi, 0.5f, 0.02f);
}

// A trim or a restore reloads the playing song from its changed file: the
// waveform follows it.
TEST_F(WaveUiTest, ASongReloadedAfterItsFileChangedIsDrawnAnew) {
    auto s = start();
    ASSERT_TRUE(settle(*s));
    ASSERT_NEAR(s->wave.overview.length_sec, 14, 0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    tsup::write_wav_const(song, kRate * 6, kRate, 0.5);  // what a trim leaves
    io_reload_song(*s, song, 0, 6);
    frame(*s);
    ASSERT_TRUE(settle(*s));
    EXPECT_NEAR(s->wave.overview.length_sec, 6, 0.01);
    EXPECT_EQ(s->wave.decodes, 2u) << "one more decode, of the new file";
}

// A catalog save takes the waveforms of songs no longer in it along.
TEST_F(WaveUiTest, ACatalogSaveDropsTheWaveformsOfSongsThatLeftIt) {
    auto s = start();
    ASSERT_TRUE(settle(*s));
    const std::string gone = home.dir / "gone.wav";
    ASSERT_TRUE(wave_cache_save(wave_cache_dir(), gone, FileStamp{}, s->wave.overview));
    catalog_save_async(*s, nullptr);
    saver_wait(*s->saver);
    EXPECT_TRUE(tsup::exists(cache_file()));
    EXPECT_FALSE(tsup::exists(wave_cache_file(wave_cache_dir(), gone)));
    ASSERT_TRUE(tsup::exists(s->library.catalog_path));
}

// Dragging a handle opens the detail: peaks a millisecond apart, computed
// on demand for a song whose overview came from the cache.
TEST_F(WaveUiTest, DraggingAHandleComputesAndDrawsTheDetail) {
    {
        auto s = start();
        ASSERT_TRUE(settle(*s));
    }
    const std::string cached = tsup::read_file(cache_file());
    EXPECT_LT(cached.size(), 8192u);
    auto s = start();
    ASSERT_TRUE(s->wave.detail.empty());
    ASSERT_EQ(s->wave.cache_hits, 1u);
    ASSERT_EQ(s->wave.decodes, 0u);
    ASSERT_EQ(s->wave.overview.columns(), size_t(kWaveOverviewColumns));
    io_set_mode(*s, true);
    io_apply(*s, 10.0f, 12.0f);
    frame(*s);
    const float w = 0.4f * 1360, left = (1360 - w) / 2;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(left + w * 10 / 14, 56);
    frame(*s);
    io.MouseDown[0] = true;
    frame(*s);
    ASSERT_TRUE(s->io.dragging);
    for (int i = 0; i < 500 && s->wave.detail.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame(*s);
    }
    ASSERT_EQ(s->wave.detail.per_sec, kWaveDetailPerSec);
    EXPECT_EQ(s->wave.decodes, 1u);
    EXPECT_EQ(s->wave.overview.columns(), size_t(kWaveOverviewColumns)) << "the cached overview stays";
    EXPECT_EQ(tsup::read_file(cache_file()), cached) << "the detail is never written to the cache";
    float lo = 0, hi = 0;
    wave_range(s->wave.detail, 9.990, 9.995, lo, hi);  // the attack, to a few milliseconds
    EXPECT_LT(hi, 0.05f);
    wave_range(s->wave.detail, 10.002, 10.004, lo, hi);
    EXPECT_GT(hi, 0.2f);
    // The detail is drawn over everything, above the bar.
    int drawn = 0;
    ui.frame([&] {
        draw_transport(*s);
        drawn = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
    });
    EXPECT_GT(drawn, 1000);
    io.MouseDown[0] = false;
    frame(*s);
    ui.frame([&] {
        draw_transport(*s);
        drawn = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
    });
    EXPECT_LT(drawn, 100) << "the detail goes with the drag";
}

// Ctrl+wheel over a handle opens the detail around its point and zooms it;
// the detail closes when the pointer leaves the handle.
TEST_F(WaveUiTest, CtrlWheelOverAHandleOpensAndZoomsTheDetail) {
    {
        auto s = start();
        ASSERT_TRUE(settle(*s));
    }
    auto s = start();  // the overview from the cache: no detail yet
    ASSERT_EQ(s->wave.cache_hits, 1u);
    ASSERT_TRUE(s->wave.detail.empty());
    io_set_mode(*s, true);
    io_apply(*s, 3.0f, 12.0f);
    const float w = 0.4f * 1360, left = (1360 - w) / 2;
    ImGuiIO& io = ImGui::GetIO();
    auto foreground = [&] {
        int n = 0;
        ui.frame([&] {
            draw_transport(*s);
            n = ImGui::GetForegroundDrawList()->VtxBuffer.Size;
        });
        return n;
    };
    io.MousePos = ImVec2(std::floor(left + w * 12 / 14) + 2, 56);  // on Out's handle
    frame(*s);
    EXPECT_LT(foreground(), 100) << "hovering alone opens nothing";
    io.KeyCtrl = true;
    s->zoom.wheel = 1;  // the frame loop hands the Ctrl wheel over here
    EXPECT_GT(foreground(), 1000);
    EXPECT_EQ(s->wave.zoom_side, 1);
    EXPECT_NEAR(s->wave.zoom_span, 4.0f * 0.8f, 1e-4);
    EXPECT_EQ(s->zoom.wheel, 0) << "the wheel went to the detail, not to the areas' zoom";
    s->zoom.wheel = -2;
    foreground();
    EXPECT_NEAR(s->wave.zoom_span, 4.0f * 0.8f / 0.64f, 1e-3);
    io.KeyCtrl = false;
    EXPECT_GT(foreground(), 1000) << "stays open while the pointer stays";
    for (int i = 0; i < 500 && s->wave.detail.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        foreground();
    }
    EXPECT_EQ(s->wave.detail.per_sec, kWaveDetailPerSec) << "the zoom got its detail";
    EXPECT_EQ(s->wave.zoom_side, 1);
    io.MousePos = ImVec2(left + w / 2, 300);
    frame(*s);
    EXPECT_LT(foreground(), 100);
    EXPECT_EQ(s->wave.zoom_side, -1);
}

}  // namespace
