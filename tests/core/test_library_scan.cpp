/*
 * Tests the Library's folder scan, add_path, add_paths, library_walk and refresh_durations against
 * real audio files made by tsup::make_tone. The MusicFolder fixture builds one tree with tagged
 * MP3s, an untagged WAV, a text file, an empty file and a trash folder. The tests check which
 * files get taken in, in what order, and which tags and lengths they end up with. Other tests
 * build their own trees for symlink loops, locked folders and the folders the programs fill
 * themselves.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "core/library.h"
#include "support/support.h"

using tsup::TempDir;

namespace {

// A small music folder: two tagged MP3s in an album folder, an untagged WAV,
// a text file, a trash folder, and a zero-length "song".
struct MusicFolder {
    // Declared before root because root is built from it, and members are set up in declaration
    // order.
    TempDir dir;
    std::string root = dir / "Music";
    MusicFolder() {
        // 02 is made before 01, so the sorted result below cannot come from creation order; "2/9"
        // must read as track 2.
        tsup::make_tone(root + "/Band/Album/02 b.mp3", 2.0, 440,
                        {"-metadata", "title=Second", "-metadata", "artist=Band", "-metadata", "album=Album",
                         "-metadata", "track=2/9", "-id3v2_version", "3"});
        tsup::make_tone(root + "/Band/Album/01 a.mp3", 3.0, 550,
                        {"-metadata", "title=First", "-metadata", "artist=Band", "-metadata", "album=Album",
                         "-metadata", "track=1", "-id3v2_version", "3"});
        tsup::make_tone(root + "/loose.wav", 1.0);
        tsup::write_file(root + "/notes.txt", "not audio");
        // An empty file with an audio extension is still listed, with an unknown length.
        tsup::write_file(root + "/empty.mp3", "");
        // A song inside the trash folder must never be taken in.
        tsup::write_file(root + "/.lumoramusic-trash/gone.mp3", "x");
    }
};

std::vector<std::string> paths(const Library& lib) {
    std::vector<std::string> out;
    for (const Track& t : lib.tracks) out.push_back(t.path);
    return out;
}

}  // namespace

TEST(LibraryScan, FirstScanReadsTagsAndDurations) {
    MusicFolder m;
    Library lib;
    lib.scan_folder(m.root);
    // Paths come back in byte order; notes.txt and the trash song are absent.
    ASSERT_EQ(paths(lib), (std::vector<std::string>{m.root + "/Band/Album/01 a.mp3", m.root + "/Band/Album/02 b.mp3",
                                                    m.root + "/empty.mp3", m.root + "/loose.wav"}));
    EXPECT_EQ(lib.tracks[0].title, "First");
    EXPECT_EQ(lib.tracks[0].artist, "Band");
    EXPECT_EQ(lib.tracks[0].track_num, 1);
    EXPECT_EQ(lib.tracks[0].duration, 3u);
    EXPECT_EQ(lib.tracks[1].track_num, 2);
    EXPECT_EQ(lib.tracks[1].duration, 2u);
    // Without tags the title falls back to the file name without its extension.
    EXPECT_EQ(lib.tracks[2].title, "empty");
    EXPECT_EQ(lib.tracks[2].duration, 0u) << "an undecodable file keeps an unknown length";
    EXPECT_EQ(lib.tracks[3].title, "loose");
    EXPECT_EQ(lib.tracks[3].duration, 1u);
    // After natural ordering the two untagged tracks sort ahead of the Band tracks, which keep
    // their track-number order.
    lib.sort_natural();
    EXPECT_EQ(lib.tracks[2].title, "First");
    EXPECT_EQ(lib.tracks[3].title, "Second");
}

TEST(LibraryScan, NotAFolderDoesNothing) {
    TempDir d;
    Library lib;
    // Neither a missing path nor a plain file does anything when scanned as a folder.
    lib.scan_folder(d / "nope");
    tsup::write_file(d / "file.mp3", "");
    lib.scan_folder(d / "file.mp3");
    EXPECT_TRUE(lib.tracks.empty());
}

TEST(LibraryScan, SymlinkLoopsAndUnreadableFoldersAreSurvived) {
    TempDir d;
    std::string root = d / "Music";
    tsup::make_tone(root + "/a/song.wav", 0.5);
    // a/loop points back at its own parent, so following it would never end.
    ASSERT_EQ(::symlink((root + "/a").c_str(), (root + "/a/loop").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/a/song.wav").c_str(), (root + "/link.wav").c_str()), 0);
    tsup::write_file(root + "/locked/hidden.wav", "");
    ::chmod((root + "/locked").c_str(), 0);
    Library lib;
    lib.scan_folder(root);
    ::chmod((root + "/locked").c_str(), 0755);
    std::vector<std::string> got = paths(lib);
    EXPECT_NE(std::find(got.begin(), got.end(), root + "/a/song.wav"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), root + "/link.wav"), got.end()) << "a link to a file counts";
    // No path may run through the loop link.
    for (const auto& p : got) EXPECT_EQ(p.find("/loop/"), std::string::npos) << p;
}

TEST(LibraryAdd, NoDuplicatesAndFoldersAppendOnlyNewFiles) {
    MusicFolder m;
    Library lib;
    lib.add_path(m.root + "/loose.wav");
    // Adding the same file twice keeps one entry.
    lib.add_path(m.root + "/loose.wav");
    ASSERT_EQ(lib.tracks.size(), 1u);
    lib.add_path(m.root + "/notes.txt");
    lib.add_path(m.root + "/missing.mp3");
    ASSERT_EQ(lib.tracks.size(), 1u);
    // Adding the folder appends only files not yet listed: loose.wav stays first, then the two
    // album songs and empty.mp3, four in all.
    lib.add_path(m.root);
    std::vector<std::string> got = paths(lib);
    ASSERT_EQ(got.size(), 4u) << "the trash folder's song stays out";
    EXPECT_EQ(got[0], m.root + "/loose.wav");
    EXPECT_EQ(got[1], m.root + "/Band/Album/01 a.mp3");
}

// Songs the programs put away themselves (the app trash and saved originals
// in the state folder, per-volume trash folders, phone cuts) never come back
// in through any walk: the first scan, adding a folder or a file, or a walk
// started inside such a folder.
TEST(LibraryWalk, FoldersTheProgramsFillAreNeverTakenIn) {
    TempDir d;
    std::string root = d / "home";
    tsup::make_tone(root + "/Music/keep.wav", 0.3);
    const std::vector<std::string> hidden = {
        root + "/.lumoramusic/trash/deleted.wav",
        root + "/.lumoramusic/originals/orig.wav",
        root + "/Music/.lumoramusic-trash/gone.wav",
        root + "/Lumora Music Phone Cuts/cut.wav",
        root + "/Music/deep/Lumora Music Phone Cuts/AirDrop/x.wav",
    };
    // The hidden files are real audio copied from keep.wav, so only their location keeps them out.
    for (const auto& h : hidden) tsup::write_file(h, tsup::read_file(root + "/Music/keep.wav"));
    // A folder link into the state folder is not a way in either.
    ASSERT_EQ(::symlink((root + "/.lumoramusic").c_str(), (root + "/Music/.lumoramusic").c_str()), 0);
    const std::vector<std::string> only_keep = {root + "/Music/keep.wav"};

    // A walk from the home folder, through the link into the state folder too, yields only
    // keep.wav.
    EXPECT_EQ(library_walk(root), only_keep);
    Library first;
    first.scan_folder(root);
    EXPECT_EQ(paths(first), only_keep);
    Library added;
    added.add_paths({root});
    // Adding a hidden file directly, or the state folder itself, is refused as well.
    for (const auto& h : hidden) added.add_path(h);
    added.add_path(root + "/.lumoramusic");
    EXPECT_EQ(paths(added), only_keep);
    // A walk that starts inside the state folder finds nothing.
    EXPECT_TRUE(library_walk(root + "/.lumoramusic").empty());

    struct Case {
        const char* path;
        bool skipped;
    } cases[] = {
        {"/h/.lumoramusic/trash/a.mp3", true},      {"/h/Music/.lumoramusic-trash", true},
        {"/h/Lumora Music Phone Cuts/a.mp3", true}, {"/h/Music/.lumoramusic-trash-old/a.mp3", false},
        {"/h/Music/my.lumoramusic/a.mp3", false},   {"/h/Music/Lumora Music Phone Cuts.mp3", false},
    };
    // A match needs a whole path component: "-old" added to the trash name, a prefix before the
    // state folder's name, or a file merely named like the phone cuts folder are not skipped.
    for (const Case& c : cases) EXPECT_EQ(library_path_skipped(c.path), c.skipped) << c.path;
}

TEST(LibraryRefresh, ZeroKeepsLastGoodValue) {
    MusicFolder m;
    Library lib;
    Track gone;
    gone.path = m.root + "/vanished.mp3";
    gone.duration = 99;
    lib.tracks.push_back(gone);
    Track wav;
    wav.path = m.root + "/loose.wav";
    lib.tracks.push_back(wav);
    lib.refresh_durations();
    // The file is gone, so the measurement fails and the earlier 99 stays.
    EXPECT_EQ(lib.tracks[0].duration, 99u);
    // The WAV had no length yet, and a refresh measures one second.
    EXPECT_EQ(lib.tracks[1].duration, 1u);
}
