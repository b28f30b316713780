// The dock drawn on the headless ImGui harness: clicking a bar seeks, the
// toolbar's switches and steppers change and save the settings, the view keys,
// the splitter, the lens settling, and the empty toolbar's detect button.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

// The last-drawn child window whose name is `name`.
ImGuiWindow* child(const char* name) {
    const std::string tag = std::string("/") + name + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(tag) != std::string::npos && w->Active) return w;
    return nullptr;
}

// The settings file once the change waiting for its short pause is written.
ChordSettings saved_settings(AppState& s) {
    EXPECT_TRUE(display_settings_flush(s));
    return chord_settings_load(chord_settings_file());
}

struct DockFixture : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    AppState s;
    HeadlessUi ui;
    bool typing = false;
    char field[16] = {};

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        Track t;
        t.path = home / "song.wav";
        tsup::write_wav_const(t.path, 8000 * 40, 8000, 0.1);
        s.library.tracks.push_back(t);
        playback_set(s, 0);
        ASSERT_TRUE(s.playback.player.load(t.path));
        for (int k = 0; k < 400 && !s.playback.player.ready(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // 120 BPM in 4/4: 2-second bars; a chord change every bar.
        ChordSheet sheet;
        sheet.bpm = 120;
        sheet.key = "C";
        sheet.downbeat = 0;
        const char* names[] = {"C", "G", "Am", "F"};
        for (int i = 0; i < 20; ++i) sheet.chords.push_back({2.0f * float(i), names[i % 4]});
        ASSERT_TRUE(chords_save(chords_path(t.path), sheet));
        s.chord_ui.detect_path = t.path;  // no detection in these tests
        s.display_ui.dock_rows = 3;
    }
    void draw() {
        if (typing) {
            ImGui::SetKeyboardFocusHere();
            ImGui::InputText("##field", field, sizeof field);
        }
        update_app_chords(s);
        handle_view_keys(s);
        dock_rows_fit(s);
        ImGui::Dummy(ImVec2(10, 200));
        draw_dock(s);
    }
    void frame() {
        ui.frame([this] { draw(); });
    }
    void click(ImVec2 p) {
        ui.click(p, [this] { draw(); });
    }
};

TEST_F(DockFixture, ClickingABarSeeksToIt) {
    frame();
    frame();
    ASSERT_TRUE(s.chord_ui.loaded);
    ImGuiWindow* grid = child("ChordSheet");
    ASSERT_NE(grid, nullptr);
    SheetLayout L = sheet_layout_for(s.display.settings, grid->Pos, grid->Size.x, sheet_row_h(s), s.chord_ui.cur_bar,
                                     int(s.chord_ui.bars.size()), s.display_ui.dock_rows);
    ImVec2 p0, p1;
    ASSERT_TRUE(sheet_cell_rect(L, 5, p0, p1));
    click(ImVec2((p0.x + p1.x) / 2, (p0.y + p1.y) / 2));
    EXPECT_NEAR(s.playback.player.position_sec(), 10.0f, 1e-3);
    frame();
    EXPECT_EQ(s.chord_ui.cur_bar, 5);
    EXPECT_EQ(s.chord_ui.cur_chord, 5);
}

TEST_F(DockFixture, TheLensJumpsFirstThenGlidesAndSettles) {
    frame();
    frame();
    const ChordAnim& a = s.chord_anim;
    ASSERT_TRUE(a.lens_shown);
    EXPECT_FALSE(a.lens_moving);  // the first time it sits on its bar at once
    EXPECT_FALSE(chord_views_moving(s, ImGui::GetTime() + 1));
    const float x0 = a.lens_pos[0];
    s.playback.player.seek(2.5f);
    frame();
    EXPECT_TRUE(a.lens_moving);
    EXPECT_GT(a.lens_pos[0], x0);
    EXPECT_TRUE(chord_views_moving(s, ImGui::GetTime()));
    int n = 0;
    while (a.lens_moving && n < 200) {
        frame();
        ++n;
    }
    EXPECT_LT(n, 90);  // settled within about a second and a half
    EXPECT_FALSE(chord_views_moving(s, ImGui::GetTime() + 1));
}

TEST_F(DockFixture, ToolbarSwitchesAndSteppersAreSaved) {
    frame();
    frame();
    ImGuiWindow* bar = child("ChordBar");
    ASSERT_NE(bar, nullptr);
    // The switches start 104 px in: Sheet, Lane, Lyrics, Next.
    float lane_x = bar->Pos.x + 104 + ImGui::CalcTextSize("Sheet").x + 24 + 20;
    click(ImVec2(lane_x, bar->Pos.y + 22));
    EXPECT_TRUE(s.display.settings.show_lane);
    EXPECT_TRUE(saved_settings(s).show_lane);
    frame();
    ASSERT_NE(child("ChordLane"), nullptr);
    // The names' transpose: its plus button is the last 28 px of its pill.
    float views_w = 0;
    for (const char* l : {"Sheet", "Lane", "Lyrics", "Next"}) views_w += ImGui::CalcTextSize(l).x + 24;
    float tr_x = bar->Pos.x + 104 + views_w + 16;
    float plus_x = tr_x + ImGui::CalcTextSize("Names").x + 112 - 14;
    click(ImVec2(plus_x, bar->Pos.y + 22));
    EXPECT_EQ(s.display.settings.transpose, 1);
    EXPECT_EQ(saved_settings(s).transpose, 1);
    click(ImVec2(plus_x - 60, bar->Pos.y + 22));  // minus
    click(ImVec2(plus_x - 60, bar->Pos.y + 22));
    EXPECT_EQ(s.display.settings.transpose, -1);
    EXPECT_EQ(saved_settings(s).transpose, -1);
    // The notation pill follows the capo stepper: letters, Nashville, Roman, letters.
    float capo_x = plus_x + 14 + 8;
    float pill_x = capo_x + ImGui::CalcTextSize("Capo").x + 112 + 8 + 10;
    for (int want : {1, 2, 0}) {
        click(ImVec2(pill_x, bar->Pos.y + 22));
        EXPECT_EQ(s.display.settings.notation, want);
        EXPECT_EQ(saved_settings(s).notation, want);
    }
}

TEST_F(DockFixture, ViewKeysToggleTheViewsButNotWhileTyping) {
    frame();
    ui.key(
        GLFW_KEY_1, [this] { draw(); }, true);
    EXPECT_FALSE(s.display.settings.show_sheet);
    EXPECT_FALSE(saved_settings(s).show_sheet);
    EXPECT_EQ(child("ChordSheet"), nullptr);
    ui.key(
        GLFW_KEY_2, [this] { draw(); }, true);
    EXPECT_TRUE(s.display.settings.show_lane);
    ui.key(
        GLFW_KEY_3, [this] { draw(); }, true);
    EXPECT_TRUE(saved_settings(s).show_inline);
    ui.key(
        GLFW_KEY_1, [this] { draw(); }, false);  // without Ctrl nothing happens
    EXPECT_FALSE(s.display.settings.show_sheet);
    typing = true;
    frame();
    frame();
    ui.key(
        GLFW_KEY_1, [this] { draw(); }, true);
    EXPECT_FALSE(s.display.settings.show_sheet);
}

TEST_F(DockFixture, SplitterDragAddsRowsAndDoubleClickResets) {
    frame();
    frame();
    ImGuiWindow* bar = child("ChordBar");
    ASSERT_NE(bar, nullptr);
    const float grip_y = bar->Pos.y - 4;  // the 8-px splitter sits right above the toolbar
    const float row = sheet_row_h(s) + 8;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(400, grip_y);
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MousePos = ImVec2(400, grip_y - row - 5);
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_EQ(s.display.settings.rows, 4);
    EXPECT_EQ(s.zoom.hud_text, "Chords 4 rows");
    EXPECT_GT(s.display.save_at, 0);  // saved once the gesture settles
    frame();
    EXPECT_EQ(s.display_ui.dock_rows, 4);
    // Double-click: back to three rows.
    bar = child("ChordBar");
    ImVec2 grip(400, bar->Pos.y - 4);
    click(grip);
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_EQ(s.display.settings.rows, 3);
    EXPECT_EQ(s.zoom.hud_text, "Chords 3 rows");
}

TEST_F(DockFixture, EmptyToolbarOffersDetectionOnlyWhenIdle) {
    std::remove(chords_path(s.library.tracks[0].path).c_str());
    frame();
    ASSERT_FALSE(s.chord_ui.loaded);
    ImGuiWindow* bar = child("ChordBar");
    ASSERT_NE(bar, nullptr);
    const ImVec2 button(bar->Pos.x + 12 + 20, bar->Pos.y + 22);  // the button leads the toolbar
    s.chord_ui.detect_state->store(kDetectRunning);
    click(button);
    EXPECT_EQ(s.chord_ui.detect_path, s.library.tracks[0].path);  // unchanged: no button
    s.chord_ui.detect_state->store(kDetectIdle);
    s.chord_ui.detect_path.clear();
    s.playback.player.stop();  // no decoded song: the tick starts no detection of its own
    frame();
    EXPECT_TRUE(s.chord_ui.detect_path.empty());
    click(button);
    EXPECT_EQ(s.chord_ui.detect_path, s.library.tracks[0].path);
    EXPECT_NE(s.chord_ui.detect_state->load(), kDetectIdle);
}

// Chords over a lyric line sit at the start of the word sounding when they
// change: "Hello big world", a chord halfway lands on "big".
TEST(ChordsOverLyrics, PlacedAtTheStartOfTheirWord) {
    HeadlessUi ui;
    ui.frame([] {
        ImFont* f = ImGui::GetFont();
        const float size = 13;
        const std::string text = "Hello big world";
        auto w = [&](const char* s) { return f->CalcTextSizeA(size, FLT_MAX, 0, s).x; };
        EXPECT_EQ(chord_x_in_line(f, size, text, 0.0f), 0.0f);
        EXPECT_EQ(chord_x_in_line(f, size, text, 0.3f), 0.0f);  // inside "Hello"
        EXPECT_FLOAT_EQ(chord_x_in_line(f, size, text, 0.5f), w("Hello "));
        EXPECT_FLOAT_EQ(chord_x_in_line(f, size, text, 1.0f), w("Hello big "));
        EXPECT_FLOAT_EQ(chord_x_in_line(f, size, text, 7.0f), w("Hello big "));  // clamped
        EXPECT_EQ(chord_x_in_line(f, size, text, -1.0f), 0.0f);
        EXPECT_EQ(chord_x_in_line(f, size, "", 0.5f), 0.0f);
    });
}

TEST(ChordsOverLyrics, RowReservesItsHeightAndNamesTheLinesChords) {
    HeadlessUi ui;
    AppState s;
    s.chord_ui.loaded = true;
    s.chord_ui.sheet.chords = {{0.5f, "C"}, {2.5f, "G"}, {7.0f, "Am"}};
    s.chord_ui.cur_chord = 1;
    s.lyrics.lines = {{0.0f, "First line here"}, {4.0f, "Second line"}};
    s.lyrics.loaded = true;
    float h0 = 0, h1 = 0;
    int vtx_line0 = 0, vtx_none = 0;
    ui.frame([&] {
        h0 = ImGui::GetCursorPosY();
        chord_inline_row(s, 0, false);
        h1 = ImGui::GetCursorPosY();
    });
    vtx_line0 = ui.vertices();
    ui.frame([&] { chord_inline_row(s, 5, true); });  // no such line: an empty row
    vtx_none = ui.vertices();
    EXPECT_NEAR(h1 - h0, 16 + ImGui::GetStyle().ItemSpacing.y, 0.01);
    EXPECT_GT(vtx_line0, vtx_none);  // two names drawn (C and G)
}

}  // namespace
