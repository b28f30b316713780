// practice.toml: the lenient reader, the writer, the one locked edit and its
// place in the undo history next to the points.
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/history.h"
#include "core/points.h"
#include "core/points_edit.h"
#include "core/practice_edit.h"
#include "core/state.h"
#include "support/points_support.h"

using tsup::StateHome;

namespace {

// One lenient-read case: a name that SCOPED_TRACE prints on failure, the raw practice.toml text,
// and the whole store the parser must return for it.
struct ReadCase {
    const char* name;
    const char* text;
    PracticeStore want;
};

TEST(PracticeFile, ReaderIsLenient) {
    // Worked limits from the table: speed 999 becomes 150 and transpose -40 becomes -12; speed 77
    // snaps to 75; a level below -24 becomes kFocusOff and lead 40 becomes 6. A speed too large to
    // read leaves the default, so that entry is all defaults and is dropped like the "plain
    // entries" case. Keys before the first [[song]] are ignored.
    const ReadCase cases[] = {
        {"empty", "", {}},
        {"one song", "[[song]]\npath = \"/m/a.mp3\"\nspeed = 75\ntranspose = -2\n", {{"/m/a.mp3", {75, -2}}}},
        {"speed only", "[[song]]\npath = \"/m/a.mp3\"\nspeed = 120\n", {{"/m/a.mp3", {120, 0}}}},
        {"out of range is clamped", "[[song]]\npath = \"/a\"\nspeed = 999\ntranspose = -40\n", {{"/a", {150, -12}}}},
        {"off the step goes to the nearest", "[[song]]\npath = \"/a\"\nspeed = 77\n", {{"/a", {75, 0}}}},
        {"not a number keeps the default",
         "[[song]]\npath = \"/a\"\nspeed = fast\ntranspose = -3\n",
         {{"/a", {100, -3}}}},
        {"huge number", "[[song]]\npath = \"/a\"\nspeed = 99999999999999999999999\n", {}},
        {"plain entries are dropped", "[[song]]\npath = \"/a\"\nspeed = 100\ntranspose = 0\n", {}},
        {"no path", "[[song]]\nspeed = 80\n", {}},
        {"keys before any record", "speed = 80\n[[song]]\npath = \"/a\"\ntranspose = 3\n", {{"/a", {100, 3}}}},
        {"later record wins",
         "[[song]]\npath = \"/a\"\nspeed = 80\n[[song]]\npath = \"/a\"\nspeed = 90\n",
         {{"/a", {90, 0}}}},
        {"comments, junk, CRLF, unknown keys",
         "# x\r\n[[song]]\r\npath = \"/a b\"\r\ngarbage\r\nvolume = 3\r\ntranspose = +5\r\n",
         {{"/a b", {100, 5}}}},
        {"escaped quotes in paths", "[[song]]\npath = \"/m/\\\"q\\\".mp3\"\nspeed = 60\n", {{"/m/\"q\".mp3", {60, 0}}}},
        {"binary noise", "\x01\x02[[song]]\xff\npath = \"\nspeed = = =\n", {}},
        {"focus levels and channels",
         "[[song]]\npath = \"/a\"\nlead = \"off\"\nbass = -6\ndrums = +3\nchannels = \"left\"\n",
         {{"/a", {100, 0, kFocusOff, -6, 3, FocusChannels::left}}}},
        {"focus alone keeps the entry",
         "[[song]]\npath = \"/a\"\nchannels = \"mono\"\n",
         {{"/a", {100, 0, 0, 0, 0, FocusChannels::mono}}}},
        {"focus clamped: above +6, below -24 is off",
         "[[song]]\npath = \"/a\"\nlead = 40\nbass = -30\n",
         {{"/a", {100, 0, 6, kFocusOff, 0}}}},
        {"bad focus values keep the default",
         "[[song]]\npath = \"/a\"\nspeed = 80\nlead = loud\ndrums = \nchannels = \"surround\"\n",
         {{"/a", {80, 0}}}},
        {"bare off", "[[song]]\npath = \"/a\"\ndrums = off\n", {{"/a", {100, 0, 0, 0, kFocusOff}}}},
    };
    // The store is compared as a whole, so a stray or missing entry fails the case as surely as a
    // wrong value.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(practice_parse(c.text), c.want);
    }
}

TEST(PracticeFile, TextRoundTripsAndHasAHeader) {
    // The quotes in the first path exercise escaping on write, and 12 is the top of the transpose
    // range.
    PracticeStore s = {{"/m/a \"b\".mp3", {55, 12}}, {"/m/c.flac", {100, -1}}};
    std::string text = practice_text(s);
    // rfind with start 0 is a prefix test: the text must open with the header comment line.
    EXPECT_EQ(text.rfind("# Lumora Music", 0), 0u);
    EXPECT_EQ(practice_parse(text), s);
}

TEST(PracticeFile, FocusRoundTripsAndSongsWithoutItKeepTheOldRecord) {
    // The first song has every focus field set, the second sits on the level limits 6 and -24 with
    // one channel, and the third has no focus at all.
    PracticeStore s = {{"/m/a.mp3", {75, 2, kFocusOff, 0, -12, FocusChannels::stereo}},
                       {"/m/b.mp3", {100, 0, 6, -24, 3, FocusChannels::right}},
                       {"/m/c.mp3", {90, -1}}};
    std::string text = practice_text(s);
    EXPECT_EQ(practice_parse(text), s);
    // A song without focus is written exactly as before focus existed, so
    // older readers and files stay as they were.
    EXPECT_NE(text.find("[[song]]\npath = \"/m/c.mp3\"\nspeed = 90\ntranspose = -1\n\n"), std::string::npos) << text;
    // Focus keys follow transpose in a fixed order. An off level is written as the quoted word
    // "off", and a zero level is still written once any focus field is set.
    EXPECT_NE(text.find("lead = \"off\"\nbass = 0\ndrums = -12\nchannels = \"stereo\"\n"), std::string::npos) << text;
}

// Starts from a default PracticeSet, so transpose and the focus fields stay at their defaults and
// only the four given fields differ.
PracticeSet with_more(int speed, int cents, int bars, PracticeTrainer trainer) {
    PracticeSet p;
    p.speed_pct = speed;
    p.cents = cents;
    p.count_in_bars = bars;
    p.trainer = trainer;
    return p;
}

// Tuning, count-in length and trainer travel through the file; a song that
// uses none of them is written exactly as before they existed, and a reader
// that only knows speed and transpose still finds them among the new keys.
TEST(PracticeFile, TuningCountInAndTrainerRoundTripBesideTheOldRecord) {
    // Song a sets only cents and song b only two count-in bars; the default is one bar, as the
    // lenient-read cases show. Song c sets everything and song d none of the new fields.
    const PracticeStore s = {{"/m/a.mp3", with_more(100, -20, 1, {})},
                             {"/m/b.mp3", with_more(100, 0, 2, {})},
                             {"/m/c.mp3", with_more(90, 7, 2, {70, 5, 2, 100})},
                             {"/m/d.mp3", {90, -1}}};
    const std::string text = practice_text(s);
    EXPECT_EQ(practice_parse(text), s);
    EXPECT_NE(text.find("[[song]]\npath = \"/m/d.mp3\"\nspeed = 90\ntranspose = -1\n\n"), std::string::npos) << text;
    // For song c, transpose 0 is still written, and the new keys come after it in this order with
    // the trainer's four values.
    EXPECT_NE(text.find("speed = 90\ntranspose = 0\ncents = 7\ncount_in_bars = 2\ntrainer_start = 70\ntrainer_step = "
                        "5\ntrainer_every = 2\ntrainer_target = 100\n"),
              std::string::npos)
        << text;
    // What a reader without the new keys makes of it: they are skipped.
    std::string old_view;
    // Splits the text into lines and keeps every line except those starting with the new key
    // names, as a reader that predates them would see the file.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("cents", 0) == 0 || line.rfind("count_in", 0) == 0 || line.rfind("trainer", 0) == 0) continue;
        old_view += line + "\n";
    }
    // Without the new keys, song c reads back as just speed 90 and transpose 0.
    EXPECT_EQ(practice_of(practice_parse(old_view), "/m/c.mp3"), (PracticeSet{90, 0}));
}

TEST(PracticeFile, NewKeysAreReadLeniently) {
    // Worked clamps: cents -80 becomes -50 and 7 bars become 2. The trainer goes 300→150 start,
    // 0→1 step, 500→99 every and 10→50 target. Missing trainer keys default to step 5, every 2,
    // target 100. A start below 50 turns the trainer off, and the all-default entry is dropped.
    const ReadCase cases[] = {
        {"cents clamped", "[[song]]\npath = \"/a\"\ncents = -80\n", {{"/a", with_more(100, -50, 1, {})}}},
        {"bars clamped", "[[song]]\npath = \"/a\"\ncount_in_bars = 7\n", {{"/a", with_more(100, 0, 2, {})}}},
        {"bad cents keep the default", "[[song]]\npath = \"/a\"\nspeed = 80\ncents = sharp\n", {{"/a", {80, 0}}}},
        {"trainer with defaults for missing keys",
         "[[song]]\npath = \"/a\"\ntrainer_start = 60\n",
         {{"/a", with_more(100, 0, 1, {60, 5, 2, 100})}}},
        {"trainer values clamped",
         "[[song]]\npath = \"/a\"\ntrainer_start = 300\ntrainer_step = 0\ntrainer_every = 500\ntrainer_target = 10\n",
         {{"/a", with_more(100, 0, 1, {150, 1, 99, 50})}}},
        {"trainer start below 50 is off", "[[song]]\npath = \"/a\"\ntrainer_start = 20\n", {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(practice_parse(c.text), c.want);
    }
}

// The trainer's speed and pass after so many completed passes.
TEST(PracticeTrainer, StepsTowardTheTargetAndStayThere) {
    // A trainer (start, step, every, target), the number of passes already completed, and the
    // speed, pass number and done flag expected next.
    struct Case {
        const char* name;
        PracticeTrainer t;
        long long passes;
        TrainerAt want;
    };
    // Traced for {70, 5, 2, 100}: after 11 passes, 11/2 = 5 steps give 95 and the pass is 11%2+1 =
    // 2. After 12 passes, 6 steps reach 100, which is done with the pass reset to 1. With a step
    // of 20, 70+2·20 = 110 clamps to 100. A start above the target steps down, and 2^62 passes
    // must still land on the target.
    const Case cases[] = {
        {"first pass", {70, 5, 2, 100}, 0, {70, 1, false}},
        {"second pass at the start", {70, 5, 2, 100}, 1, {70, 2, false}},
        {"a step after every 2", {70, 5, 2, 100}, 2, {75, 1, false}},
        {"reaches the target exactly", {70, 5, 2, 100}, 12, {100, 1, true}},
        {"stays at the target", {70, 5, 2, 100}, 1000, {100, 1, true}},
        {"one before the target", {70, 5, 2, 100}, 11, {95, 2, false}},
        {"every 1", {70, 10, 1, 100}, 1, {80, 1, false}},
        {"every 1, at the target", {70, 10, 1, 100}, 3, {100, 1, true}},
        {"every 3, mid-way", {60, 10, 3, 90}, 4, {70, 2, false}},
        {"every 3, third pass", {60, 10, 3, 90}, 5, {70, 3, false}},
        {"a step overshooting the target clamps", {70, 20, 1, 100}, 2, {100, 1, true}},
        {"before the overshoot", {70, 20, 1, 100}, 1, {90, 1, false}},
        {"downward", {120, 10, 1, 100}, 1, {110, 1, false}},
        {"downward clamps", {120, 15, 1, 100}, 2, {100, 1, true}},
        {"start at the target", {100, 5, 2, 100}, 0, {100, 1, true}},
        {"huge pass counts", {50, 1, 1, 150}, 1LL << 62, {150, 1, true}},
        {"off", {}, 5, {100, 1, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fields are compared one by one, so TrainerAt needs no equality operator here.
        const TrainerAt at = practice_trainer_at(c.t, c.passes);
        EXPECT_EQ(at.speed_pct, c.want.speed_pct);
        EXPECT_EQ(at.pass, c.want.pass);
        EXPECT_EQ(at.done, c.want.done);
    }
}

TEST(PracticeTrainer, TextParsesStrictly) {
    struct Case {
        const char* text;
        bool ok;
        PracticeTrainer want;
    };
    // The format is start:step:every:target with exactly four unsigned fields. The rejections set
    // the ranges: start at least 50, target at most 150, step and every at least 1. No spaces,
    // other separators, trailing characters or overflowing numbers are accepted.
    const Case cases[] = {
        {"70:5:2:100", true, {70, 5, 2, 100}},
        {"120:10:1:80", true, {120, 10, 1, 80}},
        {"50:100:99:150", true, {50, 100, 99, 150}},
        {"70:5:2", false, {}},
        {"70:5:2:100:1", false, {}},
        {"40:5:2:100", false, {}},
        {"70:0:2:100", false, {}},
        {"70:5:0:100", false, {}},
        {"70:5:2:160", false, {}},
        {"70:-5:2:100", false, {}},
        {"70;5;2;100", false, {}},
        {"", false, {}},
        {"70:5:2:100x", false, {}},
        {" 70:5:2:100", false, {}},
        {"99999999999999999999:5:2:100", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PracticeTrainer t;
        // An accepted text must fill every field and must write back as the same text, so parse
        // and print are exact inverses on valid input.
        EXPECT_EQ(practice_trainer_parse(c.text, t), c.ok);
        if (c.ok) {
            EXPECT_EQ(t, c.want);
            EXPECT_EQ(practice_trainer_text(t), c.text);
        }
    }
}

TEST(PracticeFile, MissingFileIsPlain) {
    // With a fresh state home there is no practice file, and a load yields an empty store rather
    // than an error.
    StateHome h;
    EXPECT_TRUE(practice_load(practice_file()).empty());
    // A song missing from the store reads as the default PracticeSet.
    EXPECT_EQ(practice_of({}, "/m/a.mp3"), PracticeSet{});
}

// An edit of one song that sets the speed and returns true from the change. It is recorded under
// the given label, which hist_undo and hist_redo hand back.
PracticeEditResult set_speed(const std::string& song, int pct, const std::string& label = "Practice") {
    PracticeEditRequest req;
    req.songs = {song};
    req.change = [pct](const std::string&, PracticeSet& s) {
        s.speed_pct = pct;
        return true;
    };
    req.label = label;
    return practice_edit(req);
}

// Traced: 70 then 85 are saved; undo gives 70, a second undo gives 100, the default from before
// the song had an entry, and redo gives 70 again.
TEST(PracticeEdit, SavesAndUndoRedoBringItBack) {
    StateHome h;
    ASSERT_TRUE(set_speed("/m/a.mp3", 70).ok);
    ASSERT_TRUE(set_speed("/m/a.mp3", 85).ok);
    EXPECT_EQ(practice_of(practice_load(practice_file()), "/m/a.mp3").speed_pct, 85);
    EXPECT_EQ(hist_undo(), "Practice");
    EXPECT_EQ(practice_of(practice_load(practice_file()), "/m/a.mp3").speed_pct, 70);
    EXPECT_EQ(hist_undo(), "Practice");
    EXPECT_EQ(practice_of(practice_load(practice_file()), "/m/a.mp3").speed_pct, 100);
    EXPECT_EQ(hist_redo(), "Practice");
    EXPECT_EQ(practice_of(practice_load(practice_file()), "/m/a.mp3").speed_pct, 70);
}

// Steps recorded before practice settings were kept in the history hold
// only the points: stepping through them leaves practice.toml alone.
TEST(PracticeEdit, OldStepsLeavePracticeAlone) {
    // Builds two history snapshots by hand, each holding only io_points.toml and meta.toml, and
    // puts the position at entry 2 of 2. The practice file is saved after them.
    StateHome h;
    IoStore pts = {{"/m/a.mp3", {1.0f, -1.0f}}};
    for (int n : {1, 2}) {
        // Only the second snapshot moves the in point, to 2, so undoing to entry 1 visibly
        // restores 1.
        if (n == 2) pts["/m/a.mp3"].in = 2.0f;
        std::string dir = hist_entry(n);
        ASSERT_TRUE(state_write(dir + "/io_points.toml", io_store_text(pts)));
        ASSERT_TRUE(state_write(dir + "/meta.toml", state_meta(n == 1 ? "Start" : "Set")));
    }
    ASSERT_TRUE(io_store_save(pts, io_store_file()));
    ASSERT_TRUE(hist_pos_save({2, 2}));
    ASSERT_TRUE(practice_save({{"/m/a.mp3", {60, 0}}}, practice_file()));
    EXPECT_EQ(hist_undo(), "Set");
    EXPECT_FLOAT_EQ(io_store_load(io_store_file())["/m/a.mp3"].in, 1.0f);
    EXPECT_EQ(practice_of(practice_load(practice_file()), "/m/a.mp3").speed_pct, 60);
}

TEST(PracticeEdit, UnreadableFileIsNeverSavedOver) {
    StateHome h;
    ASSERT_TRUE(practice_save({{"/m/a.mp3", {60, 0}}}, practice_file()));
    std::string before = tsup::read_file(practice_file());
    ::chmod(practice_file().c_str(), 0);
    if (::access(practice_file().c_str(), R_OK) == 0) GTEST_SKIP() << "running as root";
    PracticeEditResult r = set_speed("/m/b.mp3", 80);
    ::chmod(practice_file().c_str(), 0644);
    // The edit must fail with a message and leave the unreadable file byte for byte as it was,
    // instead of replacing it with a store that holds only song b.
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(tsup::read_file(practice_file()), before);
}

}  // namespace

// One rule for both edits the history keeps: when the step cannot be
// recorded, the change is not kept (undo could never take it back), and the
// result says so instead of success. Two steps in, the third snapshot's
// folder is blocked by a plain file of its name.
TEST(HistStepRule, AFailedStepKeepsNeitherPointsNorPractice) {
    // One kind of edit run against a blocked history: `edit` performs it and `changed` reports
    // whether the saved file took it.
    struct Case {
        const char* what;
        std::function<bool()> edit;     // the change; its `ok`
        std::function<bool()> changed;  // whether the file shows it
    };
    const std::string song = "/m/a.mp3";
    const Case cases[] = {
        {"practice", [&] { return set_speed(song, 60).ok; },
         [&] { return practice_of(practice_load(practice_file()), song).speed_pct == 60; }},
        {"points",
         [&] {
             IoEditRequest req;
             req.songs = {song};
             // Returning IoVerdict::Write asks for the changed point to be saved.
             req.change = [](const std::string&, IoSaved& p) {
                 p.in = 7.0f;
                 return IoVerdict::Write;
             };
             req.label = "Set In";
             return io_points_edit(req).ok;
         },
         [&] {
             IoStore s = io_store_load(io_store_file());
             return s.count(song) != 0 && s.at(song).in == 7.0f;
         }},
    };
    for (const Case& c : cases) {
        StateHome h;
        // Two successful edits first, so history holds entries and both files exist with known
        // contents to compare against.
        ASSERT_TRUE(set_speed(song, 80).ok) << c.what;
        ASSERT_TRUE(set_speed(song, 90).ok) << c.what;
        const std::string points_before = tsup::read_file(io_store_file());
        const std::string practice_before = tsup::read_file(practice_file());
        HistPos pos = hist_pos_load();
        // A plain file at the path of the next snapshot folder keeps that snapshot from being
        // made.
        tsup::write_file(hist_entry(pos.cur + 1), "in the way");
        EXPECT_FALSE(c.edit()) << c.what;
        EXPECT_FALSE(c.changed()) << c.what << ": a change without its undo step was kept";
        // Both files must be unchanged whichever edit failed, so a failed practice step cannot
        // touch the points and the reverse.
        EXPECT_EQ(tsup::read_file(io_store_file()), points_before) << c.what;
        EXPECT_EQ(tsup::read_file(practice_file()), practice_before) << c.what;
    }
}
