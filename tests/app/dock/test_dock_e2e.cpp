// The chord dock in the real player under Xvfb: a generated chord
// progression without a chord file is detected while it plays, the dock
// highlights the sounding chord's bar, and a chord added from the command
// line shows within a second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/chord_views/chord_views.h"
#include "chords/chord_name.h"
#include "chords/chord_settings.h"
#include "chords/chord_sheet.h"
#include "support/app_support.h"
#include "support/bus_support.h"
#include "support/chord_song_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using tsup::sleep_ms;

struct Px {
    int r, g, b;
};

Px pixel(const tsup::RgbImage& img, int x, int y) {
    const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
    return {p[0], p[1], p[2]};
}

// Pixels of the content column between `y0` and `y1` that pass `want`, with
// their bounding box.
struct Blob {
    int count = 0;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};

template <class Want>
Blob find_pixels(const tsup::RgbImage& img, int y0, int y1, Want want) {
    Blob b;
    for (int y = std::max(y0, 0); y < std::min(y1, img.h); ++y)
        for (int x = 201; x < img.w; ++x)
            if (want(pixel(img, x, y))) {
                ++b.count;
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

struct PlayerRun {
    tsup::TempDir home;
    std::string song, shot;
    tsup::SessionBus bus;
    std::unique_ptr<tsup::Background> app;
    std::unique_ptr<tsup::MprisClient> mpris;

    PlayerRun() {
        song = home / "Music/progression.wav";
        shot = home / "shot.png";
        // C, F, Am, Dm: four seconds each at 120 BPM, five rounds (80 s).
        tsup::make_chord_song(song, {{0, false}, {5, false}, {9, true}, {2, true}}, 8, 120, 5);
        // Seven grid rows show the whole song; no colour glide, so the lens
        // has exactly the sounding chord's colour.
        ChordSettings cs;
        cs.rows = 7;
        cs.blend_beats = 0;
        fs::create_directories(home / ".lumoramusic");
        EXPECT_TRUE(chord_settings_save(home / ".lumoramusic/chord_settings.toml", cs));
    }
    void start() {
        app = std::make_unique<tsup::Background>(
            std::vector<std::string>{"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN},
            std::map<std::string, std::string>{{"HOME", home.path()},
                                               {"XDG_DATA_HOME", home / ".local/share"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                                               {"LUMORA_SCREENSHOT_REQUEST", shot}},
            std::vector<std::string>{}, home / "app");
        mpris = std::make_unique<tsup::MprisClient>(bus.address);
        for (int i = 0; i < 300 && mpris->status().empty(); ++i) sleep_ms(100);
        // The first scan runs once the window shows; its catalog save says it ended.
        EXPECT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << app->err();
    }
    // Asks the player for a screenshot of its next frame.
    tsup::RgbImage screenshot() {
        fs::remove(shot);
        tsup::write_file(shot + ".request", "");
        for (int i = 0; i < 500 && fs::exists(shot + ".request"); ++i) sleep_ms(10);
        return tsup::read_png(shot);
    }
    ~PlayerRun() {
        if (mpris && mpris->connected()) mpris->call("Quit", "org.mpris.MediaPlayer2");
        if (app) app->wait(30);
    }
};

bool near(Px p, ImVec4 c, int tol) {
    return std::abs(p.r - int(c.x * 255 + 0.5f)) <= tol && std::abs(p.g - int(c.y * 255 + 0.5f)) <= tol &&
           std::abs(p.b - int(c.z * 255 + 0.5f)) <= tol;
}

// The pale cyan of a G (hue 170) in the grid's cell gradients; none of the
// song's own chords comes near it.
bool g_tinted(Px p) { return p.r <= 243 && p.g >= 250 && p.b >= 245; }

TEST(DockInPlayer, DetectsWhilePlayingHighlightsTheChordAndShowsEditsLive) {
    PlayerRun run;
    run.start();
    ASSERT_EQ(run.mpris->status(), "Stopped") << run.app->err();
    const std::string file = chords_path(run.song);
    ASSERT_FALSE(fs::exists(file));
    ASSERT_TRUE(run.mpris->call("Play"));

    // The chord file appears once the song is decoded and detected.
    for (int i = 0; i < 600 && !fs::exists(file); ++i) sleep_ms(100);
    ASSERT_TRUE(fs::exists(file)) << run.app->err();
    ChordSheet sheet;
    ASSERT_TRUE(chords_load(file, sheet));
    ASSERT_GE(sheet.chords.size(), 8u) << chords_text(sheet);

    // Wait for a moment well inside a chord, then look at the dock.
    int cur = -1;
    tsup::RgbImage img;
    for (int attempt = 0; attempt < 20 && cur < 0; ++attempt) {
        float pos = float(run.mpris->position());
        int i = chord_at(sheet.chords, pos);
        bool inside = i >= 0 && size_t(i) + 1 < sheet.chords.size() && pos - sheet.chords[size_t(i)].t > 0.4f &&
                      sheet.chords[size_t(i) + 1].t - pos > 1.0f;
        if (!inside) {
            sleep_ms(200);
            continue;
        }
        img = run.screenshot();
        if (chord_at(sheet.chords, float(run.mpris->position())) == i) cur = i;
    }
    ASSERT_GE(cur, 0) << "never caught a steady chord";
    ASSERT_EQ(img.w, 1360);
    ASSERT_EQ(img.h, 900);
    ChordName name;
    ASSERT_TRUE(chord_parse(sheet.chords[size_t(cur)].name, name)) << sheet.chords[size_t(cur)].name;
    // The lens: the sounding chord's pale colour over one bar of the grid.
    Blob lens = find_pixels(img, 250, 810, [&](Px p) { return near(p, note_bg(name.root), 3); });
    EXPECT_GT(lens.count, 3000) << sheet.chords[size_t(cur)].name;
    EXPECT_LE(lens.x1 - lens.x0, 170);
    EXPECT_LE(lens.y1 - lens.y0, 90);

    // An edit from the command line shows within a second.
    const int g_before = find_pixels(img, 250, 810, g_tinted).count;
    tsup::RunResult r = tsup::run_cli(run.home.path(), {"chords", run.song, "--add", "65=G"});
    const auto edited = Clock::now();
    ASSERT_EQ(r.status, 0) << r.err;
    std::this_thread::sleep_until(edited + std::chrono::milliseconds(1000));
    tsup::RgbImage after = run.screenshot();
    ASSERT_EQ(after.w, 1360);
    const int g_after = find_pixels(after, 250, 810, g_tinted).count;
    EXPECT_GT(g_after - g_before, 500) << g_before << " -> " << g_after;
}

}  // namespace
