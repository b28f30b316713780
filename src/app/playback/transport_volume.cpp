// The master volume at the transport bar's right, between the seek bar's
// time and the practice controls: a speaker that mutes and a short slider,
// and under them the click's own level while the click or count-in is on.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"

namespace {

constexpr float kIcon = 20.0f;       // the speaker's square
constexpr float kSliderMax = 90.0f;  // the slider's width when there is room
constexpr float kSliderMin = 36.0f;  // below this only the speaker shows
constexpr float kStep = 0.05f;       // one wheel notch

// A speaker: the box and cone, then up to two waves for the level, or a
// cross when nothing is heard.
void draw_speaker(ImDrawList* l, ImVec2 c, float level, ImU32 col) {
    const float s = 7.0f;
    l->AddRectFilled(ImVec2(c.x - s, c.y - 0.35f * s), ImVec2(c.x - 0.45f * s, c.y + 0.35f * s), col);
    l->AddTriangleFilled(ImVec2(c.x - 0.6f * s, c.y), ImVec2(c.x + 0.1f * s, c.y - s), ImVec2(c.x + 0.1f * s, c.y + s),
                         col);
    if (level <= 0.0f) {
        const float x = c.x + 0.55f * s, d = 0.35f * s;
        l->AddLine(ImVec2(x - d, c.y - d), ImVec2(x + d, c.y + d), col, 1.5f);
        l->AddLine(ImVec2(x - d, c.y + d), ImVec2(x + d, c.y - d), col, 1.5f);
        return;
    }
    const ImVec2 o(c.x - 0.1f * s, c.y);
    l->PathArcTo(o, 0.6f * s, -0.9f, 0.9f, 8);
    l->PathStroke(col, 0, 1.5f);
    if (level > 0.5f) {
        l->PathArcTo(o, 1.0f * s, -0.9f, 0.9f, 10);
        l->PathStroke(col, 0, 1.5f);
    }
}

// The wheel over the last item steps `value` by whole notches; true when it moved.
bool wheel_steps(float& value) {
    if (!ImGui::IsItemHovered()) return false;
    const float wheel = ImGui::GetIO().MouseWheel;
    if (wheel == 0.0f) return false;
    value = transport_volume_step(value, wheel);
    return true;
}

}  // namespace

float transport_volume_step(float volume, float wheel) {
    // Whole notches land on the 5 % grid, so up and down retrace each other.
    const float notches = wheel > 0 ? std::ceil(wheel) : std::floor(wheel);
    const float on_grid = std::round(volume / kStep) * kStep;
    return std::clamp(on_grid + notches * kStep, 0.0f, 1.0f);
}

VolumeLayout transport_volume_layout(float w, float button) {
    VolumeLayout v;
    // The practice controls take the right 190 px when the seek bar's time
    // leaves them room (the same rule they follow).
    const float practice_x = w - 190.0f - 12.0f;
    const bool practice = practice_x >= 0.7f * w + 40.0f;
    const float right = practice ? practice_x - 10.0f : w - 12.0f - (button > 0.0f ? button + 8.0f : 0.0f);
    const float left = 0.7f * w + 48.0f;  // after the length shown beside the seek bar
    const float room = right - left;
    if (room < kIcon) return v;
    v.shown = true;
    v.slider = std::min(kSliderMax, room - kIcon - 4.0f);
    if (v.slider < kSliderMin) v.slider = 0.0f;
    v.x = right - (v.slider > 0 ? v.slider + 4.0f : 0.0f) - kIcon;
    return v;
}

void draw_transport_volume(AppState& s, float w) {
    const VolumeLayout lay = transport_volume_layout(w, practice_button_w());
    if (!lay.shown) return;
    const ImVec2 bar = ImGui::GetWindowPos();
    ImDrawList* l = ImGui::GetWindowDrawList();
    const float heard = playback_volume(s);
    const float y = 46.0f;  // the seek bar's row
    ImGui::SetCursorScreenPos(ImVec2(bar.x + lay.x, bar.y + y));
    if (ImGui::InvisibleButton("##mute", ImVec2(kIcon, kIcon))) playback_set_muted(s, !s.playback.muted);
    float v = s.playback.volume;
    if (wheel_steps(v)) playback_set_volume(s, v);
    const bool hov = ImGui::IsItemHovered();
    if (hov) {
        l->AddCircleFilled(ImVec2(bar.x + lay.x + kIcon / 2, bar.y + y + kIcon / 2), kIcon / 2, kHover, 24);
        ImGui::SetTooltip(s.playback.muted ? "Muted (volume %d%%) \xE2\x80\x94 click to unmute"
                                           : "Volume %d%% \xE2\x80\x94 click to mute, scroll to change",
                          int(std::lround(s.playback.volume * 100)));
    }
    draw_speaker(l, ImVec2(bar.x + lay.x + kIcon / 2, bar.y + y + kIcon / 2), heard,
                 s.playback.muted ? kTextMuted : kText);
    if (lay.slider <= 0) return;
    ImGui::SetCursorScreenPos(ImVec2(bar.x + lay.x + kIcon + 4.0f, bar.y + y));
    double level = heard;
    if (seek_bar("##volume", level, 1.0, lay.slider, kSlider, s.playback.muted ? kTextMuted : kAccent))
        playback_set_volume(s, float(level));
    v = s.playback.volume;
    if (wheel_steps(v)) playback_set_volume(s, v);
    if (ImGui::IsItemHovered() && !ImGui::IsItemActive())
        ImGui::SetTooltip("Volume %d%%", int(std::lround(heard * 100)));

    // The click's level, only while there is a click to hear.
    if (!s.practice.click && !s.practice.count_in) return;
    const float cy = 68.0f;
    ImFont* small = s.fonts.small ? s.fonts.small : ImGui::GetFont();
    const float fs = s.fonts.small ? small->FontSize : ImGui::GetFontSize() * 0.8f;
    l->AddText(small, fs, ImVec2(bar.x + lay.x - 6.0f, bar.y + cy + 3.0f), kTextMuted, "Click");
    ImGui::SetCursorScreenPos(ImVec2(bar.x + lay.x + kIcon + 4.0f, bar.y + cy));
    double click = s.practice.click_volume / 100.0;
    float cv = float(click);
    bool moved = seek_bar("##clicklevel", click, 1.0, lay.slider, kSlider, kAccent);
    if (wheel_steps(cv)) click = cv, moved = true;
    if (ImGui::IsItemHovered() && !ImGui::IsItemActive())
        ImGui::SetTooltip("Click level %d%%", s.practice.click_volume);
    const int pct = int(std::lround(std::clamp(click, 0.0, 1.0) * 100));
    if (moved && pct != s.practice.click_volume) {
        s.practice.click_volume = pct;
        s.practice.plan_sheet_beats = -3;  // the engine gets the new level next frame
    }
}
