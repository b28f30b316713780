// One cell of the bar grid: section label, bar number, beat dots and the
// playhead; the chord names at their beat positions; the lyric lines that
// start in the bar.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

// Draws one dot per beat of the meter, raised above the lyric line when lyrics show. For the
// current bar, kb is the beat the position falls in: dots up to kb take the strong colour, and dot
// kb swells by up to 3 px, fading with a 0.12 s time constant from the start of that beat.
// Example: a bar from 10 s to 12 s in 4/4 gives a 0.5 s beat, so pos 11.1 gives kb 2 and since
// 0.1.
void sheet_cell_beats(AppState& s, const SheetBar& bar, bool current, ImVec2 p0, ImVec2 p1) {
    const ChordUi& c = s.chord_ui;
    // Clamped to 1 so a zero meter cannot divide by zero or leave the bar with no dots.
    const int meter = std::max(c.sheet.meter, 1);
    const bool lyrics_under = s.display.settings.lyrics && s.lyrics.loaded;
    const float y = p1.y - (lyrics_under ? 26.0f : 10.0f), w = p1.x - p0.x;
    const float beat = (bar.t1 - bar.t0) / float(meter);
    int kb = -1;
    float since = 0;
    if (current && beat > 0) {
        // If pos lies outside the bar, kb falls outside 0..meter-1, so no dot swells; a negative
        // kb also leaves every dot in the plain colour.
        kb = int(std::floor((c.pos - bar.t0) / beat));
        since = c.pos - (bar.t0 + float(kb) * beat);
    }
    ImU32 strong = current ? col_u32(chord_now_strong(s)) : kBorder;
    ImDrawList* l = ImGui::GetWindowDrawList();
    for (int k = 0; k < meter; ++k) {
        float r = k == 0 ? 3.0f : 2.5f;
        if (k == kb) r += 3.0f * std::exp(-since / 0.12f);
        // Dot k sits at fraction k/meter of the width left after 14 px insets on each side, so the
        // first dot is at the left inset and the last sits one beat short of the right inset.
        l->AddCircleFilled(ImVec2(p0.x + 14 + (w - 28) * float(k) / float(meter), y), r,
                           current && k <= kb ? strong : kBorder, 16);
    }
}

}  // namespace

// Draws the cell's decorations over its fill: a dark pill with the section name when sections are
// on and the bar's section index is in range, the bar number right-aligned at the top, beat dots
// when beats are on and the tempo is known, and, for the current bar only, a playhead line.
void sheet_cell_frame(AppState& s, int i, ImVec2 p0, ImVec2 p1) {
    const ChordUi& c = s.chord_ui;
    const ChordSettings& cs = s.display.settings;
    const SheetBar& bar = c.bars[size_t(i)];
    const bool current = i == c.cur_bar;
    ImDrawList* l = ImGui::GetWindowDrawList();
    if (cs.sections && bar.section >= 0 && size_t(bar.section) < c.sheet.sections.size()) {
        const std::string& name = c.sheet.sections[size_t(bar.section)].name;
        ImFont* bold = chord_face(s.fonts.bold);
        float lw = chord_text_size(bold, 11, name).x;
        l->AddRectFilled(ImVec2(p0.x + 8, p0.y + 6), ImVec2(p0.x + 20 + lw, p0.y + 20), kText, 7);
        l->AddText(bold, 11, ImVec2(p0.x + 14, p0.y + 7), kWhite, name.c_str());
    }
    if (cs.bar_nums) {
        char num[16];
        std::snprintf(num, sizeof num, "%d", bar.num);
        ImFont* small = chord_face(s.fonts.small);
        float nw = chord_text_size(small, 11, num).x;
        l->AddText(small, 11, ImVec2(p1.x - 10 - nw, p0.y + 7), current ? kTextMuted : kSlider, num);
    }
    if (cs.beats && c.sheet.bpm > 0) sheet_cell_beats(s, bar, current, p0, p1);
    // Skips zero-length bars so the fraction below never divides by zero; the clamp keeps the line
    // inside the cell when pos runs past either edge.
    if (current && bar.t1 > bar.t0) {
        float x = p0.x + (p1.x - p0.x) * std::clamp((c.pos - bar.t0) / (bar.t1 - bar.t0), 0.0f, 1.0f);
        l->AddLine(ImVec2(x, p0.y + 6), ImVec2(x, p1.y - 6), col_u32(chord_now_strong(s)), 2.0f);
    }
}

// Returns 0 to hide the slot, 1 for the full name, 2 for a faded name and 3 for a "%" repeat mark.
// A change of chord, or the sounding chord, always shows in full. A held chord at the start of a
// row is faded so each row names its chord. Anywhere else, the repeat setting decides: 0 names it,
// 1 marks it, 3 fades it, and any other value hides it.
int sheet_slot_shows(bool row_start, bool held, bool current, int repeat) {
    if (!held || current) return 1;
    if (row_start) return 2;
    switch (repeat) {
    case 0: return 1;
    case 1: return 3;
    case 3: return 2;
    default: return 0;
    }
}

// Places each chord name at its slot's fraction of the cell width inside 12 px margins, clipped to
// the cell. prev_end keeps names apart: a name starts at least 8 px after the previous one, may be
// pulled left to fit before the right margin, but never to within 4 px of the previous name.
void sheet_cell_chords(AppState& s, const SheetLayout& L, int i, ImVec2 p0, ImVec2 p1) {
    const ChordUi& c = s.chord_ui;
    const ChordSettings& cs = s.display.settings;
    const SheetBar& bar = c.bars[size_t(i)];
    const bool current = i == c.cur_bar, past = c.cur_bar >= 0 && i < c.cur_bar && cs.dim_past;
    const bool row_start = i % L.cols == 0;
    const float size = 20 * cs.scale, w = p1.x - p0.x;
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->PushClipRect(p0, p1, true);
    float prev_end = -1e9f;
    for (const SheetSlot& slot : bar.slots) {
        // Slots whose chord index is out of range are skipped, not drawn.
        if (slot.chord < 0 || size_t(slot.chord) >= c.sheet.chords.size()) continue;
        // Only the sounding chord in the current bar counts as current, so the same chord in other
        // bars still follows the repeat rules.
        const bool m = current && slot.chord == c.cur_chord;
        const int shows = sheet_slot_shows(row_start, slot.held, m, cs.repeat);
        if (shows == 0) continue;
        const bool faded = shows == 2;
        const bool muted = faded || past;
        std::string text = shows == 3 ? "%" : chord_label(s, c.sheet.chords[size_t(slot.chord)].name);
        ImFont* f = muted ? chord_face(s.fonts.body) : chord_face(s.fonts.bold);
        float tw = chord_text_size(f, size, text).x;
        // Example: a cell 200 px wide with slot.pos 0.5 puts the name at p0.x + 12 + 0.5 * 176 =
        // p0.x + 100, unless the previous name ends later.
        float x = std::max(p0.x + 12 + slot.pos * (w - 24), prev_end + 8);
        // Pulled left to end 12 px before the edge, but never onto the previous name.
        x = std::max(std::min(x, p1.x - 12 - tw), prev_end + 4);
        ImU32 col = faded ? col_alpha(kTextMuted, 0.55f) : past ? kTextMuted : kText;
        l->AddText(f, size, ImVec2(x, p0.y + 24), col, text.c_str());
        prev_end = x + tw;
    }
    l->PopClipRect();
}

// Needs the lyric lines sorted by time. lower_bound finds the first line starting at or after the
// bar's start, and every line starting before its end is joined with " / ". fit_text then shortens
// the result to the cell width less 24 px.
void sheet_cell_lyric(AppState& s, int i, ImVec2 p0, ImVec2 p1) {
    if (!s.display.settings.lyrics || !s.lyrics.loaded) return;
    const SheetBar& bar = s.chord_ui.bars[size_t(i)];
    const std::vector<LrcLine>& lines = s.lyrics.lines;
    auto it = std::lower_bound(lines.begin(), lines.end(), bar.t0, [](const LrcLine& ln, float t) { return ln.t < t; });
    std::string text;
    for (; it != lines.end() && it->t < bar.t1; ++it) text += (text.empty() ? "" : " / ") + it->text;
    if (text.empty()) return;
    ImFont* small = chord_face(s.fonts.small);
    text = fit_text(small, 11.5f, text, p1.x - p0.x - 24);
    ImGui::GetWindowDrawList()->AddText(small, 11.5f, ImVec2(p0.x + 12, p1.y - 22),
                                        i == s.chord_ui.cur_bar ? kText : kTextMuted, text.c_str());
}
