// The one points writer: fresh reads under the history lock, only the named
// songs change, refusals and failed writes leave the file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/history.h"
#include "core/history_locked.h"
#include "core/points_edit.h"
#include "support/points_support.h"

using tsup::StateHome;

namespace {

struct Edit : StateHome {
    std::string file = io_store_file();
    Edit() {
        IoStore s;
        s["/m/a.mp3"] = {1, 10};
        s["/m/b.mp3"] = {2, 20};
        s["/m/c.mp3"] = {3, -1};
        EXPECT_TRUE(io_store_save(s, file));
    }
    IoStore now() const { return io_store_load(file); }
};

IoEditRequest set_in(std::vector<std::string> songs, float in) {
    IoEditRequest r;
    r.songs = std::move(songs);
    r.change = [in](const std::string&, IoSaved& p) {
        p.in = in;
        return IoVerdict::Write;
    };
    return r;
}

TEST(PointsEdit, ChangesOnlyTheNamedSongsAsOneHistoryStep) {
    Edit e;
    IoEditRequest req = set_in({"/m/a.mp3", "/m/new.mp3"}, 5);
    req.checkpoint = true;
    req.label = "Set I/O (2 songs)";
    IoEditResult r = io_points_edit(req);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.changed, 2);
    IoStore s = e.now();
    EXPECT_EQ(s.size(), 4u);
    EXPECT_FLOAT_EQ(s["/m/a.mp3"].in, 5);
    EXPECT_FLOAT_EQ(s["/m/a.mp3"].out, 10);
    EXPECT_FLOAT_EQ(s["/m/new.mp3"].in, 5);
    EXPECT_FLOAT_EQ(s["/m/b.mp3"].in, 2);
    EXPECT_EQ(io_store_text(r.store), tsup::read_file(e.file));  // the result is the file
    EXPECT_EQ(r.stamp, io_file_stamp(e.file));
    EXPECT_EQ(hist_undo(), "Set I/O (2 songs)");
    EXPECT_FLOAT_EQ(e.now()["/m/a.mp3"].in, 1);
}

TEST(PointsEdit, ClearedSongsLoseTheirEntryAndNoChangeWritesNothing) {
    Edit e;
    IoEditRequest req;
    req.songs = {"/m/c.mp3", "/m/none.mp3"};
    req.change = [](const std::string&, IoSaved& p) {
        p = IoSaved{};
        return IoVerdict::Write;
    };
    IoEditResult r = io_points_edit(req);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.changed, 1);
    EXPECT_EQ(e.now().count("/m/c.mp3"), 0u);

    IoFileStamp before = io_file_stamp(e.file);
    r = io_points_edit(req);  // nothing left to clear
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.changed, 0);
    EXPECT_EQ(io_file_stamp(e.file), before);
}

// Any refusal, and any pair that is not valid, stops the whole edit before
// a byte is written, also for the songs handled before it.
TEST(PointsEdit, RefusalsAndInvalidPairsWriteNothing) {
    struct Case {
        const char* what;
        float in, out;
        IoVerdict verdict;
    };
    const Case cases[] = {
        {"refused", 4, 40, IoVerdict::Refuse},           {"In after Out", 30, 20, IoVerdict::Write},
        {"In at Out", 20, 20, IoVerdict::Write},         {"not a number", NAN, 20, IoVerdict::Write},
        {"infinite Out", 1, INFINITY, IoVerdict::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edit e;
        std::string before = tsup::read_file(e.file);
        IoEditRequest req;
        req.songs = {"/m/a.mp3", "/m/b.mp3"};
        req.checkpoint = true;
        req.label = "Set";
        req.change = [&](const std::string& song, IoSaved& p) {
            if (song == "/m/a.mp3") {
                p.in = 0.5f;
                return IoVerdict::Write;
            }
            p = {c.in, c.out};
            return c.verdict;
        };
        IoEditResult r = io_points_edit(req);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(tsup::read_file(e.file), before);
        EXPECT_NE(hist_undo_label(), "Set");
    }
}

// The lost update of the old "Clear I/O": it read the file, then waited for
// the lock while a set command of another song committed, then saved what
// it had read. Here the test holds the lock, as the set command would, and
// commits its change while the edit waits.
TEST(PointsEdit, ReadsTheFileOnlyOnceItHoldsTheLock) {
    Edit e;
    std::thread clear;
    {
        HistLock tool;
        clear = std::thread([] {
            IoEditRequest req = set_in({"/m/a.mp3"}, -1);
            req.checkpoint = true;
            req.label = "Clear I/O (1 song)";
            EXPECT_TRUE(io_points_edit(req).ok);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        IoStore s = io_store_load(e.file);
        s["/m/b.mp3"].in = 7;
        ASSERT_TRUE(io_store_save(s, e.file));
        ASSERT_TRUE(hist_commit_locked("Set I/O (1 song)"));
    }
    clear.join();
    IoStore s = e.now();
    EXPECT_FLOAT_EQ(s["/m/b.mp3"].in, 7);
    EXPECT_FLOAT_EQ(s["/m/a.mp3"].in, -1);
    EXPECT_FLOAT_EQ(s["/m/a.mp3"].out, 10);
}

TEST(PointsEdit, WithoutWaitingABusyLockIsReportedAndNothingWritten) {
    Edit e;
    std::string before = tsup::read_file(e.file);
    IoEditRequest req = set_in({"/m/a.mp3"}, 4);
    req.wait = false;
    {
        HistLock other;
        IoEditResult r = io_points_edit(req);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.busy);
        EXPECT_EQ(tsup::read_file(e.file), before);
    }
    EXPECT_TRUE(io_points_edit(req).ok);
    EXPECT_FLOAT_EQ(e.now()["/m/a.mp3"].in, 4);
}

TEST(PointsEdit, AFileThatCannotBeReadIsNeverSavedOver) {
    StateHome home;
    std::string file = io_store_file();
    tsup::write_file(file + "/keep", "x");  // a folder where the file belongs
    IoEditResult r = io_points_edit(set_in({"/m/a.mp3"}, 4));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("could not read"), std::string::npos);
    EXPECT_EQ(tsup::read_file(file + "/keep"), "x");
}

// A write limit (which holds for root too) makes the saves fail with EFBIG.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

TEST(PointsEdit, FailedWritesAreErrorsAndLeaveTheFile) {
    struct Case {
        const char* what;
        bool checkpoint;
        const char* error;
    };
    const Case cases[] = {
        {"points save", false, "could not save"},
        {"history snapshot", true, "undo history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edit e;
        std::string before = tsup::read_file(e.file);
        IoEditRequest req = set_in({"/m/a.mp3"}, 4);
        req.checkpoint = c.checkpoint;
        IoEditResult r;
        {
            FileSizeLimit limit(64);
            r = io_points_edit(req);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(tsup::read_file(e.file), before);
        EXPECT_EQ(hist_pos_load().cur, 0);  // no step points at a missing snapshot
    }
}

TEST(PointsEdit, StampTellsEverySaveApart) {
    Edit e;
    IoFileStamp a = io_file_stamp(e.file);
    EXPECT_EQ(a, io_file_stamp(e.file));
    // Same size, and quite possibly the same clock tick: the inode differs.
    IoEditResult r = io_points_edit(set_in({"/m/a.mp3"}, 6));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.stamp, a);
    EXPECT_EQ(io_file_stamp(e.dir / "nothing"), IoFileStamp{});
}

}  // namespace

namespace {

// The player keeps the file's text and points, and edits them in place
// while nobody else has written the file.
TEST(PointsEdit, TheCallersCopyIsUsedOnlyWhileTheFileStillHoldsIt) {
    Edit e;
    std::string text = tsup::read_file(e.file);
    IoStore known = io_store_parse(text);
    IoEditRequest req = set_in({"/m/a.mp3"}, 4);
    req.known = &known;
    req.known_text = &text;
    IoEditResult r = io_points_edit(req);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.in_place);
    EXPECT_FLOAT_EQ(known["/m/a.mp3"].in, 4);
    EXPECT_EQ(r.text, tsup::read_file(e.file));
    text = r.text;

    // Another program writes: the copy is not trusted, the file is read.
    IoStore other = io_store_load(e.file);
    other["/m/b.mp3"].in = 9;
    ASSERT_TRUE(io_store_save(other, e.file));
    req = set_in({"/m/c.mp3"}, 5);
    req.known = &known;
    req.known_text = &text;
    r = io_points_edit(req);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.in_place);
    EXPECT_FLOAT_EQ(r.store["/m/b.mp3"].in, 9);
    EXPECT_FLOAT_EQ(r.store["/m/c.mp3"].in, 5);
    EXPECT_FLOAT_EQ(known["/m/c.mp3"].in, 3) << "the stale copy is left alone";

    // A refused or failed edit leaves an in-place copy as the file is.
    known = r.store;
    text = r.text;
    for (bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "save failed");
        IoEditRequest bad;
        bad.songs = {"/m/a.mp3", "/m/b.mp3"};
        bad.known = &known;
        bad.known_text = &text;
        bad.change = [refuse](const std::string& song, IoSaved& p) {
            p.in = 0.25f;
            return refuse && song == "/m/b.mp3" ? IoVerdict::Refuse : IoVerdict::Write;
        };
        IoEditResult b;
        {
            FileSizeLimit limit(refuse ? RLIM_INFINITY : 64);
            b = io_points_edit(bad);
        }
        EXPECT_FALSE(b.ok);
        EXPECT_EQ(io_store_text(known), tsup::read_file(e.file));
    }
}

}  // namespace
