// The I/O editing mode on a real AppState with a manual engine: setting,
// nudging, undo per song, the points file in step both ways (with the two
// repairs of the watcher), saving only the loaded song, and the span the
// engine is given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/playback/playback.h"
#include "core/history_locked.h"
#include "core/points_edit.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct IoMode : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    std::string a = home.dir / "a.wav", b = home.dir / "b.wav";

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        for (const std::string& p : {a, b}) {
            tsup::write_wav_const(p, kRate * 30, kRate, 0.25);
            Track t;
            t.path = p;
            t.title = p == a ? "A" : "B";
            t.duration = 30;
            s.library.tracks.push_back(t);
        }
        play(0);
    }
    void play(int32_t i) {
        ASSERT_EQ(track_start(s, i, 0), i);
        io_tick(s);
    }
    void at(float t) { s.playback.player.seek(t); }
    void tick() { io_tick(s); }
    // What the file holds now.
    IoSaved on_disk(const std::string& song) {
        IoStore st = io_store_load(io_store_file());
        return st.count(song) ? st[song] : IoSaved{};
    }
    // The file once the change waiting for its pause is written.
    IoSaved file(const std::string& song) {
        io_persist_wait(s);
        return on_disk(song);
    }
    // What the command line does: one song's points through the one writer.
    void tool_sets(const std::string& song, float in, float out) {
        IoEditRequest req;
        req.songs = {song};
        req.change = [&](const std::string&, IoSaved& p) {
            p = {in, out};
            return IoVerdict::Write;
        };
        req.checkpoint = true;
        req.label = "Set I/O (1 song)";
        ASSERT_TRUE(io_points_edit(req).ok);
    }
};

void expect_points(const IoSaved& p, float in, float out, const char* note = "") {
    EXPECT_FLOAT_EQ(p.in, in) << note;
    EXPECT_FLOAT_EQ(p.out, out) << note;
}

TEST_F(IoMode, EditsReachTheFile) {
    at(5);
    io_set_in(s);
    tick();
    expect_points(file(a), 5, -1);
    at(12);
    io_set_out(s);
    tick();
    expect_points(file(a), 5, 12);
    io_nudge(s, true, 0.5f);
    io_nudge(s, false, -0.05f);
    tick();
    expect_points(file(a), 4.95f, 12.5f);
    io_undo(s);
    tick();
    expect_points(file(a), 5, 12.5f);
    EXPECT_EQ(s.io.message, "Undo");
    io_redo(s);
    tick();
    expect_points(file(a), 4.95f, 12.5f);
    io_clear(s);
    tick();
    io_persist_wait(s);
    EXPECT_EQ(io_store_load(io_store_file()).count(a), 0u) << "a song without points has no entry";
    EXPECT_EQ(s.io.message, "Cleared (Ctrl+Z to undo)");
    io_undo(s);
    tick();
    expect_points(file(a), 4.95f, 12.5f);
    io_redo(s);
    io_redo(s);
    EXPECT_EQ(s.io.message, "Nothing to redo");
}

TEST_F(IoMode, RefusalsExplainThemselvesAndChangeNothing) {
    at(0.05f);
    io_set_in(s);
    EXPECT_EQ(s.io.message, "At song start - In not needed");
    io_set_out(s);
    EXPECT_EQ(s.io.message, "Too early for Out");
    io_nudge(s, false, 0.5f);
    EXPECT_EQ(s.io.message, "Set In (I) first");
    io_toggle_loop(s);
    EXPECT_EQ(s.io.message, "Set Out (O) to loop");
    io_undo(s);
    EXPECT_EQ(s.io.message, "Nothing to undo");
    tick();
    EXPECT_EQ(io_store_load(io_store_file()).count(a), 0u);
    at(20);
    io_set_out(s);
    at(25);
    io_set_in(s);
    EXPECT_EQ(s.io.message, "Out cleared (was before In)");
    expect_points((IoSaved{s.io_in, s.io_out}), 25, -1);
}

TEST_F(IoMode, EverySongKeepsItsOwnUndoUntilExit) {
    at(3);
    io_set_in(s);
    play(1);
    expect_points((IoSaved{s.io_in, s.io_out}), -1, -1);
    at(4);
    io_set_in(s);
    tick();
    play(0);
    expect_points((IoSaved{s.io_in, s.io_out}), 3, -1);
    io_undo(s);
    tick();
    expect_points(file(a), -1, -1);
    expect_points(file(b), 4, -1, "the other song's points stay");
    play(1);
    io_undo(s);
    tick();
    expect_points(file(b), -1, -1);
}

TEST_F(IoMode, PointsFromTheToolShowAndCtrlZPutsBackThePlayers) {
    at(2);
    io_set_in(s);
    tick();
    tool_sets(a, 6, 9);
    tick();
    expect_points((IoSaved{s.io_in, s.io_out}), 6, 9);
    EXPECT_EQ(s.io.message, "Points updated from CLI (Ctrl+Z undoes)");
    io_undo(s);
    tick();
    expect_points(file(a), 2, -1);
    // A change of another song is taken in quietly: it shows when that song plays.
    tool_sets(b, 7, -1);
    tick();
    EXPECT_EQ(s.io.message, "Undo");
    EXPECT_FLOAT_EQ(io_start_at(s, b), 7);
}

// Repair: the points file first written after the player started was only
// "seen" by the literal rule (its first modification time remembered), so
// the tool's points never reached the player.
TEST_F(IoMode, APointsFileThatAppearsAfterStartIsTakenOver) {
    ASSERT_FALSE(tsup::exists(io_store_file()));
    tick();
    tool_sets(a, 1.5f, 8);
    tick();
    expect_points((IoSaved{s.io_in, s.io_out}), 1.5f, 8);
    EXPECT_EQ(s.io.message, "Points updated from CLI (Ctrl+Z undoes)");
}

// Repair: a change seen during a handle drag was remembered as seen and
// never loaded; now it is loaded once the drag ends.
TEST_F(IoMode, AChangeSeenDuringADragIsTakenAfterIt) {
    at(5);
    io_set_in(s);
    tick();
    s.io.dragging = true;  // as the handle sets it while held
    tool_sets(a, 3, 11);
    tick();
    tick();
    expect_points((IoSaved{s.io_in, s.io_out}), 5, -1, "not while the handle is held");
    s.io.dragging = false;  // released where it began: nothing of its own to apply
    tick();
    expect_points((IoSaved{s.io_in, s.io_out}), 3, 11);
    expect_points(file(a), 3, 11);
}

TEST_F(IoMode, SavingWaitsForABusyLockWithoutHoldingTheFrame) {
    tick();
    tool_sets(b, 2, 4);
    at(6);
    {
        HistLock tool;
        io_set_in(s);
        auto t0 = std::chrono::steady_clock::now();
        tick();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
        expect_points(on_disk(a), -1, -1);
    }
    tick();
    expect_points(file(a), 6, -1);
    expect_points(file(b), 2, 4, "only the loaded song was written");
}

TEST_F(IoMode, AFailedSaveIsShownAndTriedAgainOnTheNextChange) {
    tick();
    at(6);
    io_set_in(s);
    {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit old{}, lim{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        lim = old;
        lim.rlim_cur = 16;  // no points file fits
        ::setrlimit(RLIMIT_FSIZE, &lim);
        io_persist_wait(s);  // the save the pause after the change starts
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    EXPECT_NE(s.io.message.find("Points not saved"), std::string::npos) << s.io.message;
    EXPECT_FALSE(tsup::exists(io_store_file()));
    tick();  // the same points are not written again every frame
    EXPECT_FALSE(tsup::exists(io_store_file()));
    io_nudge(s, false, 0.5f);
    tick();
    expect_points(file(a), 6.5f, -1);
}

TEST_F(IoMode, TheEngineLoopsInLoopModeAndEndsAtOutOutsideTheMode) {
    at(2);
    io_set_in(s);
    at(9);
    io_set_out(s);
    s.io.settings.fade_in_ms = 15;
    s.io.settings.fade_out_ms = 25;
    struct Case {
        const char* what;
        bool mode, loop, drag;
        PlaySpan want;
    };
    const Case cases[] = {
        {"playing outside the mode ends at Out", false, false, false, {0, 9, false, 0, 25}},
        {"editing plays on past Out", true, false, false, {}},
        {"looping in the mode", true, true, false, {2, 9, true, 15, 25}},
        {"looping outside the mode", false, true, false, {2, 9, true, 15, 25}},
        {"a held handle stops both", false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.io.active = c.mode;
        s.io_loop = c.loop;
        s.io.dragging = c.drag;
        io_loop_tick(s);
        EXPECT_TRUE(s.playback.player.span() == c.want);
    }
    s.io.dragging = false;
    play(1);
    EXPECT_FALSE(s.io_loop) << "a song change ends the loop";
    EXPECT_TRUE(s.playback.player.span() == PlaySpan{});
}

TEST_F(IoMode, SongsStartAtTheirInWithItsFade) {
    tool_sets(b, 4.5f, -1);
    play(1);
    EXPECT_NEAR(s.playback.player.position_sec(), 4.5f, 1.0f / kRate);
    EXPECT_FLOAT_EQ(io_start_at(s, a), 0);
    EXPECT_EQ(io_fade_in_ms(s), 10u);
}

TEST_F(IoMode, TimesAndRanges) {
    EXPECT_EQ(io_fmt_time(-1), "--");
    EXPECT_EQ(io_fmt_time(65.5f), "1:05.5");
    EXPECT_EQ(io_fmt_time(59.97f), "1:00.0");
    int32_t i = -1;
    float in = 0, out = 0;
    ASSERT_TRUE(io_resolve_range(s, i, in, out));
    EXPECT_EQ(i, 0);
    EXPECT_FLOAT_EQ(in, 0);
    EXPECT_NEAR(out, 30, 0.01);
    playback_set(s, -1);
    EXPECT_FALSE(io_resolve_range(s, i, in, out));
}

}  // namespace
