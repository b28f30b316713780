// Every state file reads the same whatever its line ends: LF, CRLF, or the
// CR alone of old Mac programs. A file read as one long line would load as
// empty, and the next save would write the emptiness over the user's work.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io_settings.h"
#include "core/length_cache.h"
#include "core/library.h"
#include "core/points.h"
#include "core/practice.h"
#include "core/state.h"
#include "core/trash.h"

namespace {

std::string with_ends(const std::string& lf_text, const std::string& eol) {
    std::string out;
    for (char c : lf_text) {
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

Library sample_library() {
    Library lib;
    lib.scan_root = "/M";
    for (int i = 0; i < 3; ++i) {
        Track t;
        t.path = "/M/Artist/song " + std::to_string(i) + ".mp3";
        t.title = "Song " + std::to_string(i);
        t.artist = "Artist";
        t.plays = uint32_t(7 + i);
        t.fav = i == 1;
        t.duration = 200;
        lib.tracks.push_back(t);
    }
    lib.playlists.push_back(Playlist{"Gym", {"/M/Artist/song 1.mp3", "/M/Artist/song 2.mp3"}});
    return lib;
}

}  // namespace

TEST(StateLines, LineEndsOfEveryKind) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\rc", {"a", "b", "c"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"\r\r", {"", ""}},
        {"plain\nlines", {"plain", "lines"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(state_lines(c.text), c.lines) << c.text;
}

// Each reader, fed its writer's text with CR-only or CRLF line ends, loads
// what the LF text loads: writing it again gives the LF text back.
TEST(StateLines, EveryStateFileReadsAnyLineEnds) {
    IoStore points{{"/M/a.mp3", {1.5f, 20.0f}}, {"/M/b.mp3", {-1.0f, 30.25f}}};
    PracticeStore practice{{"/M/a.mp3", {80, -2}}, {"/M/c.mp3", {120, 3}}};
    TrashEntry te;
    te.track.path = "/M/gone.mp3";
    te.track.title = "Gone";
    te.at = "/T/00-gone.mp3";
    te.playlists = {"Gym", "Car"};
    te.when = 1700000000;
    IoSettings settings;
    settings.fade_in_ms = 250;
    settings.phone_cut = false;
    settings.phone_fade_out_ms = 900;
    LengthCache lengths;
    lengths.files["/M/a.mp3"] = LengthEntry{{1234567, 5678}, 201};

    struct Format {
        const char* name;
        std::function<std::string()> write;                     // the LF text
        std::function<std::string(const std::string&)> reread;  // read, then write again
    } formats[] = {
        {"catalog", [] { return sample_library().catalog_text(); },
         [](const std::string& t) {
             Library lib;
             lib.load_catalog_text(t);
             return lib.catalog_text();
         }},
        {"points", [&] { return io_store_text(points); },
         [](const std::string& t) { return io_store_text(io_store_parse(t)); }},
        {"practice", [&] { return practice_text(practice); },
         [](const std::string& t) { return practice_text(practice_parse(t)); }},
        {"trash", [&] { return trash_text({te}); }, [](const std::string& t) { return trash_text(trash_parse(t)); }},
        {"settings", [&] { return io_settings_text(settings); },
         [](const std::string& t) {
             IoSettings s;
             io_settings_parse(s, t);
             return io_settings_text(s);
         }},
        {"length cache", [&] { return length_cache_text(lengths); },
         [](const std::string& t) { return length_cache_text(length_cache_parse(t)); }},
    };
    for (const Format& f : formats) {
        const std::string lf = f.write();
        ASSERT_EQ(f.reread(lf), lf) << f.name << ": the LF text does not round-trip";
        for (const char* eol : {"\r", "\r\n"}) {
            SCOPED_TRACE(std::string(f.name) + (eol[1] ? " CRLF" : " CR"));
            EXPECT_EQ(f.reread(with_ends(lf, eol)), lf);
        }
    }
}

// The catalog in particular: a CR-only catalog must not read as empty (the
// player would then scan afresh and save over favourites and play counts).
TEST(StateLines, CrOnlyCatalogKeepsTracksAndPlaylists) {
    Library lib;
    ASSERT_TRUE(lib.load_catalog_text(with_ends(sample_library().catalog_text(), "\r")));
    ASSERT_EQ(lib.tracks.size(), 3u);
    EXPECT_EQ(lib.tracks[1].plays, 8u);
    EXPECT_TRUE(lib.tracks[1].fav);
    ASSERT_EQ(lib.playlists.size(), 1u);
    EXPECT_EQ(lib.playlists[0].paths.size(), 2u);
}

// A tag with a line break cannot split a record: writers turn CR and LF
// into blanks, so the record after it still reads.
TEST(StateLines, LineBreaksInValuesStayOnOneLine) {
    Library lib = sample_library();
    lib.tracks[0].title = "two\rlines\nhere";
    Library back;
    back.load_catalog_text(lib.catalog_text());
    ASSERT_EQ(back.tracks.size(), 3u);
    EXPECT_EQ(back.tracks[0].title, "two lines here");
    EXPECT_EQ(back.tracks[0].artist, "Artist");
    TrashEntry e;
    e.track.path = "/M/x.mp3";
    e.track.title = "a\rb";
    e.at = "/T/x.mp3";
    std::vector<TrashEntry> read = trash_parse(trash_text({e}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].track.title, "a b");
    EXPECT_EQ(read[0].at, "/T/x.mp3");
}
