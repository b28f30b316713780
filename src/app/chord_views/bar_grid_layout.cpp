// Sizes and placement of the bar grid: row height, columns, which rows are
// shown for the current bar, and each bar's cell.
#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"

// Example: scale 1 with beats on and no lyrics gives 24 + 24 + 16 + 8 = 72 px; the lyric 16 px is
// added only when lyrics are both enabled and loaded.
float sheet_row_h_for(const ChordSettings& cs, bool lyrics_loaded) {
    return 24 + 24 * cs.scale + (cs.beats ? 16.0f : 0.0f) + (cs.lyrics && lyrics_loaded ? 16.0f : 0.0f) + 8;
}

float sheet_row_h(const AppState& s) { return sheet_row_h_for(s.display.settings, s.lyrics.loaded); }

float sheet_panel_h_rows(const AppState& s, int rows) {
    if (!s.chord_ui.loaded || !s.display.settings.show_sheet || s.chord_ui.bars.empty()) return 0.0f;
    // Each row takes its height plus an 8 px gap, minus the final gap, plus 24 px of margin.
    // Returns 0 when nothing can show, which draw_chord_sheet treats as hiding the panel and
    // resetting the lens.
    return float(rows) * (sheet_row_h(s) + 8) - 8 + 24;
}

float sheet_panel_h(const AppState& s) { return sheet_panel_h_rows(s, std::max(s.display_ui.dock_rows, 1)); }

// r is the current row, v the visible rows, n the total rows. Follow 0 keeps one row above the
// current one when more than one shows, follow 1 pages in blocks of v, and any other value puts
// the current row on top. Example with follow 1, r 5, v 3, n 7: 3 * (5 / 3) = 3, within the clamp
// range 0..4.
int sheet_first_row(int r, int v, int n, int follow) {
    int first = r;
    if (follow == 0) first = v > 1 ? r - 1 : r;
    else if (follow == 1) first = v > 0 ? v * (r / v) : r;
    return std::clamp(first, 0, std::max(0, n - v));
}

SheetLayout sheet_layout_for(const ChordSettings& cs, ImVec2 origin, float width, float row_h, int cur_bar, int bars,
                             int rows) {
    SheetLayout L;
    L.origin = origin;
    const float usable = width - 32;
    // A fixed bars_per_row wins; otherwise as many columns of bar_w (scale floored at 0.6) as fit,
    // and never fewer than 1.
    L.cols = cs.bars_per_row > 0 ? cs.bars_per_row : std::max(1, int(usable / (cs.bar_w * std::max(cs.scale, 0.6f))));
    // Each cell width includes an 8 px gap, and the +8 adds back the gap the last column does not
    // need.
    L.cell_w = (usable + 8) / float(L.cols);
    L.cell_h = row_h + 8;
    L.rows = std::max(rows, 1);
    const int total = (std::max(bars, 0) + L.cols - 1) / L.cols;
    const int r = cur_bar >= 0 ? cur_bar / L.cols : 0;
    L.first_row = sheet_first_row(r, L.rows, total, cs.follow);
    return L;
}

SheetLayout sheet_layout(const AppState& s) {
    return sheet_layout_for(s.display.settings, ImGui::GetWindowPos(), ImGui::GetWindowWidth(), sheet_row_h(s),
                            s.chord_ui.cur_bar, int(s.chord_ui.bars.size()), s.display_ui.dock_rows);
}

// Fails for negative bars and for bars in rows outside the visible window; it does not check the
// bar against the bar count. The drawn cell is cell_w - 8 by cell_h - 8, offset 16 px and 12 px
// from the origin.
bool sheet_cell_rect(const SheetLayout& L, int bar, ImVec2& p0, ImVec2& p1) {
    if (bar < 0) return false;
    const int row = bar / L.cols, col = bar % L.cols, vr = row - L.first_row;
    if (vr < 0 || vr >= L.rows) return false;
    p0 = ImVec2(L.origin.x + 16 + float(col) * L.cell_w, L.origin.y + 12 + float(vr) * L.cell_h);
    p1 = ImVec2(p0.x + L.cell_w - 8, p0.y + L.cell_h - 8);
    return true;
}
