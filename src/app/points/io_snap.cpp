// Points on the beat: I, O, the nudges and the handle drags keep to the
// chord sheet's beats while snapping is on; whole bars of the grid become
// the loop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/points/points.h"
#include "app/waveform/waveform.h"

namespace {

bool have_song(AppState& s) {
    if (!s.io.path.empty()) return true;
    s.io.message = "Play a song first";
    return false;
}

void take(AppState& s, const IoRuleResult& r) {
    s.io.message = io_note_text(r.note);
    if (r.changed) io_apply(s, r.points.in, r.points.out);
}

}  // namespace

double io_nearest_beat(double t, double beat, double origin) {
    if (!(beat > 0)) return t;
    double b = origin + std::round((t - origin) / beat) * beat;
    // The grid may start before the song: the first beat inside it instead.
    if (b < 0) b += std::ceil(-b / beat) * beat;
    return b;
}

float io_snap_time(const AppState& s, float t) {
    double beat = 0, origin = 0;
    if (!s.io.snap || !wave_beats(s, beat, origin)) return t;
    return float(io_nearest_beat(t, beat, origin));
}

void io_set_in_snapped(AppState& s) {
    if (!have_song(s)) return;
    take(s, io_rule_set_in(IoSaved{s.io_in, s.io_out}, io_snap_time(s, s.playback.player.position_sec())));
}

void io_set_out_snapped(AppState& s) {
    if (!have_song(s)) return;
    take(s, io_rule_set_out(IoSaved{s.io_in, s.io_out}, io_snap_time(s, s.playback.player.position_sec())));
}

void io_nudge_snapped(AppState& s, bool out_side, float delta, bool fine) {
    double beat = 0, origin = 0;
    const float cur = out_side ? s.io_out : s.io_in;
    const bool set = out_side ? cur > 0 : cur >= 0;
    if (fine || !set || !s.io.snap || !wave_beats(s, beat, origin)) {
        io_nudge(s, out_side, delta);
        return;
    }
    // To the next beat that way: a point between beats lands on the beat
    // ahead, one on a beat moves a whole beat.
    const double k = (cur - origin) / beat;
    const double step = delta > 0 ? std::floor(k + 1e-3) + 1 : std::ceil(k - 1e-3) - 1;
    io_nudge(s, out_side, float(origin + step * beat) - cur);
}

bool io_loop_bars(AppState& s, int32_t first, int32_t last) {
    if (!have_song(s)) return false;
    const std::vector<SheetBar>& bars = s.chord_ui.bars;
    if (first > last) std::swap(first, last);
    if (bars.empty() || !s.chord_ui.loaded || s.chord_ui.chords_song != s.io.path || first < 0 ||
        size_t(last) >= bars.size()) {
        s.io.message = "No bars here: the song needs chords";
        return false;
    }
    const float length = io_song_length(s);
    const float in = std::max(bars[size_t(first)].t0, 0.0f);
    float out = bars[size_t(last)].t1;
    if (length > 0) out = std::min(out, length);
    if (!(out - in >= kIoMinGap)) {
        s.io.message = "That bar is past the song's end";
        return false;
    }
    io_apply(s, in, out);
    s.io_loop = false;
    io_toggle_loop(s);  // on, from In when the playhead is outside
    char m[64];
    if (first == last) std::snprintf(m, sizeof m, "Looping bar %d", int(bars[size_t(first)].num));
    else std::snprintf(m, sizeof m, "Looping bars %d-%d", int(bars[size_t(first)].num), int(bars[size_t(last)].num));
    s.io.message = m;
    return true;
}

void io_loop_this_bar(AppState& s) {
    if (!have_song(s)) return;
    const int32_t bar = sheet_bar_at(s.chord_ui.bars, s.playback.player.position_sec());
    io_loop_bars(s, bar, bar);
}

void draw_io_snap_toggle(AppState& s, float x, float y) {
    double beat = 0, origin = 0;
    if (!s.io.active || !wave_beats(s, beat, origin)) return;
    const ImVec2 w = ImGui::GetWindowPos();
    ImGui::SetCursorScreenPos(ImVec2(w.x + x, w.y + y));
    ImFont* small = s.fonts.small ? s.fonts.small : ImGui::GetFont();
    ImGui::PushFont(small);
    ImGui::PushStyleColor(ImGuiCol_Button, s.io.snap ? kAccent : kHover);
    ImGui::PushStyleColor(ImGuiCol_Text, s.io.snap ? kWhite : kTextMuted);
    if (ImGui::SmallButton("Snap")) s.io.snap = !s.io.snap;
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Points snap to the chord sheet's beats (Alt while dragging skips it)");
}
