// Deleting in the real player on a private desktop: the Delete key on the
// playing song (MPRIS then says Stopped), two more deletes, the toast's
// Undo clicked where it shows on screen, read back from trash.toml and the
// catalog saved at quit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/library.h"
#include "core/trash.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"
#include "app/save_counter.h"

namespace {

using tsup::sleep_ms;

using tsup::wait_for;

constexpr int kRate = 22050;

// The centre of the accent-coloured marks in a box of the screen (the toast's
// Undo Delete is the only accent there once the playing song is gone); x < 0
// when there are none.
std::pair<int, int> accent_centre(const tsup::RgbImage& img, int x0, int y0, int x1, int y1) {
    long sx = 0, sy = 0, n = 0;
    for (int y = y0; y < y1 && y < img.h; ++y)
        for (int x = x0; x < x1 && x < img.w; ++x) {
            const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
            if (p[0] > 220 && p[1] < 110 && p[2] < 150) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n < 12) return {-1, -1};
    return {int(sx / n), int(sy / n)};
}

struct DeleteE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::vector<std::string> songs;

    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        std::vector<Track> tracks;
        for (int i = 0; i < 4; ++i) {
            Track t;
            t.path = home / ("Music/song" + std::to_string(i) + ".wav");
            tsup::write_wav_const(t.path, kRate * 10, kRate, 0.2);
            t.title = "Song " + std::to_string(i);
            t.artist = "Band";
            t.album = "Record";
            t.track_num = i + 1;
            t.duration = 10;
            tracks.push_back(t);
            songs.push_back(t.path);
        }
        tsup::write_catalog(home.path(), tracks, home / "Music");
    }
    size_t trashed() { return trash_parse(tsup::read_file(home / ".lumoramusic/trash.toml")).size(); }
    // A key press, given again only when its effect has not shown for a while.
    bool press(const std::string& keys, const std::function<bool()>& took) {
        for (int tries = 0; tries < 3; ++tries) {
            desk.key(keys, 150);
            if (wait_for(took, 3000)) return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(DeleteE2e, DeletingThePlayingSongStopsItAndUndoBringsBackTheNewest) {
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.status() == "Playing"; })) << desk.player_err();
    const std::string playing = desk.title();
    // Keys go to the window: a click on the empty right end of the title line.
    desk.click(1300, 20);

    ASSERT_TRUE(press("Delete", [&] { return trashed() == 1; })) << desk.player_err();
    EXPECT_TRUE(wait_for([&] { return desk.status() == "Stopped"; })) << desk.status();
    const std::string first = trash_parse(tsup::read_file(home / ".lumoramusic/trash.toml"))[0].track.title;
    EXPECT_EQ(first, playing);

    // The focus moved on to the next row: two more presses take two more.
    ASSERT_TRUE(press("Delete", [&] { return trashed() == 2; }));
    ASSERT_TRUE(press("Delete", [&] { return trashed() == 3; }));
    std::vector<TrashEntry> three = trash_parse(tsup::read_file(home / ".lumoramusic/trash.toml"));

    // The toast's "Undo Delete", found on screen at the bottom of the song
    // list (above the transport bar), within its 8 s.
    std::pair<int, int> undo{-1, -1};
    ASSERT_TRUE(wait_for([&] { return (undo = accent_centre(desk.screenshot(), 200, 450, 1360, 790)).first >= 0; }))
        << "no Undo Delete on screen";
    desk.click(undo.first, undo.second);
    ASSERT_TRUE(wait_for([&] { return trashed() == 2; })) << "Undo did not restore";
    std::vector<TrashEntry> two = trash_parse(tsup::read_file(home / ".lumoramusic/trash.toml"));
    EXPECT_EQ(two[0].track.path, three[0].track.path);
    EXPECT_EQ(two[1].track.path, three[1].track.path);
    EXPECT_TRUE(tsup::exists(three[2].track.path));  // the newest is back in place
    EXPECT_FALSE(tsup::exists(three[0].track.path));

    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    Library lib = tsup::read_catalog(home.path());
    EXPECT_EQ(lib.tracks.size(), 2u);
    EXPECT_NE(lib.find_path(three[2].track.path), -1);
    EXPECT_EQ(lib.find_path(three[0].track.path), -1);
}

TEST_F(DeleteE2e, SelectAllAndDeleteSavesTheCatalogOnce) {
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    sleep_ms(1500);  // the start-up length check settles
    SaveCounter saves(home / ".lumoramusic", "library.toml");
    desk.click(1300, 20);
    // Nothing has the focus before Ctrl+A, so a lost Ctrl+A makes Delete do
    // nothing and both are given again.
    bool gone = false;
    for (int tries = 0; tries < 3 && !gone; ++tries) {
        desk.key("ctrl+a", 150);
        desk.key("Delete", 150);
        gone = wait_for([&] { return trashed() == 4; }, 3000);
    }
    ASSERT_TRUE(gone) << desk.player_err();
    ASSERT_TRUE(wait_for([&] { return saves.count() >= 1; }));
    sleep_ms(500);  // a second save, were there one, would land by now
    EXPECT_EQ(saves.count(), 1);
    for (const std::string& p : songs) EXPECT_FALSE(tsup::exists(p)) << p;
    EXPECT_TRUE(tsup::read_catalog(home.path()).tracks.empty());
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}
