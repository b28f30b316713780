// Faces and inks of the lyric lines: which face draws a line, the colours of
// the context lines, how far the current line is sung, and the sung sweep
// with its soft edge.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"

namespace {

// Alpha of a context line, indexed by min(|offset|, 3): the current line is opaque, and every line
// three or more away gets 0.18; offset -2 gives 0.34.
const float kA[4] = {1.0f, 0.6f, 0.34f, 0.18f};  // context alpha by distance

// The hue goes to ImGui unwrapped, so a caller whose hue may leave 0..1 wraps it first, as
// lyric_ctx_color does.
ImVec4 hsv(float h, float s, float v, float a = 1.0f) {
    ImVec4 c(0, 0, 0, a);
    ImGui::ColorConvertHSVtoRGB(h, s, v, c.x, c.y, c.z);
    return c;
}

// Width of the bytes b..e at `size` with no wrapping; a null font gives a fixed 100 px.
float text_w(ImFont* font, float size, const char* b, const char* e) {
    return font ? font->CalcTextSizeA(size, FLT_MAX, 0.0f, b, e).x : 100.0f;
}

// Text drawn white, then its vertices shaded from a at x0 to b at x1.
void grad_text(ImDrawList* l, ImFont* font, float size, ImVec2 pos, const std::string& text, ImVec4 a, ImVec4 b,
               float x0, float x1, const ImVec4& clip) {
    // Marks the first vertex AddText will append, so that only this text's vertices are shaded.
    const int start = l->VtxBuffer.Size;
    l->AddText(font, size, pos, IM_COL32_WHITE, text.c_str(), text.c_str() + text.size(), 0.0f, &clip);
    // The gradient replaces the white RGB and keeps each vertex's alpha (the glyph coverage); the
    // end is kept at least 1 px past the start so the gradient never has zero length.
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(l, start, l->VtxBuffer.Size, ImVec2(x0, pos.y),
                                                  ImVec2(std::max(x1, x0 + 1), pos.y), col_u32(a), col_u32(b));
}

}  // namespace

// Index 0, any unknown index and any face that is not loaded all fall back to the bold face, and
// the result always goes through chord_face.
ImFont* lyric_face(const AppState& s, int i) {
    const MusicFonts& f = s.fonts;
    ImFont* face = nullptr;
    switch (i) {
    case 1: face = f.display; break;
    case 2: face = f.rounded; break;
    case 3: face = f.serif; break;
    case 4: face = f.mono; break;
    default: break;
    }
    return chord_face(face ? face : f.bold);
}

ImFont* lyric_face_for(const AppState& s, const std::string& text) {
    ImFont* face = lyric_face(s, s.display.settings.lyr_font);
    ImFont* bold = chord_face(s.fonts.bold);
    // The switch happens only when bold can draw what the chosen face cannot; when neither can,
    // the chosen face stays.
    if (face == bold || fonts_can_draw(face, text) || !fonts_can_draw(bold, text)) return face;
    return bold;
}

ImVec4 lyric_ctx_color(const AppState& s, int offset) {
    const ChordSettings& cs = s.display.settings;
    const float alpha = kA[std::min(std::abs(offset), 3)];
    // Tinted backgrounds (lyr_bg non-zero) get the darker value 0.4; the white one gets 0.62.
    const float v = cs.lyr_bg == 0 ? 0.62f : 0.4f;
    const ChordUi& c = s.chord_ui;
    // Ink 2 colours each context line by the chord sounding 0.05 s after that line's own start
    // time.
    if (c.loaded && cs.lyr_ctx_ink == 2) {
        const int line = s.lyrics.cur + offset;
        if (line >= 0 && size_t(line) < s.lyrics.lines.size()) {
            const int pc = chord_pc(s, chord_at(c.sheet.chords, s.lyrics.lines[size_t(line)].t + 0.05f));
            if (pc >= 0) return hsv(note_hue(pc), 0.8f, v, alpha);
        }
    } else if (c.loaded && cs.lyr_ctx_ink == 1 && c.cur_chord >= 0) {
        const int pc = chord_pc(s, c.cur_chord);
        if (pc >= 0) {
            // Adding 1 keeps h positive before the floor wraps it: hue 0.05 at offset -1 gives
            // 0.97.
            float h = note_hue(pc) + 0.08f * float(offset) + 1.0f;
            return hsv(h - std::floor(h), 0.7f, v, alpha);
        }
    }
    // Grey when no chord sheet is loaded, ink is 0, the line is out of range or the pitch class is
    // negative.
    return ImVec4(0.3f, 0.3f, 0.33f, alpha);
}

float lyric_frac(const AppState& s) {
    const LrcState& l = s.lyrics;
    if (l.cur < 0 || size_t(l.cur) >= l.lines.size()) return 0.0f;
    const float t = l.lines[size_t(l.cur)].t;
    // The last line has no successor, so it is taken to last 4 s.
    const float next = size_t(l.cur) + 1 < l.lines.size() ? l.lines[size_t(l.cur) + 1].t : t + 4.0f;
    // The span is at least 0.1 s. A line at 10 s followed by one at 14 s, with playback at 11 s,
    // gives 0.25.
    return std::clamp((s.chord_ui.pos - t) / std::max(next - t, 0.1f), 0.0f, 1.0f);
}

float lyric_sung_edge(ImFont* font, float size, const std::string& text, bool snap, float frac) {
    const char* b = text.c_str();
    const float w = text_w(font, size, b, b + text.size());
    // Without snapping, or before the line starts, the edge is the clamped fraction of the full
    // width.
    if (!snap || frac <= 0.0f) return w * std::clamp(frac, 0.0f, 1.0f);
    // Whole words: the edge jumps from the end of one word to the next, at
    // the width of the text before the space, which a byte share of the
    // width would miss in a proportional face.
    const size_t k = size_t(std::clamp(frac, 0.0f, 1.0f) * float(text.size()));
    // k is a byte index and the edge moves to the first space at or after it. In "la la la" (8
    // bytes), frac 0.5 gives k 4, the space at 5, and the width of "la la".
    const size_t space = text.find(' ', k);
    // With no later space the word being sung is the last, so the whole line counts as sung.
    return space == std::string::npos ? w : text_w(font, size, b, b + space);
}

void lyric_sung(ImDrawList* l, ImFont* font, const std::string& text, bool snap, float size, ImVec2 pos, float frac,
                ImVec4 a, ImVec4 b, ImVec4 unsung, float feather) {
    // A null font takes ImGui's current font, so widths are measured rather than the 100 px
    // fallback.
    if (!font) font = ImGui::GetFont();
    const float w = text_w(font, size, text.c_str(), text.c_str() + text.size());
    const float edge = pos.x + lyric_sung_edge(font, size, text, snap, frac);
    // The clip rectangles reach one size above and two below the position to hold whole glyphs;
    // only their x bounds split sung from unsung.
    const float top = pos.y - size, bottom = pos.y + 2 * size;
    const ImVec4 unsung_clip(edge, top, pos.x + w + 4, bottom);
    // Skipped once the edge reaches the end of the line plus its 4 px of slack.
    if (unsung_clip.x < unsung_clip.z)
        l->AddText(font, size, pos, col_u32(unsung), text.c_str(), text.c_str() + text.size(), 0.0f, &unsung_clip);
    // The solid sweep stops `feather` px short of the edge; the soft band fills the rest.
    const float sung_end = edge - std::max(feather, 0.0f);
    if (sung_end > pos.x - 4)
        grad_text(l, font, size, pos, text, a, b, pos.x, pos.x + w, ImVec4(pos.x - 4, top, sung_end, bottom));
    if (feather > 0 && edge > pos.x) {
        // The soft edge: from the sung colour at its start to the unsung one.
        const float t = std::clamp((edge - pos.x) / std::max(w, 1.0f), 0.0f, 1.0f);
        const ImVec4 at = col_lerp(a, b, t);
        grad_text(l, font, size, pos, text, at, unsung, sung_end, edge, ImVec4(sung_end, top, edge, bottom));
    }
}

ImVec4 lyric_ink_color(int pc, bool tinted) {
    // Tinted backgrounds get 0.38 and white gets 0.56, with grey for a negative pitch class.
    const float v = tinted ? 0.38f : 0.56f;
    return pc < 0 ? ImVec4(v, v, v, 1.0f) : hsv(note_hue(pc), 0.85f, v);
}

LyricInk lyric_current_ink(const AppState& s) {
    const ChordSettings& cs = s.display.settings;
    const ChordUi& c = s.chord_ui;
    LyricInk ink;
    // No chords, no current chord, or lyr_ink outside 1..3 leaves the Plain default.
    if (!c.loaded || c.cur_chord < 0 || cs.lyr_ink <= 0 || cs.lyr_ink > 3) return ink;
    const int pa = chord_pc(s, c.cur_chord);
    // On the sheet's last chord, b reuses the current chord's pitch class.
    const bool has_next = size_t(c.cur_chord) + 1 < c.sheet.chords.size();
    const int pb = has_next ? chord_pc(s, c.cur_chord + 1) : pa;
    ink.a = lyric_ink_color(pa, cs.lyr_bg > 0);
    // Only ink 3 sweeps toward the next chord's colour; ink 2 sweeps a single colour.
    ink.b = cs.lyr_ink == 3 ? lyric_ink_color(pb, cs.lyr_bg > 0) : ink.a;
    ink.mode = cs.lyr_ink == 1 ? LyricInk::Solid : LyricInk::Sung;
    return ink;
}

void lyric_current(AppState& s, ImFont* font, const std::string& text, float size, ImVec2 pos) {
    const ChordSettings& cs = s.display.settings;
    const LyricInk ink = lyric_current_ink(s);
    ImDrawList* l = ImGui::GetWindowDrawList();
    // Plain draws in kText, Solid in colour a, and Sung takes its fraction from the playback
    // position with the settings' snap and feather.
    if (ink.mode == LyricInk::Sung)
        lyric_sung(l, font, text, cs.lyr_snap, size, pos, lyric_frac(s), ink.a, ink.b, kUnsung, cs.lyr_feather);
    else
        l->AddText(font, size, pos, ink.mode == LyricInk::Solid ? col_u32(ink.a) : kText, text.c_str(),
                   text.c_str() + text.size());
}
