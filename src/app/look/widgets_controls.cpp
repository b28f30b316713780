// The kit's value controls: sliders, the switch and the splitter.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/look/look.h"
#include "app/app_state.h"

// The track is inset 10 px at each end, so the usable span is w - 20, floored at 1 so narrow
// widths never divide by zero or a negative. With x 100, w 220, range 0..2 and mouse at 210: (210
// - 110) / 200 = 0.5, giving 1.0. Positions past either end clamp to lo or hi.
float ui_slider_value(float mouse_x, float x, float w, float lo, float hi) {
    float span = std::max(1.0f, w - 20);
    return lo + std::clamp((mouse_x - x - 10) / span, 0.0f, 1.0f) * (hi - lo);
}

// Formats the int, then turns every '%' into a space, so the text can pass through ui_slider's
// snprintf as literal text. For example "%d%%" with 50 becomes "50%" and then "50 ". Output longer
// than 127 characters is cut.
std::string ui_slider_i_text(const char* format, int value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, value);
    std::string s = buf;
    std::replace(s.begin(), s.end(), '%', ' ');
    return s;
}

// Moves whole steps out of the accumulated drag and leaves the remainder in it. A drag of 25 with
// step 10 returns 2 and leaves 5; -25 returns -2 and leaves -5. A step of zero or less returns 0
// and leaves the drag as it was.
int ui_splitter_steps(float* drag, float step) {
    if (step <= 0) return 0;
    int n = (int)(*drag / step);  // toward zero, so the remainder keeps its sign
    *drag -= n * step;
    return n;
}

// While the 30 px tall hit area is held, the value follows the mouse on every frame. Returns true
// only on frames where the value changed. The value text is drawn 10 px to the right of the
// widget, outside its reserved box, so the caller must leave room for it. `format` receives a
// float.
bool ui_slider(AppState& state, const char* id, float* value, float lo, float hi, const char* format, float w) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(w, 30));
    float old = *value;
    if (ImGui::IsItemActive()) *value = ui_slider_value(ImGui::GetIO().MousePos.x, p.x, w, lo, hi);
    ImDrawList* l = ImGui::GetWindowDrawList();
    float x0 = p.x + 10, x1 = p.x + w - 10;
    // An empty or reversed range puts the knob at the left end.
    float t = hi > lo ? std::clamp((*value - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
    float kx = x0 + (x1 - x0) * t;
    l->AddRectFilled(ImVec2(x0, p.y + 13), ImVec2(x1, p.y + 17), kBorder, 2);
    l->AddRectFilled(ImVec2(x0, p.y + 13), ImVec2(kx, p.y + 17), kText, 2);
    // The knob is drawn in three layers: a shadow 1.5 px lower, the white knob, and a faint
    // outline.
    l->AddCircleFilled(ImVec2(kx, p.y + 16.5f), 10.5f, IM_COL32(0, 0, 0, 28), 24);
    l->AddCircleFilled(ImVec2(kx, p.y + 15), 10, kWhite, 24);
    l->AddCircle(ImVec2(kx, p.y + 15), 10, IM_COL32(0, 0, 0, 22), 24);
    char buf[64];
    std::snprintf(buf, sizeof buf, format, *value);
    ImFont* f = state.fonts.body ? state.fonts.body : ImGui::GetFont();
    l->AddText(f, 13, ImVec2(p.x + w + 10, p.y + 7), kTextMuted, buf);
    return *value != old;
}

// The slider works on a float copy, and the result is rounded with lround. Returns true only if
// the rounded int differs: a drag from 3 to 3.4 rounds back to 3 and returns false.
bool ui_slider_i(AppState& state, const char* id, int* value, int lo, int hi, const char* format, float w) {
    std::string text = ui_slider_i_text(format, *value);
    float v = (float)*value;
    // The text is used as a literal format: no '%' remains in it.
    if (!ui_slider(state, id, &v, (float)lo, (float)hi, text.c_str(), w)) return false;
    int r = (int)std::lround(v);
    if (r == *value) return false;
    *value = r;
    return true;
}

// Draws a 46 x 28 pill. A click toggles *flag and is also the return value.
bool ui_switch(const char* id, bool* flag) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(id, ImVec2(46, 28));
    if (clicked) *flag = !*flag;
    // The knob position is per-widget animation state, kept in ImGui's storage.
    float* t = ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID(id), *flag ? 1.0f : 0.0f);
    // One step of the frame's time moves the knob the full way in 0.12 s. The track turns green
    // once the knob is past halfway, and the knob's centre travels from 14 px to 32 px.
    float step = ImGui::GetIO().DeltaTime / 0.12f;
    *t = *flag ? std::min(1.0f, *t + step) : std::max(0.0f, *t - step);
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(p, ImVec2(p.x + 46, p.y + 28),
                     *t > 0.5f ? IM_COL32(52, 199, 89, 255) : IM_COL32(233, 233, 235, 255), 14);
    ImVec2 k(p.x + 14 + 18 * *t, p.y + 14);
    l->AddCircleFilled(ImVec2(k.x, k.y + 1), 12.5f, IM_COL32(0, 0, 0, 30), 24);
    l->AddCircleFilled(k, 12, kWhite, 24);
    return clicked;
}

// Submits a full-width bar 8 px tall. Item spacing is zeroed around the bar so no gap follows it.
// Returns the signed number of whole steps dragged this frame.
int ui_splitter(const char* id, float* drag, float step, bool* double_click) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, w), 8));
    bool hov = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
    // The flag is only ever set to true, and only if a pointer was passed, so the caller must
    // clear it.
    if (hov && ImGui::IsMouseDoubleClicked(0) && double_click) *double_click = true;
    if (hov || held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    // The grip widens from 32 to 44 px and darkens while the bar is hovered or held.
    float gw = hov || held ? 44 : 32;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x + (w - gw) / 2, p.y + 4), ImVec2(p.x + (w + gw) / 2, p.y + 7),
                                              hov || held ? kTextMuted : kBorder, 1.5f);
    ImGui::PopStyleVar();
    // Releasing the bar discards any partial step left in *drag.
    if (!held) {
        *drag = 0;
        return 0;
    }
    *drag -= ImGui::GetIO().MouseDelta.y;  // upward movement is positive
    return ui_splitter_steps(drag, step);
}
