// The In and Out handles and marks on the seek bar. A handle is a bracket
// facing away from the span, grabbed anywhere over its height; handles of a
// short span are pushed apart so both stay visible, and each keeps the hit
// area on its own side.
#include <imgui.h>

#include <algorithm>
#include <limits>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/look/look.h"

namespace {

constexpr float kHandleGap = 8.0f;     // fewest pixels between the two drawn handles
constexpr float kHandleReach = 11.0f;  // hit area beyond the line, away from the span
constexpr float kHandleInner = 4.0f;   // and toward the span (half the gap: pushed-apart areas meet)
constexpr float kHandleOver = 5.0f;    // above and below the bar (the bracket's feet)

float bar_x(float left, float width, float t, float length) {
    return left + width * std::clamp(t / length, 0.0f, 1.0f);
}

IoHandleSpots spots_of(const AppState& s, float left, float width, float length) {
    const bool in_set = s.io_in >= 0, out_set = s.io_out > 0;
    return io_handle_spots(in_set ? bar_x(left, width, s.io_in, length) : left,
                           out_set ? bar_x(left, width, s.io_out, length) : left + width, in_set, out_set);
}

// One handle: a drag moves the live point; the release makes the whole drag
// one undo step (and one save). True while hovered or held.
bool io_drag_handle(AppState& s, bool out_side, const IoHandleSpots& at_, float left, float width, float top,
                    float height, float length) {
    float& point = out_side ? s.io_out : s.io_in;
    if (out_side ? !(point > 0) : !(point >= 0)) return false;
    const float x0 = out_side ? std::max(at_.out_x - kHandleInner, at_.split) : at_.in_x - kHandleReach;
    const float x1 = out_side ? at_.out_x + kHandleReach : std::min(at_.in_x + kHandleInner, at_.split);
    if (x1 - x0 < 1) return false;
    ImGui::SetCursorScreenPos(ImVec2(x0, top - kHandleOver));
    ImGui::InvisibleButton(out_side ? "##io_out_h" : "##io_in_h", ImVec2(x1 - x0, height + 2 * kHandleOver));
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (hot) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // The point keeps its distance to the pointer from the grab on rather
    // than jumping to it (a handle of a short span stands beside its point).
    const float at = width > 0 ? length * (ImGui::GetIO().MousePos.x - left) / width : point;
    if (ImGui::IsItemActivated()) {
        s.io.drag_saved_in = s.io_in;
        s.io.drag_saved_out = s.io_out;
        s.io.drag_grab = point - at;
        s.io.drag_out = out_side;
        s.io.dragging = true;
    }
    // Until the pointer moves, a held handle stays put: a click on it never
    // pulls its point onto a beat.
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsItemActive() && s.io.dragging && io.KeyShift && width > 0) {
        // Fine: the pointer moves the point at the detail's scale, free of
        // beats, to lay it on an attack; letting go of Shift goes on from there.
        point = io_rule_drag(IoSaved{s.io_in, s.io_out}, out_side, point + io.MouseDelta.x * s.wave.zoom_span / width,
                             length);
        s.io.drag_grab = point - at;
    } else if (ImGui::IsItemActive() && s.io.dragging && ImGui::GetMouseDragDelta(0, 0.0f).x != 0) {
        float want = at + s.io.drag_grab;
        if (!io.KeyAlt) want = io_snap_time(s, want);
        point = io_rule_drag(IoSaved{s.io_in, s.io_out}, out_side, want, length);
    }
    if (ImGui::IsItemDeactivated() && s.io.dragging) {
        float in = s.io_in, out = s.io_out;
        s.io_in = s.io.drag_saved_in;
        s.io_out = s.io.drag_saved_out;
        s.io.dragging = false;
        io_apply(s, in, out);
    }
    return hot;
}

// A bracket facing outward: the line through the bar and a foot at each
// end pointing away from the span (`dir` -1 for In, +1 for Out).
void draw_io_handle(ImDrawList* l, float x, float y0, float y1, float dir, ImU32 colour, bool hot) {
    auto shape = [&](float d, ImU32 c) {
        const float cx = x + d, a = y0 - 4 + d, b = y1 + 4 + d, foot = hot ? 8.0f : 6.0f;
        l->AddRectFilled(ImVec2(cx - 1.5f, a), ImVec2(cx + 1.5f, b), c);
        const float fx = cx + dir * foot;
        l->AddRectFilled(ImVec2(std::min(cx, fx), a), ImVec2(std::max(cx, fx), a + 3), c, 1);
        l->AddRectFilled(ImVec2(std::min(cx, fx), b - 3), ImVec2(std::max(cx, fx), b), c, 1);
    };
    shape(1.0f, IM_COL32(0, 0, 0, 55));
    shape(0.0f, colour);
}

}  // namespace

IoHandleSpots io_handle_spots(float in_px, float out_px, bool in_set, bool out_set) {
    IoHandleSpots h{in_px, out_px, std::numeric_limits<float>::infinity()};
    if (!in_set) h.split = -h.split;
    if (!(in_set && out_set)) return h;
    if (out_px - in_px < kHandleGap) {
        const float mid = (in_px + out_px) / 2;
        h.in_x = mid - kHandleGap / 2;
        h.out_x = mid + kHandleGap / 2;
    }
    h.split = (h.in_x + h.out_x) / 2;
    return h;
}

int io_drag_handles(AppState& s, float x, float width, float y, float height) {
    const float length = io_song_length(s);
    if (!s.io.active || length <= 0.05f) return -1;
    const ImVec2 w = ImGui::GetWindowPos();
    const IoHandleSpots at = spots_of(s, w.x + x, width, length);
    s.io.handle_hot = -1;
    if (io_drag_handle(s, false, at, w.x + x, width, w.y + y, height, length)) s.io.handle_hot = 0;
    if (io_drag_handle(s, true, at, w.x + x, width, w.y + y, height, length)) s.io.handle_hot = 1;
    return s.io.handle_hot;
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
    const IoHandleSpots at = spots_of(s, x0, x1 - x0, length);
    ImU32 mark = col_alpha(kAccent, 230 / 255.0f);
    // Handles only where they can be dragged (the mode); marks elsewhere.
    if (!s.io.active) {
        if (in_set) draw_io_marker(l, at.in_x, y, half + 4, 5, mark);
        if (out_set) draw_io_marker(l, at.out_x, y, half + 4, 5, mark);
        return;
    }
    if (in_set) draw_io_handle(l, at.in_x, y - half, y + half, -1, mark, s.io.handle_hot == 0);
    if (out_set) draw_io_handle(l, at.out_x, y - half, y + half, 1, mark, s.io.handle_hot == 1);
}
