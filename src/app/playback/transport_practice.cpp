// The practice controls of the transport bar: speed and transpose of the
// playing song, the count-in and the click track, and the Mix popover (part
// focus and channels).
#include <imgui.h>

#include <cstdio>
#include <string>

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

constexpr float kMixColumn = 84.0f;  // where the popover's controls start, after the names

// One part's row of the Mix popover: its name, a slider from off to +6 dB
// and a "0 dB" reset. A drag is heard as it moves and kept once, on release.
void mix_level_row(AppState& s, const char* part, int PracticeSet::*level, const PracticeSet& shown) {
    ImGui::PushID(part);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(part);
    ImGui::SameLine(kMixColumn);
    const int db = shown.*level;
    std::string text = db <= kFocusOff ? "off" : practice_focus_text(db) + " dB";
    float pos = practice_mix_pos(db);
    ImGui::SetNextItemWidth(150);
    // The text has no conversion: the slider shows the level as words.
    const bool moved = ImGui::SliderFloat("##level", &pos, kPracticeMixPosMin, float(kFocusMaxDb), text.c_str(),
                                          ImGuiSliderFlags_NoInput);
    const bool released = ImGui::IsItemDeactivated();
    const bool reset = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Off to +6 dB; snaps to off, -12, -6, 0, +3, +6; double-click: 0 dB");
    PracticeSet want = shown;
    if (moved) {
        want.*level = practice_mix_detent(pos);
        practice_mix_drag(s, want);
    }
    ImGui::SameLine();
    const bool zero = ImGui::SmallButton("0 dB");
    if (zero || reset) {
        want.*level = 0;
        practice_mix_set(s, want);
    } else if (released) {
        practice_mix_set(s, want);
    }
    ImGui::PopID();
}

void mix_popover(AppState& s, const std::string& path) {
    const PracticeSet shown =
        s.practice.mix_drag && s.practice.mix_drag_song == path ? *s.practice.mix_drag : practice_for(s, path);
    mix_level_row(s, "Lead", &PracticeSet::lead_db, shown);
    mix_level_row(s, "Bass", &PracticeSet::bass_db, shown);
    mix_level_row(s, "Drums", &PracticeSet::drums_db, shown);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Channels");
    static const FocusChannels kinds[] = {FocusChannels::stereo, FocusChannels::mono, FocusChannels::left,
                                          FocusChannels::right};
    static const char* const names[] = {"Stereo", "Mono", "Left", "Right"};
    for (int i = 0; i < 4; ++i) {
        ImGui::SameLine(i == 0 ? kMixColumn : 0.0f);
        if (ImGui::RadioButton(names[i], shown.channels == kinds[i]) && shown.channels != kinds[i]) {
            PracticeSet want = shown;
            want.channels = kinds[i];
            practice_mix_set(s, want);
        }
    }
}

// The Mix button and its popover, at the cursor.
void transport_mix(AppState& s) {
    const Track* t = playback_track(s);
    const bool active = t && !practice_focus_plain(practice_for(s, t->path));
    if (practice_toggle(active ? "Mix*###mix" : "Mix###mix", active,
                        "Part focus: the lead, bass or drums down (or up), and the channels heard") &&
        t)
        ImGui::OpenPopup("mix_popover");
    // Above the button, its right edge on the button's: the popover never
    // covers the bar's other controls and stays on screen in a narrow window.
    const float bar_top = ImGui::GetWindowPos().y;
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMax().x, bar_top - 4), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
    const bool open = ImGui::BeginPopup("mix_popover");
    ImGui::PopStyleVar();
    if (!open) {
        // Closed mid-drag (Escape, a click outside): keep what was heard.
        if (s.practice.mix_drag && t && s.practice.mix_drag_song == t->path) practice_mix_set(s, *s.practice.mix_drag);
        return;
    }
    if (t) mix_popover(s, t->path);
    else ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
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
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "Pitch");
    ImGui::SameLine(bar.x + x + 52 - ImGui::GetWindowPos().x);
    if (int d = practice_stepper("semis", semis,
                                 "Moves what you hear, in semitones; the chord names follow (Shift - / Shift =)"))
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
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(!s.playback.player.loaded());
    transport_mix(s);
    ImGui::EndDisabled();
    if (changed) s.practice.plan_sheet_beats = -3;  // the engine gets the new plan next frame
    if (!s.practice.message.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 76));
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "%s", s.practice.message.c_str());
    }
}
