// The new-songs watcher's folder tree: the first look sees what a full walk
// sees, later looks read only folders whose time moved, and nothing new is
// missed for that (new names, new folders, files still being written).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/folder_watch.h"
#include "core/library.h"
#include "support/support.h"

namespace {

constexpr int64_t kSec = 1'000'000'000;
constexpr int64_t kOld = 1'000'000'000 * kSec;  // 2001

void set_time(const std::string& path, int64_t ns) {
    struct timespec ts[2] = {{time_t(ns / kSec), long(ns % kSec)}, {time_t(ns / kSec), long(ns % kSec)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

struct FolderWatchFixture : ::testing::Test {
    tsup::TempDir tmp;
    std::string root = tmp / "Music";
    FolderWatch w;

    // A song file (the watch goes by name, not content) at a given time.
    std::string song(const std::string& rel, int64_t ns) {
        std::string p = root + "/" + rel;
        tsup::write_file(p, "x");
        set_time(p, ns);
        return p;
    }
    // Every folder below the root back to one old time, as in a library
    // nobody has touched for years.
    void age_folders() {
        set_time(root, kOld);
        for (auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_directory() && !e.is_symlink()) set_time(e.path().string(), kOld);
    }
    std::vector<std::string> look(int64_t from, int64_t to) { return sorted(folder_watch_scan(w, root, from, to)); }
};

// The first look finds exactly the walk's files inside the window: the same
// folders skipped, folder links not followed, file links followed.
TEST_F(FolderWatchFixture, FirstLookIsTheWalkFilteredByTheWindow) {
    const int64_t t = 2'000'000'000 * kSec;
    song("A/a.mp3", t);
    song("A/B/b.flac", t + 5);
    song("A/old.mp3", t - 10 * kSec);
    song("A/cover.jpg", t);
    song(".lumoramusic/originals/o.mp3", t);
    song("Lumora Music Phone Cuts/c.m4a", t);
    song(".lumoramusic-trash/gone.mp3", t);
    tsup::write_file(tmp / "elsewhere/e.mp3", "x");
    set_time(tmp / "elsewhere/e.mp3", t);
    ASSERT_EQ(::symlink((tmp / "elsewhere").c_str(), (root + "/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink((tmp / "elsewhere/e.mp3").c_str(), (root + "/A/link.mp3").c_str()), 0);

    std::vector<std::string> want;
    for (const std::string& f : library_walk(root)) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        int64_t m = int64_t(st.st_mtim.tv_sec) * kSec + st.st_mtim.tv_nsec;
        if (m > t - kSec && m <= t + kSec) want.push_back(f);
    }
    EXPECT_EQ(look(t - kSec, t + kSec), sorted(want));
    EXPECT_EQ(sorted(want), sorted({root + "/A/a.mp3", root + "/A/B/b.flac", root + "/A/link.mp3"}));
}

// Later looks: a folder whose time stayed is not read again (a file slipped
// into it with the folder's time put back is not seen, which shows it), while
// new names, new folders and files still being written are all found.
TEST_F(FolderWatchFixture, LaterLooksReadOnlyChangedFoldersAndMissNothingNew) {
    const int64_t t = 2'000'000'000 * kSec;
    song("A/a.mp3", kOld);
    song("B/b.mp3", kOld);
    age_folders();
    EXPECT_TRUE(look(kOld, t).empty());

    // Not read: B's time is put back after the file went in.
    song("B/hidden.mp3", t + kSec);
    set_time(root + "/B", kOld);
    // Read: A changed because a name was added to it.
    const std::string added = song("A/added.mp3", t + kSec);
    // A new folder two levels down: its parent's time moved.
    const std::string deep = song("C/D/deep.ogg", t + kSec);
    // Still being written when the look runs: newer than the window's end.
    const std::string writing = song("A/writing.opus", t + 10 * kSec);
    EXPECT_EQ(look(t, t + 2 * kSec), sorted({added, deep}));

    // The next look takes the file written meanwhile although A's time stays
    // where it was; B is still not read.
    EXPECT_EQ(look(t + 2 * kSec, t + 20 * kSec), std::vector<std::string>{writing});
    // Nothing is seen twice.
    EXPECT_TRUE(look(t + 20 * kSec, t + 30 * kSec).empty());
}

// Folders that go away leave the tree; one that comes back is read whole.
TEST_F(FolderWatchFixture, RemovedFoldersLeaveTheTree) {
    const int64_t t = 2'000'000'000 * kSec;
    song("A/a.mp3", kOld);
    age_folders();
    look(kOld, t);
    EXPECT_TRUE(w.dirs.count(root + "/A"));
    std::filesystem::remove_all(root + "/A");
    EXPECT_TRUE(look(t, t + kSec).empty());
    EXPECT_FALSE(w.dirs.count(root + "/A"));
    const std::string back = song("A/back.mp3", t + 2 * kSec);
    EXPECT_EQ(look(t + kSec, t + 3 * kSec), std::vector<std::string>{back});
    // A root that is gone or is the state folder gives nothing.
    EXPECT_TRUE(folder_watch_scan(w, tmp / "nowhere", 0, t * 2).empty());
    EXPECT_TRUE(folder_watch_scan(w, root + "/.lumoramusic", 0, t * 2).empty());
}

}  // namespace
