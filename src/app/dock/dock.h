#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The dock under the song views: the chord toolbar, the bar grid with its
// splitter, the lane and, below them, the lyric band; and how many grid rows
// fit this frame.

struct AppState;

// The Display window's page and geometry, and the dock's splitters.
struct DisplayUi {
    int32_t page = 0;  // 0 Lyrics, 1 Views, 2 Chords, 3 Grid, 4 Song
    // Last frame's window rectangle; width 0 = not shown yet.
    float pos[2] = {};
    float size[2] = {};
    bool open_lyrics = false;  // open (or turn) to the Lyrics page next frame
    std::string song_error;    // the Song page's last failed save, shown under it
    float dock_drag = 0.0f;    // the grid splitter's drag not yet turned into rows
    float lyrics_drag = 0.0f;  // the lyric splitter's likewise
    int32_t dock_rows = 3;     // bar-grid rows the dock shows this frame
};

// Decides the grid rows shown this frame (state.display_ui.dock_rows) from the row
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

// The whole dock's height with `rows` grid rows: lyric band, toolbar, grid,
// its splitter, lane and the lyric splitter.
float lyrics_band_h(const AppState& state, int rows);
// The grid's height with `rows` rows and the lane's, 0 when not shown; for a
// playing song whose chords are not there yet, the room they will take.
float dock_grid_h(const AppState& state, int rows);
float dock_lane_h(const AppState& state);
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

// Every setting back to its default, the album tiles and song table zoom too.
void display_reset(ChordSettings& settings);
