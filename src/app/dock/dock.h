#pragma once
#include <vector>


// The dock under the song views: the chord toolbar, the bar grid with its
// splitter, the lane and, below them, the lyric band; and how many grid rows
// fit this frame.

struct AppState;

// Decides the grid rows shown this frame (state.dock_rows) from the row
// setting and the height of the content column; call at its top.
void dock_rows_fit(AppState& state);
// Rows shown for a row setting: as many as keep `avail_h - 160` for the
// song view beside the transport bar and the rest of the dock, 1 to 8.
// `panel_h` and `band_h` are the grid's and the whole dock's heights with the
// setting's rows; `row_h` is one grid row.
int dock_rows_fit_n(int setting, float panel_h, float transport_h, float band_h, float avail_h, float row_h);
// The grip above the grid: dragging adds or removes rows, a double-click
// goes back to 3.
void dock_splitter(AppState& state);
// The row setting after a splitter gesture with `shown` rows on screen.
int dock_splitter_rows(int setting, int shown, int steps, bool double_click);
void draw_dock(AppState& state);

// The lyric band alone.
float lyric_band_h(const AppState& state);
// The whole dock's height with `rows` grid rows: lyric band, toolbar, grid,
// its splitter, lane and the lyric splitter.
float lyrics_band_h(const AppState& state, int rows);
// The dock's height this frame.
float dock_h(const AppState& state);
// Height under the song views: the dock and the transport bar.
float under_content_h(const AppState& state);

// The Display window: every setting of how chords and lyrics are shown, on
// five pages (Lyrics, Views, Chords, Grid and, for a song with chords, Song:
// its key, tempo, meter and downbeat), over a dimmed player.

struct AppState;
struct ChordSettings;
struct ChordSheet;

// Once per frame after the content; draws nothing while it is closed.
void draw_chord_settings_window(AppState& state);

// The pages; each returns whether it changed a setting.
bool chord_tab_lyrics(AppState& state);
bool chord_tab_view(AppState& state);
bool chord_tab_names(AppState& state);
bool chord_tab_sheet(AppState& state);
// The Song page edits the loaded chord sheet and saves it itself.
void chord_tab_song(AppState& state);
// Saves the Song page's waiting fields if the sheet is free now; from the
// chord tick.
void display_song_flush(AppState& state);
// The waiting fields over a sheet just read from its file.
void display_song_overlay(const AppState& state, ChordSheet& sheet);

// A tap of the tap-tempo button at `now` (seconds): a tap more than 2 s after
// the last one starts a new series; from the fourth tap on the tempo is the
// taps' average (clamped to 300). Returns whether `bpm` was set.
bool display_tap(std::vector<double>& taps, double now, float& bpm);
// Every setting back to its default, the album tiles and song table zoom too.
void display_reset(ChordSettings& settings);
