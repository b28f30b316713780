// The volume control of the transport bar, driven with a pointer in
// headless frames: the wheel steps it, the speaker mutes, the slider sets
// it, and the click's level shows only while there is a click to hear.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>

#include "../headless_ui.h"
#include "../ui_find.h"
#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "support/points_support.h"

namespace {

TEST(TransportVolume, LayoutKeepsClearOfTheSeekTimeAndThePracticeControls) {
    // The widths cover both branches of the right limit: at 600 the practice controls would start
    // at 398, short of 460, so the limit is the window edge; at 2400 they fit.
    for (float w : {600.0f, 800.0f, 1000.0f, 1160.0f, 1344.0f, 2400.0f}) {
        SCOPED_TRACE(w);
        VolumeLayout v = transport_volume_layout(w);
        ASSERT_TRUE(v.shown);
        // For a width of 800 this puts the speaker at 608 or further right.
        EXPECT_GE(v.x, 0.7f * w + 48.0f) << "over the song's length";
        const float practice_x = w - 202.0f;
        const float right = practice_x >= 0.7f * w + 40.0f ? practice_x - 10.0f : w - 12.0f;
        // The speaker takes 20 px, and a shown slider adds a 4 px gap plus its width; all of it
        // must end by the right limit, with 0.01 of float slack.
        EXPECT_LE(v.x + 20.0f + (v.slider > 0 ? v.slider + 4.0f : 0.0f), right + 0.01f);
        // A slider is either dropped or at least 36 px wide.
        EXPECT_TRUE(v.slider == 0.0f || v.slider >= 36.0f);
    }
    EXPECT_GT(transport_volume_layout(1160.0f).slider, 0.0f);
    EXPECT_FALSE(transport_volume_layout(60.0f).shown);
}

TEST(TransportVolume, WheelNotchesStayOnTheGrid) {
    struct Case {
        float from, wheel, want;
    };
    // Notches land on the 0.05 grid: 0.33 up one gives 0.4, a quarter notch still moves a full
    // step, and results clamp to 0..1.
    const Case cases[] = {{0.5f, 1, 0.55f}, {0.5f, -2, 0.4f},     {0.97f, 1, 1.0f}, {0.02f, -1, 0.0f},
                          {0.33f, 1, 0.4f}, {0.5f, 0.25f, 0.55f}, {1.0f, 3, 1.0f},  {0.0f, -0.1f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(transport_volume_step(c.from, c.wheel), c.want, 1e-5f) << c.from;
}

struct VolumeUi : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    HeadlessUi ui;
    VolumeLayout lay;
    ImVec2 bar;
    VolumeUi() { apply_music_theme(); }
    void draw() {
        ui.frame([&] { draw_transport(s); });
    }
    void SetUp() override {
        draw();
        ImGuiWindow* t = ui_window("Transport");
        ASSERT_NE(t, nullptr);
        // Every pointer target below is an offset from this corner, using the same layout the
        // drawing code derives from the window width.
        bar = t->Pos;
        lay = transport_volume_layout(t->Size.x);
        ASSERT_GT(lay.slider, 0.0f);
    }
    // The speaker's middle is 10 px into the control, the slider begins 24 px in, and 56 is the
    // volume row; the click level slider sits lower, at 78.
    ImVec2 speaker() const { return ImVec2(bar.x + lay.x + 10, bar.y + 56); }
    ImVec2 slider(float at) const { return ImVec2(bar.x + lay.x + 24 + at * lay.slider, bar.y + 56); }
    ImVec2 click_slider() const { return ImVec2(bar.x + lay.x + 24 + lay.slider / 2, bar.y + 78); }
    void wheel(ImVec2 at, float notches) {
        // The pointer hovers the control for one frame before the wheel is set, so the notches
        // reach the hovered control.
        ui.mouse(at);
        draw();
        ImGui::GetIO().MouseWheel = notches;
        draw();
        draw();
    }
    void click(ImVec2 at) {
        ui.click(at, [&] { draw_transport(s); });
    }
};

TEST_F(VolumeUi, WheelSpeakerAndSliderSetTheVolumeHeard) {
    playback_set_volume(s, 0.5f);
    wheel(slider(0.5f), 1);
    EXPECT_NEAR(s.playback.volume, 0.55f, 1e-5f);
    // From 0.55, two notches down give 0.45, and the player follows.
    wheel(speaker(), -2);
    EXPECT_NEAR(s.playback.volume, 0.45f, 1e-5f);
    EXPECT_NEAR(s.playback.player.volume(), 0.45f, 1e-5f);

    // Muting zeroes what is heard but keeps the stored 0.45, which returns on unmute.
    click(speaker());
    EXPECT_TRUE(s.playback.muted);
    EXPECT_EQ(s.playback.player.volume(), 0.0f);
    EXPECT_EQ(playback_volume(s), 0.0f);
    click(speaker());
    EXPECT_FALSE(s.playback.muted);
    EXPECT_NEAR(s.playback.player.volume(), 0.45f, 1e-5f);

    // A press on the slider sets the level under the pointer, and unmutes.
    click(speaker());
    // Muted again first, so this press shows it both sets the level, within 0.03 for pixel
    // rounding, and unmutes.
    click(slider(0.8f));
    EXPECT_FALSE(s.playback.muted);
    EXPECT_NEAR(s.playback.volume, 0.8f, 0.03f);
    EXPECT_NEAR(s.playback.player.volume(), s.playback.volume, 1e-6f);
}

TEST_F(VolumeUi, TheClickLevelShowsOnlyWithAClickToHear) {
    s.practice.click_volume = 60;
    wheel(click_slider(), 1);
    EXPECT_EQ(s.practice.click_volume, 60) << "no click, no slider";
    // Either click or count-in alone shows the slider; one notch adds 5 to the 0..100 level, so 60
    // ends at 70.
    for (bool* on : {&s.practice.click, &s.practice.count_in}) {
        s.practice.click = s.practice.count_in = false;
        *on = true;
        const int before = s.practice.click_volume;
        wheel(click_slider(), 1);
        EXPECT_EQ(s.practice.click_volume, before + 5);
        EXPECT_EQ(s.practice.plan_sheet_beats, -3) << "the engine's plan is rebuilt with the new level";
        // Cleared so the next round proves the plan is marked again.
        s.practice.plan_sheet_beats = 0;
    }
    EXPECT_EQ(s.practice.click_volume, 70);
    EXPECT_NEAR(s.playback.volume, 1.0f, 1e-6f) << "the master volume stays";
}

}  // namespace
