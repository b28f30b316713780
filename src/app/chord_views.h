// The chord views of the dock (toolbar, Now/Next card, lane, chords over
// lyrics) and the colour model they share: chords coloured by their root
// note, gliding into the next chord's colour before it sounds.
#pragma once
#include <imgui.h>

#include <string>

#include "chords/chord_settings.h"

struct AppState;
struct ChordSettings;

// --- colours (chord_colors.cpp); colours are straight RGBA floats ---

float note_hue(int pc);          // 0..1 from the note hue table
ImVec4 note_color(int pc);       // the strong chord colour
ImVec4 note_bg(int pc);          // the pale background colour
// Pitch class of chord i as shown (transpose and capo applied), -1 unknown.
int chord_pc(const AppState& state, int i);
// A chord name's ink by the `color` setting (plain, function or root).
ImVec4 chord_tint(const AppState& state, const std::string& name);
// White moved toward chord i's pale colour by `amount` (a grey for unknown chords).
ImVec4 chord_soft(const AppState& state, int i, float amount);
ImVec4 chord_strong(const AppState& state, int i);
ImVec4 col_lerp(ImVec4 a, ImVec4 b, float t);
// 0..1: how far the colour has glided toward the next chord (smoothstep).
float chord_blend(const AppState& state);
ImVec4 chord_now_soft(const AppState& state, float amount);
ImVec4 chord_now_strong(const AppState& state);
// 0..1 ease-out over 0.28 s after each chord change.
float chord_now_rise(AppState& state, double now);
// The lyric background, smoothed toward the current chord's pale colour.
ImVec4 chord_lyrics_bg(AppState& state, float dt);
// Critically damped spring; dt is capped at 0.1 s.
void spring_step(float& pos, float& vel, float target, float period, float dt);
// Rounded rectangle shaded left to right from a to b (alpha kept).
void round_gradient(ImDrawList* list, ImU32 a, ImU32 b, ImVec2 p0, ImVec2 p1, float rounding);
inline ImU32 col_u32(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }

// --- faces ---

// A face of the look, or the current font when it was not loaded.
inline ImFont* chord_face(ImFont* f) { return f ? f : ImGui::GetFont(); }
ImVec2 chord_text_size(ImFont* font, float size, const std::string& text);
// The chord name as the settings show it, in the song's key.
std::string chord_label(const AppState& state, const std::string& name);
// The transpose the chords are shown with: the display setting plus the
// playing song's practice transpose, so the names match what is heard
// (capo and notation still apply on top).
int chord_heard_transpose(const AppState& state);
ChordSettings chord_heard_settings(const AppState& state);

// --- toolbar and Now/Next card (chord_toolbar.cpp, chord_next_card.cpp) ---

void draw_chord_toolbar(AppState& state);
// What the toolbar says for a song without chords.
std::string chord_toolbar_status(const AppState& state);
// Pill switch; a click flips `flag`. Returns clicked.
bool chord_toggle(const char* label, bool& flag);
// The notation pill: shows letters, Nashville or Roman and a click moves on
// to the next one. Returns clicked.
bool chord_notation_pill(int& notation);
int chord_notation_next(int notation);
// Label, minus, value, plus; returns whether the value changed.
bool chord_stepper(const char* id, const char* label, int& value, int lo, int hi, const char* format);
void chord_next_card(AppState& state, ImVec2 pos, ImVec2 size);
// The Next card's countdown to a chord `secs` away: "in %d bars", "in %d"
// (beats) or "in %.1fs" without a tempo; `soon` when it is close.
std::string chord_countdown(float bpm, int meter, float secs, bool& soon);
// "Key ..." and the transpose and capo line, in a rect at `pos`.
void chord_lane_info(AppState& state, ImVec2 pos, ImVec2 size);
// The second info line: "+2  capo 3", "+2 semitones", "capo 3" or "".
std::string chord_shift_text(int transpose, int capo);

// --- lane (chord_lane.cpp) ---

bool chord_lane_shown(const AppState& state);
void draw_chord_lane(AppState& state);

// --- chords over lyrics (chord_inline.cpp) ---

// Lyric lines that get a chord row: 0, 2 or 5.
int chord_inline_rows(const AppState& state);
// Offset of a chord at fraction `frac` of a lyric line: the width of the text
// before the start of the word at that point.
float chord_x_in_line(ImFont* font, float size, const std::string& text, float frac);
// The row of chord names over lyric line `line`; reserves 16 px.
void chord_inline_row(AppState& state, int line, bool context);

// Ctrl+1, 2 and 3 toggle the bar grid, the lane and the chords over lyrics.
void handle_view_keys(AppState& state);
