/*
 * Tests the phonecut command. For each matched song it prints a [[song]] record with the title,
 * full path, cut path, in/out points and fades, and writes a trimmed copy under a cache folder in
 * the home. Home makes two tone files and a catalog, and stores in/out points only for Alpha. The
 * tests check the exact record text, that an existing cut is reused, that a song without points
 * yields an empty cut yet succeeds, and that a missing, failing or killed ffmpeg leaves no regular
 * file in the cache and exits 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/library.h"
#include "core/points.h"
#include "support/cut_support.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// A music folder with two short songs in the catalog; Alpha has points.
struct Home {
    TempDir dir;
    // Alpha is 3 s long and Beta 2 s.
    std::string a = dir / "Music/alpha.wav", b = dir / "Music/beta.wav";
    // Cut paths are expected under this folder, in a subfolder of 16 hex digits.
    std::string cache = dir / "Lumora Music Phone Cuts";
    Home() {
        tsup::make_tone(a, 3);
        tsup::make_tone(b, 2);
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        lib.scan_root = dir / "Music";
        Track ta, tb;
        ta.path = a;
        ta.title = "Alpha";
        ta.duration = 3;
        tb.path = b;
        tb.title = "Beta";
        tb.duration = 2;
        lib.tracks = {ta, tb};
        lib.save_catalog();
        IoStore points;
        // Alpha's points 0.5 to 2.5 give a 2-second cut; Beta gets no record.
        points[a] = {0.5f, 2.5f};
        io_store_save(points, dir / ".lumoramusic/io_points.toml");
    }
    RunResult cli(const std::vector<std::string>& args, tsup::RunOptions o = {}) const {
        return tsup::run_cli(dir.path(), args, o);
    }
};

// Expected stdout for one song: title, full, cut, then the caller's in/out/fade lines, ending in a
// blank line.
std::string record(const std::string& title, const std::string& full, const std::string& cut, const char* nums) {
    return "[[song]]\ntitle = \"" + title + "\"\nfull = \"" + full + "\"\ncut = \"" + cut + "\"\n" + nums + "\n";
}

TEST(CliPhonecut, CutsSongsWithPointsAndReusesThem) {
    Home h;
    RunResult r = h.cli({"phonecut", "alpha"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch m;
    // The cut path is not known in advance, so it is taken from the output and checked against a
    // pattern.
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("cut = \"([^\"]+)\""))) << r.out;
    std::string cut = m[1];
    // Without fade flags, a song with points gets 300 ms in and 1500 ms out.
    EXPECT_EQ(r.out, record("Alpha", h.a, cut, "in = 0.50\nout = 2.50\nfade_in_ms = 300\nfade_out_ms = 1500\n"));
    EXPECT_TRUE(std::regex_match(cut, std::regex(h.cache + "/[0-9a-f]{16}/alpha\\.wav")));
    EXPECT_NEAR(tsup::probe_seconds(cut), 2.0, 0.02);

    // The cut's content is replaced; if the next run leaves it as is, the file was reused, not
    // rendered again.
    tsup::write_file(cut, "REUSED");
    r = h.cli({"phonecut", "alpha"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tsup::read_file(cut), "REUSED");

    // Fades from the command line; a flag in the last place is ignored.
    r = h.cli({"phonecut", "alpha", "--fade-in", "0", "--fade-out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("fade_in_ms = 0\nfade_out_ms = 1500\n"), std::string::npos) << r.out;
    // Different fades must give a different cut path, so the old cut is not reported.
    EXPECT_EQ(r.out.find(cut), std::string::npos);  // other fades: another cut
}

TEST(CliPhonecut, SongWithoutPointsIsNoFailure) {
    Home h;
    RunResult r = h.cli({"phonecut", "beta"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Beta has no points, so its cut is empty with all numbers zero, and the exit is still 0.
    EXPECT_EQ(r.out, record("Beta", h.b, "", "in = 0.00\nout = 0.00\nfade_in_ms = 0\nfade_out_ms = 0\n"));
    // An unmatched word exits 1 with nothing on stdout.
    r = h.cli({"phonecut", "gamma"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// ffmpeg that is missing, fails half way or is killed: the song reports an
// empty cut, the command fails, and no partial file sits under a song name.
TEST(CliPhonecut, BrokenFfmpeg) {
    struct Case {
        const char* name;
        const char* script;  // empty = no ffmpeg at all
    };
    const Case cases[] = {
        {"missing", ""},
        {"fails", "for a; do last=$a; done; echo partial > \"$last\"; exit 1"},
        {"killed", "for a; do last=$a; done; echo partial > \"$last\"; kill -9 $$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h;
        std::string bin = h.dir / "bin";
        tsup::write_file(bin + "/.keep", "");
        if (*c.script) tsup::write_script(bin + "/ffmpeg", c.script);
        tsup::RunOptions o;
        // PATH holds only bin, so ffmpeg is either absent or this script.
        o.env["PATH"] = bin;
        // Both songs run in one command; Alpha's failed cut alone makes the whole command exit 1.
        RunResult r = h.cli({"phonecut", h.a, h.b}, o);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, record("Alpha", h.a, "", "in = 0.50\nout = 2.50\nfade_in_ms = 300\nfade_out_ms = 1500\n") +
                             record("Beta", h.b, "", "in = 0.00\nout = 0.00\nfade_in_ms = 0\nfade_out_ms = 0\n"));
        EXPECT_NEAR(tsup::probe_seconds(h.a), 3.0, 0.02);  // the song itself is untouched
        std::error_code ec;
        // The error_code form ends the loop if the cache folder is missing, instead of throwing.
        for (std::filesystem::recursive_directory_iterator it(h.cache, ec), end; !ec && it != end; it.increment(ec))
            EXPECT_FALSE(it->is_regular_file()) << it->path();  // no partial cut, no done marker
    }
}

}  // namespace
