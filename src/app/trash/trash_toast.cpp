// The trash's toast beside the song table's title: the last trash status,
// and for a few seconds after a delete the offer to undo it.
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
    ImGui::SameLine(0, 24);
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", s.trash.status_shown.c_str());
    if (!trash_undo_offered(s, now)) return;
    ImGui::SameLine(0, 4);
    if (sf_label_button("arrow.uturn.backward", "Undo##trash_undo", kAccent, 12)) trash_undo(s);
}
