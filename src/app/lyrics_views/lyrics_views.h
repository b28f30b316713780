#pragma once
#include <cstdint>
#include <imgui.h>
#include <memory>
#include <string>

#include "core/child.h"
#include "lyrics/lyrics_lookup.h"

// State of the lyrics of the loaded song in the player (their lookups and the
// glide of the lines) and of the Display window. Members of AppState.

struct LyricsUi {
    // Path of that song: a song that only moved in the list keeps its lyrics.
    std::string lyrics_song;
    // Modification time of that song's .lrc when read (0 = none), and when
    // it is next checked (interface clock): an .lrc rewritten while the song
    // is loaded (by the tool, a trim, by hand) shows within a second.
    int64_t lrc_mtime = 0;
    double lrc_next_check = 0.0;
    // Song for which a lookup was last started (or found an .lrc it must not
    // replace): each song is looked up at most once until another one is.
    std::string lrclib_path;
    // Flags shared with the direct lookup's worker.
    std::shared_ptr<LyricsLookup> lookup = std::make_shared<LyricsLookup>();
    // The command-line tool: where it is ("" = not beside the player), found
    // on first use; its running lookup, polled by the tick, with its request
    // number and start time (interface clock) for the time limit.
    bool cli_known = false;
    std::string cli;
    Child cli_run;
    uint64_t cli_request = 0;
    double cli_started = 0.0;
    // Glide of the lines after the current one changes: the index last seen,
    // the offset (20 = one line) and its spring velocity; -2 = none seen yet.
    int32_t glide_last = -2;
    float glide = 0.0f;
    float glide_vel = 0.0f;
};

// Synced lyrics in the player: the per-frame tick that loads them and looks
// them up, and the band at the bottom of the dock that sings them, coloured
// by the chords (the big band with its sweep and context lines, or the
// compact layout with chord rows), its splitter, style menu and previews.

struct AppState;
struct ChordSettings;
struct LyricsUi;
class LrcState;

// --- the tick (lyrics_tick.cpp) ---

// Every frame before the chord tick: follows the loaded song, loads its
// lyrics (sibling cache, then .lrc), starts one lookup when it has none, takes
// in finished lookups and finds the current line.
void update_app_lyrics(AppState& state);
// Collects a finished command-line lookup; stops one running past the limit.
void lyrics_cli_poll(AppState& state, double now);
// Seconds a command-line lookup may run (it may transcribe the whole song).
constexpr double kLyricsCliLimit = 600.0;
// The lyric lines are still gliding, so an idle loop keeps drawing.
bool lyrics_view_moving(const AppState& state);

// --- the band (lyrics_view.cpp) ---

// The lyric band under the chord views; only when lyrics are loaded.
void draw_lyrics(AppState& state);
// The grip above the band: dragging adds or removes context lines.
void lyrics_splitter(AppState& state);
// Context lines after a splitter gesture (clamped 0..5; a double-click gives 2).
int lyrics_splitter_lines(int lines, int steps, bool double_click);
// Line i's text, or the shared empty text outside the range.
const std::string& lyrics_line_at(const LrcState& lrc, int i);
// Moves the glide for current line `cur` by `dt` seconds: a change by one to
// three lines slides the band by that many steps, then it springs back.
void lyrics_glide_step(LyricsUi& ui, int cur, float dt);
// Opens the Display window on its Lyrics page (from next frame).
void display_open_lyrics(AppState& state);

// --- faces and inks (lyrics_ink.cpp) ---

// The face of `lyr_font` (1 black, 2 rounded, 3 serif, 4 mono, else bold).
ImFont* lyric_face(const AppState& state, int lyr_font);
// The chosen face, or the bold face when only that one can draw `text`
// (the CJK face is merged into the bold face alone).
ImFont* lyric_face_for(const AppState& state, const std::string& text);
// Colour of the context line `offset` lines from the current one.
ImVec4 lyric_ctx_color(const AppState& state, int offset);
// 0..1: how far the current line has been sung.
float lyric_frac(const AppState& state);
// X offset of the sweep's edge: the sung fraction of the line's width, or
// with `snap` the end of the word being sung (the whole line when it is the
// last word).
float lyric_sung_edge(ImFont* font, float size, const std::string& text, bool snap, float frac);
// The line drawn sung up to `frac`: shaded from `a` to `b`, then a soft edge
// `feather` px wide into the unsung colour.
void lyric_sung(ImDrawList* list, ImFont* font, const std::string& text, bool snap, float size, ImVec2 pos, float frac,
                ImVec4 a, ImVec4 b, ImVec4 unsung, float feather);
// How the current line is inked: plain kText (always without a sounding
// chord), one chord colour, or sung from colour a to colour b.
struct LyricInk {
    enum Mode { Plain, Solid, Sung } mode = Plain;
    ImVec4 a, b;
};
LyricInk lyric_current_ink(const AppState& state);
// The colour of what is still to be sung.
inline const ImVec4 kUnsung{0.62f, 0.62f, 0.65f, 1.0f};
// The current line in the ink of the settings.
void lyric_current(AppState& state, ImFont* font, const std::string& text, float size, ImVec2 pos);
// A's and B's colour for the ink of the current line (grey for pitch class -1).
ImVec4 lyric_ink_color(int pc, bool tinted);

// --- compact layout and style menu (lyrics_compact.cpp, lyrics_style.cpp) ---

// Five lines around the current one with chord rows over them (rows 2 or 5).
void lyrics_lines(AppState& state, int rows);
// The "Style" button in the band's corner and its preset menu.
void lyric_quick(AppState& state, ImVec2 p0, ImVec2 p1);
// A miniature of the band drawn with lyric preset `preset`.
void lyric_preview(AppState& state, int preset, ImVec2 p0, ImVec2 p1);

// The lyric band alone.
float lyric_band_h(const AppState& state);
