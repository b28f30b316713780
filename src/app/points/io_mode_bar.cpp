// The In and Out handles and marks on the seek bar.
#include <imgui.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/look/look.h"

namespace {

float bar_x(float left, float width, float t, float length) {
    return left + width * std::clamp(t / length, 0.0f, 1.0f);
}

// One handle: a drag moves the live point; the release makes the whole drag
// one undo step (and one save).
void io_drag_handle(AppState& s, bool out_side, float left, float width, float top, float length) {
    float& point = out_side ? s.io_out : s.io_in;
    if (out_side ? !(point > 0) : !(point >= 0)) return;
    float px = bar_x(left, width, point, length);
    ImGui::SetCursorScreenPos(ImVec2(out_side ? px : px - 12, top - 4));
    ImGui::InvisibleButton(out_side ? "##io_out_h" : "##io_in_h", ImVec2(12, 28));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The handle sits beside its mark, so the point keeps its distance to
    // the pointer from the grab on rather than jumping to it.
    const float at = width > 0 ? length * (ImGui::GetIO().MousePos.x - left) / width : point;
    if (ImGui::IsItemActivated()) {
        s.io.drag_saved_in = s.io_in;
        s.io.drag_saved_out = s.io_out;
        s.io.drag_grab = point - at;
        s.io.dragging = true;
    }
    if (ImGui::IsItemActive() && s.io.dragging)
        point = io_rule_drag(IoSaved{s.io_in, s.io_out}, out_side, at + s.io.drag_grab, length);
    if (ImGui::IsItemDeactivated() && s.io.dragging) {
        float in = s.io_in, out = s.io_out;
        s.io_in = s.io.drag_saved_in;
        s.io_out = s.io.drag_saved_out;
        s.io.dragging = false;
        io_apply(s, in, out);
    }
}

}  // namespace

void io_drag_handles(AppState& s, float x, float width, float y) {
    const float length = io_song_length(s);
    if (!s.io.active || length <= 0.05f) return;
    ImVec2 w = ImGui::GetWindowPos();
    io_drag_handle(s, false, w.x + x, width, w.y + y, length);
    io_drag_handle(s, true, w.x + x, width, w.y + y, length);
}

void draw_io_marker(ImDrawList* l, float x, float y, float h, float tip, ImU32 colour) {
    auto shape = [&](float d, ImU32 c) {
        float cx = x + d, cy = y + d;
        l->AddRectFilled(ImVec2(cx - 1.5f, cy - h), ImVec2(cx + 1.5f, cy + h), c);
        l->AddTriangleFilled(ImVec2(cx - tip, cy - h), ImVec2(cx + tip, cy - h), ImVec2(cx, cy - h - tip), c);
        l->AddTriangleFilled(ImVec2(cx + tip, cy + h), ImVec2(cx - tip, cy + h), ImVec2(cx, cy + h + tip), c);
    };
    shape(1.0f, IM_COL32(0, 0, 0, 55));
    shape(0.0f, colour);
}

void draw_io_bar_marks(const AppState& s, ImDrawList* l, float x0, float x1, float y, float half) {
    const float length = io_song_length(s);
    const bool in_set = s.io_in >= 0, out_set = s.io_out > 0;
    if (!(in_set || out_set) || length <= 0.05f) return;
    float lx = in_set ? bar_x(x0, x1 - x0, s.io_in, length) : x0;
    float rx = out_set ? bar_x(x0, x1 - x0, s.io_out, length) : x1;
    l->AddRectFilled(ImVec2(lx, y - half + 2), ImVec2(rx, y + half + 2), IM_COL32(0, 0, 0, 28), 3);
    l->AddRectFilled(ImVec2(lx, y - half), ImVec2(rx, y + half), col_alpha(kAccent, 38 / 255.0f), 3);
    ImU32 mark = col_alpha(kAccent, 230 / 255.0f);
    if (in_set) draw_io_marker(l, lx, y, half + 4, 5, mark);
    if (out_set) draw_io_marker(l, rx, y, half + 4, 5, mark);
}
