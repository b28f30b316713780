// organize: plans, moves with side files, repointing of every record, journals,
// undo, refusals and interrupted runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/asr.h"
#include "cli/org.h"
#include "core/history.h"
#include "core/originals.h"
#include "core/points.h"
#include "core/practice.h"
#include "core/state.h"
#include "core/trash.h"
#include "support/standin_support.h"

namespace fs = std::filesystem;

namespace {

// org_target places a file at root/artist/album/file name. An empty artist is taken from a "Band -
// Song" file name. Slashes, backslashes and colons become "-", so "Live: 1991" gives "Live- 1991"
// and "../../etc" gives "-..-etc", which cannot climb out. Names of only dots or spaces, or "..",
// fall back to Unknown Artist or Unknown Album. Control characters become spaces inside a name and
// vanish at its ends.
TEST(OrgTarget, FolderNames) {
    struct Case {
        const char* artist;
        const char* album;
        const char* file;
        const char* want;
    } cases[] = {
        {"", "Live", "/r/Band - Song.mp3", "/r/Band/Live/Band - Song.mp3"},
        {"AC/DC", "Live: 1991", "/r/a.mp3", "/r/AC/Live- 1991/a.mp3"},
        {"X", " . . ", "/r/a.mp3", "/r/X/Unknown Album/a.mp3"},
        {"", "", "/r/plain.mp3", "/r/Unknown Artist/Unknown Album/plain.mp3"},
        {"..", "../../etc", "/r/a.mp3", "/r/Unknown Artist/-..-etc/a.mp3"},
        {"a\\b", "  x  ", "/r/a.mp3", "/r/a-b/x/a.mp3"},
        // Control characters of a tag never reach a folder name.
        {"Two\nLines", "A\tB\r", "/r/a.mp3", "/r/Two Lines/A B/a.mp3"},
        {"\x01Lead", "\n", "/r/a.mp3", "/r/Lead/Unknown Album/a.mp3"},
    };
    for (const Case& c : cases) {
        Track t;
        t.path = c.file;
        t.artist = c.artist;
        t.album = c.album;
        EXPECT_EQ(org_target("/r", t), c.want) << c.artist << " / " << c.album;
    }
    // Over-long names are cut: 300 characters become 120.
    EXPECT_EQ(org_safe(std::string(300, 'x'), "F").size(), 120u);
}

TEST(OrgJournal, ReadsLenientlyAndReverses) {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    std::vector<Move> moves = {{"/r/a \"q\".mp3", "/r/A/B/a \"q\".mp3", true, {}},
                               {"/r/t.mp3", "/r/T/U/t.mp3", false, {}}};
    // An empty path would mean the journal could not be written.
    std::string path = org_journal_write(moves);
    ASSERT_FALSE(path.empty());
    std::string text = tsup::read_file(path);
    // The first line names the undo command with the journal's own path.
    EXPECT_EQ(text.substr(0, text.find('\n') + 2),
              "# Lumora Music organize journal \xE2\x80\x94 undo: lumora-music-cli organize --undo " + path + "\n\n");
    EXPECT_NE(text.find("[[move]]\nfrom = \"/r/a \\\"q\\\".mp3\"\nto = \"/r/A/B/a \\\"q\\\".mp3\"\nfile = true\n\n"),
              std::string::npos);
    // Reading with true swaps from and to in each entry while keeping the entries in their order.
    std::vector<Move> back = org_journal_read(path, true);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].from, moves[0].to);
    EXPECT_EQ(back[0].to, moves[0].from);
    EXPECT_FALSE(back[1].file);
    // Two journals written in the same second must not overwrite each other.
    EXPECT_NE(org_journal_write(moves), path) << "a second journal in the same second gets its own name";

    // A line feed (or any control character) in a name keeps its entry whole.
    std::vector<Move> odd = {{"/r/a\nb.mp3", "/r/X/Y/a\nb.mp3", true, {}},
                             {"/r/t\tu\x01\\u000a.mp3", "/r/t.mp3", true, {}}};
    std::string odd_path = org_journal_write(odd);
    std::vector<Move> odd_back = org_journal_read(odd_path, false);
    ASSERT_EQ(odd_back.size(), 2u) << tsup::read_file(odd_path);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(odd_back[i].from, odd[i].from);
        EXPECT_EQ(odd_back[i].to, odd[i].to);
    }

    // A from before any [[move]] is ignored, "yes-true" reads as true, and the last move has no
    // "to", so it is dropped.
    tsup::write_file(home / "torn.toml",
                     "from = \"/x\"\n[[move]]\nfrom = \"/a\"\nto = \"/b\"\nfile = yes-true\n"
                     "[[move]]\nfrom = \"/c\"\n");
    back = org_journal_read(home / "torn.toml", false);
    ASSERT_EQ(back.size(), 1u) << "a move cut short is dropped";
    EXPECT_TRUE(back[0].file);
    EXPECT_TRUE(org_journal_read(home / "missing.toml", false).empty());
}

// A scan root with loose songs of every kind, and records naming them in every store.
class Organize : public ::testing::Test {
protected:
    tsup::TempDir home;
    std::string root = home / "music";
    tsup::RunOptions opts;
    // Each song's original path maps to its unique bytes, so a song can be found by content
    // wherever it ends up.
    std::map<std::string, std::string> contents;  // original path -> bytes

    // Writes the file with its unique bytes and adds a track for it, titled after the file name's
    // stem.
    std::string song(const std::string& rel, const std::string& artist, const std::string& album,
                     std::vector<Track>& tracks) {
        std::string p = root + "/" + rel;
        contents[p] = "audio of " + rel;
        tsup::write_file(p, contents[p]);
        Track t;
        t.path = p;
        t.title = path_stem(p);
        t.artist = artist;
        t.album = album;
        tracks.push_back(t);
        return p;
    }

    void SetUp() override {
        // A process name that never runs, so the refusal while the player is running stays off
        // except where a test sets it.
        opts.env["LUMORA_MUSIC_APP_PROC"] = "no-such-player-xyz";
        // The store file paths resolve under HOME, so HOME must point at the temporary home while
        // the records are written.
        tsup::ScopedEnv env("HOME", home.path());
        std::vector<Track> tracks;
        // An empty artist, so the target uses the artist taken from the file name, Band.
        song("Band - Song.mp3", "", "Live", tracks);
        std::string acdc = song("acdc.mp3", "AC/DC", "Live: 1991", tracks);
        song("taken.mp3", "T", "A", tracks);
        song("sub/deep.mp3", "D", "E", tracks);
        song("\xC3\xA9t\xC3\xA9 [1].mp3", "Zo\xC3\xAB \\ Co", "\xC3\x89t\xC3\xA9", tracks);
        tsup::write_file(root + "/acdc.lrc", "[00:01.00]lyrics");
        tsup::write_file(root + "/acdc.chords.toml", "chords");
        tsup::write_file(root + "/taken.lrc", "taken lyrics");
        // T/A/taken.mp3 and taken.lrc belong to another song, so taken.mp3 has to take a free
        // name.
        tsup::write_file(root + "/T/A/taken.mp3", "another song already there");
        tsup::write_file(root + "/T/A/taken.lrc", "its lyrics");
        // A loose file in the root that no track names; organize moves it and adds it to the
        // catalog.
        contents[root + "/new -dash $x.mp3"] = "loose, not in catalog";
        tsup::write_file(root + "/new -dash $x.mp3", contents[root + "/new -dash $x.mp3"]);
        // A playlist naming acdc and the song in a subfolder, to check that playlists are
        // repointed.
        tsup::write_catalog(home.path(), tracks, root, {{"Gym", {acdc, root + "/sub/deep.mp3"}}});

        IoStore pts;
        pts[acdc] = {1.5f, 20.0f};
        ASSERT_TRUE(io_store_save(pts, io_store_file()));
        tsup::write_file(home / "orig.mp3", "saved original");
        ASSERT_TRUE(io_originals_save({{acdc, home / "orig.mp3"}}, io_originals_file()));
        TrashEntry e;
        e.track.path = root + "/gone.mp3";
        e.track.artist = "G";
        e.track.album = "H";
        // A trash entry whose song was in the root, to be repointed. The away entry's song is
        // outside the root and its trash is on a drive not mounted; it must keep its record.
        e.at = home / ".lumoramusic/trash/abc-gone.mp3";
        tsup::write_file(e.at, "trashed");
        TrashEntry away = e;  // its trash folder is on a drive not mounted now
        away.track.path = home / "elsewhere/x.mp3";
        away.at = "/nonexistent-drive/.lumoramusic-trash/x.mp3";
        ASSERT_TRUE(state_write(trash_index_file(), trash_text({e, away})));
        std::string size = std::to_string(contents[acdc].size());
        // The speech cache for acdc lives in a folder keyed by path and size, which must follow
        // the move.
        tsup::write_file(asr_dir(acdc, contents[acdc].size()) + "/acdc.json", "{}");
    }

    // Every original song's bytes are still in some file below the root.
    void expect_nothing_lost() {
        std::multiset<std::string> found;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) found.insert(tsup::read_file(e.path().string()));
        for (const auto& [path, bytes] : contents) EXPECT_TRUE(found.count(bytes)) << path << " was lost";
    }

    // Every track, playlist entry and points key must name a file that exists.
    void expect_records_exist() {
        Library lib = tsup::read_catalog(home.path());
        for (const Track& t : lib.tracks) EXPECT_TRUE(tsup::exists(t.path)) << t.path;
        for (const Playlist& p : lib.playlists)
            for (const std::string& s : p.paths) EXPECT_TRUE(tsup::exists(s)) << s;
        tsup::ScopedEnv env("HOME", home.path());
        for (const auto& [p, io] : io_store_load(io_store_file())) EXPECT_TRUE(tsup::exists(p)) << p;
    }

    // Adds songs to the catalog.
    void add_songs(const std::vector<Track>& songs) {
        Library lib = tsup::read_catalog(home.path());
        for (const Track& t : songs) lib.tracks.push_back(t);
        tsup::write_catalog(home.path(), lib.tracks, lib.scan_root, lib.playlists);
    }

    // Expects exactly one journal and returns it, or an empty path when there is none.
    std::string only_journal() {
        std::vector<std::string> js;
        for (auto& e : fs::directory_iterator(home / ".lumoramusic/organize")) js.push_back(e.path().string());
        EXPECT_EQ(js.size(), 1u);
        return js.empty() ? "" : js[0];
    }
};

TEST_F(Organize, DryRunPlansAndChangesNothing) {
    std::string before = tsup::read_file(home / ".lumoramusic/library.toml");
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("move   acdc.mp3\n    -> AC/Live- 1991/acdc.mp3\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("move   Band - Song.mp3\n    -> Band/Live/Band - Song.mp3\n"), std::string::npos);
    EXPECT_NE(r.out.find("move   new -dash $x.mp3\n    -> Unknown Artist/Unknown Album/new -dash $x.mp3\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("record gone.mp3\n    -> G/H/gone.mp3\n"), std::string::npos);
    EXPECT_NE(
        r.out.find(
            "move   \xC3\xA9t\xC3\xA9 [1].mp3\n    -> Zo\xC3\xAB - Co/\xC3\x89t\xC3\xA9/\xC3\xA9t\xC3\xA9 [1].mp3\n"),
        std::string::npos);
    // deep.mp3 already sits in a subfolder and elsewhere/x.mp3 is outside the root, so neither is
    // planned.
    EXPECT_EQ(r.out.find("deep.mp3"), std::string::npos) << "songs in subfolders stay";
    EXPECT_EQ(r.out.find("elsewhere"), std::string::npos) << "songs outside the root stay";
    // Six planned: five loose songs in the root (Band - Song, acdc, taken, the accented name and
    // the uncatalogued one) plus the trash record of gone.mp3.
    EXPECT_NE(r.out.find("\n6 planned (dry run: add --apply)\n"), std::string::npos);
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), before);
    EXPECT_TRUE(tsup::exists(root + "/acdc.mp3"));
}

TEST_F(Organize, ApplyMovesFilesAndRepointsEveryRecordThenUndoRestores) {
    std::string acdc = root + "/acdc.mp3", moved = root + "/AC/Live- 1991/acdc.mp3";
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // Applying also prints the undo command for the journal it wrote.
    EXPECT_NE(r.out.find("moved 6 of 6\nundo: lumora-music-cli organize --undo "), std::string::npos) << r.out;
    EXPECT_EQ(tsup::read_file(moved), contents[acdc]);
    EXPECT_FALSE(tsup::exists(acdc));
    // Side files sharing the stem, .lrc and .chords.toml, move with their song.
    EXPECT_EQ(tsup::read_file(root + "/AC/Live- 1991/acdc.lrc"), "[00:01.00]lyrics");
    EXPECT_EQ(tsup::read_file(root + "/AC/Live- 1991/acdc.chords.toml"), "chords");
    EXPECT_FALSE(tsup::exists(root + "/acdc.lrc"));
    // The taken target keeps its file; ours gets a free name, side file following.
    EXPECT_EQ(tsup::read_file(root + "/T/A/taken.mp3"), "another song already there");
    // The free name adds " 2" to the stem, and the side file takes the same new stem.
    EXPECT_EQ(tsup::read_file(root + "/T/A/taken 2.mp3"), contents[root + "/taken.mp3"]);
    EXPECT_EQ(tsup::read_file(root + "/T/A/taken 2.lrc"), "taken lyrics");
    EXPECT_EQ(tsup::read_file(root + "/T/A/taken.lrc"), "its lyrics");
    expect_nothing_lost();
    expect_records_exist();

    Library lib = tsup::read_catalog(home.path());
    EXPECT_GE(lib.find_path(moved), 0);
    EXPECT_GE(lib.find_path(root + "/Unknown Artist/Unknown Album/new -dash $x.mp3"), 0) << "loose file joined";
    // The playlist's first entry, acdc, now names the moved file.
    EXPECT_EQ(lib.playlists.at(0).paths.at(0), moved);
    {
        tsup::ScopedEnv env("HOME", home.path());
        IoStore pts = io_store_load(io_store_file());
        EXPECT_EQ(pts.count(acdc), 0u);
        EXPECT_FLOAT_EQ(pts[moved].in, 1.5f);
        EXPECT_EQ(io_originals_load(io_originals_file()).count(moved), 1u);
        std::string trash_text_now;
        state_read(trash_index_file(), trash_text_now);
        std::vector<TrashEntry> trash = trash_parse(trash_text_now);
        // The trash index keeps both entries; the one whose song was in the root moves to its
        // artist and album folders.
        ASSERT_EQ(trash.size(), 2u) << "the entry on an absent drive keeps its record";
        EXPECT_EQ(trash[0].track.path, root + "/G/H/gone.mp3");
        size_t size = contents[acdc].size();
        EXPECT_TRUE(tsup::exists(asr_dir(moved, size) + "/acdc.json"));
        EXPECT_FALSE(tsup::exists(asr_dir(acdc, size)));
    }

    std::string journal = only_journal();
    // Undo applies the journal in reverse as a new plan of six moves. It prints no undo command
    // and writes no journal of its own.
    r = tsup::run_cli(home.path(), {"organize", "--undo", journal}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("6 planned (applying)\nmoved 6 of 6\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("undo:"), std::string::npos);
    only_journal();  // the undo wrote none
    for (const auto& [path, bytes] : contents) EXPECT_EQ(tsup::read_file(path), bytes) << path;
    EXPECT_EQ(tsup::read_file(root + "/acdc.lrc"), "[00:01.00]lyrics");
    EXPECT_FALSE(tsup::exists(moved));
    lib = tsup::read_catalog(home.path());
    EXPECT_GE(lib.find_path(acdc), 0);
    expect_records_exist();
}

// Practice settings follow their song when it moves, and back on undo.
TEST_F(Organize, PracticeSettingsFollowTheirSongs) {
    std::string acdc = root + "/acdc.mp3", moved = root + "/AC/Live- 1991/acdc.mp3";
    std::string file = home / ".lumoramusic/practice.toml";
    // One setting for a song in the root and one for a song outside it, which must stay where it
    // is.
    ASSERT_TRUE(practice_save({{acdc, {70, -3}}, {home / "elsewhere/x.mp3", {120, 0}}}, file));
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    PracticeStore now = practice_load(file);
    EXPECT_EQ(now.count(acdc), 0u);
    EXPECT_EQ(practice_of(now, moved), (PracticeSet{70, -3}));
    EXPECT_EQ(practice_of(now, home / "elsewhere/x.mp3").speed_pct, 120) << "songs that stay keep theirs";
    r = tsup::run_cli(home.path(), {"organize", "--undo", only_journal()}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    now = practice_load(file);
    EXPECT_EQ(practice_of(now, acdc), (PracticeSet{70, -3}));
    EXPECT_EQ(now.count(moved), 0u);
}

TEST_F(Organize, RefusesWhileThePlayerRuns) {
    // The test process's own name, read from /proc/self/comm, cut to 15 characters and stripped of
    // its line feed. This lets the running-player check find it.
    opts.env["LUMORA_MUSIC_APP_PROC"] = tsup::read_file("/proc/self/comm").substr(0, 15);
    opts.env["LUMORA_MUSIC_APP_PROC"].erase(opts.env["LUMORA_MUSIC_APP_PROC"].find_last_not_of("\n") + 1);
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Quit Lumora Music first (it would overwrite the catalog).\n");
    EXPECT_TRUE(tsup::exists(root + "/acdc.mp3"));
}

TEST_F(Organize, UnwritableTargetSkipsThatSongOnly) {
    // A file named Band sits where the artist folder must go. That one song is skipped with the
    // system's message, the other five move, and the exit is 1.
    tsup::write_file(root + "/Band", "a file where the artist folder would go");
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("skip " + root + "/Band - Song.mp3: Not a directory\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("moved 5 of 6\n"), std::string::npos) << r.out;
    EXPECT_TRUE(tsup::exists(root + "/Band - Song.mp3"));
    EXPECT_TRUE(tsup::exists(root + "/T/A/taken 2.mp3"));
    expect_records_exist();
}

TEST_F(Organize, SongListedTwiceMovesOnce) {
    Library lib = tsup::read_catalog(home.path());
    // A second track with acdc's path. The file moves once, the count stays 6, and both tracks are
    // repointed.
    lib.tracks.push_back(lib.tracks.at(1));  // acdc.mp3 again
    tsup::write_catalog(home.path(), lib.tracks, root, lib.playlists);
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("moved 6 of 6\n"), std::string::npos) << r.out;
    lib = tsup::read_catalog(home.path());
    EXPECT_EQ(std::count_if(lib.tracks.begin(), lib.tracks.end(),
                            [&](const Track& t) { return t.path == root + "/AC/Live- 1991/acdc.mp3"; }),
              2)
        << "both records follow the song";
    expect_records_exist();
}

TEST_F(Organize, NoJournalNoMoves) {
    // A file sits where the journal folder goes; with no journal, nothing may move.
    tsup::write_file(home / ".lumoramusic/organize", "a file where the journal folder goes");
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write the organize journal"), std::string::npos) << r.err;
    for (const auto& [path, bytes] : contents) EXPECT_EQ(tsup::read_file(path), bytes) << path;
}

// Killed after the second move, or after dropping the first old name: nothing
// is lost, every record names a file, and both undo and a new run recover.
TEST_F(Organize, InterruptedRunIsSafeAndRecoverable) {
    // Test hooks kill the run after the second move, or after the first old name is dropped;
    // run_cli reports the kill as -1.
    for (const char* stage : {"move:2", "drop:1"}) {
        SCOPED_TRACE(stage);
        // Rebuilds the fixture's files and records for this stage, over what the previous stage's
        // undo left.
        SetUp();
        opts.env["LUMORA_TEST_ORG_ABORT"] = stage;
        tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
        EXPECT_EQ(r.status, -1) << "killed";
        expect_nothing_lost();
        expect_records_exist();

        opts.env.erase("LUMORA_TEST_ORG_ABORT");
        // The journal of the killed run is enough to undo it fully, restoring every original path
        // and its bytes.
        r = tsup::run_cli(home.path(), {"organize", "--undo", only_journal()}, opts);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const auto& [path, bytes] : contents) EXPECT_EQ(tsup::read_file(path), bytes) << path;
        EXPECT_FALSE(tsup::exists(root + "/AC/Live- 1991/acdc.mp3"));
        EXPECT_FALSE(tsup::exists(root + "/Band/Live/Band - Song.mp3"));
        expect_records_exist();
        // Cleared so that only_journal finds just the next stage's journal.
        fs::remove_all(home / ".lumoramusic/organize");
    }
}

TEST_F(Organize, RunAfterInterruptionFinishesWithoutDuplicates) {
    // Killed after dropping the second old name. A new apply must finish with no track listed
    // twice and no song kept under two names.
    opts.env["LUMORA_TEST_ORG_ABORT"] = "drop:2";
    tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    opts.env.erase("LUMORA_TEST_ORG_ABORT");
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Library lib = tsup::read_catalog(home.path());
    std::set<std::string> paths;
    for (const Track& t : lib.tracks) EXPECT_TRUE(paths.insert(t.path).second) << "twice: " << t.path;
    for (const char* loose : {"acdc.mp3", "Band - Song.mp3", "taken.mp3"})
        EXPECT_FALSE(tsup::exists(root + "/" + loose)) << loose;
    std::multiset<std::string> found;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) found.insert(tsup::read_file(e.path().string()));
    // Exactly once: no song may be left at both its old and its new path.
    for (const auto& [path, bytes] : contents) EXPECT_EQ(found.count(bytes), 1u) << path << ": one name each";
    expect_records_exist();
}

// A stale side file of an older song at the target (an orphan .lrc with no
// song) must neither keep the moving song's own side files behind nor be
// picked up by it: the song and its side files take a free name together.
TEST_F(Organize, SideFilesChooseAFreeNameWithTheirSong) {
    std::vector<Track> extra;
    // orphan.mp3 has its own lyrics, while O/P already holds a stale orphan.lrc and chords with no
    // orphan.mp3. bare.mp3 has no side files, but Q/R holds a stale bare.lrc.
    std::string own = song("orphan.mp3", "O", "P", extra);
    tsup::write_file(root + "/orphan.lrc", "its own lyrics");
    std::string bare = song("bare.mp3", "Q", "R", extra);
    add_songs(extra);
    tsup::write_file(root + "/O/P/orphan.lrc", "stale lyrics");
    tsup::write_file(root + "/O/P/orphan.chords.toml", "stale chords");
    tsup::write_file(root + "/Q/R/bare.lrc", "stale lyrics of another song");

    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The stale side file makes the plain name taken, so the song and its own lyrics go to "orphan
    // 2" together.
    EXPECT_EQ(tsup::read_file(root + "/O/P/orphan 2.mp3"), contents[own]);
    EXPECT_EQ(tsup::read_file(root + "/O/P/orphan 2.lrc"), "its own lyrics");
    EXPECT_FALSE(tsup::exists(root + "/orphan.lrc")) << "not left behind";
    EXPECT_FALSE(tsup::exists(root + "/O/P/orphan 2.chords.toml"));
    EXPECT_EQ(tsup::read_file(root + "/O/P/orphan.lrc"), "stale lyrics");
    // Even with no bare.mp3 at the target, the stale bare.lrc makes the name taken, so bare goes
    // to "bare 2" and picks up no lyrics.
    EXPECT_EQ(tsup::read_file(root + "/Q/R/bare 2.mp3"), contents[bare]);
    EXPECT_FALSE(tsup::exists(root + "/Q/R/bare 2.lrc")) << "no stale lyrics for the moved song";
    EXPECT_FALSE(tsup::exists(root + "/Q/R/bare.mp3"));
    expect_nothing_lost();
    expect_records_exist();
}

// A song that is a relative symbolic link still plays from its new folder:
// the link made there leads to the same file.
TEST_F(Organize, SymbolicLinkKeepsItsTarget) {
    tsup::write_file(home / "store/real.mp3", "real bytes");
    // From the root, "../store/real.mp3" reaches home/store/real.mp3. The same text in root/L/M
    // would point at root/L/store/real.mp3, which does not exist.
    ASSERT_EQ(::symlink("../store/real.mp3", (root + "/linked.mp3").c_str()), 0);
    Track t;
    t.path = root + "/linked.mp3";
    t.title = "linked";
    t.artist = "L";
    t.album = "M";
    add_songs({t});
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tsup::read_file(root + "/L/M/linked.mp3"), "real bytes") << "a dangling link would read nothing";
    EXPECT_FALSE(tsup::exists(root + "/linked.mp3"));
    EXPECT_EQ(tsup::read_file(home / "store/real.mp3"), "real bytes");
    expect_records_exist();

    r = tsup::run_cli(home.path(), {"organize", "--undo", only_journal()}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tsup::read_file(root + "/linked.mp3"), "real bytes");
    expect_records_exist();
}

// A catalog that cannot be read is left alone, and nothing moves.
TEST_F(Organize, UnreadableCatalogIsLeftAlone) {
    // The literal is split after \x7f because a following E would be read as part of the hex
    // escape. The length of 16 keeps the zero byte and the bytes after it.
    std::string garbage(
        "\x7f"
        "ELF garbage\0\x01\x02",
        16);
    tsup::write_file(home / ".lumoramusic/library.toml", garbage);
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 1);
    // An unreadable catalog is reported and left byte for byte as it was.
    EXPECT_NE(r.err.find("can't read the catalog"), std::string::npos) << r.err;
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), garbage);
    for (const auto& [path, bytes] : contents) EXPECT_EQ(tsup::read_file(path), bytes) << path;
}

// A run with nothing to move rewrites no record file at all.
TEST_F(Organize, NothingToMoveRewritesNothing) {
    // The first apply moves everything, so the second has nothing to move.
    ASSERT_EQ(tsup::run_cli(home.path(), {"organize", "--apply"}, opts).status, 0);
    auto inode = [&](const char* f) {
        struct stat st {};
        ::stat((home / ".lumoramusic/" + f).c_str(), &st);
        return st.st_ino;
    };
    // Comparing inode numbers catches a rewrite that replaces the file, even when its content is
    // unchanged.
    ino_t cat = inode("library.toml"), pts = inode("io_points.toml");
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n0 planned (applying)\n"), std::string::npos) << r.out;
    EXPECT_EQ(inode("library.toml"), cat) << "the catalog was rewritten";
    EXPECT_EQ(inode("io_points.toml"), pts);
}

// Points that cannot be read cannot be carried along: nothing moves, so no
// song is parted from its points, and the points are left as they are.
TEST_F(Organize, UnreadablePointsStopTheMoves) {
    std::string pts = home / ".lumoramusic/io_points.toml";
    std::string catalog = tsup::read_file(home / ".lumoramusic/library.toml");
    fs::remove(pts);
    // A folder where the points file goes cannot be read as one.
    fs::create_directory(pts);
    tsup::RunResult r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("can't move the points"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(pts));
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/library.toml"), catalog);
    for (const auto& [path, bytes] : contents) EXPECT_EQ(tsup::read_file(path), bytes) << path;
}

// organize's change of the points file waits for the history lock, so a
// `set` made meanwhile (under the lock) is kept.
TEST_F(Organize, PointsChangeWaitsForTheHistoryLock) {
    // The test holds the history lock itself, as a concurrent set would, with HOME pointing at the
    // temporary home.
    std::string acdc = root + "/acdc.mp3";
    int fd = -1;
    {
        tsup::ScopedEnv env("HOME", home.path());
        fd = hist_lock();
    }
    ASSERT_GE(fd, 0);
    tsup::RunResult r;
    std::thread run([&] { r = tsup::run_cli(home.path(), {"organize", "--apply"}, opts); });
    // While the lock is held, organize must not have rewritten the points, so acdc is still under
    // its old path after 1.5 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::string pts_path = home / ".lumoramusic/io_points.toml";
    IoStore during = io_store_load(pts_path);
    EXPECT_EQ(during.count(acdc), 1u) << "points were rewritten without the lock";
    // What a concurrent `set` holding the lock writes.
    during[root + "/elsewhere.mp3"] = {3.0f, 4.0f};
    // Written while the lock is still held. After close releases the lock, organize must load this
    // version and carry the new entry along.
    ASSERT_TRUE(io_store_save(during, pts_path));
    ::close(fd);
    run.join();
    EXPECT_EQ(r.status, 0) << r.err;
    IoStore after = io_store_load(pts_path);
    EXPECT_EQ(after.count(root + "/elsewhere.mp3"), 1u) << "the concurrent change was lost";
    EXPECT_FLOAT_EQ(after[root + "/AC/Live- 1991/acdc.mp3"].in, 1.5f);
    EXPECT_EQ(after.count(acdc), 0u);
}

// A `set` made while organize is between moving the points and saving the
// catalog is kept, under the song's new path: organize holds the history
// lock through that window, and `set` checks under the lock that the catalog
// it found the song in is still current. The test hook pauses organize
// exactly there.
TEST_F(Organize, SetDuringTheCatalogSaveIsKept) {
    std::string acdc = root + "/acdc.mp3", moved = root + "/AC/Live- 1991/acdc.mp3";
    std::string gate = home / "gate";
    tsup::RunOptions paused = opts;
    // The hook makes organize write gate.reached at the pause point, then wait until the gate file
    // exists.
    paused.env["LUMORA_TEST_ORG_PAUSE"] = gate;
    tsup::RunResult org, set;
    std::thread run([&] { org = tsup::run_cli(home.path(), {"organize", "--apply"}, paused); });
    ASSERT_TRUE(tsup::wait_for_file(gate + ".reached", 60));
    // set starts while organize waits, holding the history lock with the catalog not yet saved.
    std::thread edit([&] { set = tsup::run_cli(home.path(), {"set", "acdc", "--in", "7"}, opts); });
    // Long enough for an unlocked set to finish inside the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    tsup::write_file(gate, "go");
    run.join();
    edit.join();
    ASSERT_EQ(org.status, 0) << org.err;
    ASSERT_EQ(set.status, 0) << set.err;
    IoStore after = io_store_load(home / ".lumoramusic/io_points.toml");
    // set must wait and then see the new catalog, so its in point lands on the moved path.
    EXPECT_EQ(after.count(acdc), 0u) << "the set landed under the old path, which nothing reads";
    ASSERT_EQ(after.count(moved), 1u);
    EXPECT_FLOAT_EQ(after[moved].in, 7.0f);
}

// On a nearly full disk the journal and the record files cannot be written:
// organize stops, says so and exits 1, every record still names a file that
// exists, and once there is room a new run finishes the job.
TEST(OrganizeFullDisk, StopsWithEveryRecordIntact) {
    // Uses a small disk of its own; the test is skipped where one cannot be made.
    tsup::SmallDisk disk("2m");
    if (!disk.ok()) GTEST_SKIP() << tsup::kNoSmallDisk;
    std::string home = disk.path(), root = disk / "music";
    std::vector<Track> tracks;
    std::map<std::string, std::string> bytes;
    for (int i = 0; i < 12; ++i) {
        Track t;
        // Long names, so that the journal outgrows its one free page part way.
        t.path = root + "/" + std::string(150, char('a' + i)) + ".mp3";
        t.title = "song " + std::to_string(i);
        // Long artist and album names make each journal entry large.
        t.artist = std::string(100, 'A');
        t.album = std::string(100, char('k' + i));
        bytes[t.path] = "audio " + std::to_string(i);
        tsup::write_file(t.path, bytes[t.path]);
        tracks.push_back(t);
    }
    tsup::write_catalog(home, tracks, root);
    {
        tsup::ScopedEnv env("HOME", home);
        IoStore pts;
        pts[tracks[0].path] = {1.0f, 2.0f};
        ASSERT_TRUE(io_store_save(pts, io_store_file()));
        ::mkdir((home + "/.lumoramusic/organize").c_str(), 0755);
        ::mkdir((home + "/.lumoramusic/history").c_str(), 0755);
    }
    // Fills the disk, so the journal cannot be written in full.
    disk.fill(1);
    tsup::RunResult r = tsup::run_cli(home, {"organize", "--apply"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("cannot write the organize journal"), std::string::npos) << r.err;
    // Run after each attempt. The track count is unchanged, every track and points key names a
    // file, and every song's bytes are somewhere below the root.
    auto check = [&] {
        Library lib = tsup::read_catalog(home);
        EXPECT_EQ(lib.tracks.size(), tracks.size());
        for (const Track& t : lib.tracks) EXPECT_TRUE(tsup::exists(t.path)) << t.path;
        for (const auto& [p, io] : io_store_load(home + "/.lumoramusic/io_points.toml"))
            EXPECT_TRUE(tsup::exists(p)) << p;
        std::multiset<std::string> found;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) found.insert(tsup::read_file(e.path().string()));
        for (const auto& [p, b] : bytes) EXPECT_TRUE(found.count(b)) << p << " was lost";
    };
    check();
    for (auto& e : fs::directory_iterator(home + "/.lumoramusic/organize")) {
        std::string text = tsup::read_file(e.path().string());
        // A journal cut short by the full disk still ends on a blank line, so it holds only whole
        // entries.
        EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "only whole entries";
    }

    // With room freed, the retry must move every song out of the root.
    fs::remove(disk / ".filler");
    r = tsup::run_cli(home, {"organize", "--apply"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    check();
    Library lib = tsup::read_catalog(home);
    for (const Track& t : lib.tracks) EXPECT_NE(path_dir(t.path), root) << "still loose: " << t.path;
    // The single points entry survives the moves.
    EXPECT_EQ(io_store_load(home + "/.lumoramusic/io_points.toml").size(), 1u);
}

}  // namespace
