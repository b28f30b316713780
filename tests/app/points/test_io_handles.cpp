// The In and Out handles on the waveform, and points on the beat: drawn
// and driven through ImGui frames without a window.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/app_state.h"
#include "app/headless_ui.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "app/ui_find.h"
#include "chords/sheet_bars.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct Handles : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string song = home.dir / "a.wav";
    float length = 40;
    // The seek bar as the transport lays it out: 40 % of its width, centred,
    // 46 pixels down and 20 high (read from the drawn bar in load()).
    float bar_w = 0, bar_left = 0, bar_top = 0, bar_h = 20;

    void load(float seconds) {
        length = seconds;
        apply_music_theme();
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, int(kRate * seconds), kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "Take";
        t.duration = uint32_t(seconds);
        s.library.tracks.push_back(t);
        s.library.catalog_path = default_catalog();
        ASSERT_EQ(track_start(s, 0, 0), 0);
        for (int i = 0; i < 500 && !s.playback.player.ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NEAR(s.playback.player.duration_sec(), seconds, 0.01);
        s.playback.player.pause();
        frame();
        ImGuiWindow* bar = ui_window("Transport");
        ASSERT_NE(bar, nullptr);
        bar_w = 0.4f * bar->Size.x;
        bar_left = bar->Pos.x + 0.3f * bar->Size.x;
        bar_top = bar->Pos.y + 46;
        io_set_mode(s, true);
    }
    void draw() {
        io_tick(s);
        handle_io_keys(s);
        draw_transport(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    void key(int k, bool shift = false, bool alt = false) {
        ImGui::GetIO().KeyAlt = alt;
        ui.key(
            k, [&] { draw(); }, false, shift);
        ImGui::GetIO().KeyAlt = false;
    }
    float x_of(float t) const { return bar_left + bar_w * t / length; }
    // Press at (x, y), drag by dx over a few frames, let go. The pointer is
    // in whole pixels, as a real one is (ImGui floors it anyway).
    void drag(float x, float y, float dx, bool alt = false) {
        x = std::floor(x);
        y = std::floor(y);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(x, y);
        frame();
        io.MouseDown[0] = true;
        frame();
        pressed_dragging = s.io.dragging;
        io.KeyAlt = alt;
        for (int i = 1; i <= 4; ++i) {
            io.MousePos = ImVec2(x + dx * float(i) / 4, y);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        io.KeyAlt = false;
        frame();
    }
    bool pressed_dragging = false;
};

// The whole height of a handle grabs it: its top foot, the middle of the
// bar and its bottom foot, on the line itself and just inside the span. A
// press there starts a drag and never moves the playhead.
TEST_F(Handles, AHandleIsGrabbedOverItsWholeHeightAndNeverSeeks) {
    load(40);
    io_apply(s, 10, 30);
    s.playback.player.seek(20);
    frame();
    const float top_foot = bar_top - 3, middle = bar_top + bar_h / 2, bottom_foot = bar_top + bar_h + 3;
    struct Spot {
        const char* what;
        bool out;
        float dx, y;
    };
    const Spot spots[] = {
        {"In, top foot", false, 0, top_foot},          {"In, middle, inside", false, 1.5f, middle},
        {"In, bottom foot", false, 0, bottom_foot},    {"In, outer edge", false, -9, middle},
        {"Out, top foot", true, 0, top_foot},          {"Out, middle, inside", true, -1.5f, middle},
        {"Out, bottom foot", true, 0.5f, bottom_foot}, {"Out, outer edge", true, 9, middle},
    };
    for (const Spot& sp : spots) {
        SCOPED_TRACE(sp.what);
        const float x = x_of(sp.out ? 30 : 10) + sp.dx;
        drag(x, sp.y, sp.out ? 20 : -20);  // Out later, In earlier, by 20 pixels
        EXPECT_TRUE(pressed_dragging) << "the press did not take the handle";
        EXPECT_NEAR(s.playback.player.position_sec(), 20, 0.01) << "the press moved the playhead";
        const float moved = 20 * length / bar_w;
        EXPECT_NEAR(sp.out ? s.io_out : s.io_in, sp.out ? 30 + moved : 10 - moved, 0.05);
        EXPECT_NEAR(sp.out ? s.io_in : s.io_out, sp.out ? 10 : 30, 1e-4) << "the other point moved";
        io_undo(s);
    }
    // Away from both handles the bar seeks as before.
    drag(x_of(20) + 0.5f, middle, 0);
    EXPECT_FALSE(pressed_dragging);
    EXPECT_NEAR(s.playback.player.position_sec(), 20, 0.1);
    drag(x_of(5), middle, 0);
    EXPECT_NEAR(s.playback.player.position_sec(), 5, 0.1);
}

// Shift while dragging moves the point at the detail's scale (its span over
// the bar's width), so it can be laid on an attack; without Shift the point
// follows the pointer on the whole song's scale.
TEST_F(Handles, ShiftWhileDraggingIsFine) {
    load(40);
    io_apply(s, 10, 30);
    frame();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = true;
    drag(x_of(10), bar_top + 10, 40);
    io.KeyShift = false;
    frame();
    EXPECT_NEAR(s.io_in, 10 + 40 * s.wave.zoom_span / bar_w, 0.01);
    io_undo(s);
    drag(x_of(10), bar_top + 10, 40);
    EXPECT_NEAR(s.io_in, 10 + 40 * length / bar_w, 0.05);
}

// A 0.3 s loop in a five-minute song is half a pixel wide: its handles are
// drawn apart, and the pixels on each side of the line between them take
// that side's point, up to the line (the pointer is in whole pixels).
TEST_F(Handles, AShortLoopKeepsTwoHandlesEachWithItsSide) {
    load(300);
    io_apply(s, 100.0f, 100.3f);
    s.playback.player.seek(200);
    frame();
    const IoHandleSpots at = io_handle_spots(x_of(100.0f), x_of(100.3f), true, true);
    EXPECT_GE(at.out_x - at.in_x, 8.0f) << "the two handles overlap into one";
    const float middle = bar_top + bar_h / 2;
    const float step = 30 * length / bar_w;
    struct Press {
        const char* what;
        bool out;
        float x, y;
    };
    const Press presses[] = {
        {"In's drawn line", false, at.in_x, middle},
        {"In's inner edge", false, std::floor(at.split) - 1, middle},
        {"In's top foot", false, at.in_x - 3, bar_top - 3},
        {"Out's drawn line", true, at.out_x, middle},
        {"Out's inner edge", true, std::ceil(at.split), middle},
        {"Out's bottom foot", true, at.out_x + 3, bar_top + bar_h + 3},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        drag(p.x, p.y, p.out ? 30 : -30);
        EXPECT_TRUE(pressed_dragging);
        EXPECT_NEAR(s.io_in, p.out ? 100.0f : 100.0f - step, 0.05);
        EXPECT_NEAR(s.io_out, p.out ? 100.3f + step : 100.3f, 0.05);
        EXPECT_NEAR(s.playback.player.position_sec(), 200, 0.01);
        io_undo(s);
        frame();
    }
}

// A chord sheet at 120 BPM with its downbeat at 0.25 s: beats at 0.25,
// 0.75, 1.25, ... and bars of 2 s from 0.25 s.
struct Snap : Handles {
    void SetUp() override {
        load(40);
        ChordSheet& sh = s.chord_ui.sheet;
        sh.bpm = 120;
        sh.meter = 4;
        sh.downbeat = 0.25f;
        sh.chords = {{0.25f, "C"}, {8.25f, "G"}};
        s.chord_ui.loaded = true;
        s.chord_ui.chords_song = song;
        s.chord_ui.bars = sheet_bars(sh, length);
        io_set_mode(s, false);
    }
    float at(float t, int k) {
        s.playback.player.seek(t);
        key(k);
        return k == GLFW_KEY_I ? s.io_in : s.io_out;
    }
};

TEST_F(Snap, KeysAndNudgesLandOnBeats) {
    struct Case {
        float pressed_at;
        int key;
        float want;
    };
    const Case cases[] = {
        {3.23f, GLFW_KEY_I, 3.25f}, {3.01f, GLFW_KEY_I, 3.25f}, {2.99f, GLFW_KEY_I, 2.75f},
        {7.6f, GLFW_KEY_O, 7.75f},  {0.2f, GLFW_KEY_I, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressed_at);
        io_apply(s, -1, -1);
        EXPECT_NEAR(at(c.pressed_at, c.key), c.want, 1e-4);
    }
    io_apply(s, 3.25f, 7.75f);
    key(GLFW_KEY_RIGHT_BRACKET);
    EXPECT_NEAR(s.io_out, 8.25f, 1e-4) << "a nudge goes one beat";
    key(GLFW_KEY_LEFT_BRACKET, true);
    EXPECT_NEAR(s.io_in, 2.75f, 1e-4);
    key(GLFW_KEY_RIGHT_BRACKET, false, true);
    EXPECT_NEAR(s.io_out, 8.3f, 1e-4) << "the fine step stays fine";
    key(GLFW_KEY_RIGHT_BRACKET);
    EXPECT_NEAR(s.io_out, 8.75f, 1e-4) << "off the grid, the next beat ahead";

    s.io.snap = false;
    EXPECT_NEAR(at(3.23f, GLFW_KEY_I), 3.23f, 1e-3) << "the toggle off";
    s.io.snap = true;
    s.chord_ui.sheet.bpm = 0;
    EXPECT_NEAR(at(3.4f, GLFW_KEY_I), 3.4f, 1e-3) << "no tempo, no grid";
}

TEST_F(Snap, DragsSnapUnlessAltIsHeld) {
    io_apply(s, 4.25f, 20.25f);
    io_set_mode(s, true);
    frame();
    const float px_per_sec = bar_w / length;
    drag(x_of(4.25f), bar_top + 10, 3.1f * px_per_sec);  // to about 7.35 s
    EXPECT_NEAR(s.io_in, 7.25f, 1e-4);
    drag(x_of(7.25f), bar_top + 10, 0.1f * px_per_sec, true);
    EXPECT_NEAR(s.io_in, 7.35f, 0.03) << "Alt skips the snap";
    EXPECT_GT(std::fabs(s.io_in - 7.25f), 0.05f);
}

TEST_F(Snap, LoopThisBarAndTheGridsMenuAndDrag) {
    s.playback.player.seek(5.1f);
    key(GLFW_KEY_B);
    EXPECT_TRUE(s.io.active);
    EXPECT_NEAR(s.io_in, 4.25f, 1e-4);
    EXPECT_NEAR(s.io_out, 6.25f, 1e-4);
    EXPECT_TRUE(s.io_loop);
    EXPECT_EQ(s.io.message, "Looping bar 3");
    EXPECT_TRUE(io_loop_bars(s, 5, 3));
    EXPECT_NEAR(s.io_in, 6.25f, 1e-4);
    EXPECT_NEAR(s.io_out, 12.25f, 1e-4);
    EXPECT_EQ(s.io.message, "Looping bars 4-6");
    io_undo(s);
    EXPECT_NEAR(s.io_in, 4.25f, 1e-4) << "one bar loop is one undo step";
    s.chord_ui.loaded = false;
    EXPECT_FALSE(io_loop_bars(s, 0, 0));
    EXPECT_NEAR(s.io_in, 4.25f, 1e-4);
}

}  // namespace
