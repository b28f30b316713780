// Chord names over lyric lines, placed at the word sounding when each chord
// starts.
#include <algorithm>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

int chord_inline_rows(const AppState& s) {
    if (!s.chord_ui.loaded || !s.lyrics.loaded || !s.display.settings.show_inline) return 0;
    // Two rows of chord lines unless five or more are asked for, then five; 0 when chords, lyrics
    // or the inline view are off.
    return s.display.settings.inline_lines < 5 ? 2 : 5;
}

// Maps the chord's time fraction of the line onto the same fraction of its characters, then steps
// back to the start of that word and returns the width of the text before it. Example: "hello big
// world" (15 chars) at 0.5 gives k 7, backed to 6, so the width of "hello ".
float chord_x_in_line(ImFont* font, float size, const std::string& text, float frac) {
    frac = std::clamp(frac, 0.0f, 1.0f);
    size_t k = std::min(text.size(), size_t(frac * float(text.size())));
    while (k > 0 && text[k - 1] != ' ') --k;
    if (k == 0) return 0.0f;
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + k).x;
}

// The line's span ends where the next line starts, or 6 s after its own start for the last line.
// Names are placed over the centred lyric text, skipping chords that began before the line, and
// each is pushed at least 6 px past the previous name. The 16 px Dummy is always reserved, also
// when nothing is drawn.
void chord_inline_row(AppState& s, int line, bool context) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    const std::vector<LrcLine>& lines = s.lyrics.lines;
    const std::vector<ChordEv>& chords = s.chord_ui.sheet.chords;
    if (line >= 0 && size_t(line) < lines.size() && !chords.empty()) {
        const LrcLine& ln = lines[size_t(line)];
        float end = size_t(line) + 1 < lines.size() ? lines[size_t(line) + 1].t : ln.t + 6.0f;
        float span = std::max(end - ln.t, 0.001f);
        ImFont* tf = context ? chord_face(s.fonts.small) : ImGui::GetFont();
        float tsize = context ? 12.0f : ImGui::GetFontSize();
        float avail = ImGui::GetContentRegionAvail().x;
        float start = p.x + (avail - chord_text_size(tf, tsize, ln.text).x) / 2;
        ImFont* small = chord_face(s.fonts.small);
        ImDrawList* l = ImGui::GetWindowDrawList();
        float prev_end = -1e9f;
        // chord_at may give -1 before the first chord; clamped to start from chord 0.
        size_t i = size_t(std::max(chord_at(chords, ln.t), 0));
        for (; i < chords.size() && chords[i].t < end; ++i) {
            if (chords[i].t < ln.t) continue;
            std::string name = chord_label(s, chords[i].name);
            float x = start + chord_x_in_line(tf, tsize, ln.text, (chords[i].t - ln.t) / span);
            x = std::max(x, prev_end + 6);
            ImU32 col = int(i) == s.chord_ui.cur_chord ? kAccent : context ? kTextMuted : kText;
            l->AddText(small, 12, ImVec2(x, p.y), col, name.c_str());
            prev_end = x + chord_text_size(small, 12, name).x;
        }
    }
    ImGui::Dummy(ImVec2(1, 16));
}
