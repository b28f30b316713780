// The sidebar's "Add..." (a small menu: files or a folder, since the desktop
// choosers pick one kind or the other), "Rescan", the in-app path field for
// desktops without a chooser, and the import's status line.
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/app_state.h"
#include "app/songs/songs.h"
#include "app/look/look.h"

namespace {

void add_menu(AppState& s) {
    if (!ImGui::BeginPopup("##add_menu")) return;
    if (ImGui::MenuItem("Add Files...")) import_pick_start(s, false);
    if (ImGui::MenuItem("Add Folder...")) import_pick_start(s, true);
    ImGui::EndPopup();
}

void path_field(AppState& s) {
    ImportState& im = s.imports;
    if (!im.path_field) return;
    ImGui::Indent(8);
    ImGui::TextDisabled("No file chooser found. Paths, one a line:");
    ImGui::InputTextMultiline("##import_paths", &im.path_text, ImVec2(-8, ImGui::GetTextLineHeight() * 3.5f));
    if (ImGui::SmallButton("Add")) {
        import_paths(s, import_path_field_parse(im.path_text));
        im.path_text.clear();
        im.path_field = false;
    }
    ImGui::SameLine(0, 6);
    if (ImGui::SmallButton("Cancel")) im.path_field = false;
    ImGui::Unindent(8);
}

void status_line(AppState& s) {
    const ImportState& im = s.imports;
    std::string text = im.pick ? "Choosing..." : import_busy(s) ? "Adding..." : im.status;
    if (text.empty()) return;
    ImGui::Indent(10);
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
    ImGui::Unindent(10);
}

}  // namespace

void draw_import_actions(AppState& s) {
    if (s.fonts.small) ImGui::PushFont(s.fonts.small);
    ImGui::Indent(8);
    if (sf_label_button("plus", "Add...", kTextMuted, 11)) ImGui::OpenPopup("##add_menu");
    add_menu(s);
    ImGui::SameLine(0, 2);
    // Rescan takes in what is new under the scan root, as an import of it.
    if (sf_label_button("arrow.clockwise", "Rescan", kTextMuted, 11) && !s.library.scan_root.empty())
        import_paths(s, {s.library.scan_root});
    ImGui::Unindent(8);
    path_field(s);
    status_line(s);
    if (s.fonts.small) ImGui::PopFont();
}
