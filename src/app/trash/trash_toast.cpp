// The trash's toast floating at the bottom centre of the song list, just
// above the dock: the last trash status, and for a few seconds after a
// delete the offer to undo it. Away from the title line, so its Undo is
// never taken for the history's Undo there and its text moves no buttons.
#include <imgui.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/trash/trash.h"

bool trash_status_fresh(const AppState& s, double now) {
    return !s.trash.status_shown.empty() && now - s.trash.status_time < kTrashToastSec;
}

bool trash_undo_offered(const AppState& s, double now) {
    return s.trash.deleted_at >= 0 && now - s.trash.deleted_at < kTrashToastSec && !s.trash.entries.empty();
}

void trash_undo(AppState& s) {
    if (s.trash.entries.empty()) return;
    s.trash.pending_restore = int(s.trash.entries.size()) - 1;
    s.trash.deleted_at = -1;
}

void draw_trash_toast(AppState& s) {
    const double now = ImGui::GetTime();
    if (!trash_status_fresh(s, now)) return;
    const ImVec2 area = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    ImGui::SetNextWindowPos(ImVec2(area.x + size.x / 2, area.y + size.y - 12), ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, kWhite);
    ImGui::PushStyleColor(ImGuiCol_Border, kBorder);
    ImGui::Begin("##trash_toast", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", s.trash.status_shown.c_str());
    if (trash_undo_offered(s, now)) {
        ImGui::SameLine(0, 8);
        if (sf_label_button("arrow.uturn.backward", "Undo Delete##trash_undo", kAccent, 12)) trash_undo(s);
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}
