// One Esc press, one thing closed: the innermost open thing takes the press
// and I/O mode (which stops the loop) only gets one nothing else wanted.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/points/points.h"
#include "../headless_ui.h"
#include "support/points_support.h"

namespace {

TEST(EscOwner, TheInnermostOpenThingTakesThePress) {
    struct Case {
        const char* what;
        EscScene scene;
        EscTarget want;
    };
    // help, popup, text, display, album, io_mode
    const Case cases[] = {
        {"nothing open", {false, false, false, false, false, false}, EscTarget::None},
        {"I/O mode alone", {false, false, false, false, false, true}, EscTarget::IoMode},
        {"an opened album before I/O mode", {false, false, false, false, true, true}, EscTarget::Album},
        {"the Display window before the album", {false, false, false, true, true, true}, EscTarget::Display},
        {"a text field before the Display window", {false, false, true, true, true, true}, EscTarget::Text},
        {"a menu over everything but help", {false, true, true, true, true, true}, EscTarget::Popup},
        {"a menu in I/O mode", {false, true, false, false, false, true}, EscTarget::Popup},
        {"the help window first", {true, true, true, true, true, true}, EscTarget::Help},
    };
    for (const Case& c : cases) EXPECT_EQ(esc_target(c.scene), c.want) << c.what;
}

// The real handlers in one frame, in the player's order: what one press of
// Esc leaves open.
struct EscFrames : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    bool menu_wanted = false;
    bool menu_shown = false;  // the menu was drawn in the last frame

    void draw() {
        esc_frame(s);
        handle_io_keys(s);
        if (menu_wanted) {
            ImGui::OpenPopup("##menu");
            menu_wanted = false;
        }
        menu_shown = ImGui::BeginPopup("##menu");
        if (menu_shown) {
            ImGui::TextUnformatted("Delete");
            ImGui::EndPopup();
        }
    }
    void esc() {
        ui.key(GLFW_KEY_ESCAPE, [&] { draw(); });
    }
    bool menu_open() const { return menu_shown; }
};

TEST_F(EscFrames, EscThatClosesAMenuLeavesIOModeOn) {
    s.io.active = true;
    menu_wanted = true;
    ui.frame([&] { draw(); });
    ASSERT_TRUE(menu_open());
    esc();
    EXPECT_FALSE(menu_open()) << "Esc closes the menu";
    EXPECT_TRUE(s.io.active) << "and only the menu";
    esc();
    EXPECT_FALSE(s.io.active) << "the next Esc leaves I/O mode";
}

TEST_F(EscFrames, EscThatClosesTheDisplayWindowLeavesIOModeOn) {
    s.io.active = true;
    s.io_loop = true;
    s.chord_ui.settings_open = true;
    // The Display window's own handler, as it runs after the keys.
    auto frame = [&] {
        draw();
        if (esc_for(s, EscTarget::Display)) s.chord_ui.settings_open = false;
    };
    ui.frame(frame);
    ui.key(GLFW_KEY_ESCAPE, frame);
    EXPECT_FALSE(s.chord_ui.settings_open);
    EXPECT_TRUE(s.io.active);
    EXPECT_TRUE(s.io_loop) << "the loop goes on";
    ui.key(GLFW_KEY_ESCAPE, frame);
    EXPECT_FALSE(s.io.active);
}

}  // namespace
