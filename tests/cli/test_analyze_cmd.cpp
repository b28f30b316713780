// analyze and autoio through the real program, with a recogniser stand-in.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/history.h"
#include "core/points.h"
#include "support/standin_support.h"

namespace {

using tsup::FakeWord;

// A title left-aligned in 40 columns, as the report lines print it.
std::string col40(const std::string& title) {
    // Titles of 40 or more characters are neither padded nor cut; "Other" (5 characters) gets 35
    // spaces.
    return title + std::string(title.size() < 40 ? 40 - title.size() : 0, ' ');
}

// The apostrophe and double quotes test both song-word matching and quoting in the report.
const std::string kTitle = "Don't \"Stop\" now";

// Puts a backslash before each double quote and backslash, matching how the report quotes strings:
// kTitle becomes Don't \"Stop\" now.
std::string esc(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == '"' || c == '\\') o += '\\';
        o += c;
    }
    return o;
}

// A song of 13 s: 3 s of silence, then a steady tone.
void make_delayed_tone(const std::string& path) {
    // ffmpeg does not create missing folders, so the parent is made first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A 10 s 440 Hz sine delayed by 3000 ms gives 3 s of silence then tone, 13 s in all, mono at
    // 22050 Hz.
    tsup::RunResult r =
        tsup::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:duration=10:sample_rate=22050", "-af", "adelay=3000", "-ac", "1", path});
    ASSERT_EQ(r.status, 0) << r.err;
}

class AnalyzeCmd : public ::testing::Test {
protected:
    tsup::TempDir home;
    tsup::FakeBin bin{home / "bin"};
    // Quotes, an apostrophe and brackets in the path check that the path is escaped in the output.
    std::string song = home / "music/Don't \"Stop\" [live].wav";
    tsup::RunOptions opts;

    void SetUp() override {
        make_delayed_tone(song);
        bin.add("fake-asr", tsup::fake_asr_script());
        // Two sentences for fake-asr to report: speech from 3.5 to 5.0 s and from 6.0 to 12.7 s,
        // every song gets the same result.
        tsup::write_file(home / "asr.json", tsup::asr_json({{{" Oh", 3.5, 4.0}, {" yeah", 4.1, 5.0}},
                                                            {{" the", 6.0, 6.5}, {" end", 11.0, 12.7}}}));
        // PATH reaches only the fake bin, LUMORA_ASR names the recogniser program to run, and the
        // FAKE_ASR_ variables tell fake-asr what to print and where to log.
        opts.env = {{"PATH", bin.path_env()},
                    {"LUMORA_ASR", "fake-asr"},
                    {"FAKE_ASR_JSON", home / "asr.json"},
                    {"FAKE_ASR_LOG", home / "asr.log"},
                    {"LUMORA_MUSIC_APP_PROC", "no-such-player-xyz"}};
        Track t;
        t.path = song;
        t.title = kTitle;
        t.artist = "Band";
        t.duration = 13;
        // The copy keeps artist "Band", so "--artist band" matches both songs.
        Track other = t;
        other.path = home / "music/other.wav";
        other.title = "Other";
        make_delayed_tone(other.path);
        tsup::write_catalog(home.path(), {t, other}, home / "music");
    }
};

TEST_F(AnalyzeCmd, PrintsMeasurementsAndSuggestions) {
    // "stop" is a song word matching kTitle; --secs 5 limits the loudness list to five values.
    tsup::RunResult r = tsup::run_cli(home.path(), {"analyze", "stop", "--secs", "5", "--tail", "3"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // beat_in 3.0 is where the tone starts; suggest_in 3.20 is 0.3 s before the first speech at
    // 3.5; suggest_out is the last speech end 12.7 + 0.5 = 13.2, capped at the 13 s duration; the
    // silent first seconds read -120 dB.
    std::string want_head = "[[song]]\ntitle = \"" + esc(kTitle) + "\"\npath = \"" + esc(song) +
                            "\"\nduration = 13.0\nasr = true\nbeat_in = 3.0\nsuggest_in = 3.20\n"
                            "suggest_out = 13.00\nspeech = [\n"
                            "  \"  3.50-  5.00 Oh yeah\",\n"
                            "]\nspeech_tail = [\n"
                            "  \"  6.00- 12.70 the end\",\n"
                            "]\nloudness_db_per_s = [-120, -120, -120, ";
    ASSERT_EQ(r.out.substr(0, want_head.size()), want_head) << r.out;
    std::string rest = r.out.substr(want_head.size());
    // Three values are already in the head, so one comma left means five values in all.
    EXPECT_EQ(std::count(rest.begin(), rest.end(), ','), 1) << "at most --secs values: " << rest;
    EXPECT_EQ(rest.substr(rest.size() - 3), "]\n\n");
}

TEST_F(AnalyzeCmd, WithoutRecogniserReportsNoSuggestion) {
    // With the recogniser failing, beat_in is still measured from the audio, but both suggestions
    // report -1.00 and the speech lists are empty.
    opts.env["FAKE_ASR_FAIL"] = "1";
    tsup::RunResult r = tsup::run_cli(home.path(), {"analyze", song}, opts);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("asr = false\nbeat_in = 3.0\nsuggest_in = -1.00\nsuggest_out = -1.00\n"
                         "speech = [\n]\nspeech_tail = [\n]\n"),
              std::string::npos)
        << r.out;

    // A song word that matches nothing exits with status 1 and prints nothing to stdout.
    r = tsup::run_cli(home.path(), {"analyze", "nothing-matches-this"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

// The argument starts with a dash but is not an option of analyze, so it is taken as a path
// relative to the working folder and printed as given.
TEST_F(AnalyzeCmd, RelativePathWithLeadingDash) {
    std::filesystem::copy_file(song, home / "music/-lead.wav");
    opts.cwd = home / "music";
    tsup::RunResult r = tsup::run_cli(home.path(), {"analyze", "-lead.wav"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("path = \"-lead.wav\"\nduration = 13.0\nasr = true\n"), std::string::npos) << r.out;
}

// Content ffmpeg cannot decode yields zero duration, beat_in 0.0 and an empty loudness list
// instead of an error exit.
TEST_F(AnalyzeCmd, UndecodableFileGivesZeroDuration) {
    std::string junk = home / "music/junk.mp3";
    tsup::write_file(junk, "not audio at all");
    opts.env["FAKE_ASR_FAIL"] = "1";
    tsup::RunResult r = tsup::run_cli(home.path(), {"analyze", junk}, opts);
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("duration = 0.0\nasr = false\nbeat_in = 0.0\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("loudness_db_per_s = []\n\n"), std::string::npos);
}

TEST_F(AnalyzeCmd, AutoioSetsKeepsAndClashesAsOneHistoryStep) {
    // HOME is set in this process too, so io_store_file and the history calls here read the same
    // store the CLI writes under the test home.
    tsup::ScopedEnv env_home("HOME", home.path());
    IoStore pts;
    // An In point already set at 13.0 differs from the 3.20 suggestion, so autoio reports a clash
    // and keeps it.
    pts[home / "music/other.wav"] = {13.0f, -1.0f};  // In set at the very end: suggestion clashes
    ASSERT_TRUE(io_store_save(pts, io_store_file()));

    tsup::RunResult r = tsup::run_cli(home.path(), {"autoio", "--artist", "band"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The status word is padded to eight columns before the padded title.
    EXPECT_NE(r.out.find("set     " + col40(kTitle) + " in 3.20 out 13.00\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("clash   " + col40("Other") + " kept point vs suggestion\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n1 of 2 set \xE2\x80\x94 check them; suggestions miss skits/tags\n"), std::string::npos);
    IoStore after = io_store_load(io_store_file());
    EXPECT_NEAR(after[song].in, 3.2, 1e-4);
    EXPECT_NEAR(after[song].out, 13.0, 1e-4);
    // The whole run is one undo step, counting only the song it actually set.
    EXPECT_EQ(hist_undo_label(), "Auto I/O (1 song)");

    // Both points set: kept without --replace, overwritten with it.
    r = tsup::run_cli(home.path(), {"autoio", "stop"}, opts);
    EXPECT_NE(r.out.find("kept    " + col40(kTitle) + " in 3.20 out 13.00\n"), std::string::npos) << r.out;
    // Different points are saved first so that the undo below can be seen to restore them.
    after[song] = {1.0f, 2.0f};
    ASSERT_TRUE(io_store_save(after, io_store_file()));
    // --replace overwrites every matched song, including the clashing one, and the label counts
    // both.
    r = tsup::run_cli(home.path(), {"autoio", "--artist", "band", "--replace"}, opts);
    after = io_store_load(io_store_file());
    EXPECT_NEAR(after[song].in, 3.2, 1e-4);
    EXPECT_NEAR(after[home / "music/other.wav"].in, 3.2, 1e-4);
    EXPECT_EQ(hist_undo_label(), "Auto I/O, replace (2 songs)");
    // hist_undo returns the label of the step it undid and writes back the points from before it.
    EXPECT_EQ(hist_undo(), "Auto I/O, replace (2 songs)");
    after = io_store_load(io_store_file());
    EXPECT_NEAR(after[song].in, 1.0, 1e-4) << "undo brings back the points from before the run";
}

// A set command that lands while autoio analyses a song (here from inside
// the recogniser, the slow step) survives autoio's save.
TEST_F(AnalyzeCmd, AutoioKeepsPointsSetWhileItAnalyses) {
    // The script first runs the real CLI to set a point on the other song, then hands over to
    // fake-asr; it exits 1 if that set fails, so the analysis fails with it.
    bin.add("busy-asr", std::string("#!/bin/sh\n\"") + LUMORA_CLI_BIN +
                            "\" set other --in 1.5 >/dev/null || exit 1\nexec fake-asr \"$@\"\n");
    opts.env["LUMORA_ASR"] = "busy-asr";
    tsup::RunResult r = tsup::run_cli(home.path(), {"autoio", "stop"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    tsup::ScopedEnv env_home("HOME", home.path());
    IoStore after = io_store_load(io_store_file());
    EXPECT_NEAR(after[song].in, 3.2, 1e-4);
    // autoio's save must merge with the store as it is on disk at save time, not overwrite it with
    // the copy read before analysis.
    ASSERT_EQ(after.count(home / "music/other.wav"), 1u) << "the concurrent set was lost";
    EXPECT_FLOAT_EQ(after[home / "music/other.wav"].in, 1.5f);
    // The set finished inside the analysis, so its history step lies below autoio's and is undone
    // second.
    EXPECT_EQ(hist_undo(), "Auto I/O (1 song)");
    EXPECT_EQ(hist_undo(), "Set I/O (1 song)");
}

TEST_F(AnalyzeCmd, AutoioWithoutSpeechLeavesPointsAlone) {
    // With no speech the song's points stay as they were and the summary counts 0 of 1 set.
    opts.env["FAKE_ASR_FAIL"] = "1";
    tsup::RunResult r = tsup::run_cli(home.path(), {"autoio", "stop"}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("no-asr  " + col40(kTitle) + " (left as is)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n0 of 1 set"), std::string::npos);
    // An autoio song word that matches nothing exits with status 1 and reports on stderr.
    r = tsup::run_cli(home.path(), {"autoio", "zzz-no-match"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no matching songs\n");
}

}  // namespace
