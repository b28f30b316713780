#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <imgui.h>
#include <string>
#include <vector>

// The song table of the song views (Recent, Songs, Artists, Playlist and an
// opened album): columns, sorting, row filtering, selection, keys and the
// row's context menu.

struct AppState;
struct Track;
class Library;
struct AlbumGridCache;

// Screens of the content area (values are stable).
enum class View : int32_t {
    Recent = 0,    // songs, newest first
    Songs = 1,     // all songs
    Artists = 2,   // songs ordered by artist
    Albums = 3,    // the album grid, or one opened album
    Playlist = 4,  // the songs of playlist_sel
    Device = 5,    // the device panel
    Download = 6,  // the downloader panel
    Trash = 7,     // the trash panel
};

// The song table's sort column and direction (view.toml).
struct SortPref {
    std::string column = "Album";  // header label of the sort column
    bool ascending = true;
    bool loaded = false;  // the file was read (or found missing) this run
};

// What the library views show: the view, its order, the search, the opened
// album, the keyboard cursor and the selection.
struct LibraryViews {
    View view = View::Songs;
    SortPref sort_pref;
    // The order a sidebar view asked the table to show: the column label ("" =
    // none) and whether it is still to be applied (table_show_order).
    std::string sort_view_column;
    bool sort_view_pending = false;
    char search[256] = {};
    int32_t playlist_sel = -1;

    // The album opened from the grid; an empty key means the grid is shown.
    std::string open_album_key;
    std::string open_album_title;
    std::string open_album_artist;
    std::string open_album_path;
    int32_t open_album_first = -1;

    int32_t focus = -1;  // keyboard cursor row: an index into library.tracks
    bool table_dirty = false;
    std::set<std::string> selection;  // paths, so it survives re-sorting
    bool scroll_to_focus = false;
    // What the song table showed when the selection was last pruned (see
    // list_drop_hidden); 0 before the first time.
    size_t shown_sig = 0;
    std::vector<int32_t> table_rows;  // visible song-table rows of this frame, in order
    // The album grid's tiles, rebuilt only when the library or search changed.
    std::shared_ptr<AlbumGridCache> album_cache;
};

// --- drawing ---
void draw_tracklist(AppState& state);
void tracklist_header(AppState& state);
void setup_tracklist_columns(AppState& state);
void apply_table_sort(AppState& state);
void draw_tracklist_rows(AppState& state, const std::string& query);
void draw_tracklist_row(AppState& state, int32_t index, const Track& track);
void draw_track_ctx(AppState& state, int32_t index, const Track& track);

// --- texts ---
std::string tracklist_title(View view);
std::string tracklist_fmt_sec(uint32_t seconds);  // "m:ss"

// --- order ---
// Empty sorts last; otherwise bytes with ASCII letters folded to small ones.
int text_cmp(const std::string& a, const std::string& b);
// Whether x sorts before y in the column with this header label.
bool track_col_less(const Track& x, const Track& y, const std::string& column);
// Stable sort by a column; `current` and `focus` follow their tracks' paths
// (-1 when a path is gone).
void table_sort_tracks(std::vector<Track>& tracks, const std::string& column, bool ascending, int32_t& current,
                       int32_t& focus);
// Makes the table's sort arrow show `column` ascending ("" = no arrow) from
// its next frame, with the rows in that column's order; view.toml keeps the
// user's own choice.
void table_show_order(AppState& state, const std::string& column);

// --- rows ---
// An ASCII capital to its small letter; every other byte unchanged.
inline char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }
// fold_ascii over a whole text.
std::string lower_ascii(const std::string& text);
// Whether a track is a row of the current view for a lower-case filter.
bool track_row_visible(const AppState& state, const Track& track, const std::string& query);
// The visible rows of the current view, in library order.
std::vector<int32_t> tracklist_rows(const AppState& state, const std::string& query);
// A song's In and Out as its row marks them (the playing song's live points,
// else the saved ones): false when it has neither, so the row stays plain.
bool track_row_points(const AppState& state, const Track& track, float& in, float& out);
// "In 0:12 – Out 3:05", or only the point that is set.
std::string track_points_tip(float in, float out);
// The small In/Out mark at `at` (the top of a row `h` high), with the points
// as its tooltip; draws nothing for a song without points. Returns its width.
float draw_row_points_mark(const AppState& state, const Track& track, ImVec2 at, float h);

// --- selection and keys ---
bool track_row_selected(const AppState& state, int32_t index);
void list_click_select(AppState& state, int32_t index);
void list_click_select_mods(AppState& state, int32_t index, bool shift, bool cmd);
int32_t list_step_visible(const AppState& state, int32_t from, int32_t step);
// The rows an action applies to: the row (focus when negative) alone, or
// with the rest of the selection when it is selected; only rows the current
// view shows ever count, so nothing a search hides is acted on.
std::vector<std::string> list_selection_paths(const AppState& state, int32_t index);
// When the song table's rows changed (search, view, playlist, album), drops
// the selected paths and the focus row it no longer shows.
void list_drop_hidden(AppState& state);
// Whether the view shows the song table (a song view or an opened album).
bool list_table_view(const AppState& state);
void handle_list_keys(AppState& state);
void handle_select_all(AppState& state);
// Select-all on the current view's visible rows (what Ctrl+A does).
void list_select_all(AppState& state);
// Whether the arrow, Enter and select-all keys act in this view.
bool list_keys_view(const AppState& state);

// --- playlists from the context menu ---
// Appends each path not yet in the playlist; the number appended.
int playlist_add_paths(AppState& state, int32_t playlist, const std::vector<std::string>& paths);
// A new playlist "Playlist <count + 1>" holding the paths; its index.
int32_t playlist_new_with(AppState& state, const std::vector<std::string>& paths);
// Forgets the songs' In/Out points as one undo step; returns its label, or
// "" when the points or the history could not be written.
std::string list_clear_io(AppState& state, const std::vector<std::string>& paths);

// The Albums view: a grid of album tiles with covers, the opened album's
// header, and the cover thumbnails of song-table rows.

struct AppState;
struct Track;

// One tile per album key, in library order.
struct AlbumTile {
    std::string key;     // album, line feed, artist
    std::string title;   // album, or "Unknown Album"
    std::string artist;  // artist, or "Unknown Artist"
    std::string path;    // first matching track, used to find the cover
    int32_t first = -1;  // library index of that track
};

// Fills `tiles` for the current search (the list is emptied first).
void collect_albums(const AppState& state, std::vector<AlbumTile>& tiles);
// The tiles of this frame: collect_albums, reused while nothing they depend
// on (track paths, albums, artists, titles when searching, search) changed.
struct AlbumGridCache {
    size_t sig = 0;
    bool valid = false;
    std::vector<AlbumTile> tiles;
};
const std::vector<AlbumTile>& album_tiles(AppState& state);
// Fingerprint of everything the tiles are made from.
size_t album_tiles_sig(const AppState& state);
// Whether a track matches a lower-case search text (empty matches all).
bool album_query_hit(const Track& track, const std::string& query);
// Grid columns for a width and tile size (18-pixel gaps), at least 1.
int album_grid_columns(float width, float tile);
// "%s  ·  %d song%s" under the opened album's title.
std::string album_header_line(const std::string& artist, int count);

void draw_album_grid(AppState& state);
void draw_album_tile(AppState& state, const AlbumTile& tile, float size);
// The round play badge of a hovered tile; true when the mouse is over it.
bool tile_play_badge(ImDrawList* list, bool hovered, ImVec2 pos, float size);
// The opened album's header; false when it was closed this frame.
bool draw_album_header(AppState& state);
bool album_play_pill(const char* id);

// The song table's remembered sort column and direction: view.toml in the
// state folder.

// "$HOME/.lumoramusic/view.toml" ("./.lumoramusic/..." when HOME is unset).
std::string sort_pref_file();
// Defaults ("Album", ascending) overridden by the file's valid lines.
SortPref sort_pref_load();
SortPref sort_pref_parse(const std::string& text);
// Rewrites the file whole; a failure is silent (the choice holds for this run).
bool sort_pref_save(const SortPref& pref);
std::string sort_pref_text(const SortPref& pref);

// Delete or Backspace in a song view: the focus row (or the selection that
// holds it) is asked to go to the trash on the next frame.
void handle_delete_key(AppState& state);
