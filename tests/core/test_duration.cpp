// Song lengths: the fast count must equal a full decode, sample for sample,
// for every catalog type and for the MP3 variants the frame walker handles
// (or declines).
#include <gtest/gtest.h>

#include "core/decode.h"
#include "core/duration.h"
#include "core/duration_lossless.h"
#include "core/duration_mp3.h"
#include "support/support.h"
#include "support/tags_support.h"

namespace {

class DurationTest : public tsup::SuiteDirTest {};

// The fast count and the counting decode must agree exactly on rate and frames, and the rounded
// seconds are then held to the decode.
void expect_fast_equals_decoded(const std::string& path) {
    DurationFrames fast, full;
    ASSERT_TRUE(duration_frames(path, fast));
    ASSERT_TRUE(duration_frames_decoded(path, full));
    EXPECT_EQ(fast.rate, full.rate);
    EXPECT_EQ(fast.frames, full.frames);
    // Rounds to the nearest second. At 44100 Hz, 2.49 s is 109809 frames, and (109809 + 22050) /
    // 44100 = 2. For 2.51 s, 110691 frames gives 3.
    EXPECT_EQ(estimate_mp3_duration(path), uint32_t((full.frames + full.rate / 2) / full.rate));
}

class DurationByType : public DurationTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DurationByType, MatchesFullDecodeAroundHalfSeconds) {
    // 2.49 and 2.51 s straddle the rounding boundary by ~10 ms, less than
    // the 529-sample decoder delay an MP3 count must get right.
    const std::string ext = GetParam();
    for (const char* len : {"2.49", "2.51", "6.5"}) {
        SCOPED_TRACE(ext + " " + len);
        std::string path = file(std::string("t") + len + "." + ext);
        tsup::make_tone(path, std::stod(len));
        // Taken before the check, so the difference counts the decodes the check did.
        uint64_t decodes = duration_decode_count();
        expect_fast_equals_decoded(path);
        // The full decode above is the only one: the fast count decoded nothing.
        EXPECT_EQ(duration_decode_count(), decodes + 1);
    }
}

// For these four types, the fast path must give the exact decoded frame count.
INSTANTIATE_TEST_SUITE_P(ExactTypes, DurationByType, ::testing::Values("mp3", "flac", "wav", "aac"));

// The container's stated length can differ from the decoded count by a codec
// frame (priming and padding), so it is held to the decode rounded to the
// second, with lengths that keep clear of the rounding boundary.
class ContainerLength : public DurationTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ContainerLength, EqualsFullDecodeToTheSecondWithoutDecoding) {
    const std::string ext = GetParam();
    // 0.8 rounds to 1 and 61.8 to 62; each fraction stays at least 0.2 s from the half-second
    // boundary.
    for (const char* len : {"0.8", "2.3", "2.7", "7.2", "61.8"}) {
        SCOPED_TRACE(ext + " " + len);
        std::string path = file(std::string("c") + len + "." + ext);
        tsup::make_tone(path, std::stod(len), 440, {"-metadata", "title=Tone"});
        DurationFrames full;
        ASSERT_TRUE(duration_frames_decoded(path, full));
        uint64_t decodes = duration_decode_count();
        // Only the reference decode, done before the counter was read, may decode; the estimate
        // must leave the count unchanged.
        EXPECT_EQ(estimate_mp3_duration(path), uint32_t((full.frames + full.rate / 2) / full.rate));
        EXPECT_EQ(duration_decode_count(), decodes) << "the length came from a decode";
    }
}

INSTANTIATE_TEST_SUITE_P(StatedTypes, ContainerLength, ::testing::Values("m4a", "ogg", "opus", "wma"));

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection), computed
// with the checksum field zeroed.
uint32_t ogg_crc(const std::string& page) {
    // Starts from zero with no final inversion. Each byte enters at the top and is shifted through
    // eight steps, most significant bit first.
    uint32_t crc = 0;
    for (unsigned char c : page) {
        crc ^= uint32_t(c) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The Ogg file with its last page's granule position set to `granule` (and
// the page's checksum made right again), so the container states that length.
std::string ogg_with_last_granule(std::string bytes, uint64_t granule) {
    // rfind finds the last capture pattern. That page runs to the end of the file, so substr(at)
    // is the whole page. Without one, "" is returned, which the test's empty check catches.
    size_t at = bytes.rfind("OggS");
    if (at == std::string::npos) return "";
    // The granule position sits at offset 6 of the page header, eight bytes little-endian.
    for (int i = 0; i < 8; ++i) bytes[at + 6 + i] = static_cast<char>(granule >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = '\0';
    // The checksum field at offset 22 must be zero while the sum is taken; it is then written
    // little-endian.
    uint32_t crc = ogg_crc(bytes.substr(at));
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<char>(crc >> (8 * i));
    return bytes;
}

// years.ogg states a year of samples at 44100 Hz, and before_preskip.opus a granule of 100; both
// are refused and decoded. The cut Ogg and the tagged AAC still give their length without a
// decode. The AAC missing its last 100 bytes and the one with 50 junk bytes inserted are decoded.
TEST_F(DurationTest, ImplausibleOrMissingStatedLengthsAreDecoded) {
    tsup::make_tone(file("src.aac"), 3.2);
    tsup::make_tone(file("src.ogg"), 20.2);
    tsup::make_tone(file("src.opus"), 4.2);
    std::string aac = tsup::read_file(file("src.aac")), ogg = tsup::read_file(file("src.ogg")),
                opus = tsup::read_file(file("src.opus"));
    std::string v2 = tsup::id3v2_tag({{"TIT2", "x"}});
    struct Case {
        const char* name;
        std::string bytes;
        bool decoded;  // the stated length was refused (or absent) and the file decoded
    } cases[] = {
        {"years.ogg", ogg_with_last_granule(ogg, 44100ull * 3600 * 24 * 365), true},
        {"before_preskip.opus", ogg_with_last_granule(opus, 100), true},
        {"cut.ogg", ogg.substr(0, ogg.size() * 3 / 5), false},
        {"tagged.aac", v2 + aac + tsup::id3v1_tag("t", "a", "b", "2001"), false},
        {"cut.aac", aac.substr(0, aac.size() - 100), true},
        {"junk.aac", aac.substr(0, 4000) + std::string(50, 'x') + aac.substr(4000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        std::string path = file(c.name);
        tsup::write_file(path, c.bytes);
        DurationFrames full;
        ASSERT_TRUE(duration_frames_decoded(path, full));
        uint64_t decodes = duration_decode_count();
        EXPECT_EQ(estimate_mp3_duration(path), uint32_t((full.frames + full.rate / 2) / full.rate));
        // Exactly one extra decode where the stated length is refused, none where it is taken.
        EXPECT_EQ(duration_decode_count() - decodes, c.decoded ? 1u : 0u);
    }
}

// 0.4 s rounds down to 0 and 0.6 s up to 1, so a sub-second WAV may report zero.
TEST_F(DurationTest, GaplessTypesRoundToTheNearestSecond) {
    // WAV and FLAC are exact; MP3 keeps its length through the LAME delays.
    struct Case {
        const char* ext;
        double len;
        uint32_t want;
    } cases[] = {{"wav", 2.49, 2}, {"wav", 2.51, 3}, {"flac", 2.49, 2}, {"flac", 2.51, 3},
                 {"mp3", 2.49, 2}, {"mp3", 2.51, 3}, {"wav", 0.4, 0},   {"wav", 0.6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + std::to_string(c.len));
        // std::to_string(2.49) gives "2.490000", which keeps each case's file name distinct.
        std::string path = file("r" + std::to_string(c.len) + "." + c.ext);
        tsup::make_tone(path, c.len);
        EXPECT_EQ(estimate_mp3_duration(path), c.want);
    }
}

TEST_F(DurationTest, DecodedCountAgreesWithTheDecoder) {
    std::string path = file("cross.ogg");
    tsup::make_tone(path, 1.7);
    DurationFrames d;
    ASSERT_TRUE(duration_frames_decoded(path, d));
    std::vector<float> pcm;
    // Decoding in mono at the counted rate makes samples equal frames.
    ASSERT_TRUE(decode_audio(path, d.rate, 1, pcm));
    EXPECT_EQ(static_cast<int64_t>(pcm.size()), d.frames);
}

// The option lists go to make_tone and cover mono, MPEG-2 at 22050 Hz, MPEG-2.5 at 11025 Hz, VBR,
// no Xing header, no ID3v2 tag and 320 kbit/s.
TEST_F(DurationTest, Mp3VariantsMatchFullDecode) {
    struct Case {
        const char* name;
        std::vector<std::string> opts;
    } cases[] = {
        {"cbr", {}},
        {"mono", {"-ac", "1"}},
        {"mpeg2", {"-ar", "22050"}},
        {"mpeg25", {"-ar", "11025"}},
        {"vbr", {"-q:a", "2"}},
        {"vbr_mono", {"-q:a", "6", "-ac", "1"}},
        {"no_xing", {"-write_xing", "0"}},
        {"no_id3", {"-id3v2_version", "0"}},
        {"b320", {"-b:a", "320k"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(std::string("v_") + c.name + ".mp3");
        tsup::make_tone(path, 3.49, 440, c.opts);
        expect_fast_equals_decoded(path);
        DurationFrames walked;
        // Beyond agreeing with the decode, the MP3 frame walk itself must accept each variant.
        EXPECT_TRUE(mp3_duration_frames(path, walked)) << "the frame walk should handle this file";
    }
}

// Little-endian, e.g. 2000 gives the bytes D0 07 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// An APEv2 tag with one item, with both its header and its footer.
std::string ape_tag(const std::string& key, const std::string& value) {
    // An item is its value length, zero item flags, the key, a zero terminator and the value.
    std::string item = le32(static_cast<uint32_t>(value.size())) + le32(0) + key + std::string(1, '\0') + value;
    // The stated size counts the item plus the 32-byte footer, not the header; each block below is
    // 8 + 16 + 8 = 32 bytes.
    uint32_t size = static_cast<uint32_t>(item.size() + 32);
    auto block = [&](uint32_t flags) {
        // Version 2000, the tag size, one item, the flags and eight reserved zero bytes.
        return "APETAGEX" + le32(2000) + le32(size) + le32(1) + le32(flags) + std::string(8, '\0');
    };
    // The same block serves as header and footer, told apart only by the flags.
    return block(0xA0000000u) + item + block(0x80000000u);
}

TEST_F(DurationTest, Mp3WithOddTagsAndDamageMatchesFullDecode) {
    std::string plain = file("plain.mp3");
    // Made without an ID3v2 tag, so the tags added below are the only ones.
    tsup::make_tone(plain, 3.51, 440, {"-id3v2_version", "0"});
    std::string audio = tsup::read_file(plain);
    std::string v2 = tsup::id3v2_tag({{"TIT2", "Song"}, {"TPE1", "Artist"}});
    std::string v1 = tsup::id3v1_tag("Song", "Artist", "Album", "2001");
    std::string padded = v2;
    // Grow the declared tag size by 4000 bytes of padding.
    padded[8] = static_cast<char>(padded[8] + 31);
    padded[9] = static_cast<char>(padded[9] + 32);
    // The 4000 zero bytes the enlarged size now covers.
    padded += std::string(31 * 128 + 32, '\0');
    std::string ape = ape_tag("Title", "Song");
    // `walked`: whether the frame walk takes the file or leaves it to the decoder.
    struct Case {
        const char* name;
        std::string bytes;
        bool walked;
    } cases[] = {
        {"v2", v2 + audio, true},
        {"v1", audio + v1, true},
        {"v2v1", v2 + audio + v1, true},
        {"padded", padded + audio, true},
        {"ape", audio + ape, true},
        {"ape_v1", v2 + audio + ape + v1, true},
        {"two_v2", v2 + v2 + audio, false},
        {"cut_mid_frame", audio.substr(0, audio.size() - 200), false},
        {"junk_tail", audio + std::string(300, 'x'), false},
        {"junk_head", std::string(100, '\x55') + audio, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(std::string("o_") + c.name + ".mp3");
        tsup::write_file(path, c.bytes);
        // Files the walk declines must still agree, through the decoder.
        expect_fast_equals_decoded(path);
        DurationFrames walked;
        // Two ID3v2 tags, a cut last frame and junk at either end are left to the decoder; ID3v1,
        // APE and padded tags are walked.
        EXPECT_EQ(mp3_duration_frames(path, walked), c.walked);
    }
}

TEST_F(DurationTest, FlacAndWavHeadersTakeOnlyWhatTheyAreSureOf) {
    struct Made {
        const char* name;
        std::vector<std::string> opts;
    } made[] = {
        {"s16.flac", {}},
        {"mono24.flac", {"-ac", "1", "-ar", "48000", "-sample_fmt", "s32"}},
        {"small_blocks.flac", {"-frame_size", "1152"}},
        {"s16.wav", {}},
        {"mono24.wav", {"-ac", "1", "-c:a", "pcm_s24le"}},
        {"float.wav", {"-c:a", "pcm_f32le", "-ar", "48000"}},
        {"adpcm.wav", {"-c:a", "adpcm_ms"}},
    };
    // 4.51 s keeps clear of the half-second rounding boundary.
    for (const Made& m : made) tsup::make_tone(file(m.name), 4.51, 440, m.opts);
    std::string flac = tsup::read_file(file("s16.flac")), wav = tsup::read_file(file("s16.wav"));
    // Cut to two thirds, with the header still stating the full length.
    tsup::write_file(file("cut.flac"), flac.substr(0, flac.size() * 2 / 3));
    tsup::write_file(file("id3.flac"), tsup::id3v2_tag({{"TIT2", "x"}}) + flac);
    tsup::write_file(file("cut.wav"), wav.substr(0, wav.size() - 1001));
    // A LIST chunk with a little-endian size of 4 and four data bytes, placed after the audio.
    tsup::write_file(file("chunk_after.wav"), wav + "LIST" + std::string("\x04\0\0\0abcd", 8));

    // taken says whether the header reader alone answers. A cut or ID3-prefixed FLAC and an ADPCM
    // WAV are left to the decoder. A cut WAV or one with a trailing chunk is still taken.
    struct Case {
        const char* name;
        bool taken;
    } cases[] = {
        {"s16.flac", true},  {"mono24.flac", true},     {"small_blocks.flac", true}, {"cut.flac", false},
        {"id3.flac", false}, {"s16.wav", true},         {"mono24.wav", true},        {"float.wav", true},
        {"cut.wav", true},   {"chunk_after.wav", true}, {"adpcm.wav", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = file(c.name);
        expect_fast_equals_decoded(path);
        DurationFrames d;
        // std::string::ends_with needs C++20.
        bool flac_type = std::string(c.name).ends_with(".flac");
        EXPECT_EQ(flac_type ? flac_duration_frames(path, d) : wav_duration_frames(path, d), c.taken);
    }
}

TEST_F(DurationTest, UnknownLengthIsZero) {
    tsup::write_file(file("empty.mp3"), "");
    tsup::write_file(file("text.mp3"), "not audio\n");
    tsup::write_file(file("zeros.wav"), std::string(1000, '\0'));
    tsup::write_file(file("tag_only.mp3"), tsup::id3v2_tag({{"TIT2", "x"}}));
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3", "zeros.wav", "tag_only.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(estimate_mp3_duration(file(name)), 0u);
    }
    // A directory also gives 0.
    EXPECT_EQ(estimate_mp3_duration(dir_->path()), 0u);
}

}  // namespace
