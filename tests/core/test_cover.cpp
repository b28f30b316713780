// Cover pictures: which APIC frame wins, how its payload is cut out, the
// folder image fallback, and the order song_cover_bytes tries them in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/tags.h"
#include "support/support.h"
#include "support/tags_support.h"

namespace {

using tsup::apic_payload_bytes;
using tsup::fake_jpeg;
using tsup::fake_png;
using tsup::id3_frame;
using tsup::id3_tag;

// Copies the bytes one for one, so results compare as strings and an emptied output shows as "".
std::string as_string(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

// Builds an APIC frame with encoding byte 0, a JPEG MIME type and the description "desc" with its
// zero terminator; the five-byte std::string keeps the embedded zero that a plain literal would
// cut off.
std::string apic(int type, const std::string& data, int version = 3) {
    return id3_frame("APIC", apic_payload_bytes(0, "image/jpeg", type, std::string("desc\0", 5), data), version);
}

// A version 2.2 "PIC" frame: encoding, 3-letter format, type, description, data.
std::string pic22(int type, const std::string& data) {
    // The payload layout, e.g. for 10 bytes of data: 1 encoding byte, 3 format letters, 1 type
    // byte and 2 description bytes, 17 bytes in all.
    std::string payload = std::string(1, '\0') + "JPG" + static_cast<char>(type) + std::string("d\0", 2) + data;
    size_t n = payload.size();
    // The frame size is three plain big-endian bytes after the three-letter ID, so a 17-byte
    // payload gives the bytes 0, 0, 17.
    return std::string("PIC") + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) + static_cast<char>(n) + payload;
}

std::string tag22(const std::string& frames) {
    // The six bytes are the "ID3" magic, major version 2, revision 0 and zero flags; the size
    // field comes from the support helper.
    return std::string("ID3\x02\0\0", 6) + tsup::id3_size(frames.size(), true) + frames;
}

// Each case is a whole file, whether a picture is expected and which bytes. Type 3 beats pictures
// before it, and otherwise the first picture is kept. A malformed or out-of-range frame ends the
// search with nothing found, and a payload that is not JPEG or PNG is not taken.
TEST(Cover, ChoosesTheFrontCoverOrTheFirstPicture) {
    const std::string a = fake_jpeg("first"), b = fake_png("second"), big = fake_jpeg(std::string(300, 'b'));
    struct Case {
        const char* name;
        std::string file;
        bool found;
        std::string want;
    } cases[] = {
        {"type 0 then front cover", id3_tag(apic(0, a) + apic(3, b)), true, b},
        {"two of type 0", id3_tag(apic(0, a) + apic(0, b)), true, a},
        {"front cover first stops the walk", id3_tag(apic(3, a) + apic(3, b)), true, a},
        {"after text frames", id3_tag(id3_frame("TIT2", std::string("\0T", 2)) + apic(4, a)), true, a},
        {"v2.4 sync-safe size", id3_tag(apic(3, big, 4), 4), true, big},
        {"v2.3 big-endian size", id3_tag(apic(3, big, 3), 3), true, big},
        {"zero-size frame ends the walk", id3_tag(id3_frame("TXXX", "") + apic(3, a)), false, ""},
        {"frame past the tag end", id3_tag(apic(3, a), 3, 20) + std::string(100, 'x'), false, ""},
        {"no picture", id3_tag(id3_frame("TIT2", std::string("\0T", 2))), false, ""},
        {"tag of ten bytes", id3_tag(std::string(10, 'T')), false, ""},
        {"not an image", id3_tag(apic(3, "GIF89a-not-looked-for")), false, ""},
        {"no tag", fake_jpeg("loose") + std::string(200, 'x'), false, ""},
        {"v2.2 PIC, front cover preferred", tag22(pic22(0, a) + pic22(3, b)), true, b},
    };
    tsup::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same path, so one file name serves the whole table.
        tsup::write_file(dir / "s.mp3", c.file);
        // Starting with junk shows the call replaces the output: on a miss it must end empty,
        // since want is "".
        std::vector<unsigned char> out{1, 2, 3};
        EXPECT_EQ(apic_bytes(dir / "s.mp3", out), c.found);
        EXPECT_EQ(as_string(out), c.want);
    }
}

TEST(Cover, PayloadIsCutAfterTheDescription) {
    const std::string img = fake_jpeg("pic");
    struct Case {
        const char* name;
        std::string payload;
        bool ok;
        int type;
        std::string want;
    } cases[] = {
        {"latin-1 description", apic_payload_bytes(0, "image/jpeg", 3, std::string("d\0", 2), img), true, 3, img},
        {"utf-16 description",
         apic_payload_bytes(1, "image/png", 0,
                            std::string("\xFF\xFE"
                                        "d\0\0\0",
                                        6),
                            fake_png("p")),
         true, 0, fake_png("p")},
        // A UTF-16 description without its zero pair: the signature search
        // still finds the picture.
        {"unterminated description", apic_payload_bytes(1, "image/jpeg", 3, "abc", img), true, 3, img},
        {"no description terminator, image inside", apic_payload_bytes(0, "image/jpeg", 6, "descr", img), true, 6, img},
        {"three bytes", std::string("\0ab", 3), false, -1, ""},
        {"mime without terminator", std::string("\0image/jpeg", 11), false, -1, ""},
        {"no picture-type byte", std::string("\0image/jpeg\0", 12), false, -1, ""},
        {"no image anywhere", apic_payload_bytes(0, "x", 3, std::string("d\0", 2), "GIF89a"), false, 3, ""},
        {"image shorter than four bytes", apic_payload_bytes(0, "x", 3, std::string("d\0", 2), "\xFF\xD8"), false, 3,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> out;
        // Starting at -1 shows which cases fail before the type byte is read, while "no image
        // anywhere" fails only after type has been set to 3.
        int type = -1;
        // The payload starts at the encoding byte, with no frame header in front.
        auto* p = reinterpret_cast<const unsigned char*>(c.payload.data());
        EXPECT_EQ(apic_payload(p, c.payload.size(), out, type), c.ok);
        // After a failure the output is not compared, only the result and the type.
        if (c.ok) {
            EXPECT_EQ(as_string(out), c.want);
        }
        EXPECT_EQ(type, c.type);
    }
}

TEST(Cover, SkipDescriptionAndSmallHelpers) {
    auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    // The last argument picks the terminator. With 0 or 3, one zero byte ends the text, and the
    // result is the index just past it (3 for "ab\0cd"). With 1 or 2, a zero pair on a two-byte
    // step is needed. With no terminator, the length is returned.
    EXPECT_EQ(skip_desc(u("ab\0cd"), 5, 0, 0), 3u);
    EXPECT_EQ(skip_desc(u("ab\0cd"), 5, 0, 3), 3u);
    EXPECT_EQ(skip_desc(u("abcde"), 5, 0, 0), 5u);
    EXPECT_EQ(skip_desc(u("a\0b\0\0\0c"), 7, 0, 1), 6u);  // zero pair at an even step
    EXPECT_EQ(skip_desc(u("a\0\0b\0c"), 6, 0, 2), 6u);    // zeros at an odd step do not count
    EXPECT_EQ(skip_desc(u("abc"), 3, 7, 0), 3u);          // never past the end
    // Sync-safe sizes take 7 bits per byte: four 0x7F bytes give 28 one-bits, and 00 00 01 7F
    // gives 1*128 + 127 = 255.
    EXPECT_EQ(apic_syncsafe(u("\x7F\x7F\x7F\x7F")), 0x0FFFFFFFu);
    EXPECT_EQ(apic_syncsafe(u("\x00\x00\x01\x7F")), 255u);
    EXPECT_EQ(apic_frame_sz(u("\x00\x00\x01\x7F"), 4), 255u);
    // With version 3, the same bytes are read as plain big-endian: 1*256 + 127 = 383.
    EXPECT_EQ(apic_frame_sz(u("\x00\x00\x01\x7F"), 3), 383u);
    // An image needs at least four bytes and a JPEG or PNG start; the JPEG start cut to three
    // bytes is refused, as is a GIF start.
    EXPECT_TRUE(looks_img(u("\xFF\xD8\x00\x00"), 4));
    EXPECT_TRUE(looks_img(u("\x89PNG"), 4));
    EXPECT_FALSE(looks_img(u("\xFF\xD8\x00"), 3));
    EXPECT_FALSE(looks_img(u("GIF8"), 4));
}

TEST(Cover, FolderImageByNameAndSize) {
    tsup::TempDir dir;
    std::string song = dir / "album/song.mp3";
    tsup::write_file(song, "x");
    std::vector<unsigned char> out;
    // With no image files next to the song, the lookup fails.
    EXPECT_FALSE(folder_cover_bytes(song, out));

    // Too big, too small, or not a file: each skipped for the next name.
    tsup::write_file(dir / "album/cover.jpg", std::string(9 * 1024 * 1024, 'c'));
    tsup::write_file(dir / "album/folder.jpg", "tiny");
    ::mkdir((dir / "album/Folder.jpg").c_str(), 0755);
    tsup::write_file(dir / "album/Cover.jpg", "Cover.jpg bytes");
    tsup::write_file(dir / "album/folder.png", "folder.png bytes");
    ASSERT_TRUE(folder_cover_bytes(song, out));
    // cover.jpg at 9 MiB, folder.jpg at 4 bytes and the directory Folder.jpg are all refused, so
    // the case-distinct Cover.jpg is taken ahead of folder.png.
    EXPECT_EQ(as_string(out), "Cover.jpg bytes");

    // Sizes at the limits are accepted.
    tsup::write_file(dir / "album/cover.jpg", std::string(8 * 1024 * 1024, 'c'));
    ASSERT_TRUE(folder_cover_bytes(song, out));
    EXPECT_EQ(out.size(), 8u * 1024 * 1024);
    // folder.jpg at 8 bytes now wins over the accepted 8 MiB cover.jpg, so folder.jpg is tried
    // before cover.jpg.
    tsup::write_file(dir / "album/folder.jpg", "8 bytes!");
    ASSERT_TRUE(folder_cover_bytes(song, out));
    EXPECT_EQ(as_string(out), "8 bytes!");
}

TEST(Cover, SongCoverPrefersEmbeddedThenFolder) {
    tsup::TempDir dir;
    tsup::write_file(dir / "cover.png", "folder picture");
    std::vector<unsigned char> out;

    tsup::write_file(dir / "tagged.mp3", id3_tag(apic(3, fake_jpeg("embedded"))) + std::string(100, 'x'));
    // The embedded picture wins although cover.png sits in the same folder.
    ASSERT_TRUE(song_cover_bytes(dir / "tagged.mp3", out));
    EXPECT_EQ(as_string(out), fake_jpeg("embedded"));

    tsup::write_file(dir / "plain.mp3", id3_tag(id3_frame("TIT2", std::string("\0T", 2))));
    // A tag without any picture falls back to the folder image.
    ASSERT_TRUE(song_cover_bytes(dir / "plain.mp3", out));
    EXPECT_EQ(as_string(out), "folder picture");

    tsup::TempDir bare;
    tsup::write_file(bare / "plain.mp3", "no tags, no picture");
    // The new folder has no image. out still holds the earlier folder picture and must come back
    // emptied.
    EXPECT_FALSE(song_cover_bytes(bare / "plain.mp3", out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
