// The Now/Next card of the toolbar and the key info block shared by the
// toolbar and the lane.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

// Formats one int into a 48-byte buffer; snprintf truncates anything longer, so the result holds
// at most 47 characters.
std::string fmt_int(const char* f, int v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

}  // namespace

std::string chord_countdown(float bpm, int meter, float secs, bool& soon) {
    if (bpm <= 0) {
        soon = secs < 0.6f;
        char b[48];
        std::snprintf(b, sizeof b, "in %.1fs", double(secs));
        return b;
    }
    // The 0.001 taken off before rounding up keeps a gap a hair over a whole beat from counting
    // one beat more.
    int beats = int(std::ceil(secs / (60.0f / bpm) - 0.001f));
    soon = beats < 2;
    // A meter of zero or below is treated as 1, so the bar division and the two-bar threshold stay
    // defined.
    meter = std::max(meter, 1);
    if (beats > 2 * meter) return fmt_int("in %d bars", int(std::ceil(float(beats) / float(meter))));
    return fmt_int("in %d", beats);
}

void chord_next_card(AppState& s, ImVec2 p, ImVec2 size) {
    const ChordUi& c = s.chord_ui;
    ImDrawList* l = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + size.x, p.y + size.y);
    float mid = p.x + size.x / 2;
    l->AddRectFilled(p, q, kWhite, 8);
    l->AddRect(p, q, kBorder, 8, 0, 1.0f);
    l->AddLine(ImVec2(mid, p.y + 6), ImVec2(mid, q.y - 6), kBorder, 1.0f);
    ImFont* small = chord_face(s.fonts.small);
    ImFont* bold = chord_face(s.fonts.bold);
    l->AddText(small, 10.5f, ImVec2(p.x + 12, p.y + 3), kTextMuted, "NOW");
    l->AddText(small, 10.5f, ImVec2(mid + 12, p.y + 3), kTextMuted, "NEXT");

    const int cur = c.cur_chord;
    const bool has_cur = cur >= 0 && size_t(cur) < c.sheet.chords.size();
    const std::string now_name = has_cur ? chord_label(s, c.sheet.chords[size_t(cur)].name) : "-";
    // rise runs from 0 to 1 after a change. It sets the new name's alpha and lifts it from 8 px
    // below its resting line up to that line.
    const float rise = chord_now_rise(s, ImGui::GetTime());
    ImVec4 col = chord_now_strong(s);
    col.w = rise;
    l->PushClipRect(p, ImVec2(mid - 4, q.y), true);
    // The chord that just ended sinks away as the new one rises in its place,
    // so the card is never empty on the frame of a change.
    const int fall = s.chord_anim.fall_chord;
    if (rise < 1 && fall != cur && fall >= 0 && size_t(fall) < c.sheet.chords.size()) {
        ImVec4 old = chord_strong(s, fall);
        old.w = 1 - rise;
        const std::string old_name = chord_label(s, c.sheet.chords[size_t(fall)].name);
        // The old name moves up by rise*8 while its alpha falls as 1-rise, mirroring the new one.
        l->AddText(bold, 17, ImVec2(p.x + 12, q.y - 20 - rise * 8), col_u32(old), old_name.c_str());
    }
    l->AddText(bold, 17, ImVec2(p.x + 12, q.y - 20 + (1 - rise) * 8), col_u32(col), now_name.c_str());
    l->PopClipRect();

    // Next is simply the following index. With no current chord (-1) it is the first chord, and
    // after the last chord the right half stays empty.
    const int next = cur + 1;
    if (next < 0 || size_t(next) >= c.sheet.chords.size()) return;
    std::string name = chord_label(s, c.sheet.chords[size_t(next)].name);
    ImU32 strong = col_u32(chord_strong(s, next));
    l->PushClipRect(ImVec2(mid, p.y), ImVec2(q.x - 4, q.y), true);
    l->AddText(bold, 17, ImVec2(mid + 12, q.y - 20), strong, name.c_str());
    bool soon = false;
    std::string count = chord_countdown(c.sheet.bpm, c.sheet.meter, c.sheet.chords[size_t(next)].t - c.pos, soon);
    // The countdown sits 8 px after the name as measured at the bold 17 px size it was drawn with.
    float nx = mid + 12 + chord_text_size(bold, 17, name).x + 8;
    l->AddText(small, 12, ImVec2(nx, q.y - 16), soon ? strong : kTextMuted, count.c_str());
    l->PopClipRect();
}

std::string chord_shift_text(int transpose, int capo) {
    // The buffer starts empty, so with no transpose and no capo the result is "". %+d always
    // prints a sign, so -2 with capo 3 gives "-2  capo 3".
    char b[48] = "";
    if (transpose != 0 && capo != 0) std::snprintf(b, sizeof b, "%+d  capo %d", transpose, capo);
    else if (transpose != 0) std::snprintf(b, sizeof b, "%+d semitones", transpose);
    else if (capo != 0) std::snprintf(b, sizeof b, "capo %d", capo);
    return b;
}

void chord_lane_info(AppState& s, ImVec2 p, ImVec2 size) {
    const std::string& key = s.chord_ui.sheet.key;
    ChordSettings letters = chord_heard_settings(s);
    // Zeroing notation and simplify on this copy shows the key as letters, whatever the chords
    // use.
    letters.notation = 0;
    letters.simplify = 0;
    std::string line = key.empty() ? "Key ?" : "Key " + chord_format(key, key, letters);
    std::string shift = chord_shift_text(chord_heard_transpose(s), s.display.settings.capo);
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->PushClipRect(p, ImVec2(p.x + size.x, p.y + size.y), true);
    ImVec2 ts = ImGui::CalcTextSize(line.c_str());
    float y = shift.empty() ? p.y + (size.y - ts.y) / 2 : p.y + 3;
    l->AddText(ImVec2(p.x + 10, y), kText, line.c_str());
    if (!shift.empty())
        l->AddText(chord_face(s.fonts.small), 12, ImVec2(p.x + 10, p.y + 20), kTextMuted, shift.c_str());
    l->PopClipRect();
}
