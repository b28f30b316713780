// The practice controls of the transport bar: speed and transpose of the
// playing song, the count-in and the click track.
#include <imgui.h>

#include <cstdio>

#include "app/app_state.h"
#include "app/playback/playback.h"
#include "app/look/look.h"

namespace {

// "[-] value [+]" at the cursor; -1, +1 or 0 for what was clicked.
int practice_stepper(const char* id, const char* value, const char* tip) {
    int step = 0;
    ImGui::PushID(id);
    if (ImGui::SmallButton("-")) step = -1;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    ImGui::SameLine(0, 4);
    ImGui::TextUnformatted(value);
    ImGui::SameLine(0, 4);
    if (ImGui::SmallButton("+")) step = 1;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    ImGui::PopID();
    return step;
}

bool practice_toggle(const char* label, bool on, const char* tip) {
    ImGui::PushStyleColor(ImGuiCol_Text, on ? kAccent : kTextMuted);
    bool hit = ImGui::SmallButton(label);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
    return hit;
}

}  // namespace

void draw_transport_practice(AppState& s, float w) {
    // Room is taken from the right of the bar only when the seek bar's time
    // label leaves it free.
    const float box = 190.0f, x = w - box - 12.0f;
    if (x < 0.7f * w + 40.0f) return;
    ImVec2 bar = ImGui::GetWindowPos();
    PracticeSet cur{s.playback.player.speed_pct(), s.playback.player.semitones()};
    char speed[16], semis[16];
    std::snprintf(speed, sizeof speed, "%d%%", cur.speed_pct);
    std::snprintf(semis, sizeof semis, "%+d st", cur.semitones);
    ImGui::BeginDisabled(!s.playback.player.loaded());
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 8));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "Speed");
    ImGui::SameLine(bar.x + x + 52 - ImGui::GetWindowPos().x);
    if (int d = practice_stepper("speed", speed, "Speed without changing pitch (- / =)"))
        practice_change(s, d * kPracticeSpeedStep, 0);
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 32));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "Key");
    ImGui::SameLine(bar.x + x + 52 - ImGui::GetWindowPos().x);
    if (int d = practice_stepper("semis", semis, "Transpose in semitones (Shift - / Shift =)"))
        practice_change(s, 0, d);
    ImGui::EndDisabled();
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 56));
    bool changed = false;
    if (practice_toggle("Count-in", s.practice.count_in,
                        "A bar of clicks before playing from In and each loop pass (K)"))
        s.practice.count_in = !s.practice.count_in, changed = true;
    ImGui::SameLine(0, 8);
    if (practice_toggle("Click", s.practice.click, "A click on every beat of the chord sheet (M)"))
        s.practice.click = !s.practice.click, changed = true;
    if (changed) s.practice.plan_sheet_beats = -3;  // the engine gets the new plan next frame
    if (!s.practice.message.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 76));
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "%s", s.practice.message.c_str());
    }
}
