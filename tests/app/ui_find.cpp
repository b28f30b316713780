#include "ui_find.h"

#include <string>

ImGuiID ui_item_id(ImGuiWindow* w, const char* label, std::initializer_list<int> ints) {
    ImGuiID seed = w->ID;
    for (int n : ints) seed = ImHashData(&n, sizeof n, seed);
    return ImHashStr(label, 0, seed);
}

std::optional<ImVec2> ui_find(HeadlessUi& ui, const std::function<void()>& draw, ImGuiWindow* w, ImGuiID id) {
    ui.frame(draw);  // a window that just appeared is sized at the end of its first frame
    const ImRect r = w->Rect();
    // Coarse columns first, since most controls start at the left.
    for (float step : {24.0f, 8.0f}) {
        for (float x = r.Min.x + 4; x < r.Max.x; x += step * 4) {
            for (float y = r.Min.y + 2; y < r.Max.y; y += step / 3) {
                ui.mouse(ImVec2(x, y));
                ui.frame(draw);
                if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
            }
        }
    }
    return std::nullopt;
}

ImGuiWindow* ui_window(const char* part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && std::string(w->Name).find(part) != std::string::npos) return w;
    return nullptr;
}

ImGuiWindow* ui_popup() {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) return w;
    return nullptr;
}
