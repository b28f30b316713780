// The Display window: every setting of how chords and lyrics are shown, on
// five pages (Lyrics, Views, Chords, Grid and, for a song with chords, Song:
// its key, tempo, meter and downbeat), over a dimmed player.
#pragma once
#include <vector>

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
