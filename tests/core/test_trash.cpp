/*
 * Tests the app trash: trash_song moves a song file into a trash folder and records it, with its
 * metadata and the names of the playlists it was in, in a trash file that trash_load reads back
 * and trash_restore, trash_to_system and trash_empty act on. Each test builds a temporary home
 * (StateHome) whose state folder holds the catalog, the trash file and the app trash folder. A
 * TrashState carries the entries and a status line that the tests check, and a Library is saved to
 * its catalog so a fresh load sees what a restarted player would. The desktop trash tests check
 * the files/ and info/ folders and the Path and DeletionDate lines of each .trashinfo, either
 * under the test home's .local/share/Trash or at another volume's mount point.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "core/file_names.h"
#include "core/library.h"
#include "core/system_trash.h"
#include "core/trash.h"
#include "support/points_support.h"

using tsup::StateHome;
namespace fs = std::filesystem;

namespace {

// Every field gets a value other than its default, so a round trip or a restore shows whether the
// field survives; plays 3 and fav true are checked after restoring.
Track song(const std::string& path, const std::string& title) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = "Art";
    t.duration = 200;
    t.plays = 3;
    t.fav = true;
    t.year = 1999;
    return t;
}

// A home with a catalog of two songs in a music folder and two playlists.
struct TrashHome : StateHome {
    Library lib;
    TrashState trash;
    // Both songs are named a.mp3 but sit in different folders, so their trash targets must differ
    // by more than the file name.
    std::string a = dir / "Music/x/a.mp3", b = dir / "Music/y/a.mp3";
    TrashHome() {
        tsup::write_file(a, "song a");
        tsup::write_file(b, "song b");
        lib.catalog_path = state("library.toml");
        lib.tracks = {song(a, "A \"one\""), song(b, "B")};
        // Gym lists b before a, so a restored a lands after b. Song a is in both Gym and Car, so
        // trashing it records both names, while Other holds only b.
        lib.playlists = {{"Gym", {b, a}}, {"Car", {a}}, {"Other", {b}}};
        // The catalog is saved before the trash is loaded, so the disk matches lib from the start
        // and later reloads compare against a known state.
        lib.save_catalog();
        trash_load(trash);
    }
};

// trash_text writes every field on its own line, even an empty album or genre. Quotes get a
// backslash escape and the newline in the title becomes a space ("Line\nbreak" is written as "Line
// break").
TEST(TrashFile, RoundTripAndReaderRules) {
    TrashEntry e;
    e.track = song("/m/a \"q\".mp3", "Line\nbreak");
    e.at = "/t/1-a.mp3";
    e.playlists = {"Gym", "Car \"2\""};
    e.when = 1700000000;
    std::string text = trash_text({e});
    EXPECT_NE(text.find("# Lumora Music — Trash bin (deleted songs; Restore puts them back)\n\n[[trashed]]\n"
                        "from = \"/m/a \\\"q\\\".mp3\"\nat = \"/t/1-a.mp3\"\ntitle = \"Line break\"\n"
                        "artist = \"Art\"\nalbum = \"\"\ngenre = \"\"\nduration = 200\nplays = 3\nfav = true\n"
                        "track_num = 0\nyear = 1999\nwhen = 1700000000\nplaylists = [\"Gym\", \"Car \\\"2\\\"\"]\n\n"),
              std::string::npos)
        << text;
    std::vector<TrashEntry> back = trash_parse(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].track.path, e.track.path);
    EXPECT_EQ(back[0].playlists, e.playlists);
    EXPECT_EQ(back[0].when, e.when);
    EXPECT_TRUE(back[0].track.fav);

    // The reader is lenient. A key before the first [[trashed]] header is ignored, so the path
    // stays empty. "yes true" still reads as true, "soon" reads as 0, a negative duration becomes
    // 0, the oversized year is clamped to INT32_MAX and the unknown key is skipped. Each header
    // starts a fresh entry, so the second entry's fav is false.
    std::vector<TrashEntry> odd = trash_parse(
        "from = \"/before/header\"\n[[trashed]]\nfav = yes true\nwhen = soon\nduration = -5\n"
        "year = 99999999999\nbogus = 1\nat = \"/t\"\n[[trashed]]\nfav = false\n");
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].track.path, "");
    EXPECT_TRUE(odd[0].track.fav);
    EXPECT_EQ(odd[0].when, 0);
    EXPECT_EQ(odd[0].track.duration, 0u);
    EXPECT_EQ(odd[0].track.year, INT32_MAX);
    EXPECT_FALSE(odd[1].track.fav);
}

// A record is dropped only when its file is surely gone (its trash folder is
// there without it). One whose trash folder is missing (a drive not
// connected) stays, marked offline: restoring it is refused and saving the
// list keeps it, so it is back in full once the drive is.
TEST(TrashFile, LoadKeepsRecordsOfDrivesNotConnected) {
    StateHome h;
    Library lib;
    lib.catalog_path = h.state("library.toml");
    std::string unplugged = h.dir / "Ext/.lumoramusic-trash/00000000000000aa-far.mp3";
    tsup::write_file(h.dir / "kept.mp3", "x");
    // There are four records. The first has a file that exists and is kept. The second has a file
    // that is gone while its folder exists, so it is dropped. The third has no at line and is
    // dropped as well. The fourth sits in a trash folder whose whole volume is missing, so it is
    // kept and marked offline.
    tsup::write_file(h.state("trash.toml"), "[[trashed]]\nfrom = \"/m/1\"\nat = \"" + (h.dir / "kept.mp3") +
                                                "\"\n[[trashed]]\nfrom = \"/m/2\"\nat = \"" + (h.dir / "gone.mp3") +
                                                "\"\n[[trashed]]\nfrom = \"/m/3\"\n[[trashed]]\nfrom = \"" +
                                                (h.dir / "Ext/Music/far.mp3") + "\"\ntitle = \"Far\"\nat = \"" +
                                                unplugged + "\"\n");
    TrashState t;
    trash_load(t);
    EXPECT_EQ(t.path, h.state("trash.toml"));
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.entries[0].track.path, "/m/1");
    EXPECT_FALSE(t.entries[0].offline);
    EXPECT_EQ(t.entries[1].track.path, h.dir / "Ext/Music/far.mp3");
    EXPECT_TRUE(t.entries[1].offline);
    // Loading never writes; the file is corrected at the next save.
    EXPECT_NE(tsup::read_file(t.path).find("/m/2"), std::string::npos);

    // Index 1 is the offline record. Restoring it fails and the status explains why.
    EXPECT_FALSE(trash_restore(t, lib, 1));
    EXPECT_NE(t.status.find("on a drive that is not connected"), std::string::npos) << t.status;
    ASSERT_TRUE(trash_save(t));
    EXPECT_NE(tsup::read_file(t.path).find(unplugged), std::string::npos) << "the record outlives the save";

    // The drive is back: the entry is whole and restores.
    tsup::write_file(unplugged, "far song");
    // Once the file exists again, a fresh load no longer marks the record offline, and restore
    // moves it back to its from path.
    TrashState again;
    trash_load(again);
    ASSERT_EQ(again.entries.size(), 2u);
    EXPECT_FALSE(again.entries[1].offline);
    ASSERT_TRUE(trash_restore(again, lib, 1));
    EXPECT_EQ(tsup::read_file(h.dir / "Ext/Music/far.mp3"), "far song");
}

// A file in an app trash folder that no record names (a crash of an older
// version between a move and the save) is listed all the same.
TEST(TrashFile, LoadListsFilesNoRecordNames) {
    StateHome h;
    // The stray name is a sixteen-character prefix, a dash and the song's file name. The loader
    // takes the title from the part after the dash and places the song under the home's Music
    // folder.
    std::string stray = h.state("trash/0123456789abcdef-Lost Song.mp3");
    tsup::write_file(stray, "lost");
    tsup::write_file(h.state("trash.toml"), "# Lumora Music — Trash bin\n");
    TrashState t;
    trash_load(t);
    ASSERT_EQ(t.entries.size(), 1u);
    EXPECT_EQ(t.entries[0].at, stray);
    EXPECT_EQ(t.entries[0].track.title, "Lost Song");
    EXPECT_EQ(t.entries[0].track.path, h.dir / "Music/Lost Song.mp3");
    Library lib;
    lib.catalog_path = h.state("library.toml");
    ASSERT_TRUE(trash_restore(t, lib, 0));
    EXPECT_EQ(tsup::read_file(h.dir / "Music/Lost Song.mp3"), "lost");
    ASSERT_EQ(lib.tracks.size(), 1u);
}

TEST(TrashStore, TargetsAreUniquePerPathAndOccupant) {
    TrashHome h;
    // The target is the state trash folder plus name_hash_hex of the full path, a dash and the
    // file name, so the two a.mp3 songs get different targets. When that target is already taken,
    // " 2" goes before the extension.
    std::string ta = trash_target(h.a), tb = trash_target(h.b);
    EXPECT_EQ(ta, h.state("trash/" + name_hash_hex(h.a) + "-a.mp3"));
    EXPECT_NE(ta, tb);
    tsup::write_file(ta, "earlier copy");
    EXPECT_EQ(trash_target(h.a), h.state("trash/" + name_hash_hex(h.a) + "-a 2.mp3"));
}

TEST(TrashStore, DeleteAndRestoreBringsBackRecordAndPlaylists) {
    TrashHome h;
    // trash_song moves the file and removes the track from the catalog and from every playlist. It
    // records the playlist names in catalog order (Gym, then Car) and saves both the catalog and
    // the trash file.
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    EXPECT_FALSE(tsup::exists(h.a));
    ASSERT_EQ(h.trash.entries.size(), 1u);
    const TrashEntry& e = h.trash.entries[0];
    EXPECT_EQ(tsup::read_file(e.at), "song a");
    EXPECT_EQ(e.playlists, (std::vector<std::string>{"Gym", "Car"}));
    EXPECT_EQ(h.lib.find_path(h.a), -1);

    // What is on disk now is what a fresh player would load.
    TrashState t;
    trash_load(t);
    Library lib;
    lib.catalog_path = h.lib.catalog_path;
    lib.load_catalog();
    ASSERT_EQ(t.entries.size(), 1u);
    // After trashing, the saved Gym list holds only b.
    EXPECT_EQ(lib.playlists[0].paths, std::vector<std::string>{h.b});

    // With Car gone, restore adds the song back only to the lists that still exist by name and
    // does not create Car again.
    lib.playlists.erase(lib.playlists.begin() + 1);  // "Car" is gone meanwhile
    ASSERT_TRUE(trash_restore(t, lib, 0));
    EXPECT_EQ(tsup::read_file(h.a), "song a");
    // The status quotes the title exactly as stored, without escaping the quotes inside it.
    EXPECT_EQ(t.status, "Restored \"A \"one\"\"");
    EXPECT_TRUE(t.entries.empty());
    ASSERT_EQ(lib.tracks.size(), 2u);
    // The restored track is appended at the end of the catalog, with the play count kept in its
    // trash record.
    EXPECT_EQ(lib.tracks.back().path, h.a);
    EXPECT_EQ(lib.tracks.back().plays, 3u);
    EXPECT_EQ(lib.playlists[0].paths, (std::vector<std::string>{h.b, h.a}));  // at the end
    EXPECT_EQ(lib.playlists.size(), 2u);                                      // not recreated

    // Loading both files again from disk proves that the restore saved the catalog and the
    // shortened trash list.
    Library saved;
    saved.catalog_path = lib.catalog_path;
    saved.load_catalog();
    EXPECT_EQ(saved.find_path(h.a), 1);
    TrashState reloaded;
    trash_load(reloaded);
    EXPECT_TRUE(reloaded.entries.empty());
}

TEST(TrashStore, RestoreBesideANewOccupant) {
    TrashHome h;
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    // A new file now occupies the original path. Restore leaves it alone, puts the song at "a
    // 2.mp3" beside it and points the catalog at that name.
    tsup::write_file(h.a, "new file");
    ASSERT_TRUE(trash_restore(h.trash, h.lib, 0));
    EXPECT_EQ(tsup::read_file(h.a), "new file");
    std::string moved = h.dir / "Music/x/a 2.mp3";
    EXPECT_EQ(tsup::read_file(moved), "song a");
    EXPECT_EQ(h.lib.tracks.back().path, moved);
    // A successful restore removes the entry, so index 0 is now past the end of the list and the
    // call returns false.
    EXPECT_FALSE(trash_restore(h.trash, h.lib, 0));  // index outside the list
}

TEST(TrashStore, FailedRestoreKeepsEntry) {
    TrashHome h;
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    // With the trashed copy deleted, the restore fails. The status starts with the failure prefix
    // and the entry stays listed for another try.
    std::remove(h.trash.entries[0].at.c_str());
    EXPECT_FALSE(trash_restore(h.trash, h.lib, 0));
    EXPECT_EQ(h.trash.status.rfind("Couldn't restore: ", 0), 0u) << h.trash.status;
    EXPECT_EQ(h.trash.entries.size(), 1u);
}

TEST(TrashStore, MissingFileLeavesCatalogWithoutEntry) {
    TrashHome h;
    // The song's file is already gone, so trashing still succeeds and removes it from the catalog,
    // but no trash entry is made.
    std::remove(h.b.c_str());
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.b));
    EXPECT_EQ(h.trash.status, "Removed missing song");
    EXPECT_TRUE(h.trash.entries.empty());
    EXPECT_EQ(h.lib.find_path(h.b), -1);
}

TEST(TrashStore, RestoreAllCountsSuccesses) {
    TrashHome h;
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.b));
    std::remove(h.trash.entries[0].at.c_str());
    // Entry 0 (song a) has lost its file and fails, while b restores. restore_all carries on past
    // the failure and returns the count of successes.
    EXPECT_EQ(trash_restore_all(h.trash, h.lib), 1);
    EXPECT_EQ(h.trash.status, "Restored 1 of 2");
    EXPECT_TRUE(tsup::exists(h.b));
}

TEST(TrashStore, LeavingPlaylistsTakesEveryCopyAndNamesEachListOnce) {
    Library lib;
    // Two lists share the name Gym, and one of them holds /m/a twice.
    lib.playlists = {{"Gym", {"/m/a", "/m/b", "/m/a"}}, {"Car", {"/m/c"}}, {"Gym", {"/m/a"}}, {"Run", {"/m/b"}}};
    // The result maps each path to the lists it was taken from. Every copy is removed, each list
    // name appears once, and a path that was in no list gets no key.
    auto held = trash_leave_playlists(lib, {"/m/a", "/m/c", "/m/none"});
    EXPECT_EQ(held["/m/a"], (std::vector<std::string>{"Gym"}));  // both lists named Gym come back on restore
    EXPECT_EQ(held["/m/c"], (std::vector<std::string>{"Car"}));
    EXPECT_EQ(held.count("/m/none"), 0u);
    EXPECT_EQ(lib.playlists[0].paths, (std::vector<std::string>{"/m/b"}));
    EXPECT_TRUE(lib.playlists[1].paths.empty());
    EXPECT_TRUE(lib.playlists[2].paths.empty());
    EXPECT_EQ(lib.playlists[3].paths, (std::vector<std::string>{"/m/b"}));
}

TEST(SystemTrash, StandInIsRecordedAsTheOriginal) {
    StateHome h;
    std::string kept = h.state("trash/0123456789abcdef-My Song.mp3");
    tsup::write_file(kept, "song");
    // The song's folder is gone meanwhile: its path is recorded as it was.
    std::string original = h.dir / "Music/Gone/My Song.mp3";
    // The kept file's own name has a prefix, but the desktop trash entry uses the original's file
    // name. Its .trashinfo records the original path even though that folder no longer exists. The
    // Path line starts at offset 13, just after "[Trash Info]\n", and spaces in it are written as
    // %20.
    ASSERT_TRUE(desktop_trash_as(kept, original));
    std::string trash = h.dir / ".local/share/Trash";
    EXPECT_EQ(tsup::read_file(trash + "/files/My Song.mp3"), "song");
    std::string info = tsup::read_file(trash + "/info/My Song.mp3.trashinfo");
    std::string enc = std::regex_replace(original, std::regex(" "), "%20");
    EXPECT_EQ(info.find("Path=" + enc + "\n"), 13u) << info;
    EXPECT_FALSE(tsup::exists(kept));
}

TEST(SystemTrash, HomeTrashRecordsOriginalPath) {
    StateHome h;
    std::string f = h.dir / "My Song #1.mp3";
    tsup::write_file(f, "one");
    ASSERT_TRUE(desktop_trash(f));
    // A second file with the same name goes into files/ as "My Song #1 2.mp3". The first
    // .trashinfo records the resolved real path of the home, with '#' written as %23 and the date
    // in YYYY-MM-DDTHH:MM:SS form.
    tsup::write_file(f, "two");
    ASSERT_TRUE(desktop_trash(f));
    EXPECT_FALSE(tsup::exists(f));
    std::string trash = h.dir / ".local/share/Trash";
    EXPECT_EQ(tsup::read_file(trash + "/files/My Song #1.mp3"), "one");
    EXPECT_EQ(tsup::read_file(trash + "/files/My Song #1 2.mp3"), "two");
    std::string info = tsup::read_file(trash + "/info/My Song #1.mp3.trashinfo");
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(h.dir.path().c_str(), real));
    std::string enc = std::regex_replace(std::string(real), std::regex(" "), "%20");
    EXPECT_TRUE(std::regex_match(
        info, std::regex("\\[Trash Info\\]\nPath=" + enc +
                         "/My%20Song%20%231\\.mp3\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << info;
    EXPECT_FALSE(desktop_trash(f));  // nothing there any more
}

TEST(SystemTrash, ToSystemAndEmptyTakeSavedOriginalsAlong) {
    TrashHome h;
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.b));
    // The originals map links a trashed song's path to a saved untrimmed copy. Moving that song to
    // the system Trash takes the copy along, so the copy leaves its folder and its map entry is
    // removed.
    std::string orig = h.state("originals/1-a.mp3");
    tsup::write_file(orig, "untrimmed");
    IoOriginals originals{{h.a, orig}};
    std::string index = h.state("originals.toml");

    ASSERT_TRUE(trash_to_system(h.trash, 0, originals, index));
    EXPECT_EQ(h.trash.status, "Moved \"A \"one\"\" to Trash");
    EXPECT_FALSE(tsup::exists(orig));
    EXPECT_TRUE(originals.empty());
    // The saved original arrives in the desktop Trash under its own file name.
    EXPECT_TRUE(tsup::exists(h.dir / ".local/share/Trash/files/1-a.mp3"));
    ASSERT_EQ(h.trash.entries.size(), 1u);
    // Index 5 is outside the list, so nothing happens and the call returns false.
    EXPECT_FALSE(trash_to_system(h.trash, 5, originals, index));

    // One of three cannot be moved: it stays listed.
    tsup::write_file(h.a, "again");
    h.lib.tracks.push_back(song(h.a, "again"));
    ASSERT_TRUE(trash_song(h.trash, h.lib, h.a));
    TrashEntry ghost;
    ghost.track.path = "/m/ghost.mp3";
    ghost.at = h.dir / "nowhere.mp3";
    h.trash.entries.push_back(ghost);
    // The ghost entry's file does not exist. trash_empty moves the other entries, keeps the one it
    // could not move and puts the number of failures in the status.
    trash_empty(h.trash, originals, index);
    EXPECT_EQ(h.trash.status, "1 couldn't be moved");
    ASSERT_EQ(h.trash.entries.size(), 1u);
    EXPECT_EQ(h.trash.entries[0].track.path, "/m/ghost.mp3");

    h.trash.entries.clear();
    trash_empty(h.trash, originals, index);
    // An empty list still reports the trash as emptied.
    EXPECT_EQ(h.trash.status, "Trash emptied (files are in Trash)");
}

// Files on another volume stay on it: the app trash and the system Trash
// both live at that volume's mount point.
TEST(SystemTrash, OtherVolumeUsesItsOwnTrashFolders) {
    StateHome h;
    // The test runs only when /dev/shm is writable and on a different device from the test home,
    // because it needs a second mounted filesystem.
    struct stat shm {
    }, tmp{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(h.dir.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable volume";
    std::string mp = sys_mount_point("/dev/shm");
    ASSERT_FALSE(mp.empty());
    fs::path own = fs::path(mp) / ("lumora-test-" + std::to_string(::getpid()));
    fs::create_directories(own);
    std::string f = (own / "song.mp3").string();
    tsup::write_file(f, "x");
    EXPECT_EQ(sys_mount_point(f), mp);
    // A file on the other volume gets a trash folder at that volume's mount point. A path on the
    // home's volume maps to the state trash folder, even when no file is there.
    EXPECT_EQ(trash_dir_for(f), mp + "/.lumoramusic-trash");
    EXPECT_EQ(trash_dir_for(h.dir / "nothing-here.mp3"), h.state("trash"));

    ASSERT_TRUE(desktop_trash(f));
    std::string uid = std::to_string(::getuid());
    std::string name = "song.mp3";
    // On the other volume, desktop_trash uses the mount point's .Trash-<uid> folder, and the
    // checked Path text starts at the test folder's name, relative to the mount point.
    std::string trashed = mp + "/.Trash-" + uid + "/files/" + name;
    EXPECT_TRUE(tsup::exists(trashed));
    std::string info = tsup::read_file(mp + "/.Trash-" + uid + "/info/" + name + ".trashinfo");
    EXPECT_NE(info.find("Path=" + own.filename().string() + "/song.mp3\n"), std::string::npos) << info;
    std::remove(trashed.c_str());
    std::remove((mp + "/.Trash-" + uid + "/info/" + name + ".trashinfo").c_str());
    std::error_code ec;
    fs::remove_all(own, ec);
    // Shared folders go only when nothing else is in them.
    std::string sys = mp + "/.Trash-" + uid;
    // rmdir removes only empty folders, inner ones first, so trash folders that still hold other
    // files are left in place.
    for (const std::string& d : {sys + "/files", sys + "/info", sys, mp + "/.lumoramusic-trash"}) ::rmdir(d.c_str());
}

}  // namespace
