// The Trash view's table: one row per deleted song, newest first, with its
// cover, tags, when it was deleted, and its restore and move-on buttons.
#include <imgui.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/trash/trash.h"
#include "core/state.h"

namespace {

// Height of the row's selectable and the line that cell text and buttons centre on; the row itself
// asks for 34 px.
constexpr float kRowH = 28.0f;

// Text in the current cell, vertically centred on the row.
void cell_text(const std::string& text, ImU32 colour) {
    // The cursor moves down by half the spare height; with a 16 px line it moves (28 - 16) / 2 = 6
    // px.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowH - ImGui::GetTextLineHeight()) / 2);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopStyleColor();
}

void row_menu(AppState& s, int i) {
    // The context popup attaches to the last item, the row's selectable, so a right-click anywhere
    // on the row opens it.
    if (!ImGui::BeginPopupContextItem("##tctx")) return;
    // Menu choices only record the entry index, and the trash's per-frame step acts on it later.
    if (ImGui::MenuItem("Restore")) s.trash.pending_restore = i;
    if (ImGui::MenuItem("Move to System Trash")) s.trash.pending_system = i;
    ImGui::EndPopup();
}

}  // namespace

std::string trash_when_text(const TrashEntry& e) { return state_local_time("%b %d, %H:%M", e.when); }

void draw_trash_table(AppState& s) {
    // ScrollY together with the frozen first row keeps the headers in view while the rows scroll.
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp |
                                  ImGuiTableFlags_PadOuterX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_NoSavedSettings;
    if (!ImGui::BeginTable("TrashT", 5, flags)) return;
    ImGui::TableSetupColumn("Title", ImGuiTableColumnFlags_WidthStretch, 3);
    ImGui::TableSetupColumn("Artist", ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn("Album", ImGuiTableColumnFlags_WidthStretch, 2);
    ImGui::TableSetupColumn("Deleted", ImGuiTableColumnFlags_WidthStretch, 1.2f);
    ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    const int n = int(s.trash.entries.size());
    ImGuiListClipper clip;
    // The clipper lays out only the visible rows. Display row k shows entry n - 1 - k, so with 5
    // entries the top row is entry 4, the one appended last.
    clip.Begin(n);
    while (clip.Step())
        for (int k = clip.DisplayStart; k < clip.DisplayEnd; ++k) draw_trash_row(s, n - 1 - k);
    ImGui::EndTable();
}

void draw_trash_row(AppState& s, int i) {
    // An index outside the list draws nothing.
    if (i < 0 || size_t(i) >= s.trash.entries.size()) return;
    const TrashEntry& e = s.trash.entries[size_t(i)];
    ImGui::TableNextRow(ImGuiTableRowFlags_None, 34);
    ImGui::TableSetColumnIndex(0);
    // Scopes "##row", "##tctx", "##rs" and "##rm" to this entry, so each row's widgets and menu
    // have their own IDs.
    ImGui::PushID(i);
    ImVec2 start = ImGui::GetCursorScreenPos();
    // SpanAllColumns lets the whole row take hover and clicks. AllowItemOverlap lets the buttons
    // drawn over it in the last column still get their own clicks.
    ImGui::Selectable("##row", false, ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                      ImVec2(0, kRowH));
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) s.trash.pending_restore = i;
    row_menu(s, i);
    // The cover is read from where the file lies now.
    Track where = e.track;
    where.path = e.at;
    // Goes back to the row's top-left corner to draw the thumbnail over the selectable.
    ImGui::SetCursorScreenPos(start);
    draw_row_thumb(where, kRowH);
    ImGui::SameLine(0, 0);
    // The title starts 36 px in, past the thumbnail.
    ImGui::SetCursorScreenPos(ImVec2(start.x + 36, start.y));
    cell_text(e.track.title, kText);
    ImGui::TableSetColumnIndex(1);
    cell_text(e.track.artist, kText);
    ImGui::TableSetColumnIndex(2);
    cell_text(e.track.album, kText);
    ImGui::TableSetColumnIndex(3);
    cell_text(e.offline ? "on a drive that is not connected" : trash_when_text(e), kTextMuted);  // Restore refuses it
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (kRowH - 19) / 2);  // buttons are 13 + 6 square
    // Like the menu, both buttons only record this entry's index for the per-frame step.
    if (sf_button("##rs", "arrow.uturn.backward", "Restore", kText, 13)) s.trash.pending_restore = i;
    ImGui::SameLine(0, 2);
    if (sf_button("##rm", "trash", "Move to System Trash", kAccent, 13)) s.trash.pending_system = i;
    ImGui::PopID();
}
