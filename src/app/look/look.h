#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <functional>
#include <imgui.h>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chords/chord_settings.h"

// The player's one light look: the named palette and the themed ImGui style.

// Palette (sRGB, opaque), as packed draw-list colours.
constexpr ImU32 kAccent = IM_COL32(255, 45, 85, 255);
constexpr ImU32 kAccentSoft = IM_COL32(255, 230, 236, 255);
constexpr ImU32 kText = IM_COL32(29, 29, 31, 255);
constexpr ImU32 kTextMuted = IM_COL32(134, 134, 139, 255);
constexpr ImU32 kBorder = IM_COL32(220, 220, 224, 255);
constexpr ImU32 kHover = IM_COL32(242, 242, 247, 255);
constexpr ImU32 kSlider = IM_COL32(200, 200, 204, 255);
constexpr ImU32 kSidebarBg = IM_COL32(245, 245, 247, 255);
constexpr ImU32 kContentBg = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kTransport = IM_COL32(252, 252, 252, 255);
constexpr ImU32 kBg = IM_COL32(250, 250, 250, 255);
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kRowAlt = IM_COL32(248, 248, 250, 255);
constexpr ImU32 kFnTonicC = IM_COL32(0, 112, 230, 255);
constexpr ImU32 kFnSubC = IM_COL32(36, 150, 70, 255);
constexpr ImU32 kFnDomC = IM_COL32(225, 120, 0, 255);

// The accent as floats, for colours built by scaling (play pill, buttons).
inline const ImVec4 kAccentF{1.0f, 0.1764706f, 0.33333334f, 1.0f};

// Packed colour with its alpha replaced (0..1).
ImU32 col_alpha(ImU32 col, float alpha);
// Packed colour as a style colour.
ImVec4 col_vec(ImU32 col);

// Light base style with the player's metrics, then apply_music_colors.
void apply_music_theme();
// The style colour table of the look.
void apply_music_colors();

struct AppState;

// Fonts of the look: a system sans face at three sizes, a bold face and four
// display faces, found through fontconfig. Every face carries Latin with its
// extensions, Greek, Cyrillic and kana, and the characters beyond them that
// the player has to show (titles, artists, albums, lyrics, typed text); new
// ones get the atlas rebuilt on a worker and swapped in between frames.

struct FontGlyphs;

// The eight faces, in this order; every handle is valid after load_music_fonts.
struct MusicFonts {
    ImFont* body = nullptr;     // sans 15 px, the default font
    ImFont* small = nullptr;    // sans 12 px
    ImFont* title = nullptr;    // sans 20 px
    ImFont* bold = nullptr;     // bold 20 px
    ImFont* display = nullptr;  // heavy display face 24 px
    ImFont* rounded = nullptr;  // rounded heavy face 24 px
    ImFont* serif = nullptr;    // serif 24 px
    ImFont* mono = nullptr;     // monospace 24 px
    // Which characters are in use and the atlas being built for them.
    std::shared_ptr<FontGlyphs> glyphs;
};

// The 16-bit codepoints beyond the fixed ranges that some text in use holds.
struct FontCodepoints {
    std::vector<uint64_t> bits = std::vector<uint64_t>(1024);
    size_t count = 0;
};

// Adds the codepoints of UTF-8 `text` that the fixed ranges lack; blanks,
// controls, invalid bytes and what lies beyond 16 bits (emoji) are left
// out. Returns how many were new.
size_t fonts_collect(FontCodepoints& set, std::string_view text);
// The same for typed text, as ImGui holds it (stops at a 0).
size_t fonts_collect_wide(FontCodepoints& set, const ImWchar* text, size_t n);
// Adds every codepoint of `from`; how many were new.
size_t fonts_merge(FontCodepoints& into, const FontCodepoints& from);
bool fonts_holds(const FontCodepoints& set, unsigned c);
// The set as ImGui glyph ranges (first, last pairs, 0-terminated).
std::vector<ImWchar> fonts_ranges_of(const FontCodepoints& set);

// The font files an atlas is built from ("" where there is none).
struct FontFaces {
    std::string sans, bold, display, rounded, serif, mono;
    std::string symbol;  // arrows, shapes and card suits
    std::string cover;   // Latin Extended, Greek, Cyrillic
    std::string cjk;     // ideographs and kana
};
// The faces found on this system (fontconfig; cached where it is slow).
FontFaces fonts_faces();

// What one atlas holds: the faces, the characters in use, and the largest
// texture side the GPU takes (0 = unknown, no limit checked).
struct FontPlan {
    FontFaces faces;
    FontCodepoints in_use;
    int max_texture = 0;
};

// A built atlas, pixels ready as RGBA; `slot` are the indices of the eight
// faces of MusicFonts in atlas->Fonts.
struct FontAtlasBuild {
    ImFontAtlas* atlas = nullptr;  // null when no try fitted; IM_DELETE it
    int slot[8] = {};
    bool fits = false;
    bool all_faces = false;  // false: the characters in use only on body, small and bold
    int width = 0, height = 0;
    double build_ms = 0.0;
};
// Builds a fresh atlas for `plan` on any thread (no ImGui context is used).
// When the texture would pass max_texture it tries the widest texture, then
// the characters in use on the song views' faces only; else no atlas.
FontAtlasBuild fonts_build_atlas(const FontPlan& plan);
// The eight faces of an atlas by their slots.
MusicFonts fonts_of(ImFontAtlas* atlas, const int slot[8]);

// The glyph set's owner: what the atlas in use was built for, what is in
// use now, where the catalog and lyrics were last read, the build running.
struct FontJob;
struct FontGlyphs {
    FontPlan live;        // what the atlas in use holds
    int slot[8] = {};     // the faces in the atlas in use
    FontCodepoints seen;  // in use now (always holds live.in_use)
    // The catalog and lyrics as last read: reread when they change.
    const void* tracks_at = nullptr;
    size_t tracks_n = size_t(-1), playlists_n = size_t(-1);
    double catalog_next = 0.0;  // no reread before (a scan adding songs)
    const void* lyrics_at = nullptr;
    size_t lyrics_n = size_t(-1);
    size_t refused = 0;                 // seen.count of a build that did not fit
    std::shared_ptr<FontJob> job;       // the build running, or done and not yet taken
    std::function<void()> wake;         // called by the worker when it is done
    int builds = 0;                     // atlases swapped in
    double last_build_ms = 0.0;         // the worker's time for the last build taken
    std::vector<ImWchar> start_ranges;  // read by the start-up build, which runs later
};

// Loads the faces into the ImGui atlas (needs a current ImGui context); with
// `in_use`, their characters too.
MusicFonts load_music_fonts(const FontCodepoints* in_use = nullptr);
// Between frames: takes in the characters of what changed (the catalog, the
// lyrics, the text being typed) and starts a build on a worker when some
// are new and none runs. Cheap when nothing changed.
void fonts_glyphs_tick(AppState& state, double now);
// True while a build runs or waits to be taken.
bool fonts_building(const AppState& state);
// A finished build that fits, taken from its worker (false: none).
bool fonts_build_ready(AppState& state, FontAtlasBuild& out);
// Makes a taken build the atlas in use (io.Fonts, state.fonts, the default
// font); returns the atlas it replaced, whose texture the caller frees
// before freeing it (unlocked) with IM_DELETE.
ImFontAtlas* fonts_adopt(AppState& state, FontAtlasBuild& build);
// Once the glyph texture is on the GPU, frees the atlas's copies of the font
// files and of its pixels (about 25 MB with the scripts). Call between frames.
void fonts_free_build_data();
// Path of the regular system sans face; empty when none is found.
std::string fonts_first_system_sans();
// True when a font file name looks like a sans face we can use.
bool fonts_looks_sans(const std::string& name);
// Path of a bold sans face; empty when none is found.
std::string fonts_find_bold();
// Font file best matching a fontconfig pattern ("serif", "sans-serif:bold");
// empty when fontconfig has nothing usable.
std::string fonts_match(const std::string& pattern);

// --- scripts of the faces (fonts_scripts.cpp) ---

// Latin-1, general punctuation, arrows, shapes and the card suits.
const ImWchar* fonts_interface_ranges();
// Arrows, shapes and card suits, merged from a face that has them.
const ImWchar* fonts_symbol_ranges();
// Beyond the interface's glyphs: Latin Extended-A, -B and Additional,
// combining accents, Greek, Cyrillic, more punctuation, currency signs.
const ImWchar* fonts_script_ranges();
// A face with all of those scripts, merged into faces that lack some; "".
const std::string& fonts_cover_face();
// An installed face with ideographs and kana; "" when there is none.
const std::string& fonts_cjk_face();
// CJK punctuation, kana and the full-width forms.
const ImWchar* fonts_cjk_ranges();
// True when `font` has a glyph for every visible character of `text`.
bool fonts_can_draw(ImFont* font, const std::string& text);

// `text` shortened word by word, then byte by byte, with "..." appended, until it
// fits `width` at `size` (without a font the width is estimated).
std::string fit_text(ImFont* font, float size, const std::string& text, float width);

// Symbol glyphs drawn as vectors with ImGui draw lists, looked up by the
// symbol names the screens use ("plus", "music.note", "chevron.left" ...).

// True when `name` has a drawing.
bool sf_known(const std::string& name);
// Draws the symbol centred at `centre`, about `size` pixels tall, in `colour`;
// false (nothing drawn) for an unknown name.
bool sf_draw(ImDrawList* list, const std::string& name, ImU32 colour, ImVec2 centre, float size);

// The widget kit of the look: symbol buttons, label buttons, settings rows,
// segmented control, sliders, switch, splitter and the soft shadow.

struct AppState;

// Symbol button of (size + 6) squared; shows the tooltip text in place of an
// unknown symbol. Returns clicked.
bool sf_button(const char* id, const char* symbol, const char* tooltip, ImU32 colour, float size);
// Symbol followed by a label, hover-highlighted. Returns clicked.
bool sf_label_button(const char* symbol, const char* label, ImU32 colour, float size);

// Settings rows: a 156-pixel label column, then the control on the same line.
void ui_row(AppState& state, const char* label);
void ui_note(AppState& state, const char* text);
void ui_section(AppState& state, const char* title);
// Segmented control; true when `index` changed.
bool ui_segment(const char* id, const char* const* labels, int count, int* index);
// Horizontal slider w wide with its value text on the right; true when changed.
bool ui_slider(AppState& state, const char* id, float* value, float lo, float hi, const char* format, float w);
bool ui_slider_i(AppState& state, const char* id, int* value, int lo, int hi, const char* format, float w);
// Animated on/off switch; returns clicked.
bool ui_switch(const char* id, bool* flag);
// Full-width horizontal grip; returns whole `step`s dragged upward this frame.
int ui_splitter(const char* id, float* drag, float step, bool* double_click);
// Six-layer soft shadow under a rounded rectangle, strength 0..1.
void ui_soft_shadow(ImDrawList* list, ImVec2 p0, ImVec2 p1, float rounding, float strength,
                    ImU32 colour = IM_COL32(0, 0, 0, 255));

// --- Esc: one press closes the innermost thing open (esc_owner.cpp) ---
enum class EscTarget { None, Help, Popup, Text, Display, Album, IoMode };
// What is open as a frame begins.
struct EscScene {
    bool help = false;     // the help window (modal)
    bool popup = false;    // a popup or context menu
    bool text = false;     // a text field takes the keys
    bool display = false;  // the Display window
    bool album = false;    // an album opened from the grid
    bool io_mode = false;  // I/O editing mode
};
// Innermost first: help, popup, text field, Display window, album, I/O mode.
EscTarget esc_target(const EscScene& scene);
EscScene esc_scene(const AppState& state);
// Who this frame's Esc press belongs to (None without a press), decided on
// the frame's first call and kept for the rest of it; a popup that owns the
// press is closed then and there.
EscTarget esc_frame(const AppState& state);
// Whether this frame's Esc press is `who`'s to act on.
bool esc_for(const AppState& state, EscTarget who);

// --- decisions kept apart from drawing ---

// Slider value for a mouse x over a slider at x, w wide (10-pixel insets).
float ui_slider_value(float mouse_x, float x, float w, float lo, float hi);
// An integer slider's value text: `format` applied, every '%' replaced by a blank.
std::string ui_slider_i_text(const char* format, int value);
// Whole steps taken out of a drag accumulator (the remainder stays in it).
int ui_splitter_steps(float* drag, float step);

// Per-area zoom: Ctrl+wheel over a marked area and Ctrl+plus/minus/0 change
// that area's zoom value (kept with the display settings), with a fading
// indicator beside the mouse; changes are saved once they stop for 0.4 s.

struct AppState;
struct ChordSettings;
struct GLFWwindow;
// Per-area zoom input of one frame, and the indicator that shows a change.
// The display settings (chords, lyrics and the views' zoom) and their one
// owner: loaded once on first use, saved a moment after the last change on
// the state saver's worker, a failed save said in the Display window.
struct DisplaySettings {
    ChordSettings settings;
    bool loaded = false;   // read from disk (or found missing) this run
    double save_at = 0.0;  // steady-clock seconds the pending save is due; 0 = none
    // The last save's outcome, set on the saver's worker: 0 none yet, 1 saved, 2 failed.
    std::shared_ptr<std::atomic<int>> saved = std::make_shared<std::atomic<int>>(0);
    std::string message;  // why the last save failed; empty after a good one
};

// The settings, read from their file on the first call.
ChordSettings& display_settings(AppState& state);
// Marks them changed: saved once no change followed for a short while.
void display_settings_changed(AppState& state);
// Once a frame: hands a due save to the state saver; takes its outcome.
void display_settings_tick(AppState& state);
// At quit: writes a pending change now; false when that failed.
bool display_settings_flush(AppState& state);

struct ZoomUi {
    float wheel = 0.0f;      // this frame's Ctrl+wheel amount
    float lines_acc = 0.0f;  // fractional accumulator of the lyric-lines zoom
    int32_t area = 0;        // zoom area under the mouse: 0 none, 1 songs, 2 albums, 3 dock, 4 lyrics
    std::string hud_text;
    double hud_time = -10.0;
};

// Zoom areas.
enum ZoomArea : int { kZoomNone = 0, kZoomSongs = 1, kZoomAlbums = 2, kZoomChords = 3, kZoomLyrics = 4 };

// Before the UI frame starts: with Ctrl held, takes this frame's wheel amount
// away from scrolling into zoom.wheel.
void zoom_grab_wheel(GLFWwindow* window, ZoomUi& zoom);
// After a view is drawn: when the mouse is over it, between `top` and the
// cursor, it becomes the zoom area of this frame.
void zoom_mark(ZoomUi& zoom, int area, float top);
// End of the content: applies wheel and keys, saves pending changes, draws
// the indicator.
void zoom_apply(AppState& state);
void zoom_step(AppState& state, int area, bool reset, bool lines, float amount);
void zoom_changed(AppState& state, const std::string& text);
void zoom_hud(AppState& state);

// The value change of one zoom step; returns the indicator text.
std::string zoom_step_settings(ChordSettings& s, float& lines_acc, int area, bool reset, bool lines, float amount);

// The help window: every feature and shortcut of the player, opened from
// the "?" button of the I/O row or with Shift+/.

struct AppState;

struct HelpRow {
    std::string how;   // key or gesture
    std::string what;  // what it does
};

struct HelpSection {
    std::string title;
    std::vector<HelpRow> rows;
};

// The "?" symbol button (drawn in the I/O row).
void draw_help_button(AppState& state);
// Per frame, after the content: opens on Shift+/, draws while open.
void draw_help_window(AppState& state);
void draw_help_section(const HelpSection& section);
// The six sections, built once.
const std::vector<HelpSection>& help_sections();
std::vector<HelpRow> help_export_rows();
std::vector<HelpRow> help_view_rows();

// Album covers as textures: cached by album key, misses cached by path, at
// most four loads per frame so a large grid fills in over a few frames.

struct CoverCache {
    std::map<std::string, unsigned> tex;  // album key -> texture
    std::set<std::string> missing;        // track paths without a usable picture
    int frame = -1;                       // frame the load counter belongs to
    int loads = 0;                        // cover loads this frame
    // Where the bytes come from and how they become a texture (0 = failed).
    std::function<bool(const std::string&, std::vector<unsigned char>&)> read;
    std::function<unsigned(const unsigned char*, size_t)> upload;
};

constexpr int kCoverLoadsPerFrame = 4;

// The texture for an album key (0 = none yet or none at all).
unsigned cover_cache_get(CoverCache& cache, const std::string& key, const std::string& path, int frame);
// The process-wide cache over the song's cover bytes and OpenGL.
unsigned album_tex(const std::string& key, const std::string& path);
// Decodes a picture and uploads it as an RGBA texture; 0 on failure.
unsigned art_upload(const unsigned char* bytes, size_t n);
// Decodes to RGBA, scaled down so neither side exceeds max_side (the aspect
// ratio kept); false when the bytes are not a picture.
bool art_decode(const unsigned char* bytes, size_t n, int max_side, int& w, int& h, std::vector<unsigned char>& rgba);

// A transport glyph ("play", "pause", "prev", "next", "shuf", "rept") as it
// sits in a round button: the vector icon, "play" nudged to look centred.
void draw_transport_glyph(ImDrawList* list, const char* glyph, ImU32 colour, ImVec2 c, float s);
// The vector icon of a transport glyph.
void draw_transport_icon(ImDrawList* list, const char* glyph, ImU32 colour, ImVec2 c, float s);

struct Track;
// The cover thumbnail at a row's start, size x size.
void draw_row_thumb(const Track& track, float size);
