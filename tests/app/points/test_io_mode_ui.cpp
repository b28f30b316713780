// The I/O mode's keys, handles, save-copy popup and the help window, drawn
// and driven through ImGui without a window.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/points/points.h"
#include "app/playback/playback.h"
#include "app/headless_ui.h"
#include "core/history_locked.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct IoUi : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string song = home.dir / "a.wav";

    void SetUp() override {
        apply_music_theme();
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, kRate * 40, kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "Take";
        t.duration = 40;
        s.library.tracks.push_back(t);
        s.library.catalog_path = default_catalog();
        ASSERT_EQ(track_start(s, 0, 0), 0);
        for (int i = 0; i < 300 && !s.playback.player.ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    // One frame as the player runs it: ticks, keys, the transport, the help.
    void draw() {
        io_tick(s);
        if (!s.help_open) handle_io_keys(s);
        draw_transport(s);
        draw_help_window(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    void key(int k, bool ctrl = false, bool shift = false, bool alt = false) {
        ImGui::GetIO().KeyAlt = alt;
        ui.key(
            k, [&] { draw(); }, ctrl, shift);
        ImGui::GetIO().KeyAlt = false;
    }
    IoSaved live() const { return IoSaved{s.io_in, s.io_out}; }
    // The file once the change waiting for its pause is written.
    IoSaved file() {
        io_persist_wait(s);
        IoStore st = io_store_load(io_store_file());
        return st.count(song) ? st[song] : IoSaved{};
    }
};

void expect_points(const IoSaved& p, float in, float out) {
    EXPECT_NEAR(p.in, in, 1e-4);
    EXPECT_NEAR(p.out, out, 1e-4);
}

// Points are saved off the frame, once a run of changes pauses: the frame
// never waits for the history lock, a run of nudges is one write, and the
// file catches up by itself once the lock is free.
TEST_F(IoUi, PointsAreSavedAfterAPauseWithoutHoldingTheFrame) {
    s.playback.player.seek(4);
    {
        HistLock tool;  // the command line is saving
        const auto t0 = std::chrono::steady_clock::now();
        key(GLFW_KEY_I);
        for (int i = 0; i < 4; ++i) key(GLFW_KEY_LEFT_BRACKET, false, true);  // In back 2 s, as four changes
        for (int i = 0; i < 30; ++i) frame();                                 // half a second of frames
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "a frame waited for the lock";
        EXPECT_NEAR(s.io_in, 2.0f, 1e-4);
        EXPECT_EQ(io_store_load(io_store_file()).count(song), 0u) << "nothing written under the tool's lock";
    }
    const auto t1 = std::chrono::steady_clock::now();
    while (io_store_load(io_store_file()).count(song) == 0 &&
           std::chrono::steady_clock::now() - t1 < std::chrono::seconds(3)) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    IoStore st = io_store_load(io_store_file());
    ASSERT_EQ(st.count(song), 1u) << "the save was tried again once the lock was free";
    expect_points(st[song], 2.0f, -1);
    EXPECT_EQ(s.io.message.find("not saved"), std::string::npos) << s.io.message;
}

TEST_F(IoUi, EveryKeyOfTheMode) {
    s.playback.player.seek(4);
    key(GLFW_KEY_I);
    EXPECT_TRUE(s.io.active) << "I enters the mode";
    expect_points(file(), 4, -1);
    s.playback.player.seek(10);
    key(GLFW_KEY_O);
    expect_points(file(), 4, 10);
    key(GLFW_KEY_RIGHT_BRACKET);
    key(GLFW_KEY_LEFT_BRACKET, false, true);
    key(GLFW_KEY_RIGHT_BRACKET, false, true, true);
    expect_points(file(), 3.5f, 10.45f);
    key(GLFW_KEY_Z, true);
    expect_points(file(), 3.5f, 10.5f);
    key(GLFW_KEY_Z, true, true);
    expect_points(file(), 3.5f, 10.45f);
    key(GLFW_KEY_L);
    EXPECT_TRUE(s.io_loop);
    EXPECT_TRUE(s.playback.player.span().loop);
    key(GLFW_KEY_I, false, true);
    io_persist_wait(s);
    EXPECT_EQ(io_store_load(io_store_file()).count(song), 0u) << "Shift+I clears both";
    EXPECT_FALSE(s.io_loop);
    key(GLFW_KEY_Z, true);
    expect_points(file(), 3.5f, 10.45f);
    key(GLFW_KEY_E);
    frame();
    EXPECT_TRUE(s.io.export_open);
    EXPECT_STREQ(s.io.clip_name, "Take (clip)");
    key(GLFW_KEY_ESCAPE);  // closes the popup, not the mode
    frame();
    EXPECT_FALSE(s.io.export_open);
    EXPECT_TRUE(s.io.active);
    key(GLFW_KEY_ESCAPE);
    EXPECT_FALSE(s.io.active);
    key(GLFW_KEY_RIGHT_BRACKET);
    SCOPED_TRACE("outside the mode the edit keys rest");
    expect_points(file(), 3.5f, 10.45f);
    EXPECT_FLOAT_EQ(transport_h(s), 96 + sections_strip_h(s));  // the I/O rows are gone
}

TEST_F(IoUi, TheHelpOpensOnShiftSlashAndQuietsTheKeys) {
    key(GLFW_KEY_I);
    ASSERT_TRUE(s.io.active);
    key(GLFW_KEY_SLASH, false, true);
    EXPECT_TRUE(s.help_open);
    bool shown = false;
    ui.frame([&] {
        draw();
        shown = ImGui::IsPopupOpen("Lumora Music Help");
    });
    EXPECT_TRUE(shown);
    s.playback.player.seek(9);
    key(GLFW_KEY_O);
    expect_points(file(), -1, -1);
    key(GLFW_KEY_ESCAPE);
    frame();
    EXPECT_FALSE(s.help_open);
    EXPECT_TRUE(s.io.active) << "Esc closed the help, not the mode";
    ASSERT_EQ(help_sections().size(), 7u);  // Practice joined the I/O and export sections
    for (const HelpSection& sec : help_sections())
        for (const HelpRow& r : sec.rows) {
            EXPECT_EQ(r.how.find("Cmd"), std::string::npos) << r.how;
            EXPECT_EQ(r.what.find("Option"), std::string::npos) << r.what;
            EXPECT_EQ(r.what.find("macOS"), std::string::npos) << r.what;
        }
}

TEST_F(IoUi, AQuestionMarkTypedIntoAFieldIsJustText) {
    char buf[32] = {};
    auto field = [&] {
        ImGui::SetKeyboardFocusHere();
        ImGui::InputText("##search", buf, sizeof buf);
        draw();
    };
    ui.frame(field);
    ui.frame(field);
    ImGui::GetIO().AddInputCharacter('?');
    ImGui::GetIO().KeyShift = true;
    ImGui::GetIO().KeysDown[GLFW_KEY_SLASH] = true;
    ui.frame(field);
    ImGui::GetIO().KeysDown[GLFW_KEY_SLASH] = false;
    ImGui::GetIO().KeyShift = false;
    ui.frame(field);
    EXPECT_STREQ(buf, "?");
    EXPECT_FALSE(s.help_open);
}

// The handles sit on the seek bar, which the transport draws at the window's
// top here: 40 % of the width, centred, 46 pixels down.
struct Bar {
    float left, width, y;
};
Bar seek_bar_at() {
    float w = ImGui::GetIO().DisplaySize.x, b = 0.4f * w;
    return {(w - b) / 2, b, 46};
}

TEST_F(IoUi, ADragIsOneUndoStepAndAStillOneNone) {
    s.playback.player.seek(10);
    key(GLFW_KEY_I);
    s.playback.player.seek(30);
    key(GLFW_KEY_O);
    expect_points(file(), 10, 30);  // on disk before the drag
    Bar bar = seek_bar_at();
    ImGuiIO& io = ImGui::GetIO();
    auto press_at = [&](float x) {
        io.MousePos = ImVec2(x, bar.y + 10);
        frame();
        io.MouseDown[0] = true;
        frame();
    };
    auto release = [&] {
        io.MouseDown[0] = false;
        frame();
        frame();
    };
    const float in_x = bar.left + bar.width * 10 / 40;
    size_t steps = s.io.undo.size();
    press_at(in_x - 6);  // the In handle sits just left of its mark
    EXPECT_TRUE(s.io.dragging);
    release();
    EXPECT_EQ(s.io.undo.size(), steps) << "a drag that ends where it began is no step";

    press_at(in_x - 6);
    io.MousePos = ImVec2(bar.left + bar.width * 20 / 40 - 6, bar.y + 10);  // the mark keeps its distance
    frame();
    EXPECT_NEAR(s.io_in, 20, 0.2) << "In follows the pointer while held";
    expect_points(file(), 10, 30);  // saved once, on release
    release();
    EXPECT_FALSE(s.io.dragging);
    EXPECT_EQ(s.io.undo.size(), steps + 1);
    EXPECT_NEAR(file().in, 20, 0.2);
    key(GLFW_KEY_Z, true);
    expect_points(file(), 10, 30);
    EXPECT_NEAR(s.playback.player.position_sec(), 30, 0.01) << "grabbing a handle does not seek";
}

TEST_F(IoUi, SaveCopyTakesTheNameFromThePopup) {
    s.playback.player.seek(3);
    key(GLFW_KEY_I);
    io_export_new(s, "   ");
    EXPECT_EQ(s.io.message, "Type a name first");
    EXPECT_EQ(s.io.job, nullptr);
    s.playback.player.seek(8);
    key(GLFW_KEY_O);
    key(GLFW_KEY_E);
    frame();
    ASSERT_TRUE(s.io.export_open);
    key(GLFW_KEY_ENTER);  // the field has the keyboard and holds "Take (clip)"
    EXPECT_EQ(s.io.message, "Saving copy...");
    for (int i = 0; i < 600 && s.io.job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        frame();
    }
    EXPECT_EQ(s.io.message, "Added \"Take (clip)\" to your library");
    std::string copy = home.dir / "Take (clip).wav";
    ASSERT_TRUE(tsup::exists(copy));
    EXPECT_NEAR(tsup::probe_seconds(copy), 5.0, 0.02);
    EXPECT_EQ(s.library.tracks.back().path, copy);
    EXPECT_EQ(s.views.focus, 1);
}

}  // namespace
