// The downloader in the real player on a private desktop: the view chosen
// and the link typed and sent with real clicks and keys, spotdl a stand-in
// on PATH; a download still running when the player quits is stopped.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;

using tsup::wait_for;

// Answers the tool check; a download records its id and that of the sleep
// it starts in $SP_PIDS and waits for the sleep.
const char* kSpotdl = R"SH(#!/bin/sh
[ "$1" = "--version" ] && exit 0
echo $$ >> "$SP_PIDS"
sleep 60 &
echo $! >> "$SP_PIDS"
wait
)SH";

struct Px {
    int r, g, b;
};

Px px(const tsup::RgbImage& img, int x, int y) {
    const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

bool near(Px a, Px b, int tol) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= tol; }

// The centre of the panel's green title disc, when the downloader is shown.
bool find_disc(const tsup::RgbImage& img, int& cx, int& cy) {
    const Px green{29, 185, 84};
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < 120 && y < img.h; ++y)
        for (int x = 201; x < 400 && x < img.w; ++x)
            if (near(px(img, x, y), green, 30)) sx += x, sy += y, ++n;
    if (n < 200) return false;
    cx = int(sx / n);
    cy = int(sy / n);
    return true;
}

// Runs of rows, down column x from y0, whose pixel differs from `bg`: {top, bottom}.
std::vector<std::pair<int, int>> runs_down(const tsup::RgbImage& img, int x, int y0, Px bg) {
    std::vector<std::pair<int, int>> out;
    int top = -1;
    for (int y = y0; y < img.h - 120; ++y) {
        bool fg = !near(px(img, x, y), bg, 12);
        if (fg && top < 0) top = y;
        if (!fg && top >= 0) {
            out.push_back({top, y - 1});
            top = -1;
        }
    }
    return out;
}

std::vector<int> read_pids(const std::string& path) {
    std::vector<int> out;
    if (!tsup::exists(path)) return out;
    std::string text = tsup::read_file(path);
    for (size_t p = 0; p < text.size();) {
        size_t nl = text.find('\n', p);
        if (nl == std::string::npos) break;
        out.push_back(std::atoi(text.substr(p, nl - p).c_str()));
        p = nl + 1;
    }
    return out;
}

TEST(DownloadE2e, TypedLinkStartsSpotdlAndQuittingStopsIt) {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
    tsup::FakeBin bin{home / "bin"};
    bin.add("spotdl", kSpotdl);
    const std::string pids = home / "pids";
    ASSERT_TRUE(desk.start_player(home.path(), "", {{"PATH", bin.path_env()}, {"SP_PIDS", pids}})) << desk.player_err();

    // "Download" is the sidebar's last row: the lowest thing drawn in it.
    tsup::RgbImage img;
    ASSERT_TRUE(wait_for([&] { return (img = desk.screenshot()).w > 0; }, 5000));
    const Px side = px(img, 195, img.h - 5);
    int row = img.h - 5;
    while (row > 0) {
        bool drawn = false;
        for (int x = 15; x < 120 && !drawn; ++x) drawn = !near(px(img, x, row), side, 24);
        if (drawn) break;
        --row;
    }
    int cx = 0, cy = 0;
    bool shown = false;
    for (int tries = 0; tries < 3 && !shown; ++tries) {
        desk.click(60, row - 5);
        sleep_ms(300);
        img = desk.screenshot();
        shown = img.w > 0 && find_disc(img, cx, cy);
    }
    ASSERT_TRUE(shown) << "the downloader view did not open";

    // Down a column right of the title: the link field, the options line,
    // the progress bar, then the Download button, the last control.
    const int col = cx + 260;
    const Px bg = px(img, col, cy);
    std::vector<std::pair<int, int>> rows = runs_down(img, col, cy + 20, bg);
    ASSERT_GE(rows.size(), 2u);
    desk.click(col, (rows[0].first + rows[0].second) / 2);
    desk.type("https://open.spotify.com/intl-de/album/4aawyAB9vmqN3uQ7FjRGTy");
    sleep_ms(300);
    // The progress bar is the run 14 pixels high; the button, as wide as
    // the panel less 100 pixels, comes after the status line below it.
    auto bar = std::find_if(rows.begin(), rows.end(), [](auto r) { return r.second - r.first + 1 == 14; });
    ASSERT_NE(bar, rows.end());
    const int bar_y = (bar->first + bar->second) / 2, left = cx - 18;
    int right = img.w - 1;
    while (right > left && near(px(img, right, bar_y), bg, 12)) --right;
    const int bx = left + (right - left - 100) / 2;
    // The button is enabled once the tool check has answered.
    std::vector<int> started;
    ASSERT_TRUE(wait_for(
        [&] {
            img = desk.screenshot();
            std::vector<std::pair<int, int>> below = runs_down(img, bx, bar->second + 2, bg);
            if (below.empty()) return false;
            desk.click(bx, (below[0].first + below[0].second) / 2);
            return wait_for([&] { return (started = read_pids(pids)).size() >= 2; }, 1500);
        },
        20000))
        << "spotdl was not started";
    for (int pid : started) ASSERT_EQ(::kill(pid, 0), 0) << "running before the quit";

    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    EXPECT_TRUE(wait_for([&] { return ::kill(started[0], 0) != 0 && ::kill(started[1], 0) != 0; }, 5000))
        << "spotdl and what it started end with the player";
    for (int pid : started) ::kill(pid, SIGKILL);
}

}  // namespace
