// Style metrics and colours of the player's light look.
#include "app/look/look.h"

#include <algorithm>

// Keeps the colour's RGB bits and replaces only its alpha byte. The alpha is clamped to 0..1 and
// rounded to the nearest byte, so 0.5 gives 0.5 * 255 + 0.5 = 128 and 1.7 gives 255.
ImU32 col_alpha(ImU32 col, float alpha) {
    int a = (int)(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f);
    return (col & ~IM_COL32_A_MASK) | ((ImU32)a << IM_COL32_A_SHIFT);
}

// Turns a packed colour into the float form that ImGuiStyle::Colors stores.
ImVec4 col_vec(ImU32 col) { return ImGui::ColorConvertU32ToFloat4(col); }

// Starts from ImGui's light preset, so any style field or colour slot not set here keeps the
// preset's value. The colours are applied last, so they override the preset's colours.
void apply_music_theme() {
    ImGui::StyleColorsLight();
    ImGuiStyle& s = ImGui::GetStyle();
    // Windows get no inner padding, so their content starts at the window edge.
    s.WindowPadding = ImVec2(0, 0);
    s.WindowBorderSize = 0;
    s.ChildRounding = 0;
    s.ChildBorderSize = 1;
    s.PopupRounding = 8;
    s.FramePadding = ImVec2(8, 5);
    s.FrameRounding = 6;
    s.FrameBorderSize = 0;
    s.ItemSpacing = ImVec2(8, 4);
    s.ItemInnerSpacing = ImVec2(6, 4);
    s.CellPadding = ImVec2(6, 4);
    s.ScrollbarSize = 7;
    s.ScrollbarRounding = 8;
    s.GrabRounding = 4;
    s.TabRounding = 6;
    apply_music_colors();
}

// Writes into the style of the current ImGui context, so a context must exist. It can be called
// alone to re-apply the colours without touching the metrics set by apply_music_theme.
void apply_music_colors() {
    ImVec4* c = ImGui::GetStyle().Colors;
    c[ImGuiCol_Text] = col_vec(kText);
    c[ImGuiCol_TextDisabled] = col_vec(kTextMuted);
    c[ImGuiCol_WindowBg] = col_vec(kBg);
    c[ImGuiCol_ChildBg] = col_vec(kContentBg);
    c[ImGuiCol_PopupBg] = col_vec(kWhite);
    c[ImGuiCol_Border] = col_vec(kBorder);
    c[ImGuiCol_FrameBg] = col_vec(kHover);
    c[ImGuiCol_FrameBgHovered] = col_vec(kSlider);
    c[ImGuiCol_FrameBgActive] = col_vec(kAccentSoft);
    // The scrollbar track is fully transparent, so only the grab is drawn.
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = col_vec(IM_COL32(200, 200, 204, 255));
    c[ImGuiCol_ScrollbarGrabHovered] = col_vec(IM_COL32(160, 160, 164, 255));
    c[ImGuiCol_ScrollbarGrabActive] = col_vec(kAccent);
    c[ImGuiCol_SliderGrab] = col_vec(kAccent);
    c[ImGuiCol_SliderGrabActive] = col_vec(kAccent);
    // Buttons are transparent at rest and only fill when hovered or pressed.
    c[ImGuiCol_Button] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ButtonHovered] = col_vec(kHover);
    c[ImGuiCol_ButtonActive] = col_vec(kAccentSoft);
    c[ImGuiCol_Header] = col_vec(kAccentSoft);
    c[ImGuiCol_HeaderHovered] = col_vec(kHover);
    c[ImGuiCol_HeaderActive] = col_vec(kAccentSoft);
    c[ImGuiCol_Separator] = col_vec(kBorder);
    c[ImGuiCol_TableHeaderBg] = col_vec(IM_COL32(245, 245, 247, 255));
    c[ImGuiCol_TableBorderStrong] = col_vec(kBorder);
    c[ImGuiCol_TableBorderLight] = col_vec(IM_COL32(235, 235, 238, 255));
    c[ImGuiCol_TableRowBg] = col_vec(kWhite);
    c[ImGuiCol_TableRowBgAlt] = col_vec(kRowAlt);
    c[ImGuiCol_TextSelectedBg] = col_vec(kAccentSoft);
    // 1.86 calls the keyboard-navigation cursor "NavHighlight".
    c[ImGuiCol_NavHighlight] = col_vec(kAccent);
}
