// The compact lyrics layout used with chord rows: five lines around the
// current one, each centred, with the chord names over the lines they fall in.
#include <algorithm>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"

namespace {

// One centred line in `font` at `size`, or an empty row of that height.
void compact_line(const std::string& text, ImFont* font, float size, ImU32 colour, float row_h) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    if (!text.empty()) {
        const float w = chord_text_size(font, size, text).x;
        ImGui::GetWindowDrawList()->AddText(font, size, ImVec2(p.x + (avail - w) / 2, p.y), colour, text.c_str());
    }
    ImGui::Dummy(ImVec2(1, row_h));
}

bool row_before(int offset, int rows) {
    if (rows <= 0) return false;
    return offset == 0 || offset == 1 || rows == 5;
}

}  // namespace

void lyrics_lines(AppState& s, int rows) {
    ImFont* small = chord_face(s.fonts.small);
    ImFont* bold = chord_face(s.fonts.bold);
    // Line heights with the look's usual 4 px between lines (the dock lays
    // its parts out without item spacing).
    const float small_h = 12 + 4, bold_h = 20 + 4;
    const float win_h = ImGui::GetWindowHeight();
    float top =
        win_h / 2 - (rows > 0 ? 16.0f : 0.0f) - (rows == 5 ? 2 * small_h + 32 : 0.0f) - bold_h / 2 + s.lyrics_ui.glide;
    ImGui::SetCursorPosY(std::max(top, 0.0f));
    const bool tinted = s.display.settings.lyr_bg > 0;
    const int cur = s.lyrics.cur;
    for (int off = -2; off <= 2; ++off) {
        const int line = cur + off;
        const std::string& text = lyrics_line_at(s.lyrics, line);
        if (off == 0) {
            // The chord row measures the line in the font it is drawn in.
            ImGui::PushFont(bold);
            if (row_before(off, rows)) chord_inline_row(s, line, false);
            const bool chord_now = s.chord_ui.loaded && s.chord_ui.cur_chord >= 0 && tinted;
            compact_line(text, bold, 20, chord_now ? kText : kAccent, bold_h);
            ImGui::PopFont();
            continue;
        }
        if (row_before(off, rows)) chord_inline_row(s, line, true);
        const ImU32 col = std::abs(off) == 2 ? col_alpha(kTextMuted, 100 / 255.0f) : kTextMuted;
        compact_line(text, small, 12, col, small_h);
    }
}
