// Album tiles from the library and the search text, and the small texts
// and layout numbers of the grid.
#include <functional>
#include <string_view>
#include <unordered_set>

#include "app/library_views/library_views.h"
#include "app/app_state.h"
#include "app/playback/playback.h"
#include "core/text_fold.h"

// An empty query matches every track; otherwise the album, artist or title must contain it.
bool album_query_hit(const Track& t, const std::string& q) {
    return q.empty() || text_contains(t.album, q) || text_contains(t.artist, q) || text_contains(t.title, q);
}

// Gives one tile per album key. The first matching track in library order supplies the path and
// index, and the seen set skips later tracks with the same key.
void collect_albums(const AppState& s, std::vector<AlbumTile>& tiles) {
    tiles.clear();
    std::string q = lower_ascii(s.views.search);
    std::unordered_set<std::string> seen;
    const auto& tracks = s.library.tracks;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (!album_query_hit(t, q)) continue;
        std::string key = album_key(t);
        if (!seen.insert(key).second) continue;
        tiles.push_back({key, t.album.empty() ? "Unknown Album" : t.album,
                         t.artist.empty() ? "Unknown Artist" : t.artist, t.path, (int32_t)i});
    }
}

// Titles are mixed in only while searching, because only then do they decide which tracks match.
// The track count and the search are mixed in as well.
size_t album_tiles_sig(const AppState& s) {
    std::hash<std::string_view> h;
    size_t sig = h(s.views.search) ^ (s.library.tracks.size() * 0x9E3779B97F4A7C15ull);
    bool titles = s.views.search[0] != 0;
    auto mix = [&](const std::string& v) { sig = (sig ^ h(v)) * 0x100000001B3ull + 0x9E37; };
    for (const Track& t : s.library.tracks) {
        mix(t.path);
        mix(t.album);
        mix(t.artist);
        if (titles) mix(t.title);
    }
    return sig;
}

// The cache is created on first use and rebuilt when it is invalid or the signature moved. The
// signature itself walks every track each call.
const std::vector<AlbumTile>& album_tiles(AppState& s) {
    if (!s.views.album_cache) s.views.album_cache = std::make_shared<AlbumGridCache>();
    AlbumGridCache& c = *s.views.album_cache;
    size_t sig = album_tiles_sig(s);
    if (!c.valid || sig != c.sig) {
        collect_albums(s, c.tiles);
        c.sig = sig;
        c.valid = true;
    }
    return c.tiles;
}

// The count is truncated: a width of 700 with 160 tiles gives 700 / 178 = 3.9, so 3 columns;
// anything narrower than one tile still gives 1.
int album_grid_columns(float width, float tile) {
    int n = (int)(width / (tile + 18));
    return n < 1 ? 1 : n;
}

// A count of 1 gives "song", and any other count, 0 included, gives "songs".
std::string album_header_line(const std::string& artist, int count) {
    return artist + "  \xC2\xB7  " + std::to_string(count) + " song" + (count == 1 ? "" : "s");
}
