/*
 * Tests the trim helpers, from pure argument building up to real cuts. The container and codec are
 * chosen from the path's extension. An ffmpeg argument list is built with fades, speed and pitch,
 * and is checked against exact vectors. An ffmpeg executable is found along a colon-separated
 * search path, and an argument vector is run without a shell. Real files are cut and decoded back
 * to check length, fade levels, tags and cover art. Leftover part files next to library songs are
 * swept into the trash.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "audio/trim.h"
#include "core/library.h"
#include "support/cut_support.h"
#include "support/points_support.h"
#include "support/support.h"

using tsup::TempDir;

namespace {

// The extension is matched without regard to case, and only in the last path component:
// "/M.mp3/noext" has none and falls back, like the unknown ".aiff", to WAV with 16-bit PCM. Only
// mp3, m4a and flac keep a cover.
TEST(TrimFormat, ByExtension) {
    struct Case {
        const char* path;
        const char* container;
        const char* codec;
        bool cover;
    };
    const Case cases[] = {
        {"/M/Song.MP3", "mp3", "libmp3lame", true},
        {"x.m4a", "ipod", "aac", true},
        {"x.aac", "adts", "aac", false},
        {"/a.b/x.FLAC", "flac", "flac", true},
        {"x.ogg", "ogg", "libvorbis", false},
        {"x.opus", "opus", "libopus", false},
        {"x.wma", "asf", "wmav2", false},
        {"x.wav", "wav", "pcm_s16le", false},
        {"x.aiff", "wav", "pcm_s16le", false},
        {"/M.mp3/noext", "wav", "pcm_s16le", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TrimFormat f = io_trim_format(c.path);
        EXPECT_EQ(f.container, c.container);
        // The size is asserted before codec[1] is read, so a short vector ends this case rather
        // than indexing past its end.
        ASSERT_GE(f.codec.size(), 2u);
        EXPECT_EQ(f.codec[0], "-c:a");
        EXPECT_EQ(f.codec[1], c.codec);
        EXPECT_EQ(f.cover, c.cover);
    }
}

TEST(TrimArgs, WorkedExampleAndFadeVariants) {
    // Worked example: a cut from 12.5 to 200 gives "-t 187.500" (200 - 12.5), and the 0.01 s
    // fade-out starts at 187.490 (187.5 - 0.01). Times are written with three decimals, and an MP3
    // also maps any video stream and copies it, for the cover.
    EXPECT_EQ(io_trim_args("/usr/bin/ffmpeg", "/M/a.mp3", "/M/out.part", 12.5, 200, 0.01, 0.01, ""),
              (std::vector<std::string>{"/usr/bin/ffmpeg",
                                        "-nostdin",
                                        "-y",
                                        "-v",
                                        "error",
                                        "-ss",
                                        "12.500",
                                        "-i",
                                        "/M/a.mp3",
                                        "-t",
                                        "187.500",
                                        "-map",
                                        "0:a:0",
                                        "-map_metadata",
                                        "0",
                                        "-map",
                                        "0:v?",
                                        "-c:v",
                                        "copy",
                                        "-af",
                                        "afade=t=in:st=0:d=0.010:curve=hsin,afade=t=out:st=187.490:d=0.010:curve=hsin",
                                        "-c:a",
                                        "libmp3lame",
                                        "-q:a",
                                        "0",
                                        "-f",
                                        "mp3",
                                        "/M/out.part"}));

    // A zero fade-in leaves only the fade-out, at 10 - 1.5 = 8.500. The quoted title goes through
    // as one untouched argument, and WAV gets no video mapping.
    std::vector<std::string> only_out = io_trim_args("ff", "a.wav", "b", 0, 10, 0, 1.5, "New \"Title\"");
    EXPECT_EQ(only_out, (std::vector<std::string>{"ff",
                                                  "-nostdin",
                                                  "-y",
                                                  "-v",
                                                  "error",
                                                  "-ss",
                                                  "0.000",
                                                  "-i",
                                                  "a.wav",
                                                  "-t",
                                                  "10.000",
                                                  "-map",
                                                  "0:a:0",
                                                  "-map_metadata",
                                                  "0",
                                                  "-af",
                                                  "afade=t=out:st=8.500:d=1.500:curve=hsin",
                                                  "-c:a",
                                                  "pcm_s16le",
                                                  "-metadata",
                                                  "title=New \"Title\"",
                                                  "-f",
                                                  "wav",
                                                  "b"}));

    // With both fades zero, no "-af" filter argument is emitted at all.
    std::vector<std::string> none = io_trim_args("ff", "a.flac", "b", 1, 2, 0, 0, "");
    EXPECT_EQ(std::find(none.begin(), none.end(), "-af"), none.end());
}

// Empty path entries, a non-executable file and a directory named ffmpeg are all passed over, and
// the first executable wins. When the given path has none, the result is /usr/local/bin/ffmpeg if
// that is executable on this machine, otherwise empty, so the expectation is computed from the
// machine's own state.
TEST(FfmpegPath, SearchOrder) {
    TempDir d;
    tsup::write_script(d / "exec/ffmpeg", "exit 0");
    tsup::write_file(d / "plain/ffmpeg", "not executable");
    ::mkdir((d / "dir").c_str(), 0755);
    ::mkdir((d / "dir/ffmpeg").c_str(), 0755);  // a folder is not a program
    bool local = ::access("/usr/local/bin/ffmpeg", X_OK) == 0;
    EXPECT_EQ(ffmpeg_find(":" + (d / "plain") + "::" + (d / "dir") + ":" + (d / "exec") + ":"), d / "exec/ffmpeg");
    EXPECT_EQ(ffmpeg_find(d / "plain"), local ? "/usr/local/bin/ffmpeg" : "");
    EXPECT_EQ(ffmpeg_find(""), local ? "/usr/local/bin/ffmpeg" : "");
}

// Only an exit status of 0 counts as success; an empty vector, a missing program, a bare name and
// a death by signal all give false.
TEST(RunArgv, ExitStatuses) {
    EXPECT_TRUE(io_run_argv({"/bin/true"}));
    EXPECT_FALSE(io_run_argv({"/bin/false"}));
    EXPECT_FALSE(io_run_argv({}));
    EXPECT_FALSE(io_run_argv({"/nonexistent/program"}));
    EXPECT_FALSE(io_run_argv({"true"}));  // no PATH lookup: the first element is a full path
    EXPECT_FALSE(io_run_argv({"/bin/sh", "-c", "kill -9 $$"}));
    // Arguments reach the program untouched, with no shell in between.
    TempDir d;
    // "sh" becomes $0, so $1 is the awkward string and $2 the output file; the file's bytes prove
    // no quoting or expansion happened.
    EXPECT_TRUE(io_run_argv({"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", "a b;$(x)'\"", d / "out"}));
    EXPECT_EQ(tsup::read_file(d / "out"), "a b;$(x)'\"");
}

// A start equal to or after the end is refused and no output is created; a missing input fails as
// well.
TEST(TrimFile, RefusesEmptyRangeWithoutRunning) {
    TempDir d;
    tsup::make_tone(d / "a.wav", 1);
    EXPECT_FALSE(io_trim_file(d / "a.wav", d / "b.wav", 0.5, 0.5, 0, 0, ""));
    EXPECT_FALSE(io_trim_file(d / "a.wav", d / "b.wav", 0.8, 0.2, 0, 0, ""));
    EXPECT_FALSE(tsup::exists(d / "b.wav"));
    EXPECT_FALSE(io_trim_file(d / "missing.wav", d / "c.wav", 0, 1, 0, 0, ""));
}

// Real cuts of generated songs in the formats people keep.
struct CutCase {
    // Extension with its leading dot, as appended to "song" and "cut".
    const char* ext;
    bool tags;
    bool cover;
};

class TrimReal : public ::testing::TestWithParam<CutCase> {};

// A 6 s tone is cut from 1 to 4 s with 0.5 s fades and the title "New". The decode is read as 8000
// samples a second, so the windows below are in seconds of the cut.
TEST_P(TrimReal, LengthFadesTagsAndCover) {
    const CutCase& c = GetParam();
    TempDir d;
    std::string src = d / (std::string("song") + c.ext);
    std::vector<std::string> extra;
    if (c.cover) {
        std::string png = tsup::make_cover_png(d.path());
        extra = {"-i", png, "-map", "0:a", "-map", "1:v", "-c:v", "png", "-disposition:v", "attached_pic"};
    }
    if (c.tags) extra.insert(extra.end(), {"-metadata", "title=Old", "-metadata", "artist=Band"});
    tsup::make_tone(src, 6, 440, extra);
    if (c.cover) {
        ASSERT_TRUE(tsup::has_cover(src));
    }

    // The ".part" suffix means the format has to be chosen from the extension before it, since the
    // name itself ends in no known one.
    std::string dst = d / (std::string("cut") + c.ext + ".part");  // the container comes from -f, not the name
    ASSERT_TRUE(io_trim_file(src, dst, 1.0, 4.0, 0.5, 0.5, "New"));
    std::vector<float> s = tsup::decode_mono(dst);
    EXPECT_NEAR(s.size() / 8000.0, 3.0, 0.08);
    double mid = tsup::rms(s, 1.2, 1.8);
    EXPECT_GT(mid, 0.05);                            // lavfi sine: amplitude 1/8
    // The first and last 60 to 80 ms sit deep inside the fades, so they must stay under 30 % of
    // the middle's level; by 0.45 to 0.55 s the fade-in is nearly done.
    EXPECT_LT(tsup::rms(s, 0.0, 0.06), mid * 0.3);   // fading in
    EXPECT_LT(tsup::rms(s, 2.92, 3.0), mid * 0.3);   // fading out
    EXPECT_GT(tsup::rms(s, 0.45, 0.55), mid * 0.8);  // fade-in over after 0.5 s
    if (c.tags) {
        EXPECT_EQ(tsup::probe_tag(dst, "title"), "New");
        EXPECT_EQ(tsup::probe_tag(dst, "artist"), "Band");
    }
    EXPECT_EQ(tsup::has_cover(dst), c.cover);
}

// A copy at 75 % and two semitones up: ffmpeg's rubberband filter makes the
// 3 s span last 4 s at 493.9 Hz; the filter comes after the fades.
TEST(TrimFile, BakesSpeedAndTransposeIn) {
    // Speed 75 and transpose 2 become tempo 0.75 and pitch 2^(2/12) = 1.122462048. "-t" is placed
    // before "-i", so it is an input option.
    std::vector<std::string> a = io_trim_args("ff", "a.wav", "b", 1, 4, 0.5, 0, "", 75, 2);
    auto in_t = std::find(a.begin(), a.end(), "-t");
    ASSERT_NE(in_t, a.end());
    EXPECT_LT(in_t - a.begin(), std::find(a.begin(), a.end(), "-i") - a.begin()) << "the span is read, not cut";
    auto af = std::find(a.begin(), a.end(), "-af");
    ASSERT_NE(af, a.end());
    EXPECT_EQ(af[1], "afade=t=in:st=0:d=0.500:curve=hsin,rubberband=tempo=0.75:pitch=1.122462048");
    TempDir d;
    std::string src = d / "song.wav", dst = d / "cut.wav.part";
    tsup::make_tone(src, 6, 440);
    // The 3 s span played at 0.75 of its speed lasts 3 / 0.75 = 4 s.
    ASSERT_TRUE(io_trim_file(src, dst, 1.0, 4.0, 0.0, 0.0, "", 75, 2));
    std::vector<float> s = tsup::decode_mono(dst);
    EXPECT_NEAR(s.size() / 8000.0, 4.0, 0.08);
    // The strongest of 400..600 Hz in the middle second, by a 0.1 Hz DFT scan.
    double best = 0, best_p = -1;
    // Samples 8000 to 16000 are the cut's second second; the expected peak is 440 Hz × 1.1225 ≈
    // 493.88 Hz.
    for (double f = 400; f <= 600; f += 0.1) {
        double re = 0, im = 0;
        for (size_t i = 8000; i < 16000; ++i) {
            re += s[i] * std::cos(2 * M_PI * f * double(i) / 8000);
            im += s[i] * std::sin(2 * M_PI * f * double(i) / 8000);
        }
        if (re * re + im * im > best_p) best_p = re * re + im * im, best = f;
    }
    EXPECT_NEAR(best, 493.88, 1.0);
}

// Each instance is named by its extension without the dot, giving "mp3", "m4a", "flac" and "wav".
INSTANTIATE_TEST_SUITE_P(Formats, TrimReal,
                         ::testing::Values(CutCase{".mp3", true, true}, CutCase{".m4a", true, true},
                                           CutCase{".flac", true, true}, CutCase{".wav", false, false}),
                         [](const auto& info) { return std::string(info.param.ext + 1); });

// Both part suffixes next to a library track are moved into the trash under the state home, with
// their contents intact, while the song itself stays.
TEST(SweepParts, LeftoversGoToTheTrash) {
    tsup::StateHome h;
    Library lib;
    Track t;
    t.path = h.dir / "M/a.mp3";
    lib.tracks = {t};
    tsup::write_file(t.path, "song");
    tsup::write_file(t.path + ".lumora-trim.part", "half cut");
    tsup::write_file(t.path + ".lumora-restore.part", "half copy");
    io_sweep_parts(lib);
    EXPECT_TRUE(tsup::exists(t.path));
    EXPECT_FALSE(tsup::exists(t.path + ".lumora-trim.part"));
    EXPECT_FALSE(tsup::exists(t.path + ".lumora-restore.part"));
    EXPECT_EQ(tsup::read_file(h.dir / ".local/share/Trash/files/a.mp3.lumora-trim.part"), "half cut");
}

}  // namespace
