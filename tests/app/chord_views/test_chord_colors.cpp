// The chord colour model: note hues, shown pitch classes under transpose and
// capo, the function and root inks, the glide into the next chord, the rise
// of the Now card, and the spring.
#include <gtest/gtest.h>

#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

void expect_col(ImVec4 got, ImVec4 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

struct ColourState {
    AppState s;
    explicit ColourState(std::vector<ChordEv> chords, std::string key = "") {
        s.chord_ui.loaded = true;
        s.chord_ui.sheet.chords = std::move(chords);
        s.chord_ui.sheet.key = std::move(key);
    }
};

TEST(ChordColours, NoteHuesAndTheirColours) {
    EXPECT_FLOAT_EQ(note_hue(0), 0.0f);
    EXPECT_FLOAT_EQ(note_hue(7), 170.0f / 360.0f);
    EXPECT_FLOAT_EQ(note_hue(-1), 280.0f / 360.0f);  // wraps to B
    EXPECT_FLOAT_EQ(note_hue(14), note_hue(2));
    // C: the strong colour is a deep red, the pale one a light pink.
    expect_col(note_color(0), ImVec4(0.68f, 0.68f * 0.15f, 0.68f * 0.15f, 1), "C strong");
    expect_col(note_bg(0), ImVec4(1, 0.8f, 0.8f, 1), "C pale");
}

TEST(ChordColours, ShownPitchClassFollowsTransposeAndCapo) {
    ColourState c({{0, "Am"}, {2, "N.C."}, {4, "Bb/D"}});
    AppState& s = c.s;
    struct Case {
        int transpose, capo, chord, want;
    } cases[] = {
        {0, 0, 0, 9},   {2, 0, 0, 11}, {0, 2, 0, 7}, {3, 0, 0, 0}, {0, 0, 2, 10}, {0, 0, 1, -1},  // not a chord
        {0, 0, 3, -1},                                                                            // out of range
        {0, 0, -1, -1},
    };
    for (const Case& k : cases) {
        s.display.settings.transpose = k.transpose;
        s.display.settings.capo = k.capo;
        EXPECT_EQ(chord_pc(s, k.chord), k.want) << k.transpose << " " << k.capo << " " << k.chord;
    }
}

TEST(ChordColours, TintByTheColourSetting) {
    ColourState keyed({{0, "C"}}, "C");
    AppState& s = keyed.s;
    s.display.settings.color = 1;
    expect_col(chord_tint(s, "G7"), col_vec(kFnDomC), "G in C is tension");
    expect_col(chord_tint(s, "F"), col_vec(kFnSubC), "F in C is away");
    expect_col(chord_tint(s, "Am"), col_vec(kFnTonicC), "Am in C is home");
    expect_col(chord_tint(s, "C#"), col_vec(kText), "C# in C is other");
    // Without a key, function colours leave every chord plain.
    ColourState keyless({{0, "C"}});
    keyless.s.display.settings.color = 1;
    for (const char* name : {"C", "G", "Am", "F#m7"}) expect_col(chord_tint(keyless.s, name), col_vec(kText), name);
    s.display.settings.color = 2;
    s.display.settings.capo = 2;
    expect_col(chord_tint(s, "A"), note_color(7), "A under capo 2 is a G shape");
    expect_col(chord_tint(s, "N.C."), col_vec(kText), "no chord");
    s.display.settings.color = 0;
    expect_col(chord_tint(s, "A"), col_vec(kText), "plain");
}

TEST(ChordColours, SoftAndStrong) {
    ColourState c({{0, "C"}, {2, "?"}});
    AppState& s = c.s;
    expect_col(chord_soft(s, 0, 0.0f), ImVec4(1, 1, 1, 1), "no amount is white");
    expect_col(chord_soft(s, 0, 1.0f), note_bg(0), "full amount is the pale colour");
    expect_col(chord_soft(s, 0, 0.4f), ImVec4(1, 0.92f, 0.92f, 1), "40 percent");
    expect_col(chord_soft(s, 1, 1.0f), ImVec4(1 - 13 / 255.0f, 1 - 13 / 255.0f, 1 - 8 / 255.0f, 1), "unknown");
    expect_col(chord_strong(s, 1), col_vec(kTextMuted), "unknown strong");
    expect_col(chord_strong(s, 0), note_color(0), "C strong");
}

TEST(ChordColours, GlideIntoTheNextChord) {
    // 120 BPM: a beat is 0.5 s; 4 blend beats give a 2 s window before the
    // change at 4 s (shorter than 0.6 of the 4 s chord).
    ColourState c({{0, "C"}, {4, "G"}});
    AppState& s = c.s;
    s.chord_ui.sheet.bpm = 120;
    s.chord_ui.cur_chord = 0;
    struct Case {
        float pos, want;
    } cases[] = {{1.0f, 0}, {2.0f, 0}, {3.0f, 0.5f}, {3.5f, 0.84375f}, {4.0f, 1}};
    for (const Case& k : cases) {
        s.chord_ui.pos = k.pos;
        EXPECT_NEAR(chord_blend(s), k.want, 1e-5) << k.pos;
    }
    s.chord_ui.pos = 3.0f;
    expect_col(chord_now_strong(s), col_lerp(note_color(0), note_color(7), 0.5f), "halfway");
    // No glide: colours switch exactly at the change.
    s.display.settings.blend_beats = 0;
    s.chord_ui.pos = 3.99f;
    EXPECT_EQ(chord_blend(s), 0.0f);
    expect_col(chord_now_soft(s, 1), note_bg(0), "still C");
    // The last chord has nothing to glide into.
    s.display.settings.blend_beats = 4;
    s.chord_ui.cur_chord = 1;
    s.chord_ui.pos = 5;
    EXPECT_EQ(chord_blend(s), 0.0f);
}

TEST(ChordColours, NowCardRisesAfterEachChange) {
    ColourState c({{0, "C"}, {4, "G"}});
    AppState& s = c.s;
    s.chord_ui.cur_chord = 0;
    EXPECT_FLOAT_EQ(chord_now_rise(s, 10.0), 0.0f);
    EXPECT_FLOAT_EQ(chord_now_rise(s, 10.14), 0.875f);
    EXPECT_FLOAT_EQ(chord_now_rise(s, 11.0), 1.0f);
    s.chord_ui.cur_chord = 1;
    EXPECT_FLOAT_EQ(chord_now_rise(s, 12.0), 0.0f);
}

TEST(ChordColours, LyricBackgroundEasesTowardTheChord) {
    ColourState c({{0, "C"}});
    AppState& s = c.s;
    s.chord_ui.cur_chord = 0;
    expect_col(chord_lyrics_bg(s, 1.0f), ImVec4(1, 1, 1, 1), "white background setting");
    s.display.settings.lyr_bg = 1;
    ImVec4 half = chord_lyrics_bg(s, 0.05f * std::log(2.0f));
    EXPECT_NEAR(half.y, 0.9f, 1e-4);  // half way from 1 to 0.8
    expect_col(chord_lyrics_bg(s, 5.0f), note_bg(0), "settled");
}

TEST(ChordColours, SpringSettlesAndCapsItsStep) {
    float pos = 0, vel = 0;
    for (int i = 0; i < 60; ++i) spring_step(pos, vel, 100, 0.35f, 1 / 60.0f);
    EXPECT_NEAR(pos, 100, 0.5f);
    EXPECT_LE(pos, 100.01f);  // critically damped: no overshoot
    float a = 0, av = 0, b = 0, bv = 0;
    spring_step(a, av, 10, 0.35f, 5.0f);
    spring_step(b, bv, 10, 0.35f, 0.1f);
    EXPECT_FLOAT_EQ(a, b);
    float c = 3, cv = 1;
    spring_step(c, cv, 10, 0.35f, 0.0f);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(cv, 1);
}

}  // namespace
