// `export`: a song written as another file, whole or its span, with the
// practice settings (speed, transpose, part focus) baked in on request; the
// stem figures measured on what export wrote; the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/library.h"
#include "core/points.h"
#include "support/app_support.h"
#include "support/cut_support.h"
#include "support/stems_support.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// One rate is used for the generated stems, the written WAV and the decoder's resampling, so
// sample counts of reference and export compare directly.
constexpr int kRate = 44100;

// Built once on first call as a function-local static; every test and every Home reuses the same
// six-second stems as the reference for stems_moved_db.
const tsup::Stems& band() {
    static const tsup::Stems s = tsup::stems_make(kRate, 6.0);
    return s;
}

// Fixture: a temp home whose Band.wav holds the stem mix, and a catalog with it plus "Band Live",
// whose file is never written, so the word "band" matches two songs while the path matches one.
struct Home {
    TempDir dir;
    // Declared after dir because it is initialized from it; members initialize in declaration
    // order.
    std::string song = dir / "music/Band.wav";
    Home() {
        tsup::write_file(song, "");
        EXPECT_TRUE(tsup::stems_write_wav(song, band().mix(), kRate));
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        Track t;
        t.path = song;
        t.title = "Band";
        t.duration = 6;
        lib.tracks.push_back(t);
        Track other = t;
        // Same folder, and a title that shares the word Band; the refusal test relies on this
        // second match.
        other.path = dir / "music/Band Live.wav";
        other.title = "Band Live";
        lib.tracks.push_back(other);
        EXPECT_TRUE(lib.save_catalog());
    }
    // Every command runs against this home's directory, so it sees this catalog and the practice
    // settings stored by earlier commands.
    RunResult cli(const std::vector<std::string>& args) const { return tsup::run_cli(dir.path(), args); }
};

// Interleaved stereo float samples of a file at 44.1 kHz, decoded by ffmpeg.
std::vector<float> decode_stereo(const std::string& path) {
    // ffmpeg forces two channels at 44100 Hz and writes raw little-endian 32-bit floats to stdout;
    // -nostdin keeps it off the test's stdin.
    RunResult r =
        tsup::run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-ac", "2", "-ar", "44100", "-f", "f32le", "-"});
    // A nonzero exit gives an empty vector, so the later size and level checks fail; a trailing
    // partial float is dropped by the integer division.
    std::vector<float> s(r.status == 0 ? r.out.size() / sizeof(float) : 0);
    std::memcpy(s.data(), r.out.data(), s.size() * sizeof(float));
    return s;
}

}  // namespace

// Per case, all three parts are set to 0 and then one is turned off, the song is exported with
// --practice, and the per-stem dB change of the file is checked: the silenced stem must fall by at
// least depth, and the rest stay within others.
TEST(CliExport, BakesPartFocusAndMovesTheStemsAsPlaybackDoes) {
    struct Case {
        std::vector<std::string> flags;
        int down;  // the stem that must go down at least `depth` dB
        double depth;
        double others;  // how far the others may move
    } cases[] = {
        {{"--lead", "off"}, tsup::kLead, 12.0, 3.0},
        {{"--bass", "off"}, tsup::kBass, 12.0, 5.0},
        {{"--drums", "off"}, tsup::kDrums, 10.0, 3.0},
    };
    Home h;
    for (const Case& c : cases) {
        // Settings persist in the home, so every part is reset to 0 first; otherwise the previous
        // case's off would carry over. The case's flag is appended after, for the same part.
        std::vector<std::string> args{"practice", h.song, "--lead", "0", "--bass", "0", "--drums", "0"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ASSERT_EQ(h.cli(args).status, 0);
        const std::string out = h.dir / "out.wav";
        RunResult r = h.cli({"export", h.song, "--to", out, "--practice"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("exported Band to"), std::string::npos) << r.out;
        const std::vector<float> got = decode_stereo(out);
        // Allowing 4 samples of slack; a larger gap means the export was trimmed, padded or
        // shifted.
        ASSERT_NEAR(double(got.size()), double(band().parts[0].size()), 4.0) << "the same length, lined up";
        const auto moved = tsup::stems_moved_db(band(), got);
        for (int k = 0; k < tsup::kStemCount; ++k) {
            if (k == c.down) {
                EXPECT_LE(moved[k], -c.depth) << c.flags[0] << ": " << tsup::stems_text(moved);
            } else if (k != tsup::kDrums || c.down != tsup::kBass) {  // a kick is low: bass off takes it too
                EXPECT_LE(std::fabs(moved[k]), c.others) << c.flags[0] << ": " << tsup::stems_text(moved);
            }
        }
    }
    // Without --practice the song goes out as it is.
    const std::string plain = h.dir / "plain.wav";
    // A plain export must leave each stem within 0.1 dB of the reference.
    ASSERT_EQ(h.cli({"export", h.song, "--to", plain}).status, 0);
    const auto moved = tsup::stems_moved_db(band(), decode_stereo(plain));
    for (double m : moved) EXPECT_NEAR(m, 0.0, 0.1) << tsup::stems_text(moved);
}

// Stored span is 1 s to 3 s and speed 50. Expected lengths: whole 6 s, span 2 s, span at half
// speed 2 / 0.5 = 4 s, whole at half speed 12 s. Each case's extension picks the container ffprobe
// reports.
TEST(CliExport, SpanAndSpeedSetTheLengthAndTheExtensionTheFormat) {
    Home h;
    ASSERT_EQ(h.cli({"set", h.song, "--in", "1", "--out", "3"}).status, 0);
    ASSERT_EQ(h.cli({"practice", h.song, "--speed", "50", "--drums", "-6"}).status, 0);
    struct Case {
        std::vector<std::string> flags;
        std::string file;
        double seconds;
        std::string format;  // as ffprobe names it
    } cases[] = {
        {{}, "whole.flac", 6.0, "flac"},
        {{"--span"}, "span.mp3", 2.0, "mp3"},
        {{"--span", "--practice"}, "slow.ogg", 4.0, "ogg"},
        {{"--practice"}, "all-slow.wav", 12.0, "wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // --to comes before the song here, unlike the other tests, so flag order is exercised too.
        std::vector<std::string> args{"export", "--to", h.dir / c.file, h.song};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        RunResult r = h.cli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        RunResult probe = tsup::run({"ffprobe", "-v", "error", "-show_entries", "format=format_name,duration", "-of",
                                     "default=noprint_wrappers=1", h.dir / c.file});
        EXPECT_NE(probe.out.find("format_name=" + c.format), std::string::npos) << probe.out;
        const size_t at = probe.out.find("duration=");
        ASSERT_NE(at, std::string::npos) << probe.out;
        // Offset 9 skips the nine characters of "duration=" to reach the number.
        EXPECT_NEAR(std::atof(probe.out.c_str() + at + 9), c.seconds, 0.1) << probe.out;
        // The temporary sibling named after the target must be gone once export succeeds.
        EXPECT_FALSE(tsup::exists(h.dir / (c.file + ".lumora-export.part")));
    }
}

// Usage errors exit 2 and errors about the song or target exit 1; each message fragment is
// searched in stderr.
TEST(CliExport, RefusesWhatItCannotDoAndWritesNothing) {
    Home h;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"export", "Band"}, 2, "--to"},
        {{"export", h.song, "--to", h.dir / "x.xyz"}, 2, "export writes"},
        {{"export", "nothing-like-it", "--to", h.dir / "x.wav"}, 1, "no matching songs"},
        {{"export", "band", "--to", h.dir / "x.wav"}, 1, "one song; 2 match"},
        {{"export", h.song, "--to", h.song}, 1, "over the song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        RunResult r = h.cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Checked after every case, so no refusal may leave x.wav behind.
        EXPECT_FALSE(tsup::exists(h.dir / "x.wav"));
    }
    // The song itself is untouched.
    EXPECT_NEAR(tsup::stems_moved_db(band(), decode_stereo(h.song))[tsup::kLead], 0.0, 0.01);
}

// The fine tuning is baked with the transpose: a 440 Hz tone exported 50
// cents up (and then 2 semitones less 30 cents down) sounds where the
// pitch factor 2^(cents/1200) puts it. ffmpeg's rubberband filter lands
// within a few cents (1.5 Hz); without the cents the tone would be 12.9 Hz
// and 8.5 Hz away.
TEST(CliExport, BakesTheFineTuning) {
    TempDir dir;
    const std::string song = dir / "music/tone.wav";
    tsup::write_file(song, "");
    // Three seconds of a 440 Hz sine at half scale, identical on both channels.
    tsup::write_wav_fn(song, kRate * 3, kRate, [](int i) {
        const double v = 0.5 * std::sin(2 * M_PI * 440.0 * i / kRate);
        return std::make_pair(v, v);
    });
    Library lib;
    lib.catalog_path = dir / ".lumoramusic/library.toml";
    Track t;
    t.path = song;
    t.title = "tone";
    t.duration = 3;
    lib.tracks.push_back(t);
    lib.save_catalog();
    // The strongest frequency near 440 Hz of the middle second, to 0.05 Hz.
    auto peak = [](const std::vector<float>& st) {
        std::vector<double> x;
        // Stops early if the decoded file is shorter than two seconds.
        for (size_t i = kRate; i < size_t(2 * kRate) && 2 * i < st.size(); ++i) x.push_back(st[2 * i]);
        auto power = [&](double f) {
            double re = 0, im = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                // A Hann window lowers leakage from the tone into nearby frequencies, so the peak
                // is not pulled off by side lobes.
                const double w = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(x.size() - 1)));
                re += w * std::cos(2 * M_PI * f * double(i) / kRate);
                im += w * std::sin(2 * M_PI * f * double(i) / kRate);
            }
            return re * re + im * im;
        };
        double best = 0, best_p = -1;
        // A coarse scan in 0.5 Hz steps over 380–520 Hz, which covers all three expected pitches.
        for (double f = 380; f <= 520; f += 0.5)
            if (double p = power(f); p > best_p) best_p = p, best = f;
        // A fine scan in 0.05 Hz steps within ±0.5 Hz of the coarse peak; best_p carries over, so
        // best only moves on higher power.
        for (double f = best - 0.5; f <= best + 0.5; f += 0.05)
            if (double p = power(f); p > best_p) best_p = p, best = f;
        return best;
    };
    struct Case {
        std::vector<std::string> practice;
        double hz;
    } cases[] = {
        {{"--cents", "50"}, 440.0 * std::pow(2.0, 50 / 1200.0)},                        // 452.9 Hz
        {{"--cents", "-30", "--transpose", "2"}, 440.0 * std::pow(2.0, 170 / 1200.0)},  // 485.8 Hz
        {{"--cents", "0", "--transpose", "0"}, 440.0},
    };
    for (const Case& c : cases) {
        // Settings are stored and persist; the last case resets both to 0 so the export must keep
        // 440 Hz.
        std::vector<std::string> set{"practice", song};
        set.insert(set.end(), c.practice.begin(), c.practice.end());
        ASSERT_EQ(tsup::run_cli(dir.path(), set).status, 0);
        const std::string out = dir / "out.wav";
        RunResult r = tsup::run_cli(dir.path(), {"export", song, "--to", out, "--practice"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NEAR(peak(decode_stereo(out)), c.hz, 1.5) << c.practice.front() << " " << c.practice[1];
    }
}
