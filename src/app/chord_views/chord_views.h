#pragma once
#include "chords/detect_save.h"
#include <atomic>
#include <cstdint>
#include <imgui.h>
#include <memory>
#include <string>
#include <vector>

#include "chords/chord_settings.h"
#include "chords/chord_sheet.h"
#include "chords/sheet_bars.h"

// The loaded song's chords in the player: the sheet and its bars, the
// per-frame chord tick that loads the chord file, follows changes on disk and
// starts background detection, and the view animation state.

struct AppState;

struct ChordUi {
    ChordSheet sheet;        // chords of the loaded song
    bool loaded = false;     // the chord file was read and has chords
    int32_t cur_chord = -1;  // sounding chord, -1 none
    // Path of that song: a song that only moved in the list (sorting,
    // deleting songs above it) keeps its sheet and gets its new index.
    std::string chords_song;
    std::string chord_path;   // the song's chord file
    int64_t chord_mtime = 0;  // modification time of that file when read
    double next_check = 0.0;  // interface clock of the next modification check
    std::vector<SheetBar> bars;
    float bars_for = -1.0f;  // song length the bars were built for
    int32_t cur_bar = -1;
    float pos = 0.0f;            // playback position this frame, seconds
    std::vector<int32_t> roots;  // root pitch class of every chord as written, -1 unparsed
    bool settings_open = false;
    std::vector<double> tap_times;
    // The Song page's key, tempo, meter and downbeat while they wait to be
    // saved: another program was editing the sheet. The chord tick saves them
    // onto what the file then holds as soon as the sheet is free.
    bool song_pending = false;
    std::string song_pending_for;  // the song they belong to
    ChordSheet song_fields;
    // Written by the detection worker, which keeps its own reference, so a
    // late finish never reaches a destroyed state.
    std::shared_ptr<std::atomic<int>> detect_state = std::make_shared<std::atomic<int>>(kDetectIdle);
    std::string detect_path;  // song of the last detection started
};

// Animation of the chord views.
struct ChordAnim {
    float lens_pos[4] = {};  // x0, y0, x1, y1 of the bar grid's lens
    float lens_vel[4] = {};
    bool lens_shown = false;   // drawn in the previous frame
    bool lens_moving = false;  // still gliding toward its bar
    int32_t rise_chord = -1;   // last current chord seen
    int32_t fall_chord = -1;   // the chord before it, fading out of the Now card
    double rise_time = -10.0;  // when it changed
    float lyric_bg[3] = {1.0f, 1.0f, 1.0f};
};

// Every frame after the lyrics tick: loads the playing song's chords, notices
// edits on disk within a second, starts automatic detection once the song is
// ready, and finds the current chord and bar.
void update_app_chords(AppState& state);
// Starts detecting `song_path` on a worker; refused (false) while a
// detection runs. The worker saves the result beside the song.
bool chord_detect_start(AppState& state, const std::string& song_path);
// The chord views still move while the song stands still (the lens gliding,
// the Now card rising), so an idle loop keeps drawing. `now` is ImGui's clock.
bool chord_views_moving(const AppState& state, double now);

// The chord views of the dock (toolbar, Now/Next card, lane, chords over
// lyrics) and the colour model they share: chords coloured by their root
// note, gliding into the next chord's colour before it sounds.

struct AppState;
struct ChordSettings;

// --- colours (chord_colors.cpp); colours are straight RGBA floats ---

float note_hue(int pc);     // 0..1 from the note hue table
ImVec4 note_color(int pc);  // the strong chord colour
ImVec4 note_bg(int pc);     // the pale background colour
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

// The bar grid of the dock: the song's bars in rows like a lead sheet, the
// lens gliding onto the current bar, rows following the music, and a click on
// a bar seeking to it.

struct AppState;
struct ChordSettings;

// Where the grid's cells are this frame.
struct SheetLayout {
    ImVec2 origin;      // top-left of the grid's region
    int cols = 1;       // bars per row
    int first_row = 0;  // first grid row shown
    int rows = 1;       // grid rows shown
    float cell_w = 0;   // column pitch
    float cell_h = 0;   // row pitch
};

// Grid height for `rows` visible rows; 0 when the grid is hidden.
float sheet_panel_h_rows(const AppState& state, int rows);
// Grid height with the rows the dock grants this frame.
float sheet_panel_h(const AppState& state);
// One row of bars, without the gap between rows.
float sheet_row_h(const AppState& state);
float sheet_row_h_for(const ChordSettings& settings, bool lyrics_loaded);
// First row shown for the current bar's row r, v visible rows of n, by the
// follow setting (0 keep the row above, 1 page turn, 2 current on top).
int sheet_first_row(int r, int v, int n, int follow);
// Columns, cell pitch and first row for a grid `width` wide at `origin`.
SheetLayout sheet_layout_for(const ChordSettings& settings, ImVec2 origin, float width, float row_h, int cur_bar,
                             int bars, int rows);
// The layout inside the current window (the grid's child region).
SheetLayout sheet_layout(const AppState& state);
// Cell of bar i; false when its row is not shown.
bool sheet_cell_rect(const SheetLayout& layout, int bar, ImVec2& p0, ImVec2& p1);

void draw_chord_sheet(AppState& state);

// Parts of one cell (bar_grid_cell.cpp).
void sheet_cell_frame(AppState& state, int bar, ImVec2 p0, ImVec2 p1);
void sheet_cell_chords(AppState& state, const SheetLayout& layout, int bar, ImVec2 p0, ImVec2 p1);
void sheet_cell_lyric(AppState& state, int bar, ImVec2 p0, ImVec2 p1);
// What a chord slot shows: 0 nothing, 1 the name, 2 the name faded, 3 "%".
int sheet_slot_shows(bool row_start, bool held, bool current, int repeat);

// The Display window's Song page: the loaded chord sheet's own key, tempo
// and meter.
struct ChordSheet;
// The Song page edits the loaded chord sheet and saves it itself.
void chord_tab_song(AppState& state);
// Saves the Song page's waiting fields if the sheet is free now; from the
// chord tick.
void display_song_flush(AppState& state);
// At quit: keeps trying for up to `wait_sec` while another program holds the
// sheet; false when the fields are still unsaved or could not be written.
bool display_song_flush_at_quit(AppState& state, double wait_sec);
// The waiting fields over a sheet just read from its file.
void display_song_overlay(const AppState& state, ChordSheet& sheet);
// A tap of the tap-tempo button at `now` (seconds): a tap more than 2 s after
// the last one starts a new series; from the fourth tap on the tempo is the
// taps' average (clamped to 300). Returns whether `bpm` was set.
bool display_tap(std::vector<double>& taps, double now, float& bpm);
