// Zoom input, steps per area, the delayed save and the indicator pill.
#include "app/look/look.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"

namespace {

// Returns 0 when no ImGui context exists, so the zoom functions can run before one is created.
double now() { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; }

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// Multiplies by base raised to `a`, then clamps. With base 1.06, a value of 1.0 and a = 2 gives
// 1.1236, and a = -1 gives about 0.943. A fractional wheel amount gives a fractional step.
float scaled(float v, float base, float a, float lo, float hi) { return std::clamp(v * std::pow(base, a), lo, hi); }

}  // namespace

// Changes one setting for the given area, or resets it to a fixed default, and returns the text
// for the indicator pill. Any area other than songs, albums or chords falls through to the lyrics.
// For the lyrics, `lines` steps the number of context lines; otherwise the text size is scaled.
std::string zoom_step_settings(ChordSettings& s, float& lines_acc, int area, bool reset, bool lines, float a) {
    switch (area) {
    case kZoomSongs:
        s.list_zoom = reset ? 1.0f : scaled(s.list_zoom, 1.06f, a, 0.8f, 1.8f);
        return fmt("Songs %.0f%%", s.list_zoom * 100.0);
    case kZoomAlbums:
        s.album_tile = reset ? 132.0f : scaled(s.album_tile, 1.1f, a, 72.0f, 320.0f);
        return fmt("Albums %.0f px", s.album_tile);
    case kZoomChords:
        s.scale = reset ? 1.0f : scaled(s.scale, 1.06f, a, 0.6f, 2.5f);
        return fmt("Chords %.1fx", s.scale);
    default: break;
    }
    if (lines) {
        if (reset) {
            s.lyr_ctx = 2;
            lines_acc = 0;
        } else {
            // Only whole lines are applied, and the fraction carries over to the next call. With a
            // = 0.6 and a carry of 0.6, the total 1.2 applies 1 and keeps 0.2. With -0.5 and a
            // carry of 0.2, the total -0.3 truncates to 0 and keeps -0.3.
            float total = a + lines_acc;
            int whole = (int)std::trunc(total);
            lines_acc = total - whole;
            s.lyr_ctx = std::clamp(s.lyr_ctx + whole, 0, 5);
        }
        char b[64];
        std::snprintf(b, sizeof b, "Lyrics %d line%s each side", s.lyr_ctx, s.lyr_ctx == 1 ? "" : "s");
        return b;
    }
    s.lyr_size = reset ? 28.0f : scaled(s.lyr_size, 1.06f, a, 14.0f, 72.0f);
    return fmt("Lyrics %.0f pt", s.lyr_size);
}

// Clears the previous frame's amount, then, only while either Ctrl key is down (read from GLFW
// directly), moves both of ImGui's wheel axes into zoom.wheel. Zeroing the io fields removes that
// motion from ImGui's input for anything that reads it afterwards.
void zoom_grab_wheel(GLFWwindow* window, ZoomUi& zoom) {
    zoom.wheel = 0;
    bool ctrl = glfwGetKey(window, GLFW_KEY_LEFT_CONTROL) == GLFW_PRESS ||
                glfwGetKey(window, GLFW_KEY_RIGHT_CONTROL) == GLFW_PRESS;
    if (!ctrl || !ImGui::GetCurrentContext()) return;
    ImGuiIO& io = ImGui::GetIO();
    zoom.wheel += io.MouseWheel + io.MouseWheelH;
    io.MouseWheel = 0;
    io.MouseWheelH = 0;
}

// Called inside a window. It marks the area when the window or one of its children is hovered and
// the mouse is right of the cursor's x, between `top` and the cursor's current y. A later call in
// the same frame overrides an earlier one.
void zoom_mark(ZoomUi& zoom, int area, float top) {
    if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) return;
    ImVec2 m = ImGui::GetIO().MousePos, c = ImGui::GetCursorScreenPos();
    if (m.x >= c.x && m.y >= top && m.y <= c.y) zoom.area = area;
}

void zoom_step(AppState& state, int area, bool reset, bool lines, float amount) {
    display_settings(state);
    std::string text = zoom_step_settings(state.display.settings, state.zoom.lines_acc, area, reset, lines, amount);
    zoom_changed(state, text);
}

// Stamps the text with the current time so the pill shows it, then calls display_settings_changed.
void zoom_changed(AppState& state, const std::string& text) {
    state.zoom.hud_text = text;
    state.zoom.hud_time = now();
    display_settings_changed(state);
}

// With Ctrl or Super held, = and + zoom in and - zooms out, repeating while held. 0 resets and
// does not repeat.
void zoom_apply(AppState& state) {
    ImGuiIO& io = ImGui::GetIO();
    int c = 0;
    bool reset = false;
    if (io.KeyCtrl || io.KeySuper) {
        if (ImGui::IsKeyPressed(GLFW_KEY_EQUAL, true) || ImGui::IsKeyPressed(GLFW_KEY_KP_ADD, true)) c = 1;
        else if (ImGui::IsKeyPressed(GLFW_KEY_MINUS, true) || ImGui::IsKeyPressed(GLFW_KEY_KP_SUBTRACT, true)) c = -1;
        reset = ImGui::IsKeyPressed(GLFW_KEY_0, false) || ImGui::IsKeyPressed(GLFW_KEY_KP_0, false);
    }
    // The wheel only zooms over a marked area; keys fall back to the lyrics.
    float wheel = state.zoom.area != kZoomNone ? state.zoom.wheel : 0.0f;
    int area = state.zoom.area != kZoomNone ? state.zoom.area : kZoomLyrics;
    // Shift with the wheel always steps the lyric lines. Otherwise, lines mode is used only for
    // Alt with the keys and no wheel: Ctrl+Alt+= over no marked area adds one lyric line.
    if (wheel != 0 && io.KeyShift) zoom_step(state, area, reset, true, c + wheel);
    else if (wheel != 0 || c != 0 || reset) zoom_step(state, area, reset, wheel == 0 && io.KeyAlt, c + wheel);
    // The mark is cleared every frame, so zoom_mark must be called again before this runs on each
    // frame.
    state.zoom.area = kZoomNone;
    zoom_hud(state);
}

// The pill is fully opaque for the first 0.5 s, then fades linearly over the last 0.4 s: at age
// 0.7 the opacity is 0.5. It is drawn on the foreground list, up and to the right of the mouse. A
// rounding of half its height gives it round ends.
void zoom_hud(AppState& state) {
    double age = now() - state.zoom.hud_time;
    if (state.zoom.hud_text.empty() || age > 0.9) return;
    float o = std::clamp((float)(0.9 - age) / 0.4f, 0.0f, 1.0f);
    ImDrawList* l = ImGui::GetForegroundDrawList();
    ImVec2 ts = ImGui::CalcTextSize(state.zoom.hud_text.c_str());
    ImVec2 m = ImGui::GetIO().MousePos;
    ImVec2 p0(m.x + 16, m.y - ts.y - 22), p1(p0.x + ts.x + 24, p0.y + ts.y + 12);
    float r = (p1.y - p0.y) / 2;
    ui_soft_shadow(l, p0, p1, r, 0.7f * o);
    l->AddRectFilled(p0, p1, IM_COL32(255, 255, 255, (int)(255 * o)), r);
    l->AddText(ImVec2(p0.x + 12, p0.y + 6), ImGui::GetColorU32(ImVec4(0.1f, 0.1f, 0.12f, o)),
               state.zoom.hud_text.c_str());
}
