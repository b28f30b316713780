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

struct ReadCase {
    const char* name;
    const char* text;
    PracticeStore want;
};

TEST(PracticeFile, ReaderIsLenient) {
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
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(practice_parse(c.text), c.want);
    }
}

TEST(PracticeFile, TextRoundTripsAndHasAHeader) {
    PracticeStore s = {{"/m/a \"b\".mp3", {55, 12}}, {"/m/c.flac", {100, -1}}};
    std::string text = practice_text(s);
    EXPECT_EQ(text.rfind("# Lumora Music", 0), 0u);
    EXPECT_EQ(practice_parse(text), s);
}

TEST(PracticeFile, FocusRoundTripsAndSongsWithoutItKeepTheOldRecord) {
    PracticeStore s = {{"/m/a.mp3", {75, 2, kFocusOff, 0, -12, FocusChannels::stereo}},
                       {"/m/b.mp3", {100, 0, 6, -24, 3, FocusChannels::right}},
                       {"/m/c.mp3", {90, -1}}};
    std::string text = practice_text(s);
    EXPECT_EQ(practice_parse(text), s);
    // A song without focus is written exactly as before focus existed, so
    // older readers and files stay as they were.
    EXPECT_NE(text.find("[[song]]\npath = \"/m/c.mp3\"\nspeed = 90\ntranspose = -1\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("lead = \"off\"\nbass = 0\ndrums = -12\nchannels = \"stereo\"\n"), std::string::npos) << text;
}

TEST(PracticeFile, MissingFileIsPlain) {
    StateHome h;
    EXPECT_TRUE(practice_load(practice_file()).empty());
    EXPECT_EQ(practice_of({}, "/m/a.mp3"), PracticeSet{});
}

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
    StateHome h;
    IoStore pts = {{"/m/a.mp3", {1.0f, -1.0f}}};
    for (int n : {1, 2}) {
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
        ASSERT_TRUE(set_speed(song, 80).ok) << c.what;
        ASSERT_TRUE(set_speed(song, 90).ok) << c.what;
        const std::string points_before = tsup::read_file(io_store_file());
        const std::string practice_before = tsup::read_file(practice_file());
        HistPos pos = hist_pos_load();
        tsup::write_file(hist_entry(pos.cur + 1), "in the way");
        EXPECT_FALSE(c.edit()) << c.what;
        EXPECT_FALSE(c.changed()) << c.what << ": a change without its undo step was kept";
        EXPECT_EQ(tsup::read_file(io_store_file()), points_before) << c.what;
        EXPECT_EQ(tsup::read_file(practice_file()), practice_before) << c.what;
    }
}
