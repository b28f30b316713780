/*
 * Tests the set, points, undo, redo and history commands. They work on a per-song in/out store and
 * on a history folder of numbered snapshots, plus pos.toml holding cur and top. Home builds a
 * catalog of three songs, all by Band, and optionally extra songs with unique tag titles. set_line
 * and hist_line format the exact lines the commands print. Checks cover value forms, refusals that
 * leave the store as it was, match counting in labels, undo and redo, concurrent sets, relative
 * paths, unwritable snapshots and an oversized top.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/library.h"
#include "core/points.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// Every song gets artist "Band", so --artist Band reaches all of them.
Track mk(const std::string& path, const std::string& title) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = "Band";
    return t;
}

// A title word that no other song's title contains.
std::string tag(int i) {
    char buf[16];
    // Zero-padded with a trailing z, so tag(1) = "n01z" is not part of tag(10) = "n10z", and each
    // word matches exactly one song.
    std::snprintf(buf, sizeof buf, "n%02dz", i);
    return buf;
}

// A home whose catalog holds a few songs (the files need not exist: songs
// are found by title words).
struct Home {
    TempDir dir;
    std::string points = dir / ".lumoramusic/io_points.toml";
    explicit Home(int extra = 0) {
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        // "Beta\\B" is Beta, backslash, B; points output must escape it as Beta\\B.
        lib.tracks = {mk("/m/alpha.mp3", "Alpha"), mk("/m/beta.mp3", "Beta\\B"), mk("/m/gamma.mp3", "Gamma")};
        for (int i = 0; i < extra; ++i) lib.tracks.push_back(mk("/m/s" + std::to_string(i) + ".mp3", tag(i)));
        lib.save_catalog();
    }
    RunResult cli(const std::vector<std::string>& args) const { return tsup::run_cli(dir.path(), args); }
    IoStore store() const { return io_store_load(points); }
};

std::string set_line(const std::string& title, const char* nums) {
    char buf[256];
    // The title is padded left-aligned to 40 columns before the numbers.
    std::snprintf(buf, sizeof buf, "set %-40s %s\n", title.c_str(), nums);
    return buf;
}

std::string hist_line(int i, const std::string& label, const char* mark = "") {
    char buf[256];
    // Step number right-aligned in 4 columns, two spaces, the label padded to 40, then the
    // optional marker.
    std::snprintf(buf, sizeof buf, "%4d  %-40s%s\n", i, label.c_str(), mark);
    return buf;
}

TEST(CliPoints, SetThenShow) {
    Home h;
    RunResult r = h.cli({"set", "alpha", "--in", "10", "--out", "20.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, set_line("Alpha", "in 10.00 out 20.50"));
    // The file keeps values as given (10, 20.5), while set prints them with two decimals.
    EXPECT_EQ(tsup::read_file(h.points),
              "# Lumora Music — per-song I/O points\n\n[[song]]\npath = \"/m/alpha.mp3\"\nin = 10\nout = 20.5\n\n");

    r = h.cli({"points", "alpha"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Alpha\"\nin = 10.00\nout = 20.50\n\n");
    r = h.cli({"points", "beta"});
    // A song without a record shows -1 for both points.
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Beta\\\\B\"\nin = -1.00\nout = -1.00\n\n");
    r = h.cli({"points", "nothing-like-this"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");

    r = h.cli({"history"});
    // The first set adds step 2 after Start, and cur points at it.
    EXPECT_EQ(r.out, hist_line(1, "Start") + hist_line(2, "Set I/O (1 song)", "  <- now") +
                         "\nundo: Set I/O (1 song)\nredo: -\n");
}

TEST(CliPoints, SetValueForms) {
    struct Case {
        std::vector<std::string> args;
        // "-" clears a point to -1; clearing both drops the record; "abc" reads as 0.
        const char* line;  // resulting "in .. out .." of Alpha, which starts at 10 / 20
        bool kept;         // record still stored
    };
    const Case cases[] = {
        {{"--in", "-"}, "in -1.00 out 20.00", true},
        {{"--out", "0"}, "in 10.00 out 0.00", true},
        {{"--in", "-", "--out", "-"}, "in -1.00 out -1.00", false},
        {{"--in", "abc"}, "in 0.00 out 20.00", true},
        {{"--in", "5", "--in", "7"}, "in 7.00 out 20.00", true},  // later flag wins
        {{"--out", "30", "--in"}, "in 10.00 out 30.00", true},    // flag without a value ignored
    };
    for (const Case& c : cases) {
        // A fresh home per case, so each starts from in 10, out 20 with one history step.
        Home h;
        ASSERT_EQ(h.cli({"set", "alpha", "--in", "10", "--out", "20"}).status, 0);
        std::vector<std::string> args{"set", "alpha"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = h.cli(args);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, set_line("Alpha", c.line));
        EXPECT_EQ(h.store().count("/m/alpha.mp3"), c.kept ? 1u : 0u);
    }
}

TEST(CliPoints, SetRefusals) {
    Home h;
    // Beta gets out 20 first, so in 30 for every Band song is rejected at Beta.
    ASSERT_EQ(h.cli({"set", "beta", "--out", "20"}).status, 0);
    std::string before = tsup::read_file(h.points);

    // A rejected pair stops everything: alpha's line was printed, nothing stored.
    RunResult r = h.cli({"set", "--artist", "Band", "--in", "30"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, set_line("Alpha", "in 30.00 out -1.00"));
    EXPECT_EQ(r.err, "skip Beta\\B: In 30.00 >= Out 20.00\n");
    EXPECT_EQ(tsup::read_file(h.points), before);

    r = h.cli({"set", "nomatch", "--in", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no matching songs\n");

    // A missing value or a dangling flag leaves set with nothing to do: usage text and exit 2.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set", "alpha"}, std::vector<std::string>{"set", "alpha", "--in"}}) {
        r = h.cli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("SONG = file path"), std::string::npos);
    }
    EXPECT_EQ(tsup::read_file(h.points), before);
}

TEST(CliPoints, DuplicatesCountInLabel) {
    Home h;
    // --artist reaches all three songs, the word reaches Alpha a second time.
    RunResult r = h.cli({"set", "--artist", "band", "alpha", "--out", "50"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(h.store().size(), 3u);
    r = h.cli({"undo"});
    // The label counts matches (3 by artist plus Alpha again), while the store holds 3 records.
    EXPECT_EQ(r.out, "undid: Set I/O (4 songs)\n");
    EXPECT_TRUE(h.store().empty());
}

TEST(CliHistory, UndoRedoHistory) {
    Home h;
    RunResult r = h.cli({"undo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "nothing to undo\n");
    EXPECT_EQ(h.cli({"redo"}).out, "nothing to redo\n");

    // Four sets in separate runs make steps 2 to 5 after Start.
    for (const char* in : {"1", "2", "3", "4"}) ASSERT_EQ(h.cli({"set", "gamma", "--in", in}).status, 0);
    EXPECT_EQ(h.cli({"undo"}).out, "undid: Set I/O (1 song)\n");
    // An extra argument is ignored; this second undo takes in from 3 to 2.
    EXPECT_EQ(h.cli({"undo", "ignored"}).status, 0);
    EXPECT_FLOAT_EQ(h.store()["/m/gamma.mp3"].in, 2);

    r = h.cli({"history"});
    EXPECT_EQ(r.status, 0);
    const std::string set1 = "Set I/O (1 song)";
    // After two undos cur is 3, and steps 4 and 5 remain redoable.
    EXPECT_EQ(r.out, hist_line(1, "Start") + hist_line(2, set1) + hist_line(3, set1, "  <- now") +
                         hist_line(4, set1, "  (redo)") + hist_line(5, set1, "  (redo)") +
                         "\nundo: Set I/O (1 song)\nredo: Set I/O (1 song)\n");

    // Redo moves cur to 4, where in is 3.
    r = h.cli({"redo"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "redid: Set I/O (1 song)\n");
    EXPECT_FLOAT_EQ(h.store()["/m/gamma.mp3"].in, 3);
}

// Many set commands at once against one state folder: every change lands,
// every snapshot is whole, and the history walks back to the start.
TEST(CliHistory, ConcurrentSetsKeepHistoryWhole) {
    // 16 songs set in 4 batches of 4 threads, each thread running a separate CLI process.
    const int kSongs = 16, kParallel = 4;
    Home h(kSongs);
    std::vector<int> status(kSongs, -1);
    for (int start = 0; start < kSongs; start += kParallel) {
        std::vector<std::thread> batch;
        for (int i = start; i < start + kParallel; ++i)
            batch.emplace_back([&, i] { status[i] = h.cli({"set", tag(i), "--in", std::to_string(i + 1)}).status; });
        for (std::thread& t : batch) t.join();
    }
    for (int i = 0; i < kSongs; ++i) EXPECT_EQ(status[i], 0) << i;

    IoStore live = h.store();
    EXPECT_EQ(live.size(), static_cast<size_t>(kSongs));  // no lost update
    std::string pos = tsup::read_file(h.dir / ".lumoramusic/history/pos.toml");
    // Start plus one step per set gives 17 steps, with cur and top both at the last.
    EXPECT_EQ(pos, "# Lumora Music undo position\ncur = " + std::to_string(kSongs + 1) +
                       "\ntop = " + std::to_string(kSongs + 1) + "\n");

    // Each step holds exactly one more song than the one before it.
    for (int n = kSongs + 1; n >= 1; --n) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", n);
        std::string snap = tsup::read_file(h.dir / (std::string(".lumoramusic/history/") + name + "/io_points.toml"));
        IoStore s = io_store_parse(snap);
        // Snapshot n holds n - 1 songs: 0001 is Start, and each set adds one.
        EXPECT_EQ(s.size(), static_cast<size_t>(n - 1)) << name;
        if (n > 1) {
            EXPECT_EQ(snap, io_store_text(s)) << name;  // whole, as written
        }
    }
    int undos = 0;
    while (h.cli({"undo"}).status == 0) ++undos;
    EXPECT_EQ(undos, kSongs);
    EXPECT_TRUE(h.store().empty());
}

// A path typed relative to the current folder (or otherwise spelled) names
// the catalog song whose real path it is, so the point lands where the
// player reads it.
TEST(CliPoints, RelativePathFindsTheCatalogSong) {
    TempDir dir;
    std::string music = dir / "music";
    tsup::write_file(music + "/sub/f.flac", "audio");
    Library lib;
    lib.catalog_path = dir / ".lumoramusic/library.toml";
    lib.tracks = {mk(music + "/sub/f.flac", "Eff")};
    ASSERT_TRUE(lib.save_catalog());
    ::symlink((music + "/sub").c_str(), (dir / "link").c_str());
    struct Case {
        const char* cwd;
        const char* arg;
    } cases[] = {
        {"music/sub", "f.flac"},
        {"music/sub", "./f.flac"},
        {"music", "sub/../sub/f.flac"},
        {"", "link/f.flac"},
    };
    // A new value each case (1, 2, 3, 4), so each set is seen to land.
    float in = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cwd) + " " + c.arg);
        tsup::RunOptions o;
        o.cwd = dir / c.cwd;
        // Runs from the case's folder; an empty cwd means the home itself.
        RunResult r = tsup::run_cli(dir.path(), {"set", c.arg, "--in", std::to_string(in)}, o);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(0, 8), "set Eff ") << "the catalog record, with its title";
        IoStore st = io_store_load(dir / ".lumoramusic/io_points.toml");
        // Every spelling resolves to the one catalog path, so the store never gains a second
        // record.
        EXPECT_EQ(st.size(), 1u);
        EXPECT_FLOAT_EQ(st[music + "/sub/f.flac"].in, in);
        in += 1;
    }
}

// A plain file where the next history snapshot's folder belongs: set fails
// with a message and changes nothing, so undo never gets stuck.
TEST(CliHistory, SnapshotThatCannotBeWrittenFailsTheSet) {
    Home h;
    ASSERT_EQ(h.cli({"set", "alpha", "--in", "1"}).status, 0);  // snapshots 1 and 2
    // Plain files take the names the next snapshot folders would use.
    tsup::write_file(h.dir / ".lumoramusic/history/0003", "in the way");
    tsup::write_file(h.dir / ".lumoramusic/history/0004", "in the way");
    std::string before = tsup::read_file(h.points);
    RunResult r = h.cli({"set", "alpha", "--in", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("history"), std::string::npos) << r.err;
    EXPECT_EQ(tsup::read_file(h.points), before);
    // pos.toml still says cur 2, top 2, so the failed set added no step.
    EXPECT_EQ(tsup::read_file(h.dir / ".lumoramusic/history/pos.toml"),
              "# Lumora Music undo position\ncur = 2\ntop = 2\n");
    EXPECT_EQ(h.cli({"undo"}).out, "undid: Set I/O (1 song)\n");
    EXPECT_TRUE(h.store().empty());
}

// history on a pos.toml claiming a billion steps lists the ones that exist,
// at once.
TEST(CliHistory, HugeTopStopsAtTheLastSnapshot) {
    Home h;
    ASSERT_EQ(h.cli({"set", "alpha", "--in", "1"}).status, 0);
    // top claims 999999999 steps while only two snapshot folders exist; the timeout limits the run
    // to 20 s.
    tsup::write_file(h.dir / ".lumoramusic/history/pos.toml", "cur = 2\ntop = 999999999\n");
    tsup::RunOptions o;
    o.timeout_s = 20;
    RunResult r = tsup::run_cli(h.dir.path(), {"history"}, o);
    ASSERT_EQ(r.status, 0) << "finished";
    // Only the list before the undo/redo summary is compared.
    EXPECT_EQ(r.out.substr(0, r.out.find("\nundo:")),
              hist_line(1, "Start") + hist_line(2, "Set I/O (1 song)", "  <- now"));
}

}  // namespace
