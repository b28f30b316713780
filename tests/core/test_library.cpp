/*
 * Tests for the Library catalog format, playlists, track orderings and adding paths. Most tests
 * build a Library either from catalog text through lib_from or by filling tracks with mk, then
 * turn it into text with catalog_text or save_catalog and read it back, comparing fields one by
 * one. catalog_text and load_catalog_text work without a file; save_catalog and load_catalog go
 * through catalog_path, and load_catalog sets catalog_unreadable, which decides whether a later
 * save_catalog is allowed. The Orderings tests check each sort_by_ method on small hand-made lists
 * whose expected order is traced below.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "core/library.h"
#include "core/state.h"
#include "support/support.h"

using tsup::TempDir;

namespace {

// Reads catalog text without touching any file; the bool from load_catalog_text is dropped here,
// so tests that check failure call it directly.
Library lib_from(const std::string& text) {
    Library lib;
    lib.load_catalog_text(text);
    return lib;
}

// Sets only path, artist, album, track_num and title; every other field keeps the Track default,
// and tests set disc, fav or plays on the copy afterwards.
Track mk(const std::string& path, const std::string& artist, const std::string& album, int num,
         const std::string& title) {
    Track t;
    t.path = path;
    t.artist = artist;
    t.album = album;
    t.track_num = num;
    t.title = title;
    return t;
}

// Titles in the current track order, so a whole sort result can be compared as one vector.
std::vector<std::string> titles(const Library& lib) {
    std::vector<std::string> out;
    for (const Track& t : lib.tracks) out.push_back(t.title);
    return out;
}

}  // namespace

TEST(CatalogRead, HeadersKeysAndValues) {
    // scan_root is read before the first record and a top-level title is ignored; the first header
    // is indented and carries a comment; "12abc" yields its leading digits, 12, and "plays = x"
    // falls back to 0.
    Library lib = lib_from(
        "# Lumora Music library catalog\n\nscan_root = \"/m\"\ntitle = \"ignored\"\n\n"
        "  [[track]]  # note\npath = \"/a.mp3\"\npath = \"/b.mp3\"\ntitle = \"\"\"T\"\"\"\n"
        "fav = True\nduration = 12abc\nplays = x\ntrack_num = -3\nyear = 1999\n"
        "[[track]]\npath = \"/c.mp3\"\nfav = true\nname = \"pl\"\n");
    ASSERT_EQ(lib.tracks.size(), 2u);
    EXPECT_EQ(lib.scan_root, "/m");
    const Track& a = lib.tracks[0];
    EXPECT_EQ(a.path, "/b.mp3") << "a key given twice keeps the last value";
    EXPECT_EQ(a.title, "T") << "quotes are trimmed repeatedly";
    // "True" with a capital letter leaves fav false.
    EXPECT_FALSE(a.fav) << "only the exact word true counts";
    EXPECT_EQ(a.duration, 12u);
    EXPECT_EQ(a.plays, 0u);
    EXPECT_EQ(a.track_num, -3);
    EXPECT_EQ(a.year, 1999);
    EXPECT_TRUE(lib.tracks[1].fav);
}

TEST(CatalogRead, CutShortAndEmpty) {
    // The text stops in the middle of a key ("ti"); the second record is still kept with its path
    // and an empty title.
    Library lib = lib_from("[[track]]\npath = \"/a.mp3\"\ntitle = \"A\"\n[[track]]\npath = \"/b.mp3\"\nti");
    ASSERT_EQ(lib.tracks.size(), 2u);
    EXPECT_EQ(lib.tracks[1].path, "/b.mp3");
    EXPECT_EQ(lib.tracks[1].title, "");

    Library empty;
    // Empty text counts as a failed load and adds nothing.
    EXPECT_FALSE(empty.load_catalog_text(""));
    EXPECT_TRUE(empty.tracks.empty());
}

TEST(CatalogFile, MissingFileLeavesLibraryUntouched) {
    TempDir d;
    Library lib;
    lib.catalog_path = d / "none.toml";
    lib.tracks.push_back(mk("/x.mp3", "", "", 0, "x"));
    // A failed load keeps the track already in memory, so a missing file never empties the
    // library.
    EXPECT_FALSE(lib.load_catalog());
    EXPECT_EQ(lib.tracks.size(), 1u);
}

TEST(CatalogFile, SaveWritesExactFormatAndRoundTrips) {
    TempDir d;
    Library lib;
    lib.catalog_path = d / "lib.toml";
    lib.scan_root = "/music";
    Track t = mk("/music/a \"q\".mp3", "Art", "Alb", 7, "Title");
    t.genre = "Rock";
    t.duration = 215;
    t.plays = 3;
    t.fav = true;
    t.year = 2001;
    lib.tracks.push_back(t);
    Playlist p;
    p.name = "Car";
    p.paths = {"/music/a \"q\".mp3", "/b.mp3"};
    lib.playlists.push_back(p);
    lib.playlists.push_back(Playlist{"Empty", {}});
    ASSERT_TRUE(lib.save_catalog());
    std::string text = tsup::read_file(lib.catalog_path);
    // Only the part before the first playlist is compared byte for byte: fixed key order, a blank
    // line after each record, and the double quotes inside the path written as \".
    EXPECT_EQ(text.substr(0, text.find("[[playlist]]")),
              "# Lumora Music library catalog\n\nscan_root = \"/music\"\n\n[[track]]\n"
              "path = \"/music/a \\\"q\\\".mp3\"\ntitle = \"Title\"\nartist = \"Art\"\nalbum = \"Alb\"\n"
              "genre = \"Rock\"\nduration = 215\nplays = 3\nfav = true\ntrack_num = 7\nyear = 2001\n\n");
    // A playlist with no paths is still written, as an empty list.
    EXPECT_NE(text.find("[[playlist]]\nname = \"Empty\"\npaths = []\n\n"), std::string::npos);

    Library back;
    back.catalog_path = lib.catalog_path;
    ASSERT_TRUE(back.load_catalog());
    ASSERT_EQ(back.tracks.size(), 1u);
    EXPECT_EQ(back.tracks[0].path, t.path);
    EXPECT_EQ(back.tracks[0].fav, true);
    EXPECT_EQ(back.tracks[0].duration, 215u);
    ASSERT_EQ(back.playlists.size(), 2u);
    EXPECT_EQ(back.playlists[0].paths, p.paths) << "a quote inside a path survives";
    EXPECT_TRUE(back.playlists[1].paths.empty());
}

TEST(CatalogFile, LineBreaksInTagsKeepTheFileReadable) {
    Library lib;
    Track t = mk("/a.mp3", "Two\nLines", "", 0, "x\r\ny");
    lib.tracks.push_back(t);
    lib.tracks.push_back(mk("/b.mp3", "B", "", 0, "b"));
    // catalog_text is read straight back, so no file is involved.
    Library back = lib_from(lib.catalog_text());
    ASSERT_EQ(back.tracks.size(), 2u);
    // The newline inside the artist became one blank, and the second record was not split off by
    // it.
    EXPECT_EQ(back.tracks[0].artist, "Two Lines");
    EXPECT_EQ(back.tracks[0].title, "x  y") << "a carriage return ends a line too, so it becomes a blank";
    EXPECT_EQ(back.tracks[1].path, "/b.mp3");
}

TEST(Playlists, ReadRules) {
    Library lib = lib_from(
        "[[track]]\npath = \"/a.mp3\"\n"
        "[[playlist]]\nname = \"Two\"\npaths = [\"/a.mp3\", \"/b.mp3\"]\n\n"
        "[[playlist]]\nname = \"Car\"\n\n"
        "[[playlist]]\nname = \"\"\npaths = [\"/x.mp3\"]\n\n"
        "[[playlist]]\nname = \"None\"\npaths = []\n");
    // Four playlist headers, three kept; the dropped empty-named one's path "/x.mp3" does not leak
    // into the next playlist, which stays empty.
    ASSERT_EQ(lib.playlists.size(), 3u) << "a playlist with an empty name is dropped";
    EXPECT_EQ(lib.playlists[0].paths, (std::vector<std::string>{"/a.mp3", "/b.mp3"}));
    EXPECT_EQ(lib.playlists[1].name, "Car");
    // A playlist with no paths key gets an empty list.
    EXPECT_TRUE(lib.playlists[1].paths.empty());
    EXPECT_TRUE(lib.playlists[2].paths.empty());
}

TEST(Playlists, AddAndRemove) {
    // add_track refuses a path already present; remove_track takes only the first match:
    // {/a,/b,/a} plus /c gives {/a,/b,/a,/c}, and removing /a leaves {/b,/a,/c}.
    Playlist p{"P", {"/a", "/b", "/a"}};
    EXPECT_FALSE(p.add_track("/b"));
    EXPECT_TRUE(p.add_track("/c"));
    EXPECT_TRUE(p.remove_track("/a"));
    EXPECT_EQ(p.paths, (std::vector<std::string>{"/b", "/a", "/c"})) << "only the first occurrence goes";
    EXPECT_FALSE(p.remove_track("/zz"));
}

TEST(Playlists, OddNamesRoundTrip) {
    Library lib;
    // Quotes inside, at the end and around the whole name, plus a single backslash in a path.
    for (std::string name : {"a\"b", "ends\"", "back\\slash", "\"quoted\""})
        lib.playlists.push_back(Playlist{name, {"/p\\q.mp3"}});
    Library back = lib_from(lib.catalog_text());
    ASSERT_EQ(back.playlists.size(), lib.playlists.size());
    for (size_t i = 0; i < lib.playlists.size(); ++i) {
        EXPECT_EQ(back.playlists[i].name, lib.playlists[i].name);
        EXPECT_EQ(back.playlists[i].paths, lib.playlists[i].paths);
    }
}

TEST(Orderings, NaturalTitleArtistAlbum) {
    Library lib;
    lib.tracks = {mk("/1", "B", "X", 2, "b2"), mk("/2", "A", "Z", 1, "a1"), mk("/3", "B", "X", 0, "b0"),
                  mk("/4", "B", "X", 1, "b1"), mk("/5", "A", "Y", 9, "a9"), mk("/6", "a", "Y", 0, "lower")};
    // Natural order is artist, then album, then track number: A/Y a9, A/Z a1, then B/X by track 0,
    // 1, 2, and artist "a" last because byte order puts lower case after upper.
    lib.sort_natural();
    EXPECT_EQ(titles(lib), (std::vector<std::string>{"a9", "a1", "b0", "b1", "b2", "lower"}));
    // By title in byte order "a1" precedes "a9" and every other title.
    lib.sort_by_title();
    EXPECT_EQ(lib.tracks.front().title, "a1");
    lib.sort_by_album();
    EXPECT_EQ(lib.tracks.front().album, "X");
    EXPECT_EQ(lib.tracks.back().album, "Z");
    lib.sort_by_artist();
    EXPECT_EQ(lib.tracks.back().artist, "a") << "byte order: upper case first";
}

TEST(Orderings, RecentNewestFirstTiesByPathDescending) {
    TempDir d;
    // Sets both access and modification time to t, since the order reads the file's time.
    auto touch = [&](const std::string& name, time_t t) {
        tsup::write_file(d / name, "x");
        struct utimbuf u {
            t, t
        };
        ::utime((d / name).c_str(), &u);
    };
    touch("old.mp3", 1000);
    touch("new.mp3", 3000);
    touch("tie_a.mp3", 2000);
    touch("tie_b.mp3", 2000);
    Library lib;
    for (auto n : {"old.mp3", "tie_a.mp3", "missing.mp3", "new.mp3", "tie_b.mp3"})
        lib.tracks.push_back(mk(d / n, "", "", 0, n));
    lib.sort_by_recent();
    // Newest first; the two files with the same time fall back to path descending, so tie_b comes
    // before tie_a, and a file that does not exist sorts last.
    EXPECT_EQ(titles(lib), (std::vector<std::string>{"new.mp3", "tie_b.mp3", "tie_a.mp3", "old.mp3", "missing.mp3"}));
}

// A record header is a line holding the header alone (a comment may follow);
// the same text inside a value is part of the value, so a song named after
// the header keeps its record through a save and a load.
TEST(CatalogRead, HeaderOnlyWhenTheLineIsTheHeader) {
    struct Case {
        const char* line;
        bool header;
    } cases[] = {
        {"[[track]]", true},           {"  [[track]]  # note", true}, {"\t[[track]]#x", true},
        {"[[track]] x", false},        {"x [[track]]", false},        {"path = \"/Live [[track]] 01.wav\"", false},
        {"[[track]][[track]]", false}, {"[[tracks]]", false},
    };
    // Blanks around the header and a trailing comment are allowed; any other text on the line, a
    // doubled header or a longer name is not a header.
    for (const Case& c : cases) EXPECT_EQ(state_is_header(c.line, "[[track]]"), c.header) << c.line;

    Library lib;
    // Every text field, and the playlist name, holds header text, so any header match inside a
    // value would split the record and lose /m/next.wav.
    lib.tracks = {mk("/m/Live [[track]] 01.wav", "[[track]]", "[[playlist]]", 1, "x [[track]] y"),
                  mk("/m/next.wav", "", "", 2, "next")};
    lib.playlists.push_back(Playlist{"[[playlist]] [[track]]", {"/m/Live [[track]] 01.wav"}});
    Library back = lib_from(lib.catalog_text());
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(back.tracks[0].path, "/m/Live [[track]] 01.wav");
    EXPECT_EQ(back.tracks[0].artist, "[[track]]");
    EXPECT_EQ(back.tracks[0].title, "x [[track]] y");
    EXPECT_EQ(back.tracks[1].path, "/m/next.wav");
    ASSERT_EQ(back.playlists.size(), 1u);
    EXPECT_EQ(back.playlists[0].name, "[[playlist]] [[track]]");
    EXPECT_EQ(back.playlists[0].paths, lib.playlists[0].paths);
}

// A catalog saved with CRLF line ends (edited on another system) reads like
// the same catalog with LF: favourites, paths and playlists intact.
TEST(CatalogRead, CrLfLineEndsReadLikeLf) {
    Library lib;
    Track t = mk("/m/a.mp3", "Art", "Alb", 3, "Song");
    t.fav = true;
    t.plays = 4;
    lib.tracks = {t, mk("/m/b.mp3", "", "", 0, "b")};
    lib.scan_root = "/m";
    lib.playlists.push_back(Playlist{"Car", {"/m/a.mp3", "/m/b.mp3"}});
    std::string text = lib.catalog_text(), crlf;
    // Turns every LF into CRLF, leaving the rest of the text unchanged.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Library back = lib_from(crlf);
    ASSERT_EQ(back.tracks.size(), 2u);
    EXPECT_EQ(back.scan_root, "/m");
    EXPECT_EQ(back.tracks[0].path, "/m/a.mp3");
    EXPECT_TRUE(back.tracks[0].fav);
    EXPECT_EQ(back.tracks[0].plays, 4u);
    EXPECT_EQ(back.tracks[0].track_num, 3);
    ASSERT_EQ(back.playlists.size(), 1u);
    EXPECT_EQ(back.playlists[0].name, "Car");
    EXPECT_EQ(back.playlists[0].paths, lib.playlists[0].paths);
    // The carriage returns are not kept in any value, so writing again gives the LF text.
    EXPECT_EQ(back.catalog_text(), text) << "the next save writes plain LF lines";
}

// A catalog that exists but cannot be read, or holds no catalog at all, is
// never saved over: whatever it holds stays for the user to recover.
TEST(CatalogFile, UnreadableCatalogIsNeverSavedOver) {
    TempDir d;
    struct Case {
        const char* what;
        // The bytes include two NULs, hence the explicit length of 16.
        std::string bytes;  // "" with dir = a folder in its place
        bool dir;
        bool unreadable;
    } cases[] = {
        {"garbage", std::string("\x89PNG\r\n\x1a\n\0\0binary", 16), false, true},
        {"another text", "hello\nnot = a catalog\n", false, true},
        {"a folder in its place", "", true, true},
        {"comments only", "# Lumora Music library catalog\n\n", false, false},
        {"empty", "", false, false},
        {"playlists only", "[[playlist]]\nname = \"Car\"\npaths = []\n", false, false},
        {"scan root only", "scan_root = \"/m\"\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = d / (std::string(c.what) + ".toml");
        // For the folder case the catalog path is a directory, which load_catalog cannot read as a
        // file.
        if (c.dir) ::mkdir(path.c_str(), 0755);
        else tsup::write_file(path, c.bytes);
        Library lib;
        lib.catalog_path = path;
        // None of these loads yields tracks, so each returns false; only catalog_unreadable tells
        // them apart.
        EXPECT_FALSE(lib.load_catalog());
        // Text that is not a catalog, or a folder, is unreadable; comments only, an empty file,
        // playlists only or a scan root only is a readable catalog that holds no tracks.
        EXPECT_EQ(lib.catalog_unreadable, c.unreadable);
        lib.tracks.push_back(mk("/m/new.mp3", "", "", 0, "new"));
        // save_catalog refuses exactly when the load marked the file unreadable.
        EXPECT_EQ(lib.save_catalog(), !c.unreadable);
        // The folder case is skipped here because it has no bytes to compare.
        if (c.unreadable && !c.dir) {
            EXPECT_EQ(tsup::read_file(path), c.bytes) << "left byte for byte";
        }
    }
    Library missing;
    missing.catalog_path = d / "none.toml";
    EXPECT_FALSE(missing.load_catalog());
    // A missing file only means there is no catalog yet, so a later save may create it.
    EXPECT_FALSE(missing.catalog_unreadable) << "no catalog yet is not a damaged one";
}

// Names and paths keep their backslashes verbatim in the file and through a
// reload; a double quote still round-trips.
TEST(Playlists, BackslashesStayVerbatim) {
    struct Case {
        std::string value;
        std::string written;  // how it stands between the quotes
    } cases[] = {
        {"AC\\DC", "AC\\DC"},   {"/M/a\\b.mp3", "/M/a\\b.mp3"},   {"\\\\server\\share", "\\\\server\\share"},
        {"ends\\", "ends\\\\"}, {"say \"hi\"", "say \\\"hi\\\""}, {"a\\\"b", "a\\\\\\\"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Library lib;
        lib.playlists.push_back(Playlist{c.value, {c.value, "/plain.mp3"}});
        std::string text = lib.catalog_text();
        EXPECT_NE(text.find("name = \"" + c.written + "\"\n"), std::string::npos) << text;
        EXPECT_NE(text.find("paths = [\"" + c.written + "\", \"/plain.mp3\"]"), std::string::npos) << text;
        Library back = lib_from(text);
        ASSERT_EQ(back.playlists.size(), 1u);
        EXPECT_EQ(back.playlists[0].name, c.value);
        EXPECT_EQ(back.playlists[0].paths, lib.playlists[0].paths);
        // A second write and read gives the same paths, so the escaping does not grow on each
        // save.
        EXPECT_EQ(lib_from(back.catalog_text()).playlists[0].paths, lib.playlists[0].paths) << "stable over saves";
    }
    // A file written by hand, verbatim, reads as it stands.
    Library hand = lib_from("[[playlist]]\nname = \"AC\\DC\"\npaths = [\"/M/a\\b.mp3\"]\n");
    // Single backslashes written by hand come back unchanged.
    ASSERT_EQ(hand.playlists.size(), 1u);
    EXPECT_EQ(hand.playlists[0].name, "AC\\DC");
    EXPECT_EQ(hand.playlists[0].paths, (std::vector<std::string>{"/M/a\\b.mp3"}));
}

// Within an album, songs come by disc, track number, then title, whatever
// order an earlier view left them in; the Artists view plays each album of an
// artist the same way.
TEST(Orderings, AlbumsPlayInDiscAndTrackOrder) {
    // Takes the track by value, so each call returns a changed copy.
    auto disc = [](Track t, int d) {
        t.disc = d;
        return t;
    };
    Library lib;
    lib.tracks = {disc(mk("/1", "B", "Set", 1, "Alpha"), 2), disc(mk("/2", "B", "Set", 2, "Bravo"), 1),
                  disc(mk("/3", "A", "Other", 1, "o1"), 0),  disc(mk("/4", "B", "Set", 1, "Zulu"), 1),
                  disc(mk("/5", "B", "Set", 1, "Echo"), 2),  disc(mk("/6", "B", "Set", 1, "Yankee"), 1)};
    // Album "Other" comes before "Set"; within Set, disc 1 track 1 gives Yankee then Zulu by
    // title, disc 1 track 2 gives Bravo, and disc 2 track 1 gives Alpha then Echo.
    const std::vector<std::string> want = {"o1", "Yankee", "Zulu", "Bravo", "Alpha", "Echo"};
    // Sorting by title first makes sure the result does not depend on the order the tracks were in
    // before.
    lib.sort_by_title();  // a previous view's order
    lib.sort_by_album();
    EXPECT_EQ(titles(lib), want);
    lib.sort_by_title();
    lib.sort_by_artist();
    EXPECT_EQ(titles(lib), want);

    // The disc number is kept by the catalog.
    Library back = lib_from(lib.catalog_text());
    ASSERT_EQ(back.tracks.size(), lib.tracks.size());
    for (size_t i = 0; i < lib.tracks.size(); ++i) EXPECT_EQ(back.tracks[i].disc, lib.tracks[i].disc);
}

// Many paths are added in one pass: duplicates of each other and of the
// catalog are skipped, the order kept.
TEST(CatalogAdd, ManyPathsAtOnce) {
    TempDir d;
    // x.txt is not audio, and sub holds one song that a folder path adds.
    for (const char* n : {"a.wav", "b.wav", "c.wav", "sub/d.wav", "x.txt"}) tsup::write_file(d / n, "");
    Library lib;
    lib.tracks.push_back(mk(d / "b.wav", "", "", 0, "known"));
    // Duplicate c, the known b, the text file and the missing file are skipped; the folder expands
    // to its song.
    lib.add_paths({d / "c.wav", d / "a.wav", d / "b.wav", d / "c.wav", d / "x.txt", d / "sub", d / "none.wav"});
    std::vector<std::string> paths;
    for (const Track& t : lib.tracks) paths.push_back(t.path);
    EXPECT_EQ(paths, (std::vector<std::string>{d / "b.wav", d / "c.wav", d / "a.wav", d / "sub/d.wav"}));
    // The track already in the catalog keeps its fields and its place in front.
    EXPECT_EQ(lib.tracks[0].title, "known");
}
