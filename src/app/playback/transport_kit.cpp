// The transport bar's controls: the round icon button, the seek slider and
// the small decisions behind them.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/look/look.h"
#include "app/playback/playback.h"

// Maps the mouse's x onto 0..max; e.g. left 100, width 200, mouse 150, max 240 gives 60. A max of
// zero or less counts as 1, and a width of zero or less returns 0.
double seek_bar_value(float mouse_x, float left, float width, double max) {
    if (max <= 0) max = 1;
    if (width <= 0) return 0;
    return max * std::clamp((double)(mouse_x - left) / width, 0.0, 1.0);
}

std::string transport_fmt_time(double seconds) {
    // Negative, NaN or infinite input shows 0:00; fractions are cut, so 125.9 gives "2:05".
    // Minutes are not folded into hours.
    int s = seconds > 0 && std::isfinite(seconds) ? (int)seconds : 0;
    char b[32];
    std::snprintf(b, sizeof b, "%d:%02d", s / 60, s % 60);
    return b;
}

// Brings any int into 0..2 and steps it: 0 to 1, 1 to 2, 2 to 0; -1 gives (-1 + 3 + 1) % 3 = 0.
int transport_repeat_next(int repeat) { return ((repeat % 3) + 3 + 1) % 3; }

std::string transport_repeat_tip(int repeat, const std::string& l) {
    if (repeat == 1) return "Looping " + l + " \xE2\x80\x94 click to loop this song";
    if (repeat == 2) return "Looping this song \xE2\x80\x94 click to turn off";
    return "Repeat off \xE2\x80\x94 click to loop " + l;
}

bool icon_button(const char* id, const char* glyph, bool filled, float r, ImU32 colour) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    // The invisible 2r square is the hit area; pushing `id` keeps the shared "##ib" label apart
    // between buttons.
    bool clicked = ImGui::InvisibleButton("##ib", ImVec2(2 * r, 2 * r));
    bool hov = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* l = ImGui::GetWindowDrawList();
    ImVec2 c(p.x + r, p.y + r);
    // A filled button is a solid disc with a white glyph; an outline one shows a disc only while
    // hovered.
    if (filled) {
        l->AddCircleFilled(c, r, colour, 32);
        draw_transport_glyph(l, glyph, kWhite, c, r);
    } else {
        if (hov) l->AddCircleFilled(c, r, kHover, 32);
        draw_transport_glyph(l, glyph, colour, c, r);
    }
    return clicked;
}

bool seek_bar(const char* id, double& value, double max, float b, ImU32 track, ImU32 fill) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    // At least 1 px wide so the button always exists; it is 20 px tall and the track runs through
    // its middle at y + 10.
    ImGui::InvisibleButton("##sk", ImVec2(std::max(1.0f, b), 20));
    bool held = ImGui::IsItemActive(), hov = ImGui::IsItemHovered();
    ImGui::PopID();
    double m = max > 0 ? max : 1;
    // While held, the value follows the mouse every frame; the return tells the caller to apply
    // it.
    if (held) value = seek_bar_value(ImGui::GetIO().MousePos.x, p.x, b, m);
    ImDrawList* l = ImGui::GetWindowDrawList();
    float cy = p.y + 10;
    l->AddRectFilled(ImVec2(p.x, cy - 2), ImVec2(p.x + b, cy + 2), track, 2);
    float fx = p.x + b * (float)std::clamp(value / m, 0.0, 1.0);
    // A fill narrower than 1 px is skipped.
    if (fx - p.x >= 1) l->AddRectFilled(ImVec2(p.x, cy - 2), ImVec2(fx, cy + 2), fill, 2);
    // The knob shows only on hover or hold, larger while held.
    if (held || hov) l->AddCircleFilled(ImVec2(fx, cy), held ? 7.0f : 5.0f, fill, 16);
    return held;
}
