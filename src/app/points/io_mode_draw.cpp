// The I/O row and the hint strip of the transport bar, with the fade controls.
#include <imgui.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/points/points.h"

namespace {

// The same tip is shown on both fade fields.
constexpr const char* kFadeTip = "Fade at In / Out for loop + export. 10 ms stops clicks; raise for an audible fade.";

// Converts window-relative coordinates to a screen position for the next item.
void at(float x, float y) {
    ImVec2 w = ImGui::GetWindowPos();
    ImGui::SetCursorScreenPos(ImVec2(w.x + x, w.y + y));
}

// The small font for the rows, when it loaded.
struct SmallFont {
    // Records whether the destructor must pop, so a missing small font leaves push and pop
    // balanced.
    bool pushed = false;
    explicit SmallFont(const AppState& s) {
        if (s.fonts.small) {
            ImGui::PushFont(s.fonts.small);
            pushed = true;
        }
    }
    ~SmallFont() {
        if (pushed) ImGui::PopFont();
    }
};

bool io_symbol(const char* id, const char* symbol, const char* tip, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    bool clicked = sf_button(id, symbol, tip, kText, 13);
    ImGui::EndDisabled();
    // The `enabled` check guards the result as well as the disabled state.
    return clicked && enabled;
}

}  // namespace

void draw_io_mode_button(AppState& s) {
    const bool on = s.io.active;
    if (on) {
        ImGui::PushStyleColor(ImGuiCol_Button, col_vec(kAccent));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, col_vec(kAccent));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, col_vec(kAccent));
        ImGui::PushStyleColor(ImGuiCol_Text, col_vec(kWhite));
    }
    if (ImGui::SmallButton("I/O")) io_set_mode(s, !on);
    // The four colours are popped before the hover test. `IsItemHovered` still refers to the
    // button.
    if (on) ImGui::PopStyleColor(4);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s",
                          on ? "Exit I/O mode (Esc) - points are kept" : "Set in/out points, loop, export (I / O)");
}

void draw_io_buttons(AppState& s, float x, float y) {
    SmallFont font(s);
    at(x, y);
    draw_io_mode_button(s);
    ImGui::SameLine(0, 4);
    draw_help_button(s);
    s.io.export_open = false;  // the popup says otherwise when it is drawn
    // Outside the mode, only the mode and help buttons show.
    if (!s.io.active) return;
    ImGui::SameLine(0, 12);
    if (ImGui::SmallButton("[I]")) io_set_in(s);
    ImGui::SameLine(0, 4);
    if (ImGui::SmallButton("[O]")) io_set_out(s);
    ImGui::SameLine(0, 4);
    // In counts as set from 0 and Out only above 0, matching the checks used elsewhere.
    const bool any = s.io_in >= 0 || s.io_out > 0;
    if (io_symbol("##clr", "xmark", "Clear In + Out (Shift+I)", any)) io_clear(s);
    // The stacks belong to the loaded song only when `undo_path` matches. Otherwise both buttons
    // stay disabled, as `io_step` would refuse anyway.
    const bool mine = s.io.undo_path == s.io.path;
    ImGui::SameLine(0, 10);
    if (io_symbol("##undo", "arrow.uturn.backward", "Undo (Ctrl+Z)", mine && !s.io.undo.empty())) io_undo(s);
    ImGui::SameLine(0, 4);
    if (io_symbol("##redo", "arrow.uturn.forward", "Redo (Ctrl+Shift+Z)", mine && !s.io.redo.empty())) io_redo(s);
    ImGui::SameLine(0, 10);
    draw_io_export_buttons(s);
}

void draw_io_fade_controls(AppState& s) {
    bool saved = false;
    auto field = [&](const char* label, const char* id, int* ms) {
        ImGui::TextDisabled("%s", label);
        ImGui::SameLine();
        ImGui::SetNextItemWidth(58);
        // AlwaysClamp holds typed values to 0–5000 ms as well.
        ImGui::DragInt(id, ms, 1.0f, 0, 5000, "%d ms", ImGuiSliderFlags_AlwaysClamp);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kFadeTip);
        // The settings are written once, when an edited field is released, not on every frame of a
        // drag.
        saved = saved || ImGui::IsItemDeactivatedAfterEdit();
    };
    field("Fade in", "##fade_in", &s.io.settings.fade_in_ms);
    ImGui::SameLine();
    field("out", "##fade_out", &s.io.settings.fade_out_ms);
    // A failed save keeps the new lengths in memory and says so on the status line.
    if (saved && !io_settings_save(s.io.settings)) s.io.message = "Fade lengths not saved";
}

void draw_io_hint_strip(AppState& s, float x, float y) {
    if (!s.io.active) return;
    SmallFont font(s);
    at(x, y);
    draw_io_fade_controls(s);
    ImGui::SameLine(0, 14);
    ImGui::TextDisabled(
        "I in . O out . Shift+I clear . [ ] nudge 0.5s (Shift back, Alt fine) . drag handles . Ctrl+Z undo . "
        "L loop . E save copy . Space play . Esc exit . ? help");
}
