// Keys of the I/O editing mode. Ctrl stands for the Mac's Cmd and Alt for
// its Option, here and in every text the mode shows.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/points/points.h"

void handle_io_keys(AppState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || s.help_open) return;
    if (io.KeyCtrl || io.KeySuper) {
        if (s.io.active) io_edit_keys(s);
        return;
    }
    if (!s.io.export_open) {
        if (ImGui::IsKeyPressed(GLFW_KEY_I, false)) {
            io_set_mode(s, true);
            if (io.KeyShift) io_clear(s);
            else io_set_in_snapped(s);
        } else if (ImGui::IsKeyPressed(GLFW_KEY_O, false)) {
            io_set_mode(s, true);
            io_set_out_snapped(s);
        } else if (ImGui::IsKeyPressed(GLFW_KEY_B, false)) {
            io_set_mode(s, true);
            io_loop_this_bar(s);
        }
    }
    if (s.io.active) io_edit_keys(s);
}

void io_edit_keys(AppState& s) {
    if (s.io.export_open) return;
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl || io.KeySuper) {
        if (ImGui::IsKeyPressed(GLFW_KEY_Z, false)) {
            if (io.KeyShift) io_redo(s);
            else io_undo(s);
        }
        return;
    }
    float d = io.KeyAlt ? 0.05f : 0.5f;
    if (io.KeyShift) d = -d;
    // While snapping, a plain nudge goes a beat; the Alt step stays fine.
    if (ImGui::IsKeyPressed(GLFW_KEY_LEFT_BRACKET, true)) io_nudge_snapped(s, false, d, io.KeyAlt);
    if (ImGui::IsKeyPressed(GLFW_KEY_RIGHT_BRACKET, true)) io_nudge_snapped(s, true, d, io.KeyAlt);
    if (ImGui::IsKeyPressed(GLFW_KEY_L, false)) io_toggle_loop(s);
    if (ImGui::IsKeyPressed(GLFW_KEY_E, false)) s.io.export_request = true;
    // Only when nothing inside is open: Esc that closes a menu or a window
    // must not also stop the loop.
    if (esc_for(s, EscTarget::IoMode)) io_set_mode(s, false);
}
