// Path helpers every side file and catalog entry is named with.
#include <gtest/gtest.h>

#include "core/track.h"

namespace {

// Known extensions are accepted in any letter case, and only as the part after the last dot of the
// file name. A dot in a folder name, a trailing slash, a name that is only ".mp3", and other or
// longer extensions are rejected.
TEST(TrackPaths, AudioExtensions) {
    for (const char* yes :
         {"/m/a.mp3", "/m/a.FLAC", "a.M4a", "/m/a.wav", "/m/a.ogg", "/m/a.aac", "/m/a.WMA", "/m/a.opus", "/m/x.y.mp3"})
        EXPECT_TRUE(is_audio_ext(yes)) << yes;
    for (const char* no : {"/m/a.mp4", "/m/a.txt", "/m/mp3", "/m/a.mp3/", "/m.mp3/a", "/m/.mp3", "", "/m/a.mp33",
                           "/m/a.lrc", "/m/a.chords.toml"})
        EXPECT_FALSE(is_audio_ext(no)) << no;
}

// The path "/a/b." loses its empty extension. A dot in a folder name is not an extension, and a
// leading dot stays in the stem. A bare file name's folder is ".", and a file at the root has the
// folder "/".
TEST(TrackPaths, StemWithoutExtAndDir) {
    struct Case {
        const char* path;
        const char* stem;
        const char* without_ext;
        const char* dir;
    } cases[] = {
        {"/a/b.mp3", "b", "/a/b", "/a"},   {"/a/b.c.mp3", "b.c", "/a/b.c", "/a"},
        {"b.mp3", "b", "b", "."},          {"/b.mp3", "b", "/b", "/"},
        {"/a.d/b", "b", "/a.d/b", "/a.d"}, {"/a/.hidden", ".hidden", "/a/.hidden", "/a"},
        {"/a/b.", "b", "/a/b", "/a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(path_stem(c.path), c.stem);
        EXPECT_EQ(path_without_ext(c.path), c.without_ext);
        EXPECT_EQ(path_dir(c.path), c.dir);
    }
}

}  // namespace

// The one percent-encoder: query values (nothing kept but the unreserved
// bytes) and paths in file URLs and trash records ('/' kept).
TEST(UrlEscape, QueryValuesAndPaths) {
    // Without keep_slash, '/' becomes %2F. Spaces, '%', '?', '#' and each byte of a multibyte
    // character are escaped in upper-case hex. The NUL case uses an explicit length so the byte
    // stays in the string and comes out as %00.
    struct Case {
        std::string in;
        bool keep_slash;
        std::string want;
    };
    const Case cases[] = {
        {"AC/DC & Friends", false, "AC%2FDC%20%26%20Friends"},
        {"/home/me/Μουσική/a b.mp3", true, "/home/me/%CE%9C%CE%BF%CF%85%CF%83%CE%B9%CE%BA%CE%AE/a%20b.mp3"},
        {"a-b.c_d~e", false, "a-b.c_d~e"},
        {"100%?#", true, "100%25%3F%23"},
        {"", false, ""},
        {std::string("x\0y", 3), false, "x%00y"},
    };
    for (const Case& c : cases) EXPECT_EQ(url_escape(c.in, c.keep_slash), c.want) << c.in;
}
