// Seeded mutations of a valid catalog: the reader must never crash, and
// whatever it makes of the bytes must survive a save and a reload unchanged.
#include <gtest/gtest.h>

#include <random>

#include "core/library.h"

namespace {

// Builds the unmutated catalog text from six tracks and one playlist. Each title and one playlist
// path hold double quotes, so the seed already exercises escaping before any mutation touches it.
std::string seed_catalog() {
    Library lib;
    lib.scan_root = "/home/u/Music";
    for (int i = 0; i < 6; ++i) {
        Track t;
        t.path = "/home/u/Music/A/" + std::to_string(i) + " song.mp3";
        t.title = "Song \"" + std::to_string(i) + "\"";
        t.artist = "Art";
        t.album = "Alb";
        t.duration = 100 + i;
        t.track_num = i;
        t.fav = i % 2;
        lib.tracks.push_back(t);
    }
    lib.playlists.push_back(Playlist{"Mix", {"/home/u/Music/A/1 song.mp3", "/x \"y\".mp3"}});
    return lib.catalog_text();
}

std::string mutate(std::string s, std::mt19937& rng) {
    // The bytes the mutator writes are mostly catalog syntax: brackets, equals, quotes, backslash,
    // CR, tab and a 0xff byte. sizeof pool - 1 leaves out the terminating NUL.
    const char pool[] = "[]=\"\\\n #-0123456789tracklistnamepaths\r\t\xff";
    // Each mutation makes 1 to 8 edits.
    int edits = 1 + rng() % 8;
    for (int e = 0; e < edits; ++e) {
        // The position is in [0, size), or 0 on an empty string. Insert at 0 is valid there, and
        // case 0 skips an empty string.
        size_t at = s.empty() ? 0 : rng() % s.size();
        switch (rng() % 5) {
        case 0:
            if (!s.empty()) s[at] = pool[rng() % (sizeof pool - 1)];
            break;
        case 1: s.insert(at, 1, pool[rng() % (sizeof pool - 1)]); break;
        case 2: s.erase(at, rng() % 16); break;
        case 3: s.resize(at); break;
        // Copies up to 63 bytes from an offset in [0, size] back into the text. substr clamps the
        // length, so an offset equal to size copies nothing.
        case 4: s.insert(at, s.substr(rng() % (s.size() + 1), rng() % 64)); break;
        }
    }
    return s;
}

}  // namespace

TEST(CatalogFuzz, MutatedCatalogsLoadAndRoundTrip) {
    // A fixed seed replays the same 4000 mutations on every run. The failure message names the
    // mutation index and its text.
    std::mt19937 rng(20261211);
    const std::string seed = seed_catalog();
    for (int i = 0; i < 4000; ++i) {
        std::string text = mutate(seed, rng);
        Library a;
        a.load_catalog_text(text);
        // The check starts from the reader's own save, not from the mutated bytes: whatever the
        // reader made of them, loading and saving again must give the same text.
        std::string once = a.catalog_text();
        Library b;
        b.load_catalog_text(once);
        ASSERT_EQ(b.catalog_text(), once) << "mutation " << i << ":\n" << text;
    }
}
