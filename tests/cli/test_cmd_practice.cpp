// `practice`: showing and setting speed, transpose, tuning, count-in length
// and the speed trainer, the refusals, and undo through the shared history.
#include <gtest/gtest.h>

#include "core/library.h"
#include "core/practice.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// Each test builds a fresh temporary home whose catalog holds two songs by Band, /m/alpha.mp3 and
// /m/beta.mp3. Queries like "alpha" can then resolve, and the practice store starts absent.
struct Home {
    TempDir dir;
    // Where the practice store is expected to live; tests check that it does not exist to show a
    // run wrote nothing.
    std::string file = dir / ".lumoramusic/practice.toml";
    Home() {
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        for (const char* name : {"alpha", "beta"}) {
            Track t;
            t.path = std::string("/m/") + name + ".mp3";
            // Capitalises the first letter. For "alpha", 'a' - 'a' + 'A' gives 'A', and name + 1
            // appends "lpha", so the title is "Alpha", which the show output quotes.
            t.title = std::string(1, char(name[0] - 'a' + 'A')) + (name + 1);
            t.artist = "Band";
            lib.tracks.push_back(t);
        }
        // The catalog must be on disk before any command runs, since the CLI reads it from this
        // home to match songs.
        lib.save_catalog();
    }
    RunResult cli(const std::vector<std::string>& args) const { return tsup::run_cli(dir.path(), args); }
    // Reads the store from disk on every call, so each check sees what the last CLI run saved. A
    // song with no entry compares equal to PracticeSet{}.
    PracticeSet of(const std::string& song) const { return practice_of(practice_load(file), song); }
};

TEST(CliPractice, ShowsPlainThenSetsAndShows) {
    Home h;
    RunResult r = h.cli({"practice", "alpha"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Showing a plain song prints only speed and transpose at their defaults. Cents, count-in,
    // trainer and focus lines appear only once set, as the later tests show.
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Alpha\"\nspeed = 100\ntranspose = 0\n\n");
    EXPECT_FALSE(tsup::exists(h.file)) << "showing writes nothing";

    // A leading plus is accepted for transpose and stored as 2.
    r = h.cli({"practice", "alpha", "--speed", "75", "--transpose", "+2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("practice Alpha"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("speed 75% transpose +2"), std::string::npos) << r.out;
    // The first two members are speed_pct and transpose, so this is 75 % and +2.
    EXPECT_EQ(h.of("/m/alpha.mp3"), (PracticeSet{75, 2}));
    // Setting one song never creates an entry for another.
    EXPECT_EQ(h.of("/m/beta.mp3"), PracticeSet{});

    // One flag leaves the other value as it was.
    ASSERT_EQ(h.cli({"practice", "alpha", "--transpose", "-12"}).status, 0);
    // -12 is accepted while 13 and -13 are refused in the next test.
    EXPECT_EQ(h.of("/m/alpha.mp3"), (PracticeSet{75, -12}));
    r = h.cli({"practice", "alpha"});
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Alpha\"\nspeed = 75\ntranspose = -12\n\n");
}

// Each case must end with exit 2 and no store file: speeds of 49 and 151, a word, a percent sign,
// a missing value, transposes of ±13 and a fractional transpose.
TEST(CliPractice, BadValuesAreUsageErrorsAndChangeNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "49"},     {"--speed", "151"},     {"--speed", "fast"},    {"--speed"},
        {"--transpose", "13"}, {"--transpose", "-13"}, {"--transpose", "2.5"}, {"--speed", "75%"},
    };
    for (const auto& flags : cases) {
        // A fresh home per case, so a store left by one run cannot be mistaken for another's.
        Home h;
        std::vector<std::string> args{"practice", "alpha"};
        args.insert(args.end(), flags.begin(), flags.end());
        // For {"--speed"} the last element is the flag itself, which still labels the failing
        // case.
        SCOPED_TRACE(flags.back());
        RunResult r = h.cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_FALSE(r.err.empty());
        EXPECT_FALSE(tsup::exists(h.file));
    }
}

// The trainer value is four numbers joined by colons: 70:5:2:100 is shown as starting at 70 %,
// adding 5 % every 2, up to 100 %.
TEST(CliPractice, TuningCountInAndTrainerSetShowAndTurnOff) {
    Home h;
    RunResult r = h.cli({"practice", "alpha", "--cents", "-20", "--count-in", "2", "--trainer", "70:5:2:100"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("cents -20 count-in 2 bars trainer 70% +5% every 2 to 100%"), std::string::npos) << r.out;
    PracticeSet want;
    want.cents = -20;
    want.count_in_bars = 2;
    want.trainer = {70, 5, 2, 100};
    EXPECT_EQ(h.of("/m/alpha.mp3"), want);
    r = h.cli({"practice", "alpha"});
    // The extra fields follow speed and transpose, and the trainer is written back in its quoted
    // colon form.
    EXPECT_EQ(r.out,
              "[[song]]\ntitle = \"Alpha\"\nspeed = 100\ntranspose = 0\ncents = -20\ncount_in_bars = 2\n"
              "trainer = \"70:5:2:100\"\n\n");

    // Off leaves the rest as it was; the song keeps its entry for the tuning.
    ASSERT_EQ(h.cli({"practice", "alpha", "--trainer", "off", "--speed", "80"}).status, 0);
    // An empty trainer is what "off" stores. Cents and count-in stay set, so the song keeps its
    // entry.
    want.trainer = {};
    want.speed_pct = 80;
    EXPECT_EQ(h.of("/m/alpha.mp3"), want);
    // With cents 0, a count-in of 1, speed 100 and the trainer off, every value is at its default,
    // so the store must hold no entry at all.
    ASSERT_EQ(h.cli({"practice", "alpha", "--cents", "0", "--count-in", "1", "--speed", "100"}).status, 0);
    EXPECT_TRUE(practice_load(h.file).empty()) << "a plain song has no entry";
}

// Refused: cents of ±51 or with a fraction, count-ins of 0 or 3, a trainer with three parts, a
// start of 40, a step or interval of 0, an end of 200, the word "on", and any flag without its
// value.
TEST(CliPractice, BadTuningCountInAndTrainerValuesAreUsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"--cents", "51"},
        {"--cents", "-51"},
        {"--cents", "5.5"},
        {"--cents"},
        {"--count-in", "0"},
        {"--count-in", "3"},
        {"--trainer", "70:5:2"},
        {"--trainer", "40:5:2:100"},
        {"--trainer", "70:0:2:100"},
        {"--trainer", "70:5:0:100"},
        {"--trainer", "70:5:2:200"},
        {"--trainer", "on"},
        {"--trainer"},
    };
    for (const auto& flags : cases) {
        Home h;
        // The store already exists here, so comparing its bytes before and after shows that a
        // refused run leaves an existing file unchanged, not just uncreated.
        ASSERT_EQ(h.cli({"practice", "alpha", "--speed", "90"}).status, 0);
        const std::string before = tsup::read_file(h.file);
        std::vector<std::string> args{"practice", "alpha"};
        args.insert(args.end(), flags.begin(), flags.end());
        SCOPED_TRACE(flags.back());
        RunResult r = h.cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("practice SONG"), std::string::npos) << "the usage text: " << r.err;
        EXPECT_EQ(tsup::read_file(h.file), before);
    }
}

TEST(CliPractice, FocusFlagsSetShowAndLeaveTheRestAsItWas) {
    Home h;
    ASSERT_EQ(h.cli({"practice", "alpha", "--speed", "80"}).status, 0);
    RunResult r = h.cli({"practice", "alpha", "--lead", "off", "--bass", "-6", "--channels", "mono"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Once a focus flag is set, the summary lists all four focus values; transpose 0 prints as +0.
    EXPECT_NE(r.out.find("speed 80% transpose +0 lead off bass -6 drums 0 channels mono"), std::string::npos) << r.out;
    // Members in order are speed, transpose, lead, bass, drums and channels; "off" for lead stores
    // kFocusOff.
    EXPECT_EQ(h.of("/m/alpha.mp3"), (PracticeSet{80, 0, kFocusOff, -6, 0, FocusChannels::mono}));
    ASSERT_EQ(h.cli({"practice", "alpha", "--drums", "+3", "--lead", "-24"}).status, 0);
    // Setting drums and lead keeps bass -6 and mono from the previous run; -24 is accepted for
    // lead, while -25 is refused for bass below.
    EXPECT_EQ(h.of("/m/alpha.mp3"), (PracticeSet{80, 0, -24, -6, 3, FocusChannels::mono}));
    r = h.cli({"practice", "alpha"});
    // Focus gains are shown as quoted signed strings, so +3 keeps its plus sign.
    EXPECT_EQ(r.out,
              "[[song]]\ntitle = \"Alpha\"\nspeed = 80\ntranspose = 0\nlead = \"-24\"\nbass = \"-6\"\n"
              "drums = \"+3\"\nchannels = \"mono\"\n\n");
    // Everything back to 0 dB in stereo and speed 100 %: the song's entry goes.
    ASSERT_EQ(h.cli({"practice", "alpha", "--speed", "100", "--lead", "0", "--bass", "0", "--drums", "0", "--channels",
                     "stereo"})
                  .status,
              0);
    EXPECT_TRUE(practice_load(h.file).empty());
}

// A word, 7, -25, a fraction, a unit suffix, a missing value and an unknown channel mode are all
// refused; the error text must name the offending flag.
TEST(CliPractice, BadFocusValuesAreUsageErrorsAndChangeNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"--lead", "loud"}, {"--lead", "7"},        {"--bass", "-25"}, {"--drums", "3.5"},
        {"--drums"},        {"--channels", "both"}, {"--channels"},    {"--lead", "-6dB"},
    };
    for (const auto& flags : cases) {
        Home h;
        std::vector<std::string> args{"practice", "alpha"};
        args.insert(args.end(), flags.begin(), flags.end());
        SCOPED_TRACE(flags.front() + " " + flags.back());
        RunResult r = h.cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(flags.front()), std::string::npos) << r.err;
        EXPECT_FALSE(tsup::exists(h.file));
    }
}

// A speed between steps is stored as the nearest step: 83 becomes 85.
TEST(CliPractice, OffStepSpeedGoesToTheNearestStep) {
    Home h;
    ASSERT_EQ(h.cli({"practice", "beta", "--speed", "83"}).status, 0);
    EXPECT_EQ(h.of("/m/beta.mp3").speed_pct, 85);
}

// No matching song is a failure (exit 1), not a usage error (exit 2).
TEST(CliPractice, NoMatchFailsWithoutWriting) {
    Home h;
    RunResult r = h.cli({"practice", "nothing-like-this", "--speed", "80"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no matching songs"), std::string::npos);
    EXPECT_FALSE(tsup::exists(h.file));
}

// set and practice share one history. After set, practice, set, the first undo reverts the last
// set, the second undo reverts practice to 100 %, and redo brings 60 % back.
TEST(CliPractice, UndoAndRedoStepThroughPracticeWithThePoints) {
    Home h;
    ASSERT_EQ(h.cli({"set", "alpha", "--in", "5"}).status, 0);
    ASSERT_EQ(h.cli({"practice", "alpha", "--speed", "60"}).status, 0);
    ASSERT_EQ(h.cli({"set", "alpha", "--in", "7"}).status, 0);
    RunResult r = h.cli({"history"});
    EXPECT_NE(r.out.find("Practice (1 song)"), std::string::npos) << r.out;

    ASSERT_EQ(h.cli({"undo"}).status, 0);  // the second set
    EXPECT_EQ(h.of("/m/alpha.mp3").speed_pct, 60);
    r = h.cli({"undo"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Practice"), std::string::npos) << r.out;
    EXPECT_EQ(h.of("/m/alpha.mp3").speed_pct, 100);
    ASSERT_EQ(h.cli({"redo"}).status, 0);
    EXPECT_EQ(h.of("/m/alpha.mp3").speed_pct, 60);
}

// An unknown command prints the usage with exit 2, and that usage must carry the practice line.
TEST(CliPractice, UsageNamesTheCommand) {
    Home h;
    RunResult r = h.cli({"help-me"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("practice SONG... [--speed PCT] [--transpose N]"), std::string::npos);
}

}  // namespace
