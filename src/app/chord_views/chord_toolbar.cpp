// The chord toolbar at the top of the dock: key info, the view switches,
// transpose and capo steppers, the notation pill, the settings button and
// the Now/Next card; or, for a song without chords, where detection stands
// and a button to start it.
#include <algorithm>
#include <cstdio>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

// Indexed by notation 0..2. Each tip names the current notation and the one a click moves to,
// matching chord_notation_next.
const char* const kNames[3] = {"Letters", "Nashville", "Roman"};
const char* const kTips[3] = {"Chord names as letters: click for Nashville numbers",
                              "Chords as Nashville numbers: click for Roman numerals",
                              "Chords as Roman numerals: click for letters"};
const char* const kNamesTip =
    "Moves only the chord names, in semitones; what you hear stays as it is.\n"
    "Pitch in the transport bar moves the sound, and the names follow it.";

// The four view switches on one rounded background; true when one flipped.
bool chord_toolbar_views(ChordSettings& cs) {
    // Each label is paired with the setting it flips; chord_toggle gets the flag by reference
    // through the pointer.
    struct Switch {
        const char* label;
        bool* flag;
    } sw[4] = {
        {"Sheet", &cs.show_sheet}, {"Lane", &cs.show_lane}, {"Lyrics", &cs.show_inline}, {"Next", &cs.show_next}};
    ImVec2 p = ImGui::GetCursorScreenPos();
    float total = 0;
    // The background width adds the same label width plus 24 that chord_toggle gives each pill.
    // With zero item spacing and SameLine(0, 0), the pills fill the background exactly.
    for (const Switch& s : sw) total += ImGui::CalcTextSize(s.label).x + 24;
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + total, p.y + 28), kHover, 8);
    bool changed = false;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    for (int i = 0; i < 4; ++i) {
        if (i) ImGui::SameLine(0, 0);
        changed |= chord_toggle(sw[i].label, *sw[i].flag);
    }
    ImGui::PopStyleVar();
    return changed;
}

void draw_stepper_glyph(ImDrawList* l, ImVec2 c, bool plus, ImU32 col) {
    l->AddLine(ImVec2(c.x - 5, c.y), ImVec2(c.x + 5, c.y), col, 1.5f);
    if (plus) l->AddLine(ImVec2(c.x, c.y - 5), ImVec2(c.x, c.y + 5), col, 1.5f);
}

// One 28 x 28 step button; true when clicked while the step is allowed.
bool stepper_button(const char* id, bool plus, bool allowed) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    // The glyph still reacts to hover at a limit, but a click there is not reported.
    bool clicked = ImGui::InvisibleButton(id, ImVec2(28, 28));
    bool hov = ImGui::IsItemHovered();
    draw_stepper_glyph(ImGui::GetWindowDrawList(), ImVec2(p.x + 14, p.y + 14), plus, hov ? kText : kTextMuted);
    return clicked && allowed;
}

void chord_toolbar_full(AppState& s, ImVec2 p, float w) {
    ChordSettings& cs = s.display.settings;
    // Fixed layout: the key block is 88 px wide at x+8, the controls start at x+104, and the gear
    // sits 44 px from the right edge.
    chord_lane_info(s, ImVec2(p.x + 8, p.y), ImVec2(88, 44));
    ImGui::SetCursorScreenPos(ImVec2(p.x + 104, p.y + 8));
    bool changed = chord_toolbar_views(cs);
    ImGui::SameLine(0, 16);
    // Named apart from the transport's Pitch, which moves the sound as well.
    changed |= chord_stepper("tr", "Names", cs.transpose, -11, 11, "%+d");
    // chord_stepper ends with a Dummy covering the whole stepper, so the last item rect here is
    // the full Names stepper.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()))
        ImGui::SetTooltip("%s", kNamesTip);
    ImGui::SameLine(0, 8);
    changed |= chord_stepper("capo", "Capo", cs.capo, 0, 11, "%d");
    ImGui::SameLine(0, 8);
    changed |= chord_notation_pill(cs.notation);
    // The notation pill is the last control, so its right edge ends the controls.
    const float controls_end = ImGui::GetItemRectMax().x;
    float gear_x = p.x + w - 44;
    ImGui::SetCursorScreenPos(ImVec2(gear_x, p.y + 12));
    if (sf_button("##chordset", "gearshape", "Chord settings", kTextMuted, 15))
        s.chord_ui.settings_open = !s.chord_ui.settings_open;
    if (cs.show_next) {
        // Never over the controls, whose width follows the font.
        float left = std::max(p.x + 104 + 560, controls_end + 8);
        float cw = std::min(gear_x - 8 - left, 320.0f);
        if (cw > 200) chord_next_card(s, ImVec2(gear_x - 8 - cw, p.y + 4), ImVec2(cw, 36));
    }
    // Any of the steppers, switches or pill changing makes one call here per frame.
    if (changed) display_settings_changed(s);
}

// The button comes first and keeps its slot while hidden, so the status
// text changing as detection runs and ends never moves it.
void chord_toolbar_empty(AppState& s, ImVec2 p) {
    // Only reached from draw_chord_toolbar, which has already checked that the track index is in
    // range.
    const std::string& song = s.library.tracks[size_t(s.playback.index)].path;
    ImDrawList* l = ImGui::GetWindowDrawList();
    const char* label = "Detect chords";
    const ImVec2 ls = ImGui::CalcTextSize(label);
    const ImVec2 b(p.x + 12, p.y + 8);
    // While detection runs, the button is not drawn, but the status position below still counts
    // its width.
    if (s.chord_ui.detect_state->load() != kDetectRunning) {
        ImGui::SetCursorScreenPos(b);
        if (ImGui::InvisibleButton("##detect", ImVec2(ls.x + 24, 28))) chord_detect_start(s, song);
        l->AddRectFilled(b, ImVec2(b.x + ls.x + 24, b.y + 28), ImGui::IsItemHovered() ? kBorder : kHover, 8);
        l->AddText(ImVec2(b.x + 12, b.y + (28 - ls.y) / 2), kText, label);
    }
    const std::string status = chord_toolbar_status(s);
    const ImVec2 ts = ImGui::CalcTextSize(status.c_str());
    // The status is centred vertically in the 44 px bar.
    l->AddText(ImVec2(b.x + ls.x + 24 + 12, p.y + (44 - ts.y) / 2), kTextMuted, status.c_str());
}

}  // namespace

std::string chord_toolbar_status(const AppState& s) {
    // A running detection is reported for any song. The nothing-found and unsaved states are
    // reported only when the last detection was for the current track; every other case reads
    // "none yet".
    const int st = s.chord_ui.detect_state->load();
    const bool this_song = s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size() &&
                           s.chord_ui.detect_path == s.library.tracks[size_t(s.playback.index)].path;
    if (st == kDetectRunning) return "Chords: detecting...";
    if (st == kDetectNothing && this_song) return "Chords: none found in this song";
    if (st == kDetectUnsaved && this_song) return "Chords: found, but they could not be saved beside the song";
    return "Chords: none yet";
}

void draw_chord_toolbar(AppState& s) {
    if (s.playback.index < 0 || size_t(s.playback.index) >= s.library.tracks.size()) return;
    float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kTransport);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // EndChild and the pops run whether or not BeginChild returned true, as ImGui needs them to
    // pair.
    if (ImGui::BeginChild("ChordBar", ImVec2(w, 44), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        ImVec2 p = ImGui::GetWindowPos();
        if (s.chord_ui.loaded) chord_toolbar_full(s, p, w);
        else chord_toolbar_empty(s, p);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

bool chord_toggle(const char* label, bool& flag) {
    ImVec2 ts = ImGui::CalcTextSize(label);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 size(ts.x + 24, 28);
    bool clicked = ImGui::InvisibleButton(label, size);
    // The flag flips before drawing, so the clicked frame already shows the new state. The label
    // doubles as the ImGui ID.
    if (clicked) flag = !flag;
    ImDrawList* l = ImGui::GetWindowDrawList();
    ImVec2 q(p.x + size.x, p.y + size.y);
    if (flag) {
        l->AddRectFilled(ImVec2(p.x + 2, p.y + 2), ImVec2(q.x - 2, q.y - 2), kWhite, 6);
        l->AddRect(ImVec2(p.x + 2, p.y + 2), ImVec2(q.x - 2, q.y - 2), kBorder, 6, 0, 1.0f);
    } else if (ImGui::IsItemHovered()) {
        l->AddRectFilled(p, q, kBorder, 6);
    }
    l->AddText(ImVec2(p.x + 12, p.y + (28 - ts.y) / 2), flag ? kText : kTextMuted, label);
    return clicked;
}

// Cycles 0 → 1 → 2 → 0; any out-of-range value restarts at 0.
int chord_notation_next(int notation) { return notation >= 2 || notation < 0 ? 0 : notation + 1; }

bool chord_notation_pill(int& notation) {
    // The clamp only picks the name and tip to show; the stored value is untouched until a click.
    const int n = std::clamp(notation, 0, 2);
    ImVec2 ts = ImGui::CalcTextSize(kNames[n]);
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("##notation", ImVec2(ts.x + 24, 28));
    bool hov = ImGui::IsItemHovered();
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(p, ImVec2(p.x + ts.x + 24, p.y + 28), hov ? kBorder : kHover, 8);
    l->AddText(ImVec2(p.x + 12, p.y + (28 - ts.y) / 2), kText, kNames[n]);
    if (hov) ImGui::SetTooltip("%s", kTips[n]);
    if (clicked) notation = chord_notation_next(notation);
    return clicked;
}

bool chord_stepper(const char* id, const char* label, int& value, int lo, int hi, const char* format) {
    ImGui::PushID(id);
    ImVec2 ts = ImGui::CalcTextSize(label);
    ImVec2 p = ImGui::GetCursorScreenPos();
    // 112 covers 12 px of left padding, a 12 px gap after the label, and the 88 px group of a 28
    // px minus, a 32 px value slot and a 28 px plus.
    float w = ts.x + 112;
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(p, ImVec2(p.x + w, p.y + 28), kHover, 8);
    l->AddText(ImVec2(p.x + 12, p.y + (28 - ts.y) / 2), kTextMuted, label);
    const int old = value;
    float x = p.x + w - 88;
    ImGui::SetCursorScreenPos(ImVec2(x, p.y));
    if (stepper_button("-", false, value > lo)) --value;
    char buf[32];
    // The value is printed from old, so on a clicked frame it shows the new number only from the
    // next frame.
    std::snprintf(buf, sizeof buf, format, old);
    ImVec2 vs = ImGui::CalcTextSize(buf);
    l->AddText(ImVec2(x + 28 + (32 - vs.x) / 2, p.y + (28 - vs.y) / 2), kText, buf);
    ImGui::SetCursorScreenPos(ImVec2(x + 60, p.y));
    if (stepper_button("+", true, value < hi)) ++value;
    // Returning the cursor to p and placing one Dummy of the full width makes the stepper one
    // layout item for SameLine and GetItemRect.
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(ImVec2(w, 28));
    // PushID(id) scopes the "-" and "+" buttons, so several steppers in one window keep distinct
    // IDs.
    ImGui::PopID();
    return value != old;
}
