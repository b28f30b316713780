// The transport bar: now playing on the left, the round buttons in the
// middle and the seek bar with elapsed and total time under them.
#include "app/playback/playback.h"

#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/look/look.h"
#include "app/waveform/waveform.h"

namespace {

// Places the cursor at a bar-relative position.
void at(ImVec2 bar, float x, float y) { ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + y)); }

// Looks up by index alone, with no check of the stored path.
const Track* current_track(const AppState& s) {
    if (s.playback.index < 0 || (size_t)s.playback.index >= s.library.tracks.size()) return nullptr;
    return &s.library.tracks[(size_t)s.playback.index];
}

}  // namespace

// The sections strip's height is added last, so draw_transport_seek can place the strip at the
// bottom by subtracting it again.
float transport_h(const AppState& state) { return (state.io.active ? 120.0f : 96.0f) + sections_strip_h(state); }

void draw_transport(AppState& state) {
    float w = ImGui::GetContentRegionAvail().x;
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The top border is drawn in the parent's draw list, before the child begins.
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + w, p.y), kBorder, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kTransport);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 8));
    ImGui::BeginChild(
        "Transport", ImVec2(w, transport_h(state)), false,
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_AlwaysUseWindowPadding);
    // Half the room left of the 220 px middle, less a 16 px gap; e.g. w 1000 gives 374.
    // draw_now_playing draws nothing below 40.
    draw_now_playing(state, (w - 220) / 2 - 16);
    // Each part places itself from the window's position, so this order sets only which is drawn
    // on top.
    draw_transport_controls(state, w);
    draw_transport_seek(state, w);
    draw_transport_practice(state, w);
    draw_transport_volume(state, w);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

void draw_now_playing(AppState& state, float width) {
    if (width < 40) return;
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* l = ImGui::GetWindowDrawList();
    // Clipped to the given width and 40 px, two lines, so a long title is cut off instead of
    // running into the buttons.
    l->PushClipRect(p, ImVec2(p.x + width, p.y + 40), true);
    ImFont* small = state.fonts.small ? state.fonts.small : ImGui::GetFont();
    // Without a small font, the default font is drawn at 80% size.
    float fs = state.fonts.small ? small->FontSize : ImGui::GetFontSize() * 0.8f;
    const std::string& note = state.playback.player.device_note();
    const Track* t = current_track(state);
    float line2 = p.y + ImGui::GetFontSize() + 4;
    if (!t) {
        l->AddText(p, kTextMuted, "Not Playing");
        // With no song, the last play error is shown in place of the device note.
        const std::string& sub = !state.playback.play_error.empty() ? state.playback.play_error : note;
        if (!sub.empty()) l->AddText(small, fs, ImVec2(p.x, line2), kTextMuted, sub.c_str());
    } else {
        l->AddText(p, kAccent, t->title.c_str());
        std::string sub = t->artist + " \xE2\x80\x94 " + t->album;
        if (!note.empty()) sub += "  \xC2\xB7  " + note;
        l->AddText(small, fs, ImVec2(p.x, line2), kTextMuted, sub.c_str());
    }
    l->PopClipRect();
}

void draw_transport_controls(AppState& state, float w) {
    ImVec2 bar = ImGui::GetWindowPos();
    ImDrawList* l = ImGui::GetWindowDrawList();
    // Five buttons across 180 px, centred: shuffle, previous at +36, play at +72, next at +120,
    // repeat at +156. The 12 px buttons sit at y 16 and the 18 px play button at y 10, so every
    // centre lands on y 28, where the shuffle highlight is drawn.
    float x0 = (w - 180) / 2;
    if (state.playback.shuffle) l->AddCircleFilled(ImVec2(bar.x + x0 + 12, bar.y + 28), 14, kAccentSoft, 32);
    at(bar, x0, 16);
    if (icon_button("shuf", "shuf", false, 12, state.playback.shuffle ? kAccent : kTextMuted))
        state.playback.shuffle = !state.playback.shuffle;
    at(bar, x0 + 36, 16);
    if (icon_button("prev", "prev", false, 12, kText)) media_prev(state);
    at(bar, x0 + 72, 10);
    // The id stays "play" whichever glyph shows, so the button keeps its identity across play and
    // pause.
    if (icon_button("play", state.playback.player.playing ? "pause" : "play", true, 18, kAccent)) media_toggle(state);
    at(bar, x0 + 120, 16);
    if (icon_button("next", "next", false, 12, kText)) media_next(state);
    at(bar, x0 + 156, 16);
    transport_repeat(state, 12);
}

void transport_repeat(AppState& state, float r) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 c(p.x + r, p.y + r);
    ImDrawList* l = ImGui::GetWindowDrawList();
    // Repeat is 0 for off, 1 for the list and 2 for one song.
    bool on = state.playback.repeat != 0;
    if (on) l->AddCircleFilled(c, r + 2, kAccentSoft, 32);
    if (icon_button("rept", "rept", false, r, on ? kAccent : kTextMuted))
        state.playback.repeat = transport_repeat_next(state.playback.repeat);
    std::string list = repeat_list_name(state);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", transport_repeat_tip(state.playback.repeat, list).c_str());
    ImFont* f = ImGui::GetFont();
    if (state.playback.repeat == 2) {
        // The "1" badge sits at the button's upper right, 0.62 r out on both axes.
        ImVec2 b(c.x + 0.62f * r, c.y - 0.62f * r);
        l->AddCircleFilled(b, 6, kAccent, 16);
        ImVec2 ts = f->CalcTextSizeA(10, 100, 0, "1");
        l->AddText(f, 10, ImVec2(b.x - ts.x / 2, b.y - ts.y / 2), kWhite, "1");
    }
    if (state.playback.repeat != 0) {
        // The label points into `list`, which lives until the end of this function.
        const char* label = state.playback.repeat == 2 ? "Song" : list.c_str();
        ImVec2 ts = f->CalcTextSizeA(12, 1000, 0, label);
        l->AddText(f, 12, ImVec2(c.x + r + 8, c.y - ts.y / 2), kAccent, label);
    }
}

void draw_transport_seek(AppState& state, float w) {
    ImVec2 bar = ImGui::GetWindowPos();
    bool has = state.playback.player.loaded();
    double p = has ? state.playback.player.position_sec() : 0.0;
    double d = has ? state.playback.player.duration_sec() : 0.0;
    // The seek bar takes 40% of the width, centred; bar_px keeps that width in the playback state.
    float b = 0.4f * w, x = (w - b) / 2;
    state.playback.bar_px = b;
    constexpr float kTop = 46, kHigh = 20;  // the waveform's place in the bar
    wave_follow(state);
    // The In/Out handles go first, so they win the mouse over the bar.
    const int handle = io_drag_handles(state, x, b, kTop, kHigh);
    // `v` starts at the position; the player seeks only when wave_seek_bar reports a change.
    double v = p;
    // Only a loaded song with a length can be moved; the bar still tracks the mouse.
    if (wave_seek_bar(state, v, d, x, kTop, b, kHigh) && has && d > 0) state.playback.player.seek((float)v);
    ImFont* small = state.fonts.small ? state.fonts.small : ImGui::GetFont();
    float fs = state.fonts.small ? small->FontSize : ImGui::GetFontSize();
    ImDrawList* l = ImGui::GetWindowDrawList();
    // The In/Out marks are centred in the 20 px waveform row: y is its top plus 10, half height
    // 10.
    draw_io_bar_marks(state, l, bar.x + x, bar.x + x + b, bar.y + kTop + kHigh / 2, kHigh / 2);
    draw_wave_zoom(state, x, kTop, b, handle);
    std::string el = transport_fmt_time(p), len = transport_fmt_time(d);
    l->AddText(small, fs, ImVec2(bar.x + x - 36, bar.y + 46), kTextMuted, el.c_str());
    l->AddText(small, fs, ImVec2(bar.x + x + b + 8, bar.y + 46), kTextMuted, len.c_str());
    // Beside the length while it clears the practice controls at the right.
    if (x + b + 96 < w - 210) draw_io_snap_toggle(state, x + b + 48, 45);
    draw_io_buttons(state, x, 70);
    draw_io_hint_strip(state, x, 90);
    // The strip's top is the bar's height minus the strip's own height.
    draw_sections_strip(state, x, b, transport_h(state) - sections_strip_h(state));
}
