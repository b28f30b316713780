// The Trash view's frame: heading, "Restore All", "Empty Trash..." with its
// confirmation, the last status, then the empty state or the table.
#include <imgui.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/dock/dock.h"
#include "app/look/look.h"
#include "app/trash/trash.h"

namespace {

// Sets the cursor so the text's width sits in the middle of the window; for a 300 px window and
// 100 px of text it starts at x = 100, and text wider than the window starts at the left edge
// instead of a negative x.
void centred_text(const char* text, ImU32 colour) {
    float w = ImGui::CalcTextSize(text).x;
    ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetWindowWidth() - w) / 2));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}

void trash_buttons(AppState& s) {
    // The button only raises `restore_all`; the trash's per-frame step does the restoring, so no
    // entry leaves the list while the table is being drawn.
    if (sf_label_button("arrow.uturn.backward", "Restore All", kText, 12)) s.trash.restore_all = true;
    ImGui::SameLine(0, 4);
    if (sf_label_button("trash", "Empty Trash...", kAccent, 12)) ImGui::OpenPopup("##empty_trash");
    // IsItemHovered looks at the last item drawn, so this tooltip belongs to "Empty Trash..." and
    // not to "Restore All".
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Move every song here to the system Trash");
    // Popup IDs depend on the ID stack, so BeginPopup has to run in the same scope as the
    // OpenPopup above. It is called every frame so that the popup keeps drawing while it is open.
    draw_trash_confirm(s);
}

}  // namespace

void draw_trash_panel(AppState& s) {
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 8));
    // The child takes the available width and leaves `under_content_h` of height free for what
    // sits below the content.
    bool open = ImGui::BeginChild("Trash", ImVec2(avail.x, avail.y - under_content_h(s)), false,
                                  ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    // Padding is read when the child begins, so popping it here gives the child its 16x8 padding
    // without that padding reaching later windows.
    ImGui::PopStyleVar();
    if (open) {
        if (s.fonts.title) ImGui::PushFont(s.fonts.title);
        ImGui::TextUnformatted("Trash");
        if (s.fonts.title) ImGui::PopFont();
        // With no entries, neither button is drawn, and the status starts its own line instead of
        // following them.
        const bool buttons = !s.trash.entries.empty();
        if (buttons) trash_buttons(s);
        if (trash_status_fresh(s, ImGui::GetTime())) {
            if (buttons) ImGui::SameLine(0, 14);
            ImGui::TextDisabled("%s", s.trash.status_shown.c_str());
        }
        ImGui::Spacing();
        if (s.trash.entries.empty()) draw_trash_empty_state(s);
        else draw_trash_table(s);
    }
    // EndChild runs even when BeginChild returned false, as ImGui requires.
    ImGui::EndChild();
}

void draw_trash_empty_state(AppState& s) {
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The icon sits 40% of the way down the free area, and the heading goes 36 px below the icon's
    // centre.
    float y = at.y + avail.y * 0.4f;
    sf_draw(ImGui::GetWindowDrawList(), "trash", kSlider, ImVec2(at.x + avail.x / 2, y), 44);
    ImGui::SetCursorScreenPos(ImVec2(at.x, y + 36));
    if (s.fonts.title) ImGui::PushFont(s.fonts.title);
    centred_text("Trash is empty", kText);
    if (s.fonts.title) ImGui::PopFont();
    ImGui::Dummy(ImVec2(1, 4));
    centred_text("Deleted songs land here. Restore them anytime.", kTextMuted);
}

void draw_trash_confirm(AppState& s) {
    // The main window draws without padding; a popup of its own needs some.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 10));
    esc_frame(s);  // Esc closes the popup before it is drawn
    const bool open = ImGui::BeginPopup("##empty_trash");
    // Popped before the early return, so the style stack stays balanced whether or not the popup
    // is open.
    ImGui::PopStyleVar();
    if (!open) return;
    ImGui::Text("Empty Trash (%d songs)?", int(s.trash.entries.size()));
    ImGui::TextDisabled("Files move to the system Trash; they leave Lumora Music.");
    ImGui::Spacing();
    if (ImGui::Button("Empty Trash")) {
        // The popup's count was read this frame, before trash_empty runs.
        trash_empty(s.trash, s.io.originals, s.io.originals_path);
        s.trash.status_shown.clear();  // shown afresh even when the text repeats
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button("Cancel")) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
