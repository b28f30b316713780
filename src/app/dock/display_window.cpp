// The Display window's frame: the dimmed backdrop, the centred panel with its
// title and close button, the page switch, "Reset to defaults", and saving
// every change in the frame it is made.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/dock/dock.h"
#include "app/look/look.h"

namespace {

const char* const kPages[5] = {"Lyrics", "Views", "Chords", "Grid", "Song"};
// About the window's height on its tallest pages (the Lyrics page, with its
// preset cards, scrolls in most windows).
constexpr float kTallestPageH = 720.0f;

// Over the whole player and under the panel; it also takes the pointer, so
// nothing beneath reacts while the panel is up.
void settings_backdrop(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##display_backdrop", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y), IM_COL32(0, 0, 0, 0x2E));
    const DisplayUi& d = s.display_ui;
    if (d.size[0] > 0)
        ui_soft_shadow(l, ImVec2(d.pos[0], d.pos[1]), ImVec2(d.pos[0] + d.size[0], d.pos[1] + d.size[1]), 16, 2.2f);
    ImGui::End();
    ImGui::PopStyleVar();
}

void settings_style_push() {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(24, 20));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 6));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 8.0f);
    const struct {
        ImGuiCol col;
        ImU32 value;
    } colours[] = {
        {ImGuiCol_WindowBg, kWhite},        {ImGuiCol_ScrollbarBg, kWhite},   {ImGuiCol_FrameBg, kHover},
        {ImGuiCol_FrameBgHovered, kBorder}, {ImGuiCol_ButtonHovered, kHover}, {ImGuiCol_ButtonActive, kBorder},
        {ImGuiCol_Header, kBorder},         {ImGuiCol_CheckMark, kText},      {ImGuiCol_SliderGrabActive, kText}};
    for (const auto& c : colours) ImGui::PushStyleColor(c.col, c.value);
}

void settings_style_pop() {
    ImGui::PopStyleColor(9);
    ImGui::PopStyleVar(7);
}

// True when clicked.
bool settings_close() {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("close", ImVec2(28, 28));
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddCircleFilled(ImVec2(p.x + 14, p.y + 14), 14, IM_COL32(0, 0, 0, ImGui::IsItemHovered() ? 28 : 14), 24);
    const ImU32 ink = IM_COL32(60, 60, 67, 200);
    l->AddLine(ImVec2(p.x + 9, p.y + 9), ImVec2(p.x + 19, p.y + 19), ink, 1.6f);
    l->AddLine(ImVec2(p.x + 19, p.y + 9), ImVec2(p.x + 9, p.y + 19), ink, 1.6f);
    return clicked;
}

// The switch and the selected page; true when a setting changed.
bool settings_page(AppState& s) {
    DisplayUi& d = s.display_ui;
    const int count = s.chord_ui.loaded ? 5 : 4;
    if (d.page < 0 || d.page >= count) d.page = 0;
    ImGui::Dummy(ImVec2(1, 4));
    ui_segment("pages", kPages, count, &d.page);
    switch (d.page) {
    case 0: return chord_tab_lyrics(s);
    case 1: return chord_tab_view(s);
    case 2: return chord_tab_names(s);
    case 3: return chord_tab_sheet(s);
    default:
        ImGui::Dummy(ImVec2(1, 8));
        chord_tab_song(s);
        return false;
    }
}

void settings_title(AppState& s) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImFont* bold = s.fonts.bold ? s.fonts.bold : ImGui::GetFont();
    ImGui::GetWindowDrawList()->AddText(bold, 22, p, kText, "Display");
    ImGui::Dummy(ImVec2(1, 28));
    ImGui::SameLine(ImGui::GetWindowWidth() - 56);
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, p.y));
    if (settings_close()) s.chord_ui.settings_open = false;
}

}  // namespace

void display_reset(ChordSettings& cs) { cs = ChordSettings{}; }

void draw_chord_settings_window(AppState& s) {
    DisplayUi& d = s.display_ui;
    if (d.open_lyrics) {
        s.chord_ui.settings_open = true;
        d.page = 0;
        d.open_lyrics = false;
    }
    if (!s.chord_ui.settings_open) {
        d.size[0] = 0;
        return;
    }
    display_settings(s);
    settings_backdrop(s);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The top stays put and only the bottom follows the page, so the page
    // switch never moves under the pointer; a page as tall as the tallest sits
    // centred, a longer one scrolls.
    const float top = std::max(40.0f, (vp->Size.y - kTallestPageH) / 2);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x / 2, vp->Pos.y + top), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(720, 0), ImVec2(720, std::max(vp->Size.y - top - 40, 100.0f)));
    settings_style_push();
    ImGui::Begin("##display", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    settings_title(s);
    bool changed = settings_page(s);
    ImGui::Dummy(ImVec2(1, 14));
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    if (ImGui::SmallButton("Reset to defaults")) {
        display_reset(s.display.settings);
        changed = true;
    }
    ImGui::PopStyleColor();
    if (!s.display.message.empty()) {
        ImGui::SameLine(0, 16);
        ImGui::TextColored(col_vec(kAccent), "%s", s.display.message.c_str());
    }
    const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    d.pos[0] = pos.x;
    d.pos[1] = pos.y;
    d.size[0] = size.x;
    d.size[1] = size.y;
    ImGui::End();
    settings_style_pop();
    if (esc_for(s, EscTarget::Display)) s.chord_ui.settings_open = false;
    if (changed) display_settings_changed(s);
}
