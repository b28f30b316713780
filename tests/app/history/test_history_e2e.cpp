// The history row of the real player on a private desktop: a step recorded
// by the command-line tool shows on the idle player's title line at once,
// and Ctrl+Z (a real key press) takes it back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/points.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

using tsup::sleep_ms;

using tsup::wait_for;

// Pixels that differ between two pictures in the title line of the song list.
int title_line_changes(const tsup::RgbImage& a, const tsup::RgbImage& b) {
    if (a.w != b.w || a.h != b.h || a.w == 0) return 0;
    int n = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 201; x < a.w; ++x) {
            size_t i = (size_t(y) * size_t(a.w) + size_t(x)) * 3;
            n += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
        }
    return n;
}

TEST(HistoryE2e, ToolStepShowsOnTheIdlePlayerAndCtrlZTakesItBack) {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
    const std::string music = home / "Music", song = music + "/alpha.mp3";
    tsup::make_tone(song, 2.0);
    Track t;
    t.path = song;
    t.title = "Alpha";
    t.duration = 2;
    tsup::write_catalog(home.path(), {t}, music);
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    desk.click(760, 120);
    sleep_ms(1500);  // settled: nothing moves, the player waits for events
    tsup::RgbImage before = desk.screenshot();

    ASSERT_EQ(tsup::run_cli(home.path(), {"set", "Alpha", "--in", "0.5", "--out", "1.5"}).status, 0);
    const auto set = Clock::now();
    // Each look takes a screenshot (a few tenths of a second on a busy
    // machine). An idle player that missed the wake redraws only after
    // seconds: a wake that came while a frame was being built once was lost.
    ASSERT_TRUE(wait_for([&] { return title_line_changes(before, desk.screenshot()) > 200; }, 5000))
        << "the Undo label did not change";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - set).count(), 2.0);

    const std::string points_file = home / ".lumoramusic/io_points.toml";
    auto has_points = [&] { return io_store_load(points_file).count(song) > 0; };
    ASSERT_TRUE(has_points());
    bool undone = false;
    for (int tries = 0; tries < 3 && !undone; ++tries) {
        desk.key("ctrl+z", 150);
        undone = wait_for([&] { return !has_points(); }, 2000);
    }
    EXPECT_TRUE(undone) << "Ctrl+Z outside the I/O mode stepped the shared history back";
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}

}  // namespace
