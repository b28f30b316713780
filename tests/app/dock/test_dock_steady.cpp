// The dock holding still where users saw it move: the song list keeps its
// height while chords are detected, the detect button keeps its place as the
// status beside it changes, the Now card is never empty on the frame of a
// chord change, the lens jumps rather than sweeps onto the next row, and
// the Display window's page switch stays put from page to page.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/headless_ui.h"
#include "app/ui_find.h"
#include "support/app_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

ImGuiWindow* child(const char* name) {
    const std::string tag = std::string("/") + name + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(tag) != std::string::npos && w->Active) return w;
    return nullptr;
}

// Vertices drawn in `w` inside [p0, p1) that show ink: opaque enough and
// neither the white of a card nor the grey of its outline.
int ink_vertices(ImGuiWindow* w, ImVec2 p0, ImVec2 p1) {
    int n = 0;
    for (const ImDrawVert& v : w->DrawList->VtxBuffer) {
        if (v.pos.x < p0.x || v.pos.x >= p1.x || v.pos.y < p0.y || v.pos.y >= p1.y) continue;
        const unsigned r = v.col & 0xFF, g = (v.col >> 8) & 0xFF, b = (v.col >> 16) & 0xFF, a = v.col >> 24;
        if (a < 128 || (r > 200 && g > 200 && b > 200)) continue;
        ++n;
    }
    return n;
}

struct SteadyDock : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    AppState s;
    HeadlessUi ui;
    std::string song;
    float dock_top = 0, dock_bottom = 0;

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        Track t;
        t.path = song = home / "song.wav";
        tsup::write_wav_const(t.path, 8000 * 60, 8000, 0.1);
        s.library.tracks.push_back(t);
        playback_set(s, 0);
        ASSERT_TRUE(s.playback.player.load(t.path));
        ASSERT_TRUE(tsup::wait_for([&] { return s.playback.player.ready(); }, 4000));
        s.chord_ui.detect_path = song;  // the tick starts no detection here
    }
    // 120 BPM in 4/4: 2-second bars, a chord change every bar.
    void write_chords() {
        ChordSheet sheet;
        sheet.bpm = 120;
        sheet.key = "C";
        sheet.downbeat = 0;
        const char* names[] = {"C", "G", "Am", "F"};
        for (int i = 0; i < 28; ++i) sheet.chords.push_back({2.0f * float(i), names[i % 4]});
        ASSERT_TRUE(chords_save(chords_path(song), sheet));
    }
    void draw() {
        update_app_chords(s);
        dock_rows_fit(s);
        ImGui::Dummy(ImVec2(10, 200));
        dock_top = ImGui::GetCursorScreenPos().y;
        draw_dock(s);
        dock_bottom = ImGui::GetCursorScreenPos().y;
    }
    void frame() {
        ui.frame([this] { draw(); });
    }
    void click(ImVec2 p) {
        ui.click(p, [this] { draw(); });
    }
};

// A detection that ends with chords, or with none, leaves the dock (and so
// the song list above it) exactly as high as it was while it ran.
TEST_F(SteadyDock, SongListKeepsItsHeightWhenDetectionStartsAndEnds) {
    struct Case {
        const char* what;
        int ends_as;
        bool sheet;
    } cases[] = {{"chords found", kDetectSaved, true}, {"none found", kDetectNothing, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(chords_path(song).c_str());
        s.chord_ui.detect_state->store(kDetectIdle);
        s.chord_ui.chords_song.clear();  // read afresh
        frame();
        frame();
        ASSERT_FALSE(s.chord_ui.loaded);
        const float before = under_content_h(s), drawn = dock_bottom - dock_top;
        EXPECT_NEAR(drawn, dock_h(s), 0.5f) << "the dock draws the height the song list leaves it";
        s.chord_ui.detect_state->store(kDetectRunning);
        frame();
        EXPECT_EQ(under_content_h(s), before);
        EXPECT_NEAR(dock_bottom - dock_top, drawn, 0.5f);
        // What the detection worker does at its end: the file, then the state.
        if (c.sheet) write_chords();
        s.chord_ui.detect_state->store(c.ends_as);
        frame();
        frame();
        EXPECT_EQ(s.chord_ui.loaded, c.sheet);
        EXPECT_EQ(under_content_h(s), before);
        EXPECT_NEAR(dock_bottom - dock_top, drawn, 0.5f);
        if (c.sheet) {
            EXPECT_NE(child("ChordSheet"), nullptr);
        }
    }
}

// "Detect chords" stays at the toolbar's left whatever the status says.
TEST_F(SteadyDock, DetectButtonKeepsItsPlaceWhateverTheStatusSays) {
    struct Case {
        int state;
        const char* status;
    } cases[] = {{kDetectIdle, "Chords: none yet"},
                 {kDetectNothing, "Chords: none found in this song"},
                 {kDetectUnsaved, "Chords: found, but they could not be saved beside the song"}};
    s.playback.player.stop();  // no decoded song: the tick starts no detection
    std::optional<ImVec2> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        s.chord_ui.detect_state->store(c.state);
        frame();
        ASSERT_EQ(chord_toolbar_status(s), c.status);
        ImGuiWindow* bar = child("ChordBar");
        ASSERT_NE(bar, nullptr);
        const std::optional<ImVec2> at = ui_find(
            ui, [this] { draw(); }, bar, ui_item_id(bar, "##detect"));
        ASSERT_TRUE(at.has_value()) << "no Detect chords button";
        if (!first) first = at;
        EXPECT_EQ(at->x, first->x) << "the button moved with the status";
        EXPECT_EQ(at->y, first->y);
    }
    // And it is where a click finds it.
    s.chord_ui.detect_state->store(kDetectIdle);
    s.chord_ui.detect_path.clear();
    click(*first);
    EXPECT_EQ(s.chord_ui.detect_path, song);
    for (int k = 0; k < 500 && s.chord_ui.detect_state->load() == kDetectRunning; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// On the frame the playhead crosses into the next chord, the Now half of the
// card still shows a chord name (the old one, about to sink away).
TEST_F(SteadyDock, NowCardIsNeverBlankOnTheFrameOfAChordChange) {
    write_chords();
    s.display.settings.show_next = true;
    s.playback.player.seek(1.9f);
    for (int i = 0; i < 30; ++i) frame();  // the rise of "C" has ended
    ImGuiWindow* bar = child("ChordBar");
    ASSERT_NE(bar, nullptr);
    // The card: 320 wide, ending 8 px left of the gear button, 4 px down, 36 high.
    const float gear_x = bar->Pos.x + bar->Size.x - 44;
    const ImVec2 card(gear_x - 8 - 320, bar->Pos.y + 4);
    const ImVec2 now0(card.x, card.y + 16), now1(card.x + 160 - 4, card.y + 36);
    const int settled = ink_vertices(bar, now0, now1);
    ASSERT_GT(settled, 0) << "no chord name in the Now half";
    for (float t : {2.05f, 4.05f, 6.05f}) {
        SCOPED_TRACE(t);
        const int before = s.chord_ui.cur_chord;
        s.playback.player.seek(t);
        frame();
        ASSERT_NE(s.chord_ui.cur_chord, before);
        EXPECT_GT(ink_vertices(child("ChordBar"), now0, now1), 0) << "the Now half was blank";
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_GT(ink_vertices(child("ChordBar"), now0, now1), 0);
    }
}

// Along a row the lens glides; onto the next row it lands at once, never
// somewhere between the two rows.
TEST_F(SteadyDock, LensJumpsToTheNextRowInsteadOfSweepingDiagonally) {
    write_chords();
    s.display_ui.dock_rows = 3;
    frame();
    ImGuiWindow* grid = child("ChordSheet");
    ASSERT_NE(grid, nullptr);
    SheetLayout L = sheet_layout_for(s.display.settings, grid->Pos, grid->Size.x, sheet_row_h(s), 0,
                                     int(s.chord_ui.bars.size()), s.display_ui.dock_rows);
    ASSERT_GE(L.cols, 2);
    const int last = L.cols - 1;  // the end of the first row
    s.playback.player.seek(s.chord_ui.bars[size_t(last)].t0 + 0.1f);
    for (int i = 0; i < 120 && s.chord_anim.lens_moving; ++i) frame();
    for (int i = 0; i < 120; ++i) frame();
    ASSERT_FALSE(s.chord_anim.lens_moving);
    const ChordAnim& a = s.chord_anim;
    const float row0_y = a.lens_pos[1];

    s.playback.player.seek(s.chord_ui.bars[size_t(last + 1)].t0 + 0.1f);
    frame();
    ASSERT_EQ(s.chord_ui.cur_bar, last + 1);
    L = sheet_layout_for(s.display.settings, grid->Pos, grid->Size.x, sheet_row_h(s), s.chord_ui.cur_bar,
                         int(s.chord_ui.bars.size()), s.display_ui.dock_rows);
    ImVec2 p0, p1;
    ASSERT_TRUE(sheet_cell_rect(L, last + 1, p0, p1));
    ASSERT_GT(p0.y, row0_y + 1);
    EXPECT_FLOAT_EQ(a.lens_pos[0], p0.x) << "the lens is on its way across the grid";
    EXPECT_FLOAT_EQ(a.lens_pos[1], p0.y);
    EXPECT_FLOAT_EQ(a.lens_pos[2], p1.x);
    EXPECT_FLOAT_EQ(a.lens_pos[3], p1.y);

    // Along the row it still glides.
    s.playback.player.seek(s.chord_ui.bars[size_t(last + 2)].t0 + 0.1f);
    frame();
    EXPECT_TRUE(a.lens_moving);
    EXPECT_FLOAT_EQ(a.lens_pos[1], p0.y);
    EXPECT_GT(a.lens_pos[0], p0.x);
}

// Switching pages changes the page below the switch, never the switch.
TEST_F(SteadyDock, DisplayWindowPageSwitchStaysPutFromPageToPage) {
    write_chords();
    s.chord_ui.settings_open = true;
    auto draw_window = [this] {
        update_app_chords(s);
        draw_chord_settings_window(s);
    };
    float top = -1, height0 = -1;
    bool heights_differ = false;
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        s.display_ui.page = page;
        for (int i = 0; i < 3; ++i) ui.frame(draw_window);  // auto-sizing settles
        ImGuiWindow* w = ImGui::FindWindowByName("##display");
        ASSERT_TRUE(w && w->Active);
        ASSERT_EQ(s.display_ui.page, page);
        if (top < 0) {
            top = w->Pos.y;
            height0 = w->Size.y;
        }
        heights_differ |= std::fabs(w->Size.y - height0) > 1;
        EXPECT_FLOAT_EQ(w->Pos.y, top) << "the page switch moved";
    }
    EXPECT_TRUE(heights_differ) << "the pages are all as high: the check above proves nothing";
}

}  // namespace
