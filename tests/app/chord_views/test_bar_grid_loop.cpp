// Looping bars from the bar grid, through ImGui frames without a window: a
// drag across bars loops them, a click still seeks, the menu loops one bar.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/headless_ui.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "app/ui_find.h"
#include "chords/sheet_bars.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "support/wait.h"

namespace {

// Sample rate for both the manual player and the test WAV, which is 40 s long (kRate * 40
// samples).
constexpr int kRate = 8000;

// 120 BPM in 4/4 from 0.25 s: bars of 2 s starting at 0.25, 2.25, 4.25, ...
struct BarGridLoop : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string song = home.dir / "a.wav";

    // Order matters: the song must be started and the player ready before it can be paused and
    // seeked; then the sheet is filled and one frame is drawn so the ChordSheet window exists for
    // bar().
    void SetUp() override {
        apply_music_theme();
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, kRate * 40, kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "Take";
        t.duration = 40;
        s.library.tracks.push_back(t);
        s.library.catalog_path = default_catalog();
        ASSERT_EQ(track_start(s, 0, 0), 0);
        ASSERT_TRUE(tsup::wait_for([&] { return s.playback.player.ready(); }, 4000));
        s.playback.player.pause();
        // Parking at 30 s keeps the later seeks to 2.25 s and 10.25 s apart from where playback
        // already was.
        s.playback.player.seek(30);
        ChordSheet& sh = s.chord_ui.sheet;
        sh.bpm = 120;
        sh.meter = 4;
        sh.downbeat = 0.25f;
        sh.chords = {{0.25f, "C"}, {4.25f, "G"}, {8.25f, "Am"}};
        s.chord_ui.loaded = true;
        s.chord_ui.chords_song = song;
        // Bars are built for the 40 s duration, and bars_for records that duration beside them.
        s.chord_ui.bars = sheet_bars(sh, 40);
        s.chord_ui.bars_for = 40;
        frame();
    }
    void draw() {
        io_tick(s);
        draw_chord_sheet(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    // Screen position of zero-based bar item i, found by its "bar" id; a missing window or bar
    // fails the test but returns (0,0) so the test goes on.
    ImVec2 bar(int i) {
        ImGuiWindow* w = ui_window("ChordSheet");
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        std::optional<ImVec2> at = ui_find(
            ui, [&] { draw(); }, w, ui_item_id(w, "bar", {i}));
        EXPECT_TRUE(at.has_value()) << "bar " << i << " is not shown";
        return at.value_or(ImVec2());
    }
};

TEST_F(BarGridLoop, ADragAcrossBarsLoopsThemAndAClickStillSeeks) {
    const ImVec2 from = bar(1), to = bar(3);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = from;
    frame();
    io.MouseDown[0] = true;
    frame();
    // Four intermediate mouse positions from bar 1 to bar 3, one frame each, so the drag is seen
    // crossing the bars.
    for (int k = 1; k <= 4; ++k) {
        io.MousePos = ImVec2(from.x + (to.x - from.x) * float(k) / 4, from.y + (to.y - from.y) * float(k) / 4);
        frame();
    }
    io.MouseDown[0] = false;
    frame();
    // Zero-based bars 1 to 3 span 2.25 to 8.25 s (bar i starts at 0.25 + 2 * i); the message
    // counts from one.
    EXPECT_NEAR(s.io_in, 2.25f, 1e-4);
    EXPECT_NEAR(s.io_out, 8.25f, 1e-4);
    EXPECT_TRUE(s.io_loop);
    EXPECT_EQ(s.io.message, "Looping bars 2-4");
    EXPECT_NEAR(s.playback.player.position_sec(), 2.25f, 0.01) << "the loop starts at In";

    ui.click(bar(5), [&] { draw(); });
    // Bar 5 starts at 0.25 + 5 * 2 = 10.25 s.
    EXPECT_NEAR(s.playback.player.position_sec(), 10.25f, 0.01) << "a click seeks to the bar";
    EXPECT_NEAR(s.io_in, 2.25f, 1e-4) << "and leaves the points";
    EXPECT_NEAR(s.io_out, 8.25f, 1e-4);
}

TEST_F(BarGridLoop, TheMenuLoopsOneBar) {
    // Button 1 is the right click that opens the bar's menu.
    ui.click(
        bar(4), [&] { draw(); }, 1);
    ImGuiWindow* menu = ui_popup();
    ASSERT_NE(menu, nullptr) << "no menu on a right-click";
    std::optional<ImVec2> item = ui_find(
        ui, [&] { draw(); }, menu, ui_item_id(menu, "Loop this bar"));
    ASSERT_TRUE(item.has_value());
    ui.click(*item, [&] { draw(); });
    // Bar 4 runs from 8.25 to 10.25 s and is shown as bar 5.
    EXPECT_NEAR(s.io_in, 8.25f, 1e-4);
    EXPECT_NEAR(s.io_out, 10.25f, 1e-4);
    EXPECT_TRUE(s.io_loop);
    EXPECT_EQ(s.io.message, "Looping bar 5");
}

}  // namespace
