// The chord lane: chord blocks sliding past a fixed playhead, with beat
// ticks, beside the key info.
#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

// The strip: its rectangle and the seconds it shows.
struct LaneStrip {
    // The strip's rectangle on screen.
    ImVec2 p0, p1;
    float left = 0;  // time at the left edge
    float pps = 1;   // pixels per second
    // Maps a time in seconds to a screen x; times left of the strip give x values left of p0.
    float x(float t) const { return p0.x + (t - left) * pps; }
};

// Ends where the next chord starts; the last chord lasts at least 4 s, or up to bars_for when that
// is later.
float chord_end(const AppState& s, size_t i) {
    const std::vector<ChordEv>& ch = s.chord_ui.sheet.chords;
    if (i + 1 < ch.size()) return ch[i + 1].t;
    return std::max(s.chord_ui.bars_for, ch[i].t + 4.0f);
}

// Draws a block inset 1 px at each end: the current chord in the blended now colours with a
// thicker strong border, past chords grey, later ones in their own soft colour. The name is set 6
// px inside the visible part of the block, so it stays readable while the block slides off the
// left, and is clipped to the block.
void chord_lane_block(AppState& s, const LaneStrip& st, size_t i, ImVec4 now_soft, ImVec4 now_strong) {
    const ChordUi& c = s.chord_ui;
    ImDrawList* l = ImGui::GetWindowDrawList();
    float x0 = st.x(c.sheet.chords[i].t) + 1, x1 = st.x(chord_end(s, i)) - 1;
    if (x1 <= x0) return;
    const bool cur = int(i) == c.cur_chord, past = int(i) < c.cur_chord;
    ImVec2 a(x0, st.p0.y), b(x1, st.p1.y);
    l->AddRectFilled(a, b, cur ? col_u32(now_soft) : past ? kRowAlt : col_u32(chord_soft(s, int(i), 0.4f)), 6);
    if (cur) l->AddRect(a, b, col_u32(now_strong), 6, 0, 1.5f);
    else l->AddRect(a, b, kBorder, 6, 0, 1.0f);
    const float scale = s.display.settings.scale;
    ImFont* f = cur ? chord_face(s.fonts.title) : chord_face(s.fonts.body);
    float size = cur ? 20 * scale : 15 * scale;
    std::string name = chord_label(s, c.sheet.chords[i].name);
    float vis_left = std::max(x0, st.p0.x);
    float th = chord_text_size(f, size, name).y;
    l->PushClipRect(ImVec2(vis_left, st.p0.y), ImVec2(std::min(x1, st.p1.x), st.p1.y), true);
    l->AddText(f, size, ImVec2(vis_left + 6, (st.p0.y + st.p1.y - th) / 2), past ? kTextMuted : kText, name.c_str());
    l->PopClipRect();
}

void chord_lane_blocks(AppState& s, const LaneStrip& st, float secs) {
    const std::vector<ChordEv>& ch = s.chord_ui.sheet.chords;
    if (ch.empty()) return;
    // Only the chords that reach into the strip: from the one sounding at its
    // left edge to the one starting at its right edge.
    size_t first = size_t(std::max(chord_at(ch, st.left), 0));
    // The chord sounding at the right edge is the last drawn; the loop's size check also holds
    // when that index runs past the end.
    size_t last = size_t(std::max(chord_at(ch, st.left + secs), 0));
    ImVec4 now_soft = chord_now_soft(s, 1), now_strong = chord_now_strong(s);
    for (size_t i = first; i <= last && i < ch.size(); ++i) chord_lane_block(s, st, i, now_soft, now_strong);
}

// A tick at every beat from the first chord's time, starting with the first beat at or after the
// left edge; every fourth beat counted from that first chord gets a taller, darker tick.
void chord_lane_ticks(AppState& s, const LaneStrip& st, float secs) {
    const ChordSheet& sh = s.chord_ui.sheet;
    if (sh.bpm <= 0 || sh.chords.empty()) return;
    const float beat = 60.0f / sh.bpm, t0 = sh.chords.front().t;
    ImDrawList* l = ImGui::GetWindowDrawList();
    long k = std::max(0L, long(std::ceil((st.left - t0) / beat)));
    for (;; ++k) {
        float t = t0 + float(k) * beat;
        if (t > st.left + secs) break;
        float x = st.x(t);
        bool bar = k % 4 == 0;
        l->AddLine(ImVec2(x, st.p1.y), ImVec2(x, st.p1.y - (bar ? 9.0f : 4.0f)), bar ? kTextMuted : kSlider,
                   bar ? 1.5f : 1.0f);
    }
}

}  // namespace

// Besides its own switch, the lane stands in for inline chords when no lyrics are loaded and the
// sheet is off.
bool chord_lane_shown(const AppState& s) {
    const ChordSettings& cs = s.display.settings;
    return s.chord_ui.loaded && (cs.show_lane || (cs.show_inline && !s.lyrics.loaded && !cs.show_sheet));
}

// The strip sits right of the 92 px key info. Its left time puts the playhead at fraction lane_at
// of the strip: lane_secs 8, lane_at 0.25 and pos 20 give a left edge at 18 s, with the playhead 2
// s in. A right click on the lane opens the chord settings.
void draw_chord_lane(AppState& s) {
    if (!chord_lane_shown(s)) return;
    float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kContentBg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    if (ImGui::BeginChild("ChordLane", ImVec2(w, 48), true,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImVec2 p = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
        chord_lane_info(s, p, ImVec2(92, size.y));
        const ChordSettings& cs = s.display.settings;
        LaneStrip st;
        st.p0 = ImVec2(p.x + 92, p.y + 5);
        st.p1 = ImVec2(p.x + size.x - 8, p.y + size.y - 5);
        float secs = std::max(cs.lane_secs, 0.1f);
        st.pps = std::max(st.p1.x - st.p0.x, 1.0f) / secs;
        st.left = s.chord_ui.pos - cs.lane_at * secs;
        ImDrawList* l = ImGui::GetWindowDrawList();
        l->PushClipRect(st.p0, st.p1, true);
        chord_lane_blocks(s, st, secs);
        chord_lane_ticks(s, st, secs);
        l->PopClipRect();
        float px = st.p0.x + cs.lane_at * (st.p1.x - st.p0.x);
        l->AddLine(ImVec2(px, p.y), ImVec2(px, p.y + size.y), kAccent, 2.0f);
        if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) s.chord_ui.settings_open = true;
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}
