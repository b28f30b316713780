// The practice controls of the transport bar: speed (and its trainer),
// transpose and fine tuning of the playing song, the count-in and the click
// track, and the Mix popover (part focus and channels); in a box at the
// bar's right, or behind a Practice button when the bar is narrow. Also the
// count-in's beats, counted large over the view.
//
// Index: steppers and toggles; Mix; Trainer; Tuning; the rows; the box and
// the button; the count-in overlay.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

void practice_muted(const char* text) { ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(kTextMuted), "%s", text); }

// The Trainer popover: start, step, every and target, kept with "Start".
void trainer_popover(AppState& s, const PracticeSet& cur) {
    PracticeTrainer& e = s.practice.trainer_edit;
    auto field = [](const char* label, int& v, int lo, int hi, int step) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine(96);
        ImGui::SetNextItemWidth(110);
        ImGui::PushID(label);
        ImGui::InputInt("##v", &v, step, step * 2);
        ImGui::PopID();
        v = std::clamp(v, lo, hi);
    };
    field("Start %", e.start_pct, kPracticeSpeedMin, kPracticeSpeedMax, 5);
    field("Step %", e.step_pct, 1, 100, 5);
    field("Every", e.every, 1, kTrainerEveryMax, 1);
    field("Target %", e.target_pct, kPracticeSpeedMin, kPracticeSpeedMax, 5);
    practice_muted("Passes count while the loop plays In to Out.");
    if (ImGui::Button(cur.trainer.on() ? "Start again" : "Start")) {
        practice_set_trainer(s, e);
        ImGui::CloseCurrentPopup();
    }
    if (cur.trainer.on()) {
        ImGui::SameLine();
        if (ImGui::Button("Off")) {
            practice_set_trainer(s, PracticeTrainer{});
            ImGui::CloseCurrentPopup();
        }
    }
}

// The Trainer toggle and its popover, at the cursor.
void transport_trainer(AppState& s) {
    const Track* t = playback_track(s);
    const PracticeSet cur = t ? practice_for(s, t->path) : PracticeSet{};
    if (practice_toggle("Trainer###trainer", cur.trainer.on(),
                        "Speed trainer: starts slow and speeds up every few loop passes") &&
        t) {
        s.practice.trainer_edit = cur.trainer.on() ? cur.trainer : PracticeTrainer{70, 5, 2, 100};
        ImGui::OpenPopup("trainer_popover");
    }
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMax().x, ImGui::GetWindowPos().y - 4), ImGuiCond_Always,
                            ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
    const bool open = ImGui::BeginPopup("trainer_popover");
    ImGui::PopStyleVar();
    if (!open) return;
    if (t) trainer_popover(s, cur);
    else ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// The Tuning popover: a slider from -50 to +50 cents, heard as it moves and
// kept on release, and the record's own tuning offered when the chord
// detector found one.
void tuning_popover(AppState& s, const PracticeSet& cur) {
    int cents = s.practice.cents_drag ? *s.practice.cents_drag : cur.cents;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Tuning");
    ImGui::SameLine(64);
    ImGui::SetNextItemWidth(170);
    const bool moved = ImGui::SliderInt("##cents", &cents, -kPracticeCentsMax, kPracticeCentsMax, "%+d cents",
                                        ImGuiSliderFlags_AlwaysClamp);
    const bool released = ImGui::IsItemDeactivated();
    if (moved) practice_cents_drag(s, cents);
    ImGui::SameLine();
    if (ImGui::SmallButton("0")) practice_set_cents(s, 0);
    else if (released) practice_set_cents(s, cents);
    const int offer = practice_tuning_offer(s);
    if (offer != 0 && offer != cur.cents) {
        // The record is off by -offer; playing it `offer` cents away brings it to A = 440 Hz.
        char label[96];
        std::snprintf(label, sizeof label, "This record is %+d cents: match it###match", -offer);
        if (ImGui::Button(label)) practice_set_cents(s, offer);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Plays it %+d cents, at concert pitch (A = 440 Hz), as detected from its chords", offer);
    }
}

// The tuning button ("+0 ct") and its popover, at the cursor.
void transport_tuning(AppState& s) {
    const Track* t = playback_track(s);
    const PracticeSet cur = t ? practice_for(s, t->path) : PracticeSet{};
    const int cents = s.practice.cents_drag ? *s.practice.cents_drag : cur.cents;
    char label[32];
    std::snprintf(label, sizeof label, "%+d ct###tuning", cents);
    const bool offered = practice_tuning_offer(s) != 0 && practice_tuning_offer(s) != cur.cents;
    if (practice_toggle(label, cents != 0 || offered,
                        offered ? "Fine tuning in cents; this record is off concert pitch"
                                : "Fine tuning in cents, for records off concert pitch") &&
        t)
        ImGui::OpenPopup("tuning_popover");
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMax().x, ImGui::GetWindowPos().y - 4), ImGuiCond_Always,
                            ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
    const bool open = ImGui::BeginPopup("tuning_popover");
    ImGui::PopStyleVar();
    if (!open) {
        // Closed mid-drag: keep what was heard.
        if (s.practice.cents_drag && t) practice_set_cents(s, *s.practice.cents_drag);
        return;
    }
    if (t) tuning_popover(s, cur);
    else ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Speed and the Trainer, at the cursor.
void practice_speed_row(AppState& s) {
    char speed[16];
    std::snprintf(speed, sizeof speed, "%d%%", s.playback.player.speed_pct());
    if (int d = practice_stepper("speed", speed, "Speed without changing pitch (- / =); ends the trainer"))
        practice_change(s, d * kPracticeSpeedStep, 0);
    ImGui::SameLine(0, 6);
    transport_trainer(s);
}

// Transpose and fine tuning, at the cursor.
void practice_key_row(AppState& s) {
    char semis[16];
    std::snprintf(semis, sizeof semis, "%+d st", s.playback.player.semitones());
    if (int d = practice_stepper("semis", semis,
                                 "Moves what you hear, in semitones; the chord names follow (Shift - / Shift =)"))
        practice_change(s, 0, d);
    ImGui::SameLine(0, 6);
    transport_tuning(s);
}

// Count-in, Click and Mix, at the cursor, on one line. A right-click on
// Count-in chooses how many bars it counts.
void practice_toggle_row(AppState& s) {
    bool changed = false;
    const Track* t = playback_track(s);
    const int bars = t ? practice_for(s, t->path).count_in_bars : 1;
    if (practice_toggle(bars == 2 ? "Count-in 2###countin" : "Count-in###countin", s.practice.count_in,
                        "Clicks before playing from In and each loop pass (K); right-click: 1 or 2 bars"))
        s.practice.count_in = !s.practice.count_in, changed = true;
    if (t && ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("countin_bars");
    if (ImGui::BeginPopup("countin_bars")) {
        if (ImGui::RadioButton("1 bar", bars == 1)) practice_set_count_in_bars(s, 1), ImGui::CloseCurrentPopup();
        if (ImGui::RadioButton("2 bars", bars == 2)) practice_set_count_in_bars(s, 2), ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::SameLine(0, 8);
    if (practice_toggle("Click", s.practice.click, "A click on every beat of the chord sheet (M)"))
        s.practice.click = !s.practice.click, changed = true;
    ImGui::SameLine(0, 8);
    ImGui::BeginDisabled(!s.playback.player.loaded());
    transport_mix(s);
    ImGui::EndDisabled();
    if (changed) s.practice.plan_sheet_beats = -3;  // the engine gets the new plan next frame
}

// The trainer's progress, else why the last change was not saved.
std::string practice_status(const AppState& s) {
    std::string line = practice_trainer_line(s);
    return s.practice.message.empty() ? line : s.practice.message;
}

// The whole set of controls in the bar's right, where there is room.
void practice_box(AppState& s, float x) {
    const ImVec2 bar = ImGui::GetWindowPos();
    const float label_w = 44;
    ImGui::BeginDisabled(!s.playback.player.loaded());
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 8));
    practice_muted("Speed");
    ImGui::SameLine(x + label_w);
    practice_speed_row(s);
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 32));
    practice_muted("Pitch");
    ImGui::SameLine(x + label_w);
    practice_key_row(s);
    ImGui::EndDisabled();
    ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 56));
    practice_toggle_row(s);
    const std::string status = practice_status(s);
    if (!status.empty()) {
        ImGui::SetCursorScreenPos(ImVec2(bar.x + x, bar.y + 76));
        if (s.fonts.small) ImGui::PushFont(s.fonts.small);
        practice_muted(status.c_str());
        if (s.fonts.small) ImGui::PopFont();
    }
}

// A narrow bar has no room for the box: a Practice button right of the
// seek bar's time opens the same controls in a popover above it.
void practice_button(AppState& s, float w) {
    const ImVec2 bar = ImGui::GetWindowPos();
    const char* label = "Practice###practice";
    const float bw = practice_button_w();
    ImGui::SetCursorScreenPos(ImVec2(bar.x + std::max(0.7f * w + 48.0f, w - bw - 12.0f), bar.y + 44));
    const Track* t = playback_track(s);
    const bool active = (t && !practice_plain(practice_for(s, t->path))) || s.practice.count_in || s.practice.click;
    const std::string trainer = practice_trainer_line(s);
    if (practice_toggle(label, active, trainer.empty() ? "Speed, key, count-in, click and mix" : trainer.c_str()))
        ImGui::OpenPopup("practice_popover");
    ImGui::SetNextWindowPos(ImVec2(ImGui::GetItemRectMax().x, bar.y - 4), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 8));
    const bool open = ImGui::BeginPopup("practice_popover");
    ImGui::PopStyleVar();
    if (!open) return;
    const float column = 52;
    ImGui::BeginDisabled(!s.playback.player.loaded());
    ImGui::AlignTextToFramePadding();
    practice_muted("Speed");
    ImGui::SameLine(column);
    practice_speed_row(s);
    ImGui::AlignTextToFramePadding();
    practice_muted("Pitch");
    ImGui::SameLine(column);
    practice_key_row(s);
    ImGui::EndDisabled();
    practice_toggle_row(s);
    const std::string status = practice_status(s);
    if (!status.empty()) practice_muted(status.c_str());
    ImGui::EndPopup();
}

}  // namespace

// While the count-in clicks, its beats counted large over the middle of the
// view above the bar: the bar's numbers with the one sounding lit, and
// which bar of two it is.
void practice_countin_overlay(AppState& s, float w) {
    const Player::CountInAt at = s.playback.player.count_in_at();
    if (!at.counting || at.beat < 0 || at.beats <= 0) return;
    const ImVec2 bar = ImGui::GetWindowPos();
    const ImVec2 centre(bar.x + w / 2, bar.y / 2);
    ImFont* font = s.fonts.bold ? s.fonts.bold : ImGui::GetFont();
    const float size = std::clamp(bar.y / 4, 40.0f, 110.0f), gap = size * 0.45f;
    const int beat = at.beat % at.meter, bar_no = at.beat / at.meter;
    float total = 0;
    for (int i = 0; i < at.meter; ++i) {
        const std::string n = std::to_string(i + 1);
        total += font->CalcTextSizeA(size, 1e6f, 0, n.c_str()).x + (i > 0 ? gap : 0);
    }
    ImDrawList* l = ImGui::GetForegroundDrawList();
    const float pad = size * 0.3f;
    l->AddRectFilled(ImVec2(centre.x - total / 2 - pad, centre.y - size / 2 - pad),
                     ImVec2(centre.x + total / 2 + pad, centre.y + size / 2 + pad + (at.beats > at.meter ? 18 : 0)),
                     IM_COL32(255, 255, 255, 220), size * 0.2f);
    float x = centre.x - total / 2;
    for (int i = 0; i < at.meter; ++i) {
        const std::string n = std::to_string(i + 1);
        const ImU32 col = i == beat ? kAccent : i < beat ? kText : kTextMuted;
        l->AddText(font, i == beat ? size : size * 0.8f, ImVec2(x, centre.y - (i == beat ? size : size * 0.8f) / 2),
                   col, n.c_str());
        x += font->CalcTextSizeA(size, 1e6f, 0, n.c_str()).x + gap;
    }
    if (at.beats > at.meter) {
        char which[32];
        std::snprintf(which, sizeof which, "Bar %d of %d", bar_no + 1, at.beats / at.meter);
        const ImVec2 ts = ImGui::CalcTextSize(which);
        l->AddText(ImVec2(centre.x - ts.x / 2, centre.y + size / 2 + 2), kTextMuted, which);
    }
}

float practice_button_w() { return ImGui::CalcTextSize("Practice").x + 2 * ImGui::GetStyle().FramePadding.x; }

void draw_transport_practice(AppState& s, float w) {
    // The box takes room from the right of the bar only when the seek bar's
    // time label leaves it free; otherwise the controls wait behind a button.
    const float box = 190.0f, x = w - box - 12.0f;
    if (x >= 0.7f * w + 40.0f) practice_box(s, x);
    else practice_button(s, w);
    practice_countin_overlay(s, w);
}
