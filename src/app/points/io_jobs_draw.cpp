// The export group of the I/O row: loop, Trim song, Save copy... with its
// name popup, Restore original, and the status line.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/look/look.h"

// Loop sits outside the disabled block, so it still works while a job runs. Trim and Save copy are
// disabled while `s.io.job` is set, and each click is also checked against `busy`.
void draw_io_export_buttons(AppState& s) {
    if (sf_button("##loop", "repeat", "Loop In-Out (L)", s.io_loop ? kAccent : kTextMuted, 13)) io_toggle_loop(s);
    const bool busy = s.io.job != nullptr;
    ImGui::SameLine(0, 10);
    ImGui::BeginDisabled(busy);
    // The label stays while a job runs (the row's text says so), so the
    // buttons after it keep their places.
    if (sf_label_button("scissors", "Trim song###trim", kText, 12) && !busy) io_export_replace(s);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Cut this song to In-Out. Original is kept; Restore anytime");
    ImGui::SameLine(0, 4);
    // This only raises a request. `draw_io_export_popup` takes it later in this frame, the same
    // path the E key uses.
    if (sf_label_button("square.and.arrow.down", "Save copy...", kText, 12) && !busy) s.io.export_request = true;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Save In-Out as a new track next to the song (E)");
    ImGui::EndDisabled();
    // Called every frame, so a request raised by the button or the key opens the popup here, and
    // an open popup keeps being drawn.
    draw_io_export_popup(s);
    draw_io_restore_button(s);
    ImGui::SameLine(0, 10);
    // An Out of zero or less is passed as -1, which `io_fmt_time` prints as "--"; a negative In
    // prints the same way.
    ImGui::TextDisabled("In %s  Out %s  %s%s", io_fmt_time(s.io_in).c_str(),
                        io_fmt_time(s.io_out > 0 ? s.io_out : -1.0f).c_str(), busy ? "Working...  " : "",
                        s.io.message.c_str());
}

void draw_io_restore_button(AppState& s) {
    // Restore appears only for the loaded song, and only when the originals map holds a saved
    // original for its path.
    if (s.io.path.empty() || !s.io.originals.count(s.io.path)) return;
    ImGui::SameLine(0, 4);
    const bool busy = s.io.job != nullptr;
    ImGui::BeginDisabled(busy);
    if (sf_label_button("arrow.counterclockwise", "Restore original", kText, 12) && !busy)
        io_restore_original(s, s.io.path);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("Put back the untrimmed song");
    ImGui::EndDisabled();
}

void draw_io_export_popup(AppState& s) {
    int32_t index = -1;
    float in = 0, out = 0;
    // The range is resolved every frame, not only on a request, so an open popup closes itself
    // (below) once the range turns empty.
    const bool range = io_resolve_range(s, index, in, out);
    if (s.io.export_request) {
        s.io.export_request = false;
        if (!range) {
            // `io_resolve_range` fills in the index before its bounds check. A valid index with
            // Out not after In means an empty range; any other index means no song is playing.
            s.io.message =
                index >= 0 && size_t(index) < s.library.tracks.size() ? "Range is empty" : "Play a song first";
        } else {
            // The default name is the track title plus " (clip)", cut to fit the buffer by
            // snprintf.
            std::snprintf(s.io.clip_name, sizeof s.io.clip_name, "%s (clip)",
                          s.library.tracks[size_t(index)].title.c_str());
            ImGui::OpenPopup("##savecopy");
        }
    }
    esc_frame(s);  // Esc closes the popup before it is drawn
    // `draw_io_buttons` clears this flag earlier in the frame. It is true only while the popup is
    // drawn, and the key handlers skip shortcuts then.
    s.io.export_open = ImGui::BeginPopup("##savecopy");
    if (!s.io.export_open) return;
    if (!range) {
        ImGui::CloseCurrentPopup();
    } else {
        // Focus goes to the name field on the popup's first frame only, so typing starts there at
        // once.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::TextUnformatted("Name");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(240);
        // With EnterReturnsTrue, Enter in the field saves just as the button does.
        bool enter = ImGui::InputText("##clip_name", s.io.clip_name, sizeof s.io.clip_name,
                                      ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::SameLine();
        if (ImGui::Button("Save") || enter) {
            io_export_new(s, s.io.clip_name);
            ImGui::CloseCurrentPopup();
        }
        // Only a slowed or transposed song has something to bake in.
        if (s.playback.player.speed_pct() != 100 || s.playback.player.semitones() != 0 ||
            s.playback.player.cents() != 0 || !focus_plain(s.playback.player.focus())) {
            char label[80];
            // For example, 85% speed with -2 semitones reads "At 85% speed, -2 semitones". Cents
            // of 15 then append " +15 cents" within the 80-byte buffer.
            std::snprintf(label, sizeof label, "At %d%% speed, %+d semitones", s.playback.player.speed_pct(),
                          s.playback.player.semitones());
            if (s.playback.player.cents() != 0)
                std::snprintf(label + std::strlen(label), sizeof label - std::strlen(label), " %+d cents",
                              s.playback.player.cents());
            // The choice lives in `s.io.clip_practice`, so it keeps its value across frames even
            // while the checkbox is hidden.
            ImGui::Checkbox(label, &s.io.clip_practice);
        }
    }
    // Reached only when `BeginPopup` returned true, as ImGui's pairing requires.
    ImGui::EndPopup();
}
