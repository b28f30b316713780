// One Esc press closes one thing: the innermost one open when the frame
// began. Every Esc handler asks here instead of reading the key itself, so a
// press that closes a menu or a window never also leaves I/O mode (which
// stops the loop and lets the song run on to the next one).
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/look/look.h"

namespace {

// The frame whose owner was decided, so handlers later in the frame see the
// same answer even after an earlier one closed something.
struct EscLatch {
    ImGuiContext* ctx = nullptr;
    int frame = -1;
    EscTarget target = EscTarget::None;
};

EscLatch g_latch;

}  // namespace

EscTarget esc_target(const EscScene& sc) {
    if (sc.help) return EscTarget::Help;  // modal: nothing under it takes keys
    // A popup before a text field: the only text field a popup can hold is
    // its own (a click outside closes popups), and Esc there means cancel.
    if (sc.popup) return EscTarget::Popup;
    if (sc.text) return EscTarget::Text;
    if (sc.display) return EscTarget::Display;
    if (sc.album) return EscTarget::Album;
    if (sc.io_mode) return EscTarget::IoMode;
    return EscTarget::None;
}

EscScene esc_scene(const AppState& s) {
    EscScene sc;
    sc.help = s.help_open;
    sc.popup = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    sc.text = ImGui::GetIO().WantTextInput;
    sc.display = s.chord_ui.settings_open;
    sc.album = s.views.view == View::Albums && !s.views.open_album_key.empty();
    sc.io_mode = s.io.active;
    return sc;
}

EscTarget esc_frame(const AppState& s) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    if (g_latch.ctx == ctx && g_latch.frame == frame) return g_latch.target;
    g_latch.ctx = ctx;
    g_latch.frame = frame;
    g_latch.target = ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false) ? esc_target(esc_scene(s)) : EscTarget::None;
    if (g_latch.target == EscTarget::Popup) {
        // The topmost popup (a submenu before its menu); the menus keep no
        // Esc handling of their own.
        ImGuiContext& g = *ctx;
        if (g.OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    }
    return g_latch.target;
}

bool esc_for(const AppState& s, EscTarget who) { return who != EscTarget::None && esc_frame(s) == who; }
