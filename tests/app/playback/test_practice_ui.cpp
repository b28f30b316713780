// Practice in the player without a window: the keys change the playing
// song's speed and transpose, keep them in practice.toml as undoable steps,
// and the chord names follow the transpose.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "core/history_locked.h"
#include "app/chord_views/chord_views.h"
#include "app/devices/devices.h"
#include "app/playback/playback.h"
#include "app/look/look.h"
#include "core/history.h"
#include "core/points.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct PracticeUiTest : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string song = home.dir / "a.wav";

    void SetUp() override {
        apply_music_theme();
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, kRate * 20, kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "Take";
        t.duration = 20;
        s.library.tracks.push_back(t);
        s.library.catalog_path = default_catalog();
        ASSERT_EQ(track_start(s, 0, 0), 0);
        frame();
    }
    void draw() {
        practice_tick(s);
        handle_practice_keys(s);
        draw_transport(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    void key(int k, bool shift = false) {
        ui.key(
            k, [&] { draw(); }, false, shift);
    }
    // What practice.toml holds once the changes filed so far are written.
    PracticeSet stored() {
        practice_saves_wait(*s.practice.saves);
        return practice_of(practice_load(practice_file()), song);
    }
};

TEST_F(PracticeUiTest, KeysChangeSpeedAndTransposeAndKeepThem) {
    struct Step {
        int key;
        bool shift;
        PracticeSet want;
    };
    const Step steps[] = {
        {GLFW_KEY_MINUS, false, {95, 0}}, {GLFW_KEY_MINUS, false, {90, 0}}, {GLFW_KEY_EQUAL, true, {90, 1}},
        {GLFW_KEY_MINUS, true, {90, 0}},  {GLFW_KEY_MINUS, true, {90, -1}}, {GLFW_KEY_0, false, {100, 0}},
    };
    for (const Step& st : steps) {
        key(st.key, st.shift);
        EXPECT_EQ(stored(), st.want);
        EXPECT_EQ(s.playback.player.speed_pct(), st.want.speed_pct);
        EXPECT_EQ(s.playback.player.semitones(), st.want.semitones);
    }
    // Each change was a step of the shared history: undo gives back the
    // one before, and the player takes it from the file.
    EXPECT_EQ(hist_undo(), "Speed 100%");
    frame();
    EXPECT_EQ(s.playback.player.speed_pct(), 90);
    EXPECT_EQ(s.playback.player.semitones(), -1);
}

// The frame never waits for practice.toml or the history: the change is
// heard at once and written by a worker once the lock is free; a lock that
// stays taken ends in a said failure, the change still heard.
TEST_F(PracticeUiTest, ChangesAreHeardAtOnceAndWrittenOffTheFrame) {
    {
        HistLock held;  // another program is saving
        const auto t0 = std::chrono::steady_clock::now();
        key(GLFW_KEY_MINUS);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
        EXPECT_EQ(s.playback.player.speed_pct(), 95);
        EXPECT_EQ(practice_of(practice_load(practice_file()), song).speed_pct, 100) << "not written under the lock";
        frame();
        EXPECT_EQ(s.playback.player.speed_pct(), 95) << "a pending change is not undone by a reread";
    }
    EXPECT_EQ(stored().speed_pct, 95);
    frame();
    EXPECT_EQ(s.practice.message, "");

    HistLock forever;
    key(GLFW_KEY_MINUS);
    practice_saves_wait(*s.practice.saves);  // gives up after a few seconds
    frame();
    EXPECT_NE(s.practice.message.find("Practice not saved"), std::string::npos) << s.practice.message;
    EXPECT_EQ(s.playback.player.speed_pct(), 90);
    EXPECT_EQ(practice_of(practice_load(practice_file()), song).speed_pct, 95);
}

TEST_F(PracticeUiTest, SpeedStopsAtItsLimits) {
    for (int i = 0; i < 14; ++i) key(GLFW_KEY_MINUS);
    EXPECT_EQ(stored().speed_pct, 50);
    for (int i = 0; i < 25; ++i) key(GLFW_KEY_EQUAL);
    EXPECT_EQ(stored().speed_pct, 150);
}

TEST_F(PracticeUiTest, CountInAndClickKeysToggle) {
    key(GLFW_KEY_K);
    key(GLFW_KEY_M);
    EXPECT_TRUE(s.practice.count_in);
    EXPECT_TRUE(s.practice.click);
    key(GLFW_KEY_K);
    EXPECT_FALSE(s.practice.count_in);
}

TEST_F(PracticeUiTest, ChordNamesFollowTheTranspose) {
    s.chord_ui.sheet.key = "C";
    s.display.settings.capo = 0;
    EXPECT_EQ(chord_label(s, "Am7"), "Am7");
    key(GLFW_KEY_EQUAL, true);
    key(GLFW_KEY_EQUAL, true);
    EXPECT_EQ(chord_label(s, "Am7"), "Bm7");
    s.display.settings.transpose = 1;  // the display setting adds on top
    EXPECT_EQ(chord_label(s, "G"), "Bb");
    s.display.settings.capo = 3;  // and the capo still applies
    EXPECT_EQ(chord_label(s, "G"), "G");
}

// Phone cuts carry each song's speed and key only when asked; songs sent
// uncut (no points) are never stretched.
TEST_F(PracticeUiTest, PhoneCutsBakeThePracticeWhenAsked) {
    key(GLFW_KEY_MINUS);
    key(GLFW_KEY_EQUAL, true);
    ASSERT_TRUE(io_store_save({{song, {2.0f, 10.0f}}}, io_store_file()));
    s.library.scan_root = home.dir / "Music";
    PhoneCut plain = app_phone_cuts(s, {song}).front();
    ASSERT_FALSE(plain.dir.empty());
    EXPECT_EQ(plain.speed_pct, 100);
    EXPECT_EQ(plain.semitones, 0);
    s.practice.phone_bake = true;
    PhoneCut baked = app_phone_cuts(s, {song}).front();
    EXPECT_EQ(baked.speed_pct, 95);
    EXPECT_EQ(baked.semitones, 1);
    EXPECT_NE(phone_cut_key(baked, 1, 2), phone_cut_key(plain, 1, 2));
}

}  // namespace
