// The bar grid of the dock: the song's bars in rows like a lead sheet, the
// lens gliding onto the current bar, rows following the music, and a click on
// a bar seeking to it.
#pragma once
#include <imgui.h>

struct AppState;
struct ChordSettings;

// Where the grid's cells are this frame.
struct SheetLayout {
    ImVec2 origin;       // top-left of the grid's region
    int cols = 1;        // bars per row
    int first_row = 0;   // first grid row shown
    int rows = 1;        // grid rows shown
    float cell_w = 0;    // column pitch
    float cell_h = 0;    // row pitch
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
