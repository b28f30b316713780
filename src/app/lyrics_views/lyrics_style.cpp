// The quick "Style" menu in the lyric band's corner and the miniature of the
// band drawn on each preset card of the Display window.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"

namespace {

// Unlike the band's helper, this wraps the hue itself, so preview_ctx can pass hue + offset step +
// 1.
ImVec4 hsv(float h, float s, float v, float a) {
    ImVec4 c(0, 0, 0, a);
    ImGui::ColorConvertHSVtoRGB(h - std::floor(h), s, v, c.x, c.y, c.z);
    return c;
}

// The context colour of a preview line: `pc` is the chord it would sound with.
ImVec4 preview_ctx(const ChordSettings& p, int pc, int offset) {
    // The same value and ink rules as the band's context lines, but at a fixed alpha of 0.6 and
    // with the chord passed in.
    const float v = p.lyr_bg == 0 ? 0.62f : 0.4f;
    if (p.lyr_ctx_ink == 2) return hsv(note_hue(pc), 0.8f, v, 0.6f);
    if (p.lyr_ctx_ink == 1) return hsv(note_hue(pc) + 0.08f * float(offset) + 1.0f, 0.7f, v, 0.6f);
    return ImVec4(0.3f, 0.3f, 0.33f, 0.6f);
}

void preview_background(ImDrawList* l, const ChordSettings& p, int pc, ImVec2 p0, ImVec2 p1) {
    // Background 0 is plain white; 1 is flat in the chord's colour; 2 fades from that colour at
    // the top to white at the bottom.
    if (p.lyr_bg == 0) {
        l->AddRectFilled(p0, p1, kWhite);
        return;
    }
    const ImU32 top = col_u32(note_bg(pc));
    l->AddRectFilledMultiColor(p0, p1, top, top, p.lyr_bg == 2 ? kWhite : top, p.lyr_bg == 2 ? kWhite : top);
}

}  // namespace

void lyric_quick(AppState& s, ImVec2 p0, ImVec2 p1) {
    // Read before the button is submitted, so the menu stays reachable while its popup is open
    // even when the band is not hovered.
    const bool open = ImGui::IsPopupOpen("lyric_style");
    // Still shown while its own button is held down, or it could not be clicked.
    const ImGuiHoveredFlags over = ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem;
    if (!open && !ImGui::IsWindowHovered(over)) return;
    const char* label = "Style  v";
    const ImVec2 ts = ImGui::CalcTextSize(label);
    // Placed 86 px in from the band's right edge and 8 px down, sized to the label plus padding.
    const ImVec2 b(p1.x - 86, p0.y + 8), size(ts.x + 16, ts.y + 8);
    ImGui::SetCursorScreenPos(b);
    // The invisible button takes the click; its look is drawn by hand below.
    if (ImGui::InvisibleButton("##lyricstyle", size)) ImGui::OpenPopup("lyric_style");
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(b, ImVec2(b.x + size.x, b.y + size.y), ImGui::IsItemHovered() ? kHover : col_alpha(kWhite, 0.85f),
                     6);
    l->AddText(ImVec2(b.x + 8, b.y + 4), kTextMuted, label);
    if (!ImGui::BeginPopup("lyric_style")) return;
    // The preset equal to the live settings is shown selected.
    const int match = lyric_preset_match(s.display.settings);
    for (int i = 0; i < lyric_preset_count(); ++i) {
        if (ImGui::Selectable(lyric_preset_name(i).c_str(), i == match)) {
            // Applies to the live settings, then reports the change.
            lyric_preset_apply(s.display.settings, i);
            display_settings_changed(s);
        }
    }
    ImGui::Separator();
    if (ImGui::Selectable("More...")) display_open_lyrics(s);
    ImGui::EndPopup();
}

void lyric_preview(AppState& s, int preset, ImVec2 p0, ImVec2 p1) {
    // A copy, so the preview never alters the live settings.
    ChordSettings p = s.display.settings;
    lyric_preset_apply(p, preset);
    const ChordUi& c = s.chord_ui;
    const bool chords = c.loaded && c.cur_chord >= 0;
    // Without a current chord the preview uses pitch class 9, and a negative one becomes 0.
    const int pa = chords ? std::max(chord_pc(s, c.cur_chord), 0) : 9;
    const int next = chords ? chord_pc(s, c.cur_chord + 1) : -1;
    // With no next chord it takes five semitones up: 9 gives 2.
    const int pb = next >= 0 ? next : (pa + 5) % 12;
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->PushClipRect(p0, p1, true);
    preview_background(l, p, pa, p0, p1);
    ImFont* face = lyric_face(s, p.lyr_font);
    const float w = p1.x - p0.x, mid = (p0.y + p1.y) / 2;
    auto centred = [&](ImFont* f, float size, const std::string& text, float y, ImVec4 col) {
        const std::string t = fit_text(f, size, text, w - 16);
        const float tw = chord_text_size(f, size, t).x;
        l->AddText(f, size, ImVec2(p0.x + (w - tw) / 2, y), col_u32(col), t.c_str());
    };
    const LrcState& lrc = s.lyrics;
    // One face for both context lines, chosen on their joined text.
    ImFont* small = lyric_face_for(s, lrc.prev_text() + lrc.next_text());
    centred(small, 9, lrc.prev_text(), mid - 25, preview_ctx(p, pa, -1));
    centred(small, 9, lrc.next_text(), mid + 14, preview_ctx(p, pb, 1));
    const std::string raw = lrc.current_text().empty() ? std::string("Your lyrics here") : lrc.current_text();
    // The same fallback to bold as lyric_face_for, applied to the preset's face.
    if (!fonts_can_draw(face, raw) && fonts_can_draw(chord_face(s.fonts.bold), raw)) face = chord_face(s.fonts.bold);
    const std::string text = fit_text(face, 14, raw, w - 16);
    const ImVec2 pos(p0.x + (w - chord_text_size(face, 14, text).x) / 2, mid - 8);
    const ImVec4 a = lyric_ink_color(pa, p.lyr_bg > 0), b = lyric_ink_color(pb, p.lyr_bg > 0);
    // Ink 0 is plain and ink 1 solid; the rest sing at a fixed 60% with the feather scaled by 0.4
    // for the miniature.
    if (p.lyr_ink <= 1) {
        l->AddText(face, 14, pos, p.lyr_ink == 0 ? kText : col_u32(a), text.c_str());
    } else {
        lyric_sung(l, face, text, p.lyr_snap, 14, pos, 0.6f, a, p.lyr_ink == 3 ? b : a, kUnsung, 0.4f * p.lyr_feather);
    }
    l->PopClipRect();
}
