// The downloader view drawn headless, with a spotdl stand-in on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "app/app_state.h"
#include "app/downloads/downloads.h"
#include "app/look/look.h"
#include "app/headless_ui.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "app/ui_find.h"

namespace {

// Counts its runs in $SP_RUNS, prints spotdl's phrases with pauses, and
// exits 0: only a run that ends well is complete.
const char* kSpotdl = R"SH(#!/bin/sh
[ "$1" = "--version" ] && exit 0
echo start >> "$SP_RUNS"
echo "Found 5 songs in Album"
sleep 0.2
echo "Skipping Artist - One (file already exists)"
sleep 0.2
echo "Downloading (3/12) Artist - Two"
sleep 0.2
echo "Finished downloading"
exit 0
)SH";

struct DownloadView : ::testing::Test {
    tsup::TempDir dir;
    tsup::FakeBin bin{dir / "bin"};
    tsup::ScopedEnv path{"PATH", bin.path_env()};
    tsup::ScopedEnv home{"HOME", dir.path()};
    tsup::ScopedEnv runs{"SP_RUNS", dir / "runs"};
    HeadlessUi ui;
    AppState s;

    void SetUp() override {
        apply_music_theme();
        bin.add("spotdl", kSpotdl);
        s.views.view = View::Download;
        s.downloads->config.out_dir = dir / "out";
    }
    void draw() { draw_download_view(s); }
    void frame() {
        ui.frame([&] { draw(); });
    }
    // The status is read under the state's mutex and returned as a copy, so the lock is released
    // before the caller compares it.
    std::string status() {
        std::lock_guard<std::mutex> lock(s.downloads->state->mu);
        return s.downloads->state->status;
    }
    // Frames until `pred` holds, up to `seconds`.
    template <class P>
    bool frames_until(P pred, double seconds = 10) {
        // The predicate is checked once more after the loop, so a condition that turns true
        // exactly at the deadline still counts as met.
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred() && std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return pred();
    }
};

TEST_F(DownloadView, StatusesOfARunAndOneRunForTwoQuickPresses) {
    std::strcpy(s.downloads->state->url, "https://open.spotify.com/intl-fr/album/4aawyAB9vmqN3uQ7FjRGTy?si=x");
    // Frames run until the tool check has finished, so the button's enabled state reflects whether
    // spotdl was detected.
    ASSERT_TRUE(frames_until([&] { return s.downloads->state->tools->done.load(); })) << "the tool check ends";
    ASSERT_TRUE(s.downloads->state->tools->spotdl);
    ImGuiWindow* panel = ui_window("/SpotifyPanel");
    ASSERT_NE(panel, nullptr);
    auto button = ui_find(
        ui, [&] { draw(); }, panel, ui_item_id(panel, "Download"));
    ASSERT_TRUE(button);
    ui.click(*button, [&] { draw(); });
    // The second click comes right after the first, before the run has ended. The single "start"
    // line checked below shows that it launched nothing.
    ui.click(*button, [&] { draw(); });

    std::vector<std::string> seen;
    // Each status is recorded once, when it changes. "Found 5 songs" followed by a skip becomes
    // "Checking 1/5", and "Downloading (3/12)" becomes "Downloading 3/12".
    frames_until([&] {
        std::string st = status();
        if (seen.empty() || seen.back() != st) seen.push_back(st);
        return st == "Download complete!";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"Starting download...", "Checking 1/5", "Downloading 3/12",
                                              "Download complete!"}));
    EXPECT_EQ(tsup::read_file(dir / "runs"), "start\n") << "the second press found the button disabled";
}

TEST_F(DownloadView, MissingToolDisablesTheButton) {
    bin.add("spotdl", "#!/bin/sh\nexit 127\n");
    std::strcpy(s.downloads->state->url, "https://open.spotify.com/track/6rqhFgbbKwnb9MLmUQDhG6");
    ASSERT_TRUE(frames_until([&] { return s.downloads->state->tools->done.load(); }));
    EXPECT_FALSE(s.downloads->state->tools->spotdl);
    ImGuiWindow* panel = ui_window("/SpotifyPanel");
    ASSERT_NE(panel, nullptr);
    auto button = ui_find(
        ui, [&] { draw(); }, panel, ui_item_id(panel, "Download"));
    ASSERT_TRUE(button);
    ui.click(*button, [&] { draw(); });
    EXPECT_EQ(status(), "Ready");
    EXPECT_FALSE(tsup::exists(dir / "runs"));
}

}  // namespace
