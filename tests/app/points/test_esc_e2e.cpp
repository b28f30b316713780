// Esc in the real player while a loop plays in I/O mode: the press that
// closes a song's menu closes only the menu, so the loop goes on; the next
// press leaves the mode.
#include <gtest/gtest.h>

#include <functional>

#include "core/points.h"
#include "support/desktop_support.h"
#include "support/points_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;
using tsup::wait_for;

constexpr int kRate = 44100;

struct EscE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string song = home / "Music/take.wav";

    void SetUp() override { ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon"; }
    IoSaved points() {
        IoStore s = io_store_load(home / ".lumoramusic/io_points.toml");
        return s.count(song) ? s[song] : IoSaved{};
    }
    bool press(const std::string& keys, const std::function<bool()>& took, int wait_ms = 2000) {
        for (int tries = 0; tries < 3; ++tries) {
            desk.key(keys, 150);
            if (wait_for(took, wait_ms)) return true;
        }
        return false;
    }
    bool stays_within(double lo, double hi, int ms) {
        for (int waited = 0; waited < ms; waited += 100) {
            double t = desk.position();
            if (t < lo || t > hi) return false;
            sleep_ms(100);
        }
        return true;
    }
    static int differing(const tsup::RgbImage& a, const tsup::RgbImage& b, int x0, int y0, int x1, int y1) {
        if (a.w != b.w || a.h != b.h || a.w < x1 || a.h < y1) return 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c) {
                    size_t k = (size_t(y) * size_t(a.w) + size_t(x)) * 3 + size_t(c);
                    if (a.px[k] != b.px[k]) {
                        ++n;
                        break;
                    }
                }
        return n;
    }
};

}  // namespace

TEST_F(EscE2e, EscThatClosesAMenuKeepsTheLoopPlaying) {
    tsup::write_wav_clock(song, 24, kRate);
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 1.0; })) << "no sound";
    desk.click(1300, 20);  // keys go to the window
    ASSERT_TRUE(press("i", [&] { return points().in > 0; }));
    sleep_ms(1500);
    ASSERT_TRUE(press("o", [&] { return points().out > 0; }));
    const double lo = points().in - 0.05, hi = points().out + 0.05;
    const int pass_ms = int((hi - lo) * 1000) + 600;
    ASSERT_TRUE(press(
        "l", [&] { return stays_within(lo, hi, pass_ms); }, pass_ms + 1000));

    // The song's menu on its row, then Esc: the menu goes, the loop stays.
    const tsup::RgbImage plain = desk.screenshot();
    desk.click(400, 85);  // the row, so the menu opens over the list
    sleep_ms(300);
    desk.run({"xdotool", "click", "3"});
    ASSERT_TRUE(wait_for([&] { return differing(plain, desk.screenshot(), 380, 80, 700, 300) > 500; }))
        << "no menu opened";
    const tsup::RgbImage menu = desk.screenshot();
    ASSERT_TRUE(press("Escape", [&] { return differing(menu, desk.screenshot(), 380, 80, 700, 300) > 500; }))
        << "Esc left the menu open";
    EXPECT_TRUE(stays_within(lo, hi, pass_ms + 1500)) << "Esc on the menu also stopped the loop";

    // Nothing open now: Esc leaves I/O mode, and the loop with it.
    desk.key("Escape", 150);
    EXPECT_TRUE(wait_for(
        [&] {
            double t = desk.position();
            return desk.status() != "Playing" || t < lo || t > hi;
        },
        pass_ms + 3000))
        << "the second Esc did not leave the mode";
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}
