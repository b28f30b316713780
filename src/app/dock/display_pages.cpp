// The setting pages of the Display window: Lyrics (preset cards and the
// current line and its surroundings), Views, Chords and Grid.
#include <imgui.h>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"

namespace {

// One width shared by every slider on these pages, so their right edges line up.
constexpr float kSliderW = 240;
// `kCardName` is the strip under each card where its preset name is drawn; a grid step down is
// card, strip and gap (76+20+12 = 108 px).
constexpr float kCardW = 152, kCardH = 76, kCardGap = 12, kCardName = 20;

// One preset card; true when chosen.
bool preset_card(AppState& s, int i, ImVec2 p, bool matched) {
    // The card is placed at an absolute screen position. An invisible button takes the click, and
    // everything visible is drawn straight into the window's draw list.
    ImGui::SetCursorScreenPos(p);
    ImGui::PushID(i);
    const bool clicked = ImGui::InvisibleButton("card", ImVec2(kCardW, kCardH));
    const bool hov = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* l = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + kCardW, p.y + kCardH);
    // The shadow deepens on hover, the card's only hover cue.
    ui_soft_shadow(l, p, q, 12, hov ? 0.7f : 0.35f);
    lyric_preview(s, i, p, q);
    // The preset matching the current settings gets a 2 px outline in the text colour; the others
    // get a faint 1 px edge.
    if (matched) l->AddRect(p, q, kText, 12, 0, 2.0f);
    else l->AddRect(p, q, IM_COL32(0, 0, 0, 20), 12, 0, 1.0f);
    ImFont* body = chord_face(s.fonts.body);
    // The name is drawn 6 px below the card, inside its name strip, and is muted unless that
    // preset is the one matched.
    l->AddText(body, 12, ImVec2(p.x + 2, q.y + 6), matched ? kText : kTextMuted, lyric_preset_name(i).c_str());
    return clicked;
}

bool preset_cards(AppState& s) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Only the card whose index equals this value is outlined, so no card is marked when the
    // settings match no preset.
    const int match = lyric_preset_match(s.display.settings);
    int chosen = -1;
    const int n = lyric_preset_count();
    for (int i = 0; i < n; ++i) {
        // Four cards per row. For example, card 5 sits in column 1 and row 1, at x + 164 and y +
        // 108.
        const ImVec2 p(origin.x + float(i % 4) * (kCardW + kCardGap),
                       origin.y + float(i / 4) * (kCardH + kCardName + kCardGap));
        if (preset_card(s, i, p, i == match)) chosen = i;
    }
    // Rows round up, e.g. six presets need (6+3)/4 = 2 rows.
    const int rows = (n + 3) / 4;
    // The cards were placed by hand, so the cursor goes back to the origin and a Dummy reserves
    // the whole grid (rows × 108 − 12 px high); without it, the next section would draw over the
    // cards.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(4 * kCardW + 3 * kCardGap, float(rows) * (kCardH + kCardName + kCardGap) - kCardGap));
    // The preset is applied after every card is drawn, so this frame still shows the old match;
    // the new one is outlined from the next frame.
    if (chosen < 0) return false;
    lyric_preset_apply(s.display.settings, chosen);
    return true;
}

// A labelled row and its control; returns whether the control changed the value this frame.
bool segment_row(AppState& s, const char* label, const char* id, const char* const* labels, int n, int& v) {
    ui_row(s, label);
    return ui_segment(id, labels, n, &v);
}

bool switch_row(AppState& s, const char* label, const char* id, bool& v) {
    ui_row(s, label);
    return ui_switch(id, &v);
}

}  // namespace

// Each control is OR-ed into `changed`, so a single edit anywhere makes the page report a change
// for the window to save.
bool chord_tab_lyrics(AppState& s) {
    ChordSettings& cs = s.display.settings;
    static const char* const kInk[] = {"Dark", "Chord", "Two-tone", "Gradient"};
    static const char* const kFont[] = {"Sans", "Black", "Rounded", "Serif", "Mono"};
    static const char* const kCtx[] = {"Grey", "Hue ramp", "Line chords"};
    // The label index is also the value stored: choosing "3" keeps three lines on each side.
    static const char* const kLines[] = {"0", "1", "2", "3", "4", "5"};
    static const char* const kBg[] = {"White", "Tint", "Tint fade"};
    static const char* const kAlign[] = {"Centre", "Left"};
    ui_section(s, "Looks");
    bool changed = preset_cards(s);
    ui_section(s, "Current line");
    changed |= segment_row(s, "Colour", "ink", kInk, 4, cs.lyr_ink);
    changed |= segment_row(s, "Typeface", "font", kFont, 5, cs.lyr_font);
    ui_row(s, "Size");
    changed |= ui_slider(s, "size", &cs.lyr_size, 14, 72, "%.0f pt", kSliderW);
    ui_row(s, "Soft edge");
    // At 0.5 px or less, the slider reads "hard" instead of a pixel count.
    changed |= ui_slider(s, "feather", &cs.lyr_feather, 0, 80, cs.lyr_feather > 0.5f ? "%.0f px" : "hard", kSliderW);
    changed |= switch_row(s, "Whole words", "snap", cs.lyr_snap);
    ui_section(s, "Around it");
    changed |= segment_row(s, "Colour", "ctx", kCtx, 3, cs.lyr_ctx_ink);
    changed |= segment_row(s, "Lines each side", "n", kLines, 6, cs.lyr_ctx);
    changed |= segment_row(s, "Background", "bg", kBg, 3, cs.lyr_bg);
    changed |= segment_row(s, "Alignment", "al", kAlign, 2, cs.lyr_align);
    return changed;
}

bool chord_tab_view(AppState& s) {
    ChordSettings& cs = s.display.settings;
    static const char* const kOver[] = {"Current + next", "All lines"};
    ui_section(s, "Show");
    bool changed = switch_row(s, "Bars grid", "sheet", cs.show_sheet);
    changed |= switch_row(s, "Scrolling lane", "lane", cs.show_lane);
    changed |= switch_row(s, "Now / Next card", "next", cs.show_next);
    ui_row(s, "Colour glide");
    changed |=
        ui_slider(s, "glide", &cs.blend_beats, 0, 8, cs.blend_beats > 0.05f ? "%.1f beats" : "hard cut", kSliderW);
    ui_section(s, "Chord names over lyrics");
    changed |= switch_row(s, "Show", "inline", cs.show_inline);
    // The stored line count is folded into two choices: above 4 shows "All lines", otherwise
    // "Current + next". A stored 3 reads as "Current + next" and is left as it is unless the user
    // clicks; a click writes 5 or 2.
    int over = cs.inline_lines > 4 ? 1 : 0;
    if (segment_row(s, "Over", "lines", kOver, 2, over)) {
        cs.inline_lines = over == 1 ? 5 : 2;
        changed = true;
    }
    ui_section(s, "Lane");
    ui_row(s, "Seconds shown");
    changed |= ui_slider(s, "secs", &cs.lane_secs, 4, 60, "%.0f s", kSliderW);
    ui_row(s, "Playhead at");
    changed |= ui_slider(s, "at", &cs.lane_at, 0.05f, 0.5f, "%.2f", kSliderW);
    return changed;
}

bool chord_tab_names(AppState& s) {
    ChordSettings& cs = s.display.settings;
    static const char* const kNot[] = {"Letters  G", "Nashville  5", "Roman  V"};
    static const char* const kSimp[] = {"As written", "7ths", "Triads", "Maj / min"};
    static const char* const kCol[] = {"Plain", "By function", "By note"};
    ui_section(s, "Names");
    bool changed = segment_row(s, "Notation", "not", kNot, 3, cs.notation);
    // Nashville and Roman need a key, so the note appears when one of them is chosen but the
    // loaded sheet has none.
    if (cs.notation != 0 && s.chord_ui.sheet.key.empty())
        ui_note(s, "This song has no key yet (Song page) - letters shown");
    changed |= segment_row(s, "Simplify", "simp", kSimp, 4, cs.simplify);
    // Not "Pitch": that is the transport's control, which moves the sound.
    ui_section(s, "Shift the names");
    ui_row(s, "Names");
    // The names shift by up to 11 semitones either way; the capo goes from 0 ("none") to fret 11.
    changed |= ui_slider_i(s, "tr", &cs.transpose, -11, 11, "%+d", kSliderW);
    ui_row(s, "Capo");
    changed |= ui_slider_i(s, "capo", &cs.capo, 0, 11, cs.capo != 0 ? "fret %d" : "none", kSliderW);
    ui_note(s, "Only the names move; Pitch in the transport bar changes the sound");
    ui_section(s, "Look");
    changed |= segment_row(s, "Colour", "col", kCol, 3, cs.color);
    // Colour mode 1 ("By function") gets the function legend; modes 0 and 2 both get the note
    // legend.
    ui_note(s, cs.color == 1 ? "Blue = home, green = away, orange = tension"
                             : "C red, D orange, E yellow, F lime, G teal, A blue, B violet");
    ui_row(s, "Chord size");
    changed |= ui_slider(s, "scale", &cs.scale, 0.6f, 2.5f, "%.1fx", kSliderW);
    return changed;
}

bool chord_tab_sheet(AppState& s) {
    ChordSettings& cs = s.display.settings;
    static const char* const kFollow[] = {"Keep row above", "Page turn", "Current on top"};
    static const char* const kRepeat[] = {"Name", "%", "Blank", "Faded"};
    ui_section(s, "Layout");
    ui_row(s, "Bars per row");
    // Zero means "fit window", and only then is the minimum bar width asked for.
    bool changed = ui_slider_i(s, "bpr", &cs.bars_per_row, 0, 16, cs.bars_per_row == 0 ? "fit window" : "%d", kSliderW);
    if (cs.bars_per_row == 0) {
        ui_row(s, "Min bar width");
        changed |= ui_slider(s, "bw", &cs.bar_w, 60, 400, "%.0f px", kSliderW);
    }
    ui_row(s, "Rows shown");
    // Rows shown are kept between 1 and 8.
    changed |= ui_slider_i(s, "rows", &cs.rows, 1, 8, "%d", kSliderW);
    changed |= segment_row(s, "Follow", "fol", kFollow, 3, cs.follow);
    changed |= segment_row(s, "Held chord", "rep", kRepeat, 4, cs.repeat);
    ui_section(s, "In each bar");
    changed |= switch_row(s, "Beats", "beats", cs.beats);
    changed |= switch_row(s, "Bar numbers", "nums", cs.bar_nums);
    changed |= switch_row(s, "Sections", "secs", cs.sections);
    changed |= switch_row(s, "Lyrics", "lyr", cs.lyrics);
    changed |= switch_row(s, "Fade played", "dim", cs.dim_past);
    return changed;
}
