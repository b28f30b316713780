// The lyric band on the headless harness (its clock moves 1/60 s a frame):
// the glide after a line change, the sweep with whole words, the inks, the
// splitter, and the ways into the Display window.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/headless_ui.h"
#include "support/support.h"
#include "app/ui_find.h"

namespace {

// Each test gets a fresh temporary HOME, so anything the style menu saves lands in its own folder.
// The song has eight lyric lines, one every 10 s from 0 to 70 s, and `t` is the song position that
// every frame feeds in.
struct LyricBand : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    AppState s;
    HeadlessUi ui;
    float t = 0.0f;  // song position

    void SetUp() override {
        s.display.loaded = true;
        for (float at : {0.0f, 10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f})
            s.lyrics.lines.push_back({at, "Line at " + std::to_string(int(at))});
        s.lyrics.loaded = true;
    }
    // The same `t` goes to the lyric lines and to the chord position, so the current line and the
    // current chord always agree within a frame.
    void draw() {
        s.lyrics.update(t);
        s.chord_ui.pos = t;
        draw_lyrics(s);
        draw_chord_settings_window(s);
    }
    void frame() {
        ui.frame([this] { draw(); });
    }
    // Seconds until the band rests within half a pixel.
    float settle_time() {
        // A line step in pixels. At size 20, 0.55 * 20 = 11 is below the floor of 13, so the step
        // is 1.5 * 13 = 19.5 px.
        const float step = 1.5f * std::max(0.55f * s.display.settings.lyr_size, 13.0f);
        int frames = 0;
        // A glide of 20 is one whole step, so the offset is glide / 20 * step pixels; with a 19.5
        // px step, a glide of 0.5 is about 0.49 px and counts as settled. The cap of 600 frames
        // (10 s) stops a glide that never settles, and the timing check then fails.
        while (std::fabs(s.lyrics_ui.glide) / 20.0f * step >= 0.5f && frames < 600) {
            frame();
            ++frames;
        }
        return float(frames) / 60.0f;
    }
};

TEST_F(LyricBand, ANewLineSlidesInAndSettlesInAboutFourTenthsOfASecond) {
    t = 5;
    frame();
    frame();
    // Two frames on the same line leave no glide at all.
    EXPECT_EQ(s.lyrics_ui.glide, 0.0f);
    t = 12;  // the next line
    frame();
    EXPECT_GT(s.lyrics_ui.glide, 15.0f);  // one step down, springing back up
    EXPECT_TRUE(lyrics_view_moving(s));
    // The extra 1/60 s counts the frame that started the glide.
    EXPECT_NEAR(settle_time() + 1 / 60.0f, 0.4f, 0.05f);
    // Half a second more, so the band is surely at rest.
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_FALSE(lyrics_view_moving(s));
    // Back one line slides the other way.
    t = 5;
    frame();
    EXPECT_LT(s.lyrics_ui.glide, -15.0f);
    EXPECT_NEAR(settle_time() + 1 / 60.0f, 0.4f, 0.05f);
    // A seek of more than three lines jumps without sliding.
    t = 45;
    frame();
    EXPECT_EQ(s.lyrics_ui.glide, 0.0f);
}

TEST_F(LyricBand, TheSweepFollowsTheLineOrWholeWords) {
    ImFont* f = ImGui::GetIO().Fonts->Fonts[0];
    const std::string text = "Hello world again";
    // `w` is the full line's width at size 20; the sung edge is measured against it and against
    // the widths of the leading words.
    const float w = chord_text_size(f, 20, text).x;
    const float hello = chord_text_size(f, 20, "Hello").x, world = chord_text_size(f, 20, "Hello world").x;
    struct Case {
        bool snap;
        float frac, want;
    } cases[] = {
        {false, 0.0f, 0.0f}, {false, 0.5f, 0.5f * w}, {false, 1.5f, w}, {true, 0.0f, 0.0f}, {true, 0.01f, hello},
        {true, 0.3f, hello}, {true, 0.4f, world},     {true, 0.8f, w},  {true, 1.0f, w},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(lyric_sung_edge(f, 20, text, c.snap, c.frac), c.want, 0.01f) << c.snap << " " << c.frac;
    EXPECT_NEAR(lyric_sung_edge(f, 20, "", true, 0.5f), 0.0f, 0.01f);
}

TEST_F(LyricBand, TheCurrentLineIsSungAfterItsStartToTheNext) {
    t = 15;
    s.lyrics.update(t);
    s.chord_ui.pos = t;
    EXPECT_NEAR(lyric_frac(s), 0.5f, 1e-4);
    t = 72;  // the last line counts as four seconds long
    s.lyrics.update(t);
    s.chord_ui.pos = t;
    // The last line starts at 70 s and counts as 4 s long, so at 72 s: 2 / 4 = 0.5.
    EXPECT_NEAR(lyric_frac(s), 0.5f, 1e-4);
    s.lyrics.update(-1);
    // Before the first line starts, the fraction is zero.
    EXPECT_EQ(lyric_frac(s), 0.0f);
}

TEST_F(LyricBand, InksFollowTheSettingAndTheChords) {
    auto same = [](ImVec4 a, ImVec4 b) {
        return std::fabs(a.x - b.x) < 1e-5 && std::fabs(a.y - b.y) < 1e-5 && std::fabs(a.z - b.z) < 1e-5;
    };
    // Without chords every ink draws the plain text colour.
    for (int ink = 0; ink <= 3; ++ink) {
        s.display.settings.lyr_ink = ink;
        EXPECT_EQ(lyric_current_ink(s).mode, LyricInk::Plain) << ink;
    }
    s.chord_ui.loaded = true;
    s.chord_ui.sheet.chords = {{0.0f, "C"}, {8.0f, "G"}};
    s.chord_ui.cur_chord = 0;
    // C and G are pitch classes 0 and 7, the two chords of this sheet.
    const ImVec4 c = lyric_ink_color(0, false), g = lyric_ink_color(7, false);
    struct Case {
        int ink;
        LyricInk::Mode mode;
        ImVec4 a, b;
    } cases[] = {
        {0, LyricInk::Plain, {}, {}}, {1, LyricInk::Solid, c, c}, {2, LyricInk::Sung, c, c}, {3, LyricInk::Sung, c, g}};
    for (const Case& k : cases) {
        s.display.settings.lyr_ink = k.ink;
        LyricInk got = lyric_current_ink(s);
        EXPECT_EQ(got.mode, k.mode) << k.ink;
        if (k.mode != LyricInk::Plain) {
            EXPECT_TRUE(same(got.a, k.a)) << k.ink;
            EXPECT_TRUE(same(got.b, k.b)) << k.ink;
        }
    }
    // A song of one chord sweeps in that one colour.
    s.chord_ui.sheet.chords = {{0.0f, "D"}};
    s.display.settings.lyr_ink = 3;
    LyricInk one = lyric_current_ink(s);
    EXPECT_TRUE(same(one.a, one.b));
    // On a tinted background the inks are darker.
    s.display.settings.lyr_bg = 1;
    // The tinted background is compared on the red and green channels added together.
    EXPECT_LT(lyric_current_ink(s).a.x + lyric_current_ink(s).a.y, one.a.x + one.a.y);
}

TEST_F(LyricBand, ContextLinesFadeWithDistanceAndTakeTheirInk) {
    s.lyrics.update(25);  // line 2 is current
    const ImVec4 grey = lyric_ctx_color(s, -1);
    EXPECT_NEAR(grey.x, 0.3f, 1e-5);
    EXPECT_NEAR(grey.w, 0.6f, 1e-5);
    EXPECT_NEAR(lyric_ctx_color(s, 2).w, 0.34f, 1e-5);
    EXPECT_NEAR(lyric_ctx_color(s, -4).w, 0.18f, 1e-5);
    s.chord_ui.loaded = true;
    s.chord_ui.sheet.chords = {{0.0f, "C"}, {20.0f, "A"}, {30.0f, "E"}};
    s.chord_ui.cur_chord = 1;
    s.display.settings.lyr_ctx_ink = 2;  // each line in its own chord's colour
    float h, sat, v;
    ImVec4 next = lyric_ctx_color(s, 1);
    ImGui::ColorConvertRGBtoHSV(next.x, next.y, next.z, h, sat, v);
    EXPECT_NEAR(h, note_hue(4), 1e-3);   // line 3 at 30 s: E
    s.display.settings.lyr_ctx_ink = 1;  // hue ramp around the current chord, A
    ImVec4 above = lyric_ctx_color(s, -1);
    ImGui::ColorConvertRGBtoHSV(above.x, above.y, above.z, h, sat, v);
    // In ramp mode the hue starts from the current chord, A (pitch class 9), and one line above
    // shifts it by -0.08.
    EXPECT_NEAR(h, note_hue(9) - 0.08f, 1e-3);
}

TEST_F(LyricBand, TheSplitterStepsContextLines) {
    struct Case {
        int lines, steps;
        bool dbl;
        int want;
    } cases[] = {{2, 1, false, 3}, {5, 2, false, 5}, {1, -3, false, 0}, {4, 0, true, 2}, {0, 0, true, 2}};
    for (const Case& c : cases) EXPECT_EQ(lyrics_splitter_lines(c.lines, c.steps, c.dbl), c.want);
}

TEST_F(LyricBand, RightClickAndMoreOpenTheDisplayWindowOnItsLyricsPage) {
    t = 5;
    frame();
    ImGuiWindow* band = ui_window("/Lyrics_");
    ASSERT_NE(band, nullptr);
    s.display_ui.page = 2;
    const ImVec2 mid(band->Pos.x + band->Size.x / 2, band->Pos.y + band->Size.y / 2);
    // The last argument, 1, makes this a right click.
    ui.click(
        mid, [this] { draw(); }, 1);
    frame();
    EXPECT_TRUE(s.chord_ui.settings_open);
    // Page 0 is the lyrics page. Page 2 was set beforehand so that this change shows.
    EXPECT_EQ(s.display_ui.page, 0);

    // Closed again, then through the Style menu's "More...".
    s.chord_ui.settings_open = false;
    s.display_ui.page = 3;
    frame();
    // The pointer rests on the band first, so the next frame can show the Style button that is
    // clicked below.
    ui.mouse(mid);
    frame();
    // The Style button sits 80 px in from the band's right edge and 14 px down.
    const ImVec2 style(band->Pos.x + band->Size.x - 80, band->Pos.y + 14);
    ui.click(style, [this] { draw(); });
    ImGuiWindow* menu = ui_popup();
    ASSERT_NE(menu, nullptr);
    auto more = ui_find(
        ui, [this] { draw(); }, menu, ui_item_id(menu, "More..."));
    ASSERT_TRUE(more.has_value());
    ui.click(*more, [this] { draw(); });
    frame();
    EXPECT_TRUE(s.chord_ui.settings_open);
    EXPECT_EQ(s.display_ui.page, 0);
}

TEST_F(LyricBand, AStyleFromTheMenuIsAppliedAndSaved) {
    t = 5;
    frame();
    ImGuiWindow* band = ui_window("/Lyrics_");
    ASSERT_NE(band, nullptr);
    ui.mouse(ImVec2(band->Pos.x + 300, band->Pos.y + 40));
    frame();
    ui.click(ImVec2(band->Pos.x + band->Size.x - 80, band->Pos.y + 14), [this] { draw(); });
    ImGuiWindow* menu = ui_popup();
    ASSERT_NE(menu, nullptr);
    auto flip = ui_find(
        ui, [this] { draw(); }, menu, ui_item_id(menu, "Word flip"));
    ASSERT_TRUE(flip.has_value());
    ui.click(*flip, [this] { draw(); });
    // "Word flip" is preset 6 in the settings the menu just applied.
    EXPECT_EQ(lyric_preset_match(s.display.settings), 6);
    EXPECT_TRUE(display_settings_flush(s));
    // Loading the saved file back from the temporary HOME gives the same preset, which shows the
    // flush wrote it.
    EXPECT_EQ(lyric_preset_match(chord_settings_load(chord_settings_file())), 6);
}

}  // namespace
