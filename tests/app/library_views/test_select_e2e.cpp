// Selection and the search in the real player on a private desktop: Delete
// never reaches a song the search hides, and one click on a row right after
// typing in the search field selects it (Delete then takes that song).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/trash.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;
using tsup::wait_for;

constexpr int kRate = 8000;
// Rows of the song table: 42 pixels apart, the first one centred here; x
// is in the Title column, clear of the column borders.
int row_y(int row) { return 77 + 42 * row; }
constexpr int kRowX = 400;

struct SelectE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};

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
        }
        tsup::write_catalog(home.path(), tracks, home / "Music");
    }
    std::vector<TrashEntry> trashed() { return trash_parse(tsup::read_file(home / ".lumoramusic/trash.toml")); }
    // The search field at the top of the sidebar, emptied, then `text` typed.
    void search(const std::string& text) {
        desk.click(100, 26);
        sleep_ms(300);
        desk.key("ctrl+a");
        desk.key("BackSpace");
        if (!text.empty()) desk.type(text);
        sleep_ms(500);
    }
};

}  // namespace

TEST_F(SelectE2e, DeleteSkipsWhatTheSearchHidesAndTheFirstClickAfterTypingSelects) {
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    sleep_ms(1500);  // the start-up length check settles
    desk.click(kRowX, row_y(2));
    sleep_ms(300);
    // A search that matches nothing, a click on the empty list, Delete.
    search("no such song");
    desk.click(760, 600);
    sleep_ms(300);
    desk.key("Delete", 150);
    sleep_ms(2000);
    EXPECT_TRUE(trashed().empty()) << "a song the search hides went to the Trash";

    // Typing shows every song again; one click on the second row, Delete.
    search("Song");
    desk.click(kRowX, row_y(1));
    sleep_ms(300);
    std::vector<TrashEntry> gone;
    for (int tries = 0; tries < 3 && gone.empty(); ++tries) {
        desk.key("Delete", 150);
        wait_for([&] { return !(gone = trashed()).empty(); }, 3000);
    }
    ASSERT_EQ(gone.size(), 1u) << "the click did not select the row";
    EXPECT_EQ(gone[0].track.title, "Song 1");
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}
