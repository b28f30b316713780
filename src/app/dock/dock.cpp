// The dock's layout: heights of its parts, the grid rows that fit, the
// splitter that sets them, drawing the parts in order, and the view keys.
#include "app/dock/dock.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/playback/playback.h"
#include "app/look/look.h"

float lyrics_band_h(const AppState& s, int rows) {
    const int inline_rows = chord_inline_rows(s);
    float h = 0;
    if (s.lyrics.loaded) h += inline_rows > 0 ? 112.0f + 16.0f * float(inline_rows) : lyric_band_h(s);
    if (s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size()) h += 44;
    const float panel = sheet_panel_h_rows(s, rows);
    if (panel > 0) h += panel + 8;
    if (chord_lane_shown(s)) h += 48;
    if (s.lyrics.loaded && inline_rows == 0) h += 8;
    return h;
}

float dock_h(const AppState& s) { return lyrics_band_h(s, std::max(s.display_ui.dock_rows, 1)); }

float under_content_h(const AppState& s) { return dock_h(s) + transport_h(s); }

int dock_rows_fit_n(int setting, float panel_h, float transport, float band_h, float avail_h, float row_h) {
    float fit = std::floor((panel_h - (transport + band_h) + (avail_h - 160) - 16) / (row_h + 8));
    int rows = int(std::clamp(fit, -1.0f, 8.0f));
    return std::clamp(std::min(setting, rows), 1, 8);
}

void dock_rows_fit(AppState& s) {
    const int setting = std::clamp(s.display.settings.rows, 1, 8);
    s.display_ui.dock_rows = setting;
    const float panel = sheet_panel_h_rows(s, setting);
    if (panel <= 0) return;
    s.display_ui.dock_rows = dock_rows_fit_n(setting, panel, transport_h(s), lyrics_band_h(s, setting),
                                             ImGui::GetContentRegionAvail().y, sheet_row_h(s));
}

int dock_splitter_rows(int setting, int shown, int steps, bool double_click) {
    if (double_click) return 3;
    if (steps != 0) return std::clamp(shown + steps, 1, 8);
    return setting;
}

void dock_splitter(AppState& s) {
    bool dbl = false;
    int steps = ui_splitter("##dock", &s.display_ui.dock_drag, sheet_row_h(s) + 8, &dbl);
    if (!dbl && steps == 0) return;
    int& rows = s.display.settings.rows;
    rows = dock_splitter_rows(rows, s.display_ui.dock_rows, steps, dbl);
    if (dbl) s.display_ui.dock_rows = std::min(s.display_ui.dock_rows, 3);
    char text[48];
    std::snprintf(text, sizeof text, "Chords %d row%s", rows, rows == 1 ? "" : "s");
    zoom_changed(s, text);
}

void draw_dock(AppState& s) {
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    if (sheet_panel_h(s) > 0) dock_splitter(s);
    draw_chord_toolbar(s);
    draw_chord_sheet(s);
    draw_chord_lane(s);
    zoom_mark(s.zoom, kZoomChords, top);
    const float lyrics_top = ImGui::GetCursorScreenPos().y;
    if (s.lyrics.loaded && chord_inline_rows(s) == 0) lyrics_splitter(s);
    draw_lyrics(s);
    ImGui::PopStyleVar();
    zoom_mark(s.zoom, kZoomLyrics, lyrics_top);
}

void handle_view_keys(AppState& s) {
    ImGuiIO& io = ImGui::GetIO();
    if (!(io.KeyCtrl || io.KeySuper) || io.WantTextInput) return;
    display_settings(s);
    ChordSettings& cs = s.display.settings;
    if (ImGui::IsKeyPressed(GLFW_KEY_COMMA, false)) s.chord_ui.settings_open = !s.chord_ui.settings_open;
    bool* flag = nullptr;
    if (ImGui::IsKeyPressed(GLFW_KEY_1, false)) flag = &cs.show_sheet;
    else if (ImGui::IsKeyPressed(GLFW_KEY_2, false)) flag = &cs.show_lane;
    else if (ImGui::IsKeyPressed(GLFW_KEY_3, false)) flag = &cs.show_inline;
    if (!flag) return;
    *flag = !*flag;
    display_settings_changed(s);
}
