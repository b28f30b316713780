// The Display window on the headless harness (its clock moves 1/60 s a
// frame): tap tempo, the Song page's edits reaching the chord file, presets,
// "Reset to defaults", the pages offered, and the keys that open and close it.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/support.h"
#include "app/ui_find.h"

namespace {

TEST(TapTempo, FourTapsSetTheTempoAndAPauseStartsAgain) {
    std::vector<double> taps;
    float bpm = 97.0f;
    EXPECT_FALSE(display_tap(taps, 10.0, bpm));
    EXPECT_FALSE(display_tap(taps, 10.5, bpm));
    EXPECT_FALSE(display_tap(taps, 11.0, bpm));
    EXPECT_EQ(bpm, 97.0f);  // three taps leave it alone
    EXPECT_TRUE(display_tap(taps, 11.5, bpm));
    EXPECT_NEAR(bpm, 120.0f, 1e-3);
    EXPECT_TRUE(display_tap(taps, 11.9, bpm));  // the series goes on: 4 gaps over 1.9 s
    EXPECT_NEAR(bpm, 4 * 60 / 1.9f, 1e-3);
    EXPECT_FALSE(display_tap(taps, 14.0, bpm));  // more than 2 s later: a new series
    EXPECT_EQ(taps.size(), 1u);
    // Frantic tapping stays within the tempo field's range.
    for (double t = 20; t < 20.2; t += 0.01) display_tap(taps, t, bpm);
    EXPECT_EQ(bpm, 300.0f);
}

struct DisplayWindow : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    AppState s;
    HeadlessUi ui;
    std::string song;

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        song = home / "song.wav";
        tsup::write_wav_const(song, 8000 * 20, 8000, 0.0);
        Track t;
        t.path = song;
        s.library.tracks.push_back(t);
        playback_set(s, 0);
        ASSERT_TRUE(s.playback.player.load(song));
        for (int k = 0; k < 400 && !s.playback.player.ready(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.chord_ui.detect_path = song;  // no detection here
    }
    void with_chords() {
        ChordSheet sheet;
        sheet.key = "C";
        sheet.bpm = 90;
        sheet.chords = {{0.0f, "C"}, {4.0f, "G"}};
        ASSERT_TRUE(chords_save(chords_path(song), sheet));
    }
    void draw() {
        update_app_chords(s);
        handle_view_keys(s);
        draw_chord_settings_window(s);
    }
    void frame() {
        ui.frame([this] { draw(); });
    }
    void idle(int frames) {
        for (int i = 0; i < frames; ++i) frame();
    }
    ImGuiWindow* window() {
        ImGuiWindow* w = ImGui::FindWindowByName("##display");
        return w && w->Active ? w : nullptr;
    }
    std::optional<ImVec2> find(const char* label, std::initializer_list<int> ints = {}) {
        ImGuiWindow* w = window();
        if (!w) return std::nullopt;
        return ui_find(
            ui, [this] { draw(); }, w, ui_item_id(w, label, ints));
    }
    void click(ImVec2 p) {
        ui.click(p, [this] { draw(); });
    }
    ChordSheet saved_sheet() {
        ChordSheet sh;
        chords_load(chords_path(song), sh);
        return sh;
    }
};

TEST_F(DisplayWindow, TapTempoOnTheSongPageSetsAndSavesTheTempo) {
    with_chords();
    s.chord_ui.settings_open = true;
    s.display_ui.page = 4;
    frame();
    auto tap = find("Tap tempo");
    ASSERT_TRUE(tap.has_value());
    // Four taps half a second apart (a click takes three frames).
    for (int i = 0; i < 4; ++i) {
        click(*tap);
        if (i == 3) break;
        idle(27);
        EXPECT_NEAR(s.chord_ui.sheet.bpm, 90.0f, 1e-3) << "after tap " << i + 1;
    }
    EXPECT_NEAR(s.chord_ui.sheet.bpm, 120.0f, 0.01f);
    EXPECT_NEAR(saved_sheet().bpm, 120.0f, 0.01f);
    EXPECT_EQ(saved_sheet().chords.size(), 2u);
    // A pause of more than two seconds starts a new series.
    idle(130);
    click(*tap);
    EXPECT_EQ(s.chord_ui.tap_times.size(), 1u);
    EXPECT_NEAR(s.chord_ui.sheet.bpm, 120.0f, 0.01f);
}

TEST_F(DisplayWindow, TheSongPageEditsTheKeyAndTheDownbeat) {
    with_chords();
    s.chord_ui.settings_open = true;
    s.display_ui.page = 4;
    frame();
    auto key = find("##key");
    ASSERT_TRUE(key.has_value());
    click(*key);
    ImGui::GetIO().AddInputCharacter('m');
    idle(2);
    EXPECT_EQ(s.chord_ui.sheet.key, "Cm");
    EXPECT_EQ(saved_sheet().key, "Cm");
    s.playback.player.seek(3.25f);
    auto bar = find("Bar starts now");
    ASSERT_TRUE(bar.has_value());
    click(*bar);
    EXPECT_NEAR(saved_sheet().downbeat, 3.25f, 0.01f);
    // The chord tick does not read back what the page just saved.
    const int64_t seen = s.chord_ui.chord_mtime;
    idle(90);
    EXPECT_EQ(s.chord_ui.chord_mtime, seen);
    EXPECT_NEAR(s.chord_ui.sheet.downbeat, 3.25f, 0.01f);
}

// The page's edit is saved onto the file as the tool last left it: a chord the
// tool added after the player read the sheet stays. While the tool holds the
// sheet, the edit waits (the frame does not), and is saved once it is free.
TEST_F(DisplayWindow, SongPageEditsKeepTheToolsChangesAndWaitForItsLock) {
    with_chords();
    s.chord_ui.settings_open = true;
    s.display_ui.page = 4;
    frame();
    ASSERT_EQ(s.chord_ui.sheet.chords.size(), 2u);
    s.chord_ui.next_check = 1e9;  // the tick has not noticed the tool's edit yet
    ChordSheet tools = saved_sheet();
    tools.chords.push_back({8.0f, "Am"});
    ASSERT_TRUE(chords_save(chords_path(song), tools));
    s.playback.player.seek(2.5f);
    auto bar = find("Bar starts now");
    ASSERT_TRUE(bar.has_value());
    click(*bar);
    EXPECT_NEAR(saved_sheet().downbeat, 2.5f, 0.01f);
    EXPECT_EQ(saved_sheet().chords.size(), 3u) << "the tool's chord was lost";
    idle(2);
    EXPECT_EQ(s.chord_ui.sheet.chords.size(), 3u) << "the merged sheet is read back";
    EXPECT_NEAR(s.chord_ui.sheet.downbeat, 2.5f, 0.01f);

    const std::string before = tsup::read_file(chords_path(song));
    {
        ChordsLock tool(song);
        ASSERT_GE(tool.fd, 0);
        s.playback.player.seek(6.0f);
        click(*bar);
        idle(3);
        EXPECT_EQ(tsup::read_file(chords_path(song)), before) << "saved while the tool held the sheet";
        EXPECT_TRUE(s.chord_ui.song_pending);
        EXPECT_NEAR(s.chord_ui.sheet.downbeat, 6.0f, 0.01f);
    }
    frame();
    EXPECT_FALSE(s.chord_ui.song_pending);
    EXPECT_NEAR(saved_sheet().downbeat, 6.0f, 0.01f);
    EXPECT_EQ(saved_sheet().chords.size(), 3u);

    // The window closes while the tool holds the sheet: the edit waits for
    // the lock instead of going with the window.
    auto tool = std::make_unique<ChordsLock>(song);
    ASSERT_GE(tool->fd, 0);
    s.playback.player.seek(7.0f);
    click(*bar);
    ASSERT_TRUE(s.chord_ui.song_pending);
    EXPECT_FALSE(display_song_flush_at_quit(s, 0.1)) << "a stuck tool must not hold the close for ever";
    std::thread tool_done([t = std::move(tool)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.reset();
    });
    EXPECT_TRUE(display_song_flush_at_quit(s, 3.0));
    tool_done.join();
    EXPECT_NEAR(saved_sheet().downbeat, 7.0f, 0.01f);
}

TEST_F(DisplayWindow, WithoutChordsTheSongPageIsNotOffered) {
    s.chord_ui.settings_open = true;
    s.display_ui.page = 4;
    frame();
    EXPECT_EQ(s.display_ui.page, 0);
    EXPECT_FALSE(find("Tap tempo").has_value());
}

TEST_F(DisplayWindow, APresetCardAppliesAndSaves) {
    s.chord_ui.settings_open = true;
    frame();
    auto card = find("card", {7});  // "Serif two-tone"
    ASSERT_TRUE(card.has_value());
    click(*card);
    EXPECT_EQ(lyric_preset_match(s.display.settings), 7);
    EXPECT_TRUE(display_settings_flush(s));  // what the pause after a change would write
    EXPECT_EQ(lyric_preset_match(chord_settings_load(chord_settings_file())), 7);
}

TEST_F(DisplayWindow, ResetPutsEverySettingBackIncludingTheZooms) {
    ChordSettings cs;
    cs.album_tile = 250;
    cs.list_zoom = 1.5f;
    cs.lyr_size = 50;
    cs.capo = 3;
    ASSERT_TRUE(chord_settings_save(chord_settings_file(), cs));
    s.chord_ui.settings_open = true;
    s.display_ui.page = 1;  // a page short enough to show the button unscrolled
    frame();
    EXPECT_EQ(s.display.settings.album_tile, 250.0f);
    auto reset = find("Reset to defaults");
    ASSERT_TRUE(reset.has_value());
    click(*reset);
    EXPECT_TRUE(display_settings_flush(s));
    const std::string text = tsup::read_file(chord_settings_file());
    EXPECT_EQ(text, chord_settings_text(ChordSettings{}));
}

TEST_F(DisplayWindow, CtrlCommaTogglesItAndEscapeClosesIt) {
    frame();
    ui.key(
        GLFW_KEY_COMMA, [this] { draw(); }, true);
    EXPECT_TRUE(s.chord_ui.settings_open);
    EXPECT_NE(window(), nullptr);
    ui.key(
        GLFW_KEY_COMMA, [this] { draw(); }, true);
    EXPECT_FALSE(s.chord_ui.settings_open);
    frame();
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(s.display_ui.size[0], 0.0f);
    ui.key(
        GLFW_KEY_COMMA, [this] { draw(); }, true);
    ui.key(GLFW_KEY_ESCAPE, [this] { draw(); });
    EXPECT_FALSE(s.chord_ui.settings_open);
}

}  // namespace
