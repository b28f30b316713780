// The catalog: tracks, playlists, the catalog file and the first-scan root.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/playlist.h"
#include "core/track.h"

// "$HOME/.lumoramusic/library.toml" (the state folder is created on the way).
std::string default_catalog();

class Library {
public:
    std::vector<Track> tracks;        // display order
    std::vector<Playlist> playlists;  // sidebar order
    std::string catalog_path;
    std::string scan_root;
    // The catalog file exists but could not be read, or holds no catalog at
    // all (garbage, another file put in its place). Saving over it would lose
    // every playlist, favourite and play count it may still hold, so
    // save_catalog refuses while this is set.
    bool catalog_unreadable = false;

    // False (library untouched) when the file cannot be opened; otherwise true
    // when at least one track was read. Sets catalog_unreadable as above.
    bool load_catalog();
    // Parses catalog text; same result rule as load_catalog.
    bool load_catalog_text(const std::string& text);
    // Rewrites the whole catalog file atomically; false when it could not be
    // written or was never read (catalog_unreadable).
    bool save_catalog() const;
    // The catalog file's text as save_catalog writes it.
    std::string catalog_text() const;

    // First scan of a folder tree: every audio file, in walk order, no duplicate check.
    void scan_folder(const std::string& dir);
    // One file, or every audio file below a folder; skips paths already present.
    void add_path(const std::string& path);
    // add_path for many paths at once: the set of known paths is built once,
    // not once per path (16,000 loose files would otherwise take quadratic time).
    void add_paths(const std::vector<std::string>& paths);
    // Recomputes every duration from the audio (a 0 keeps the old value).
    void refresh_durations();

    void sort_by_title();
    void sort_by_artist();  // as sort_natural: each album of an artist in order
    void sort_by_album();   // album, then disc, track number, title
    void sort_natural();    // artist, album, disc, track number, title
    void sort_by_recent();  // newest file first, ties by path descending

    // Index of the track with exactly this path, or -1.
    int find_path(const std::string& path) const;
};

// One track of a catalog's text as read, its strings pointing into the text.
struct TrackView {
    std::string_view path, title, artist, album, genre;
    // The values that held escapes, decoded (the views above then point here).
    std::shared_ptr<std::array<std::string, 5>> decoded;
    uint32_t duration = 0;
    uint32_t plays = 0;
    bool fav = false;
    int32_t track_num = 0;
    int32_t year = 0;
    int32_t disc = 0;
};
// The tracks of catalog text, read by the catalog's rules (load_catalog_text
// is built on it); with `scan_root`, the root is stored there. The views
// are valid while `text` is. Lets a reader that only prints or filters skip
// building a Track per song.
std::vector<TrackView> catalog_views(std::string_view text, std::string* scan_root = nullptr);
Track track_of(const TrackView& view);

// A catalog key or value with blanks and double quotes cut from both ends
// (repeatedly); the catalog and playlist readers share it.
std::string_view catalog_trim(std::string_view s);
// A string value of the catalog as written between its quotes: a double
// quote gets a backslash, and a run of backslashes right before a double
// quote (or the closing one) is doubled; line breaks become blanks.
std::string catalog_esc(const std::string& s);
// Reads a value written by catalog_esc from its opening quote at `open`;
// `end` is set after the closing quote. False when it never closes.
bool catalog_read_quoted(std::string_view v, size_t open, std::string& out, size_t& end);
// The string value after a catalog line's '=': written with escapes (it holds
// a backslash before a double quote), it is read back exactly; otherwise, as
// in files written before quotes were escaped, it is taken with blanks and
// quotes trimmed. True when `out` holds a decoded value; false when the
// trimmed view `plain` is the value.
bool catalog_str(std::string_view raw, std::string& out, std::string_view& plain);

// Regular audio files below `dir` (symlinks to regular files count), in walk
// order. Unreadable folders and symlink loops are skipped, and so are the
// folders the programs fill themselves (library_skipped_folder).
std::vector<std::string> library_walk(const std::string& dir);
// The state folder (".lumoramusic", with the saved originals and the app
// trash), the per-volume ".lumoramusic-trash" folders and the phone-cut cache
// ("Lumora Music Phone Cuts"): songs in them were deleted, replaced or cut by
// the programs, and taking them in again would bring them back as new songs.
bool library_skipped_folder(std::string_view name);
// The entries of one folder, sorted by name so that walks are repeatable,
// with their dirent types; without "." and "..", and without the folders
// above (library_skipped_folder). Empty when it cannot be read.
std::vector<std::pair<std::string, unsigned char>> library_folder_entries(const std::string& dir);
// Some folder of `path` is one of those.
bool library_path_skipped(std::string_view path);
// The path holds no line break, which the catalog's lines cannot store.
bool library_storable_path(std::string_view path);
// Runs fn(i) for i in [0, n) on all cores (up to 8 threads), returning when all are done.
void library_parallel_for(size_t n, const std::function<void(size_t)>& fn);
