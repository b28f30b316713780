// The dock under the song views: the chord toolbar, the bar grid with its
// splitter, the lane and, below them, the lyric band; and how many grid rows
// fit this frame.
#pragma once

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
