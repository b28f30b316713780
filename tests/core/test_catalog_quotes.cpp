// Quotes and backslashes in tags and paths survive a catalog save, and
// catalogs written before values were escaped read as they always did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/library.h"

TEST(CatalogQuotes, ValuesRoundTripAsWritten) {
    const char* values[] = {"\"Heroes\"", "a \"b\" c", "AC\\DC", "ends\\", "\\\"", "\"", "x\\\\\"y", "plain", ""};
    Library lib;
    lib.scan_root = "/M/\"quoted\" root";
    for (const char* v : values) {
        Track t;
        t.path = std::string("/M/") + v + ".mp3";
        t.title = v;
        t.artist = v;
        lib.tracks.push_back(t);
    }
    lib.playlists.push_back(Playlist{"\"Live\"", {lib.tracks[0].path}});
    const std::string text = lib.catalog_text();
    Library back;
    back.load_catalog_text(text);
    ASSERT_EQ(back.tracks.size(), lib.tracks.size());
    EXPECT_EQ(back.scan_root, lib.scan_root);
    for (size_t i = 0; i < lib.tracks.size(); ++i) {
        SCOPED_TRACE(lib.tracks[i].title);
        EXPECT_EQ(back.tracks[i].title, lib.tracks[i].title);
        EXPECT_EQ(back.tracks[i].artist, lib.tracks[i].artist);
        EXPECT_EQ(back.tracks[i].path, lib.tracks[i].path);
    }
    ASSERT_EQ(back.playlists.size(), 1u);
    EXPECT_EQ(back.playlists[0].name, "\"Live\"");
    EXPECT_EQ(back.playlists[0].paths, lib.playlists[0].paths) << "a playlist still finds its quoted song";
    EXPECT_EQ(back.catalog_text(), text);

    // The command-line tool reads views; decoded values outlive the vector
    // they were read into when a view is copied out of it.
    TrackView kept;
    {
        std::vector<TrackView> views = catalog_views(text);
        ASSERT_EQ(views.size(), lib.tracks.size());
        kept = views[0];
    }
    EXPECT_EQ(kept.title, "\"Heroes\"");
    EXPECT_EQ(kept.path, "/M/\"Heroes\".mp3");
}

// Lines as older versions wrote them (values verbatim, nothing escaped) load
// exactly as those versions loaded them.
TEST(CatalogQuotes, OldFilesReadTheSameWay) {
    struct Case {
        const char* line;
        const char* title;
    } cases[] = {
        {"title = \"\"Heroes\"\"", "Heroes"},
        {"title = \"AC\\DC\"", "AC\\DC"},
        {"title = \"AC\\\"", "AC\\"},
        {"title = \"a \"b\" c\"", "a \"b\" c"},
        {"title =   \"  spaced  \"  ", "spaced"},
        {"title = bare words", "bare words"},
    };
    for (const Case& c : cases) {
        Library lib;
        ASSERT_TRUE(lib.load_catalog_text(std::string("[[track]]\npath = \"/M/a.mp3\"\n") + c.line + "\n"));
        EXPECT_EQ(lib.tracks[0].title, c.title) << c.line;
    }
}
