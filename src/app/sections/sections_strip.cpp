// Drawing the sections strip and what the pointer and keys do on it.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/sections/sections.h"

namespace {

// Drawn height of the strip and of its invisible button; sections_strip_h reserves 24 pixels, so 6
// stay free below it.
constexpr float kStripH = 18.0f;
constexpr float kEdgeGrab = 4.0f;  // pixels either side of an edge that take it
// While dragged, a start stays at least this far after the previous section's start and before
// this section's end, so neither neighbour shrinks below half a second.
constexpr float kShortest = 0.5f;  // seconds a dragged section keeps at least
// How long a failure message set by say() stays visible after message_time.
constexpr double kMessageSec = 5.0;

ImU32 faded(ImU32 c, float alpha) {
    const unsigned a = unsigned(float((c >> IM_COL32_A_SHIFT) & 0xFF) * alpha);
    return (c & ~IM_COL32_A_MASK) | (ImU32(a) << IM_COL32_A_SHIFT);
}

// Shows whole seconds as m:ss, and negative times as 0:00; for example, 125.7 gives 2:05.
std::string mmss(float t) {
    const int s = int(std::max(t, 0.0f));
    char b[24];
    std::snprintf(b, sizeof b, "%d:%02d", s / 60, s % 60);
    return b;
}

// The section whose start edge lies within reach of pixel x, -1 none.
int edge_at(const std::vector<ChordEv>& list, float x, const std::function<float(float)>& x_of) {
    int best = -1;
    // Starting just past kEdgeGrab lets an edge exactly 4 pixels away still count; only a strictly
    // nearer edge replaces the best, so on a tie the earlier section wins.
    float near = kEdgeGrab + 0.01f;
    for (size_t i = 0; i < list.size(); ++i) {
        const float dx = std::fabs(x_of(list[i].t) - x);
        if (dx < near) {
            near = dx;
            best = int(i);
        }
    }
    return best;
}

// Aims the edit at list[i], but only when i is in range (-1 for add and keep sets no target);
// while the list is detection's suggestions, the edit carries them all so sections_apply can write
// them into a sheet that has none.
SectionEdit edit_of(SectionEdit::Kind kind, const std::vector<ChordEv>& list, int i, bool suggested) {
    SectionEdit e;
    e.kind = kind;
    if (i >= 0 && size_t(i) < list.size()) e.target = list[size_t(i)];
    if (suggested) e.suggested = list;
    return e;
}

void open_rename(SectionsUi& u, const ChordEv& target) {
    u.rename_target = target;
    std::snprintf(u.rename_text, sizeof u.rename_text, "%s", target.name.c_str());
    u.rename_open = true;
}

// A new section at t, named after how many there are, with its name field
// open to type the real one.
void add_section(AppState& s, const std::vector<ChordEv>& list, bool suggested, float t) {
    SectionEdit e = edit_of(SectionEdit::Kind::add, list, -1, suggested);
    e.t = t;
    e.name = "Section " + std::to_string(list.size() + 1);
    // The section as sections_apply will store it, start clamped to 0, so the rename popup can
    // find it by name and time once the add is saved.
    const ChordEv made{std::max(e.t, 0.0f), e.name};
    sections_request(s, std::move(e));
    open_rename(s.sections, made);
}

void sections_keys(AppState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    // Page Up and Page Down do nothing while text is typed, help or chord settings are open, or
    // Ctrl or Super is held.
    if (io.WantTextInput || s.help_open || s.chord_ui.settings_open || io.KeyCtrl || io.KeySuper) return;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    // Repeat is on, so holding a key keeps jumping from section to section.
    if (ImGui::IsKeyPressed(GLFW_KEY_PAGE_UP, true)) sections_jump(s, -1);
    else if (ImGui::IsKeyPressed(GLFW_KEY_PAGE_DOWN, true)) sections_jump(s, +1);
}

void section_menu(AppState& s, const std::vector<ChordEv>& list, bool suggested) {
    SectionsUi& u = s.sections;
    if (!ImGui::BeginPopup("##section_menu")) return;
    // u.menu is the section under the right-click; when it is -1, or an index the current list no
    // longer has, only the add items show.
    const bool on = u.menu >= 0 && size_t(u.menu) < list.size();
    if (on) {
        ImGui::TextDisabled("%s", list[size_t(u.menu)].name.c_str());
        if (ImGui::MenuItem("Loop this section")) sections_loop(s, list, size_t(u.menu));
        if (ImGui::MenuItem("Rename...")) open_rename(u, list[size_t(u.menu)]);
        if (ImGui::MenuItem("Delete")) sections_request(s, edit_of(SectionEdit::Kind::remove, list, u.menu, suggested));
        ImGui::Separator();
    }
    if (ImGui::MenuItem("Add section at playhead")) add_section(s, list, suggested, s.playback.player.position_sec());
    // Uses menu_t, the time under the pointer at the right-click, not where the pointer is now.
    if (ImGui::MenuItem("Add section here")) add_section(s, list, suggested, u.menu_t);
    // Keep changes nothing but what every edit does: the suggestions it carries are written, and
    // detection's marks are cleared.
    if (suggested && ImGui::MenuItem("Keep sections"))
        sections_request(s, edit_of(SectionEdit::Kind::keep, list, -1, true));
    ImGui::EndPopup();
}

void section_rename(AppState& s, const std::vector<ChordEv>& list, bool suggested) {
    SectionsUi& u = s.sections;
    if (u.rename_open) {
        // Opened from this call so that OpenPopup and BeginPopup share one ID stack; the menu item
        // that asks for it runs inside another popup.
        ImGui::OpenPopup("##section_rename");
        u.rename_open = false;
    }
    if (!ImGui::BeginPopup("##section_rename")) return;
    // Focus is set only on the popup's first frame, so typing starts at once and focus isn't
    // pulled back on every frame.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(180);
    bool done = ImGui::InputText("##section_name", u.rename_text, sizeof u.rename_text,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    ImGui::SameLine();
    done |= ImGui::Button("Rename");
    if (done) {
        std::string name = u.rename_text;
        // Trims spaces and tabs at both ends, so "  Bridge " gives "Bridge"; a name of blanks only
        // becomes empty and is not sent, and neither is an unchanged name.
        const size_t a = name.find_first_not_of(" \t"), b = name.find_last_not_of(" \t");
        name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
        if (!name.empty() && name != u.rename_target.name) {
            // The target may be a suggestion or one just added: found by name and time.
            SectionEdit e = edit_of(SectionEdit::Kind::rename, list, -1, suggested);
            e.target = u.rename_target;
            e.name = name;
            sections_request(s, std::move(e));
        }
        // Enter or the button closes the popup even when no edit was sent.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

float sections_strip_h(const AppState& s) {
    // The strip gets room only while the playback index names a track in the library.
    return s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size() ? 24.0f : 0.0f;
}

void draw_sections_strip(AppState& s, float x, float w, float y) {
    SectionsUi& u = s.sections;
    // Queued edits are retried first on every frame, before any early return, so they save once
    // the tool lets go of a sheet's lock.
    sections_flush(s);
    const float d = s.playback.player.loaded() ? s.playback.player.duration_sec() : 0.0f;
    // Without a song, with a zero length, or when narrower than 40 pixels, nothing is drawn and
    // the guess and the keys are skipped too.
    if (sections_strip_h(s) <= 0 || d <= 0 || w < 40) return;
    sections_guess_tick(s);
    sections_keys(s);
    bool suggested = false;
    const std::vector<ChordEv> list = sections_shown(s, suggested);
    const ImVec2 win = ImGui::GetWindowPos();
    const ImVec2 p0(win.x + x, win.y + y), p1(p0.x + w, p0.y + kStripH);
    // Maps time to pixels and back over the whole song, clamped to the strip; with d at 200 s and
    // w at 400 px, 50 s lies 100 px in.
    auto x_of = [&](float t) { return p0.x + w * std::clamp(t / d, 0.0f, 1.0f); };
    auto t_of = [&](float px) { return d * std::clamp((px - p0.x) / w, 0.0f, 1.0f); };
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(p0, p1, kRowAlt, 4);

    ImGui::SetCursorScreenPos(p0);
    // One button takes both mouse buttons; its state below tells a left press, drag or release
    // from a right click.
    ImGui::InvisibleButton("##sections", ImVec2(w, kStripH),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    const float mx = ImGui::GetIO().MousePos.x;
    const int under = sections_at(list, t_of(mx));
    const int edge = edge_at(list, mx, x_of);
    // The press decides once what it holds: an edge in reach wins over the section's body, so a
    // click near a boundary drags instead of looping.
    if (ImGui::IsItemActivated() && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        u.press_edge = edge >= 0;
        u.press = u.press_edge ? edge : under;
        // drag_t starts at the edge's own time, so a press without movement changes nothing.
        if (u.press_edge) u.drag_t = list[size_t(edge)].t;
    }
    const bool pressed_ok = u.press >= 0 && size_t(u.press) < list.size();
    if (active && u.press_edge && pressed_ok) {
        const size_t i = size_t(u.press);
        // The edge is clamped between the previous start plus 0.5 s and this section's end minus
        // 0.5 s; with a start at 10 s and an end at 30 s it moves between 10.5 and 29.5. When the
        // room is under a second, drag_t stays where it was.
        const float lo = i > 0 ? list[i - 1].t + kShortest : 0.0f;
        const float hi = sections_end(s, list, i) - kShortest;
        if (hi > lo) u.drag_t = std::clamp(t_of(mx), lo, hi);
    }
    if (ImGui::IsItemDeactivated()) {
        if (pressed_ok && u.press_edge) {
            // Only a move of more than 10 ms becomes an edit.
            if (std::fabs(u.drag_t - list[size_t(u.press)].t) > 0.01f) {
                SectionEdit e = edit_of(SectionEdit::Kind::move, list, u.press, suggested);
                e.t = u.drag_t;
                sections_request(s, std::move(e));
            }
        } else if (pressed_ok && hovered && under == u.press) {
            sections_loop(s, list, size_t(u.press));
        }
        // The press is cleared on every release, whatever it did.
        u.press = -1;
        u.press_edge = false;
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        // Remembers the section and time under the pointer for section_menu, which is drawn at the
        // end of this call.
        u.menu = under;
        u.menu_t = t_of(mx);
        ImGui::OpenPopup("##section_menu");
    }

    // The sections, faded while they are only suggested; the one playing tinted.
    const float alpha = suggested ? 0.5f : 1.0f;
    const int playing = sections_at(list, s.playback.player.position_sec());
    ImFont* small = s.fonts.small ? s.fonts.small : ImGui::GetFont();
    // Label size is the small font's own size, or else 80 % of the current font, and never more
    // than 12 px.
    const float fs = std::min(s.fonts.small ? small->FontSize : ImGui::GetFontSize() * 0.8f, 12.0f);
    const bool dragging = active && u.press_edge && pressed_ok;
    for (size_t i = 0; i < list.size(); ++i) {
        float a = x_of(list[i].t), b = x_of(sections_end(s, list, i));
        // During a drag, the pressed section's left side and the previous section's right side
        // follow drag_t, so both redraw live before the edit is saved.
        if (dragging && int(i) == u.press) a = x_of(u.drag_t);
        if (dragging && int(i) + 1 == u.press) b = x_of(u.drag_t);
        // Spans under 2 pixels are skipped, because their 1-pixel insets would cross.
        if (b - a < 2) continue;
        const ImVec2 q0(a + 1, p0.y), q1(b - 1, p1.y);
        l->AddRectFilled(q0, q1, faded(int(i) == playing ? kAccentSoft : kHover, alpha), 4);
        l->AddRect(q0, q1, faded(kBorder, alpha), 4);
        // Clips the label to the span's inside so a long name doesn't spill into the next section.
        l->PushClipRect(ImVec2(q0.x + 4, q0.y), ImVec2(q1.x - 3, q1.y), true);
        l->AddText(small, fs, ImVec2(q0.x + 6, q0.y + (kStripH - fs) / 2), faded(suggested ? kTextMuted : kText, alpha),
                   list[i].name.c_str());
        l->PopClipRect();
    }
    if ((hovered && edge >= 0 && !ImGui::IsPopupOpen("##section_menu")) || dragging) {
        // During a drag, e is the pressed index that pressed_ok already checked; otherwise it is
        // the hovered edge.
        const int e = dragging ? u.press : edge;
        const float ex = dragging ? x_of(u.drag_t) : x_of(list[size_t(e)].t);
        l->AddLine(ImVec2(ex, p0.y - 2), ImVec2(ex, p1.y + 2), kAccent, 2.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        if (dragging) ImGui::SetTooltip("%s starts at %s", list[size_t(e)].name.c_str(), mmss(u.drag_t).c_str());
        else ImGui::SetTooltip("Drag to move where %s starts", list[size_t(e)].name.c_str());
    } else if (hovered && !active && under >= 0) {
        const ChordEv& c = list[size_t(under)];
        ImGui::SetTooltip("%s  %s - %s\nClick: loop it (In and Out).  Right-click: rename, delete, add.%s",
                          c.name.c_str(), mmss(c.t).c_str(), mmss(sections_end(s, list, size_t(under))).c_str(),
                          suggested ? "\nSuggested by detection: keep them, or edit one to keep them all." : "");
    } else if (hovered && !active && list.empty()) {
        ImGui::SetTooltip("Sections: right-click or + to add one at the playhead");
    }

    // "+" after the strip; "Keep sections" before it while suggestions show.
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    ImGui::SetCursorScreenPos(ImVec2(p1.x + 8, p0.y));
    if (ImGui::SmallButton("+##section_add")) add_section(s, list, suggested, s.playback.player.position_sec());
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Add a section at the playhead");
    // Failure messages from say() show for kMessageSec seconds, then disappear without being
    // cleared.
    const bool fresh = !u.message.empty() && ImGui::GetTime() - u.message_time < kMessageSec;
    if (suggested) {
        // Measured from the label plus frame padding, so the button ends 8 pixels before the strip
        // starts.
        const float kw = ImGui::CalcTextSize("Keep sections").x + 2 * ImGui::GetStyle().FramePadding.x;
        ImGui::SetCursorScreenPos(ImVec2(p0.x - 8 - kw, p0.y));
        if (ImGui::SmallButton("Keep sections")) sections_request(s, edit_of(SectionEdit::Kind::keep, list, -1, true));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Keep the suggested sections in the chord sheet");
    }
    ImGui::PopStyleColor();
    // Drawn past the + button, 32 pixels beyond the strip's end.
    if (fresh) l->AddText(small, fs, ImVec2(p1.x + 32, p0.y + (kStripH - fs) / 2), kAccent, u.message.c_str());
    // Both popups get the same list that was drawn, so their indexes match what the user saw.
    section_menu(s, list, suggested);
    section_rename(s, list, suggested);
}
