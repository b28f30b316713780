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

namespace {

bool dock_song_valid(const AppState& s) {
    return s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size();
}

// A playing song without chords (yet) keeps the room its grid and lane will
// take, so the song list above does not jump when a detection starts or ends.
bool dock_chords_waiting(const AppState& s) { return dock_song_valid(s) && !s.chord_ui.loaded; }

}  // namespace

// While waiting, rows (at least 1) each take a row height plus an 8 px gap, with the last gap
// dropped, plus 24. With 30 px rows and 3 rows: 3 × 38 − 8 + 24 = 130.
float dock_grid_h(const AppState& s, int rows) {
    if (!dock_chords_waiting(s)) return sheet_panel_h_rows(s, rows);
    if (!s.display.settings.show_sheet) return 0.0f;
    return float(std::max(rows, 1)) * (sheet_row_h(s) + 8) - 8 + 24;
}

// While waiting, the 48 px lane is kept when the lane is on, or when inline chords are on with no
// lyrics loaded and the sheet hidden.
float dock_lane_h(const AppState& s) {
    if (!dock_chords_waiting(s)) return chord_lane_shown(s) ? 48.0f : 0.0f;
    const ChordSettings& cs = s.display.settings;
    return cs.show_lane || (cs.show_inline && !s.lyrics.loaded && !cs.show_sheet) ? 48.0f : 0.0f;
}

// Sums the lyric part when lyrics are loaded (112 + 16 per inline chord row, else the lyric band),
// 44 for a valid song, the grid plus an 8 px gap, the lane, and 8 for the lyric splitter that
// draw_dock draws under the same condition.
float lyrics_band_h(const AppState& s, int rows) {
    const int inline_rows = chord_inline_rows(s);
    float h = 0;
    if (s.lyrics.loaded) h += inline_rows > 0 ? 112.0f + 16.0f * float(inline_rows) : lyric_band_h(s);
    if (dock_song_valid(s)) h += 44;
    const float grid = dock_grid_h(s, rows);
    if (grid > 0) h += grid + 8;
    h += dock_lane_h(s);
    if (s.lyrics.loaded && inline_rows == 0) h += 8;
    return h;
}

float dock_h(const AppState& s) { return lyrics_band_h(s, std::max(s.display_ui.dock_rows, 1)); }

float under_content_h(const AppState& s) { return dock_h(s) + transport_h(s); }

// band_h includes panel_h, so the numerator is the room left for grid rows after the transport,
// the rest of the dock and 160 px of song view. Panel 130, transport 60, band 374, avail 700 and
// row 30 give floor(220 / 38) = 5, so a setting of 3 stays 3; the result is never below 1.
int dock_rows_fit_n(int setting, float panel_h, float transport, float band_h, float avail_h, float row_h) {
    float fit = std::floor((panel_h - (transport + band_h) + (avail_h - 160) - 16) / (row_h + 8));
    int rows = int(std::clamp(fit, -1.0f, 8.0f));
    return std::clamp(std::min(setting, rows), 1, 8);
}

// Heights are measured with the setting's rows, and with no grid shown the setting stands. It
// reads the available height, so it must run inside the content column.
void dock_rows_fit(AppState& s) {
    const int setting = std::clamp(s.display.settings.rows, 1, 8);
    s.display_ui.dock_rows = setting;
    const float panel = dock_grid_h(s, setting);
    if (panel <= 0) return;
    s.display_ui.dock_rows = dock_rows_fit_n(setting, panel, transport_h(s), lyrics_band_h(s, setting),
                                             ImGui::GetContentRegionAvail().y, sheet_row_h(s));
}

// Steps count from the rows shown, not from the setting: setting 6 with 4 shown and −1 step gives
// 3.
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
    // A double-click shrinks this frame's grid at once instead of waiting for the next fit.
    if (dbl) s.display_ui.dock_rows = std::min(s.display_ui.dock_rows, 3);
    char text[48];
    std::snprintf(text, sizeof text, "Chords %d row%s", rows, rows == 1 ? "" : "s");
    zoom_changed(s, text);
}

// Zero item spacing stacks the parts edge to edge, matching the fixed sums of lyrics_band_h.
void draw_dock(AppState& s) {
    const float top = ImGui::GetCursorScreenPos().y;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const float grid = dock_grid_h(s, std::max(s.display_ui.dock_rows, 1));
    if (grid > 0) dock_splitter(s);
    draw_chord_toolbar(s);
    draw_chord_sheet(s);
    draw_chord_lane(s);
    // A filled rectangle and a Dummy of the grid's plus lane's height hold their place, so the
    // lyrics below stay put when the chords arrive.
    if (dock_chords_waiting(s)) {
        // The empty room the chords will fill.
        const float w = ImGui::GetContentRegionAvail().x;
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float h = (grid > 0 ? grid : 0.0f) + dock_lane_h(s);
        if (h > 0) {
            ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + w, p.y + h), kContentBg);
            ImGui::Dummy(ImVec2(w, h));
        }
    }
    zoom_mark(s.zoom, kZoomChords, top);
    const float lyrics_top = ImGui::GetCursorScreenPos().y;
    if (s.lyrics.loaded && chord_inline_rows(s) == 0) lyrics_splitter(s);
    draw_lyrics(s);
    ImGui::PopStyleVar();
    zoom_mark(s.zoom, kZoomLyrics, lyrics_top);
}

// Acts only with Ctrl or Super held and no text field active. Keys do not repeat, one view flag
// toggles per frame, and only a flag change calls display_settings_changed.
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
