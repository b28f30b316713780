// Drawing the bar grid: cell fills, the lens on the current bar, then each
// visible cell's seek button, frame, chords and lyric.
#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"
#include "app/points/points.h"

namespace {

int bar_first_chord(const SheetBar& b) { return b.slots.empty() ? -1 : b.slots.front().chord; }

void sheet_cell_fill(AppState& s, int i, ImVec2 p0, ImVec2 p1) {
    const ChordUi& c = s.chord_ui;
    if (i == c.cur_bar) return;  // the lens covers it
    ImDrawList* l = ImGui::GetWindowDrawList();
    if (c.cur_bar >= 0 && i < c.cur_bar && s.display.settings.dim_past) {
        l->AddRectFilled(p0, p1, kRowAlt, 10);
        return;
    }
    const SheetBar& bar = c.bars[size_t(i)];
    int to = -1;
    if (size_t(i) + 1 < c.bars.size() && !c.bars[size_t(i) + 1].slots.empty())
        to = bar_first_chord(c.bars[size_t(i) + 1]);
    else if (!bar.slots.empty()) to = bar.slots.back().chord;
    ui_soft_shadow(l, p0, p1, 10, 0.3f);
    round_gradient(l, col_u32(chord_soft(s, bar_first_chord(bar), 0.4f)), col_u32(chord_soft(s, to, 0.4f)), p0, p1, 8);
}

// Four corner springs chase the current cell along its row; they jump there
// when the lens was hidden in the previous frame or the cell is on another row.
void sheet_lens(AppState& s, const SheetLayout& L) {
    ChordAnim& a = s.chord_anim;
    ImVec2 p0, p1;
    if (!sheet_cell_rect(L, s.chord_ui.cur_bar, p0, p1)) {
        a.lens_shown = false;
        a.lens_moving = false;
        return;
    }
    const float target[4] = {p0.x, p0.y, p1.x, p1.y};
    const float dt = ImGui::GetIO().DeltaTime;
    // Onto another row it jumps: gliding there would sweep diagonally across
    // the bars in between.
    const bool new_row = a.lens_shown && std::fabs(a.lens_pos[1] - p0.y) > 0.5f * (p1.y - p0.y);
    bool moving = false;
    for (int k = 0; k < 4; ++k) {
        if (!a.lens_shown || new_row) {
            a.lens_pos[k] = target[k];
            a.lens_vel[k] = 0;
        }
        spring_step(a.lens_pos[k], a.lens_vel[k], target[k], 0.35f, dt);
        if (std::fabs(a.lens_pos[k] - target[k]) < 0.2f && std::fabs(a.lens_vel[k]) < 2.0f) {
            a.lens_pos[k] = target[k];  // settled: rest exactly on the cell
            a.lens_vel[k] = 0;
        } else {
            moving = true;
        }
    }
    a.lens_shown = true;
    a.lens_moving = moving;
    ImDrawList* l = ImGui::GetWindowDrawList();
    ImVec2 q0(a.lens_pos[0], a.lens_pos[1]), q1(a.lens_pos[2], a.lens_pos[3]);
    ImU32 strong = col_u32(chord_now_strong(s));
    ui_soft_shadow(l, q0, q1, 10, 1.0f, strong);
    l->AddRectFilled(q0, q1, col_u32(chord_now_soft(s, 1)), 10);
    l->AddRect(q0, q1, strong, 10, 0, 1.5f);
}

// The visible bar under the pointer, -1 none.
int sheet_bar_under(const SheetLayout& L, int first, int end) {
    const ImVec2 m = ImGui::GetIO().MousePos;
    ImVec2 p0, p1;
    for (int i = first; i < end; ++i)
        if (sheet_cell_rect(L, i, p0, p1) && m.x >= p0.x && m.x < p1.x + 8 && m.y >= p0.y && m.y < p1.y + 8) return i;
    return -1;
}

// A press on one bar dragged onto another loops the bars between (a press
// let go on its own bar stays a seek); the bars passed over show meanwhile.
void sheet_bar_drag(AppState& s, const SheetLayout& L, int i, int first, int end) {
    if (ImGui::IsItemActivated()) s.io.bar_drag_from = i;
    if (s.io.bar_drag_from != i || !(ImGui::IsItemActive() || ImGui::IsItemDeactivated())) return;
    const int to = sheet_bar_under(L, first, end);
    if (ImGui::IsItemDeactivated()) {
        s.io.bar_drag_from = -1;
        if (to >= 0 && to != i) io_loop_bars(s, i, to);
        return;
    }
    if (to < 0 || to == i) return;
    ImDrawList* l = ImGui::GetWindowDrawList();
    ImVec2 p0, p1;
    for (int k = std::min(i, to); k <= std::max(i, to); ++k)
        if (sheet_cell_rect(L, k, p0, p1)) l->AddRectFilled(p0, p1, col_alpha(kAccent, 0.16f), 10);
}

void sheet_cells(AppState& s, const SheetLayout& L) {
    if (L.cell_w < 12 || L.cell_h < 12) return;  // a window too narrow for any cell
    const int n = int(s.chord_ui.bars.size());
    const int first = L.first_row * L.cols, end = std::min(n, (L.first_row + L.rows) * L.cols);
    ImVec2 p0, p1;
    for (int i = first; i < end; ++i)
        if (sheet_cell_rect(L, i, p0, p1)) sheet_cell_fill(s, i, p0, p1);
    sheet_lens(s, L);
    for (int i = first; i < end; ++i) {
        if (!sheet_cell_rect(L, i, p0, p1)) continue;
        ImGui::SetCursorScreenPos(p0);
        ImGui::PushID(i);
        if (ImGui::InvisibleButton("bar", ImVec2(p1.x - p0.x, p1.y - p0.y)) && s.playback.player.loaded())
            s.playback.player.seek(std::max(0.0f, s.chord_ui.bars[size_t(i)].t0));
        sheet_bar_drag(s, L, i, first, end);
        if (ImGui::BeginPopupContextItem("barmenu")) {
            if (ImGui::MenuItem("Loop this bar", "B")) io_loop_bars(s, i, i);
            ImGui::EndPopup();
        }
        ImGui::PopID();
        sheet_cell_frame(s, i, p0, p1);
        sheet_cell_chords(s, L, i, p0, p1);
        sheet_cell_lyric(s, i, p0, p1);
    }
}

}  // namespace

void draw_chord_sheet(AppState& s) {
    const float h = sheet_panel_h(s);
    if (h <= 0) {
        s.chord_anim.lens_shown = false;
        s.chord_anim.lens_moving = false;
        return;
    }
    float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kContentBg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("ChordSheet", ImVec2(w, h), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        sheet_cells(s, sheet_layout(s));
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}
