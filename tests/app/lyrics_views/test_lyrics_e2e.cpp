// Lyrics in the real player under Xvfb, against the local stand-in of the
// synced-lyrics service: through the command-line tool beside the player
// (the service sees only the tool's requests, and a Cyrillic line is drawn
// with real glyphs), and directly when the player stands alone (lyrics
// written beside the song, a user's file kept, a late answer for a song the
// user left dropped, an answer without synced lyrics writing nothing).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "chords/chord_settings.h"
#include "lyrics/lrc.h"
#include "support/app_support.h"
#include "support/bus_support.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

using tsup::sleep_ms;

struct LyricsPlayer {
    tsup::TempDir home;
    tsup::LyricsServer server{home / "srv"};
    tsup::SessionBus bus;
    std::string shot = home / "shot.png";
    std::unique_ptr<tsup::Background> app;
    std::unique_ptr<tsup::MprisClient> mpris;

    // Silent songs (no chords to find), in the order the player sorts them.
    std::string add_song(const std::string& name) {
        const std::string p = home / ("Music/" + name + ".wav");
        tsup::write_wav_const(p, 8000 * 30, 8000, 0.0);
        return p;
    }
    void settings(const ChordSettings& cs) {
        fs::create_directories(home / ".lumoramusic");
        EXPECT_TRUE(chord_settings_save(home / ".lumoramusic/chord_settings.toml", cs));
    }
    void start(const std::string& program) {
        app = std::make_unique<tsup::Background>(
            std::vector<std::string>{"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", program},
            std::map<std::string, std::string>{{"HOME", home.path()},
                                               {"XDG_DATA_HOME", home / ".local/share"},
                                               {"SDL_AUDIODRIVER", "dummy"},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus.address},
                                               {"LUMORA_LYRICS_API", server.api()},
                                               {"LUMORA_ASR", "lumora-no-such-recogniser"},
                                               {"LUMORA_SCREENSHOT_REQUEST", shot},
                                               {"LUMORA_TRACE", "1"}},
            std::vector<std::string>{}, home / "app");
        mpris = std::make_unique<tsup::MprisClient>(bus.address);
        for (int i = 0; i < 300 && mpris->status().empty(); ++i) sleep_ms(100);
        // The first scan runs once the window shows; its catalog save says it ended.
        EXPECT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << app->err();
    }
    tsup::RgbImage screenshot() {
        fs::remove(shot);
        tsup::write_file(shot + ".request", "");
        for (int i = 0; i < 500 && fs::exists(shot + ".request"); ++i) sleep_ms(10);
        return tsup::read_png(shot);
    }
    // A screenshot taken while the position is inside [from, to).
    tsup::RgbImage screenshot_between(double from, double to) {
        for (int i = 0; i < 200; ++i) {
            const double p = mpris->position();
            if (p >= from && p < to - 0.5) {
                tsup::RgbImage img = screenshot();
                if (mpris->position() < to) return img;
            }
            sleep_ms(50);
        }
        return {};
    }
    template <class Done>
    bool wait_for(Done done, int ms) {
        for (int t = 0; t < ms; t += 50) {
            if (done()) return true;
            sleep_ms(50);
        }
        return done();
    }
    ~LyricsPlayer() {
        if (mpris && mpris->connected()) mpris->call("Quit", "org.mpris.MediaPlayer2");
        if (app) app->wait(30);
    }
};

// The routes file answering "get" with this LRC text.
std::string synced_route(const std::string& lrc, double delay = 0) {
    std::string esc;
    for (char c : lrc) esc += c == '\n' ? std::string("\\\\n") : std::string(1, c);
    return R"({"get": {"delay": )" + std::to_string(delay) + R"(, "body": "{\"syncedLyrics\": \")" + esc + R"(\"}"}})";
}

// Dark ink (the current line in kText) in the lyric band between y0 and y1.
bool dark(const tsup::RgbImage& img, size_t i) { return img.px[i] < 90 && img.px[i + 1] < 90 && img.px[i + 2] < 90; }

int dark_pixels(const tsup::RgbImage& img, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 201; x < img.w; ++x) n += dark(img, (size_t(y) * size_t(img.w) + size_t(x)) * 3);
    return n;
}

// Pixels inked dark in one picture and not in the other (grey notes and
// hints around the line do not count).
int differing_ink(const tsup::RgbImage& a, const tsup::RgbImage& b, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 201; x < a.w; ++x) {
            const size_t i = (size_t(y) * size_t(a.w) + size_t(x)) * 3;
            n += dark(a, i) != dark(b, i);
        }
    return n;
}

TEST(LyricsInPlayer, ThroughTheToolBesideThePlayerSungWithRealCyrillicGlyphs) {
    LyricsPlayer run;
    const std::string song = run.add_song("song");
    // One current line, large and dark, and no grid: the band is easy to find.
    ChordSettings cs;
    cs.lyr_ctx = 0;
    cs.lyr_size = 40;
    cs.lyr_ink = 0;
    cs.show_sheet = false;
    run.settings(cs);
    // The second line is what the first would look like without Cyrillic
    // glyphs: the fallback mark in place of every letter.
    run.server.set_routes(synced_route("[00:00.00]Жили были дед да баба\n[00:05.00]???? ???? ??? ?? ????\n"));
    run.start(LUMORA_APP_BIN);
    ASSERT_EQ(run.mpris->status(), "Stopped") << run.app->err();
    ASSERT_TRUE(run.mpris->call("Play"));
    ASSERT_TRUE(run.wait_for([&] { return fs::exists(lrc_path(song)); }, 20000)) << run.app->err();
    sleep_ms(2000);
    // The tool asked once; the player itself never did.
    std::vector<std::string> log = run.server.log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("path": "/api/get")"), std::string::npos);
    EXPECT_NE(log[0].find(R"("track_name": "song")"), std::string::npos) << log[0];

    // The band: 1.3 x 40 + 32 px above the transport bar of the 900-px window
    // (96 px and the 24-px sections strip of a loaded song).
    tsup::RgbImage cyrillic = run.screenshot_between(1.0, 4.5);
    tsup::RgbImage marks = run.screenshot_between(6.0, 9.5);
    ASSERT_EQ(cyrillic.h, 900);
    ASSERT_EQ(marks.h, 900);
    const int y0 = 900 - 120 - 84, y1 = 900 - 120;
    EXPECT_GT(dark_pixels(cyrillic, y0, y1), 300);
    EXPECT_GT(dark_pixels(marks, y0, y1), 300);
    EXPECT_GT(differing_ink(cyrillic, marks, y0, y1), 300);
}

TEST(LyricsInPlayer, DirectlyWhenThePlayerStandsAlone) {
    LyricsPlayer run;
    // A copy of the player with no command-line tool beside it.
    const std::string alone = run.home / "alone/lumora-music";
    fs::create_directories(run.home / "alone");
    fs::copy_file(LUMORA_APP_BIN, alone);
    const std::string a = run.add_song("a found"), b = run.add_song("b mine"), c = run.add_song("c left"),
                      d = run.add_song("d nothing");
    const std::string mine = "[00:01.00]My own words\r\n";
    tsup::write_file(lrc_path(b), mine);
    run.server.set_routes(synced_route("[00:00.50]From the service\n"));
    run.start(alone);
    ASSERT_EQ(run.mpris->status(), "Stopped") << run.app->err();

    // The first song's lyrics come from the service and land beside it.
    ASSERT_TRUE(run.mpris->call("Play"));
    ASSERT_TRUE(run.wait_for([&] { return fs::exists(lrc_path(a)); }, 20000)) << run.app->err();
    EXPECT_EQ(tsup::read_file(lrc_path(a)), "[00:00.50]From the service\n");

    // A user's file the reader cannot use is not replaced, nor even asked for.
    ASSERT_TRUE(run.mpris->call("Next"));
    sleep_ms(2500);
    EXPECT_EQ(run.server.log_lines().size(), 1u);
    EXPECT_EQ(tsup::read_file(lrc_path(b)), mine);

    // A slow answer for a song the user leaves is dropped; the next song's
    // lookup waits its turn and its answer without synced lyrics writes nothing.
    run.server.set_routes(synced_route("[00:00.50]Too late\n", 3.0));
    ASSERT_TRUE(run.mpris->call("Next"));
    ASSERT_TRUE(run.wait_for([&] { return run.server.log_lines().size() == 2; }, 20000));
    run.server.set_routes(R"({"get": {"body": "{\"syncedLyrics\": null}"}})");
    sleep_ms(300);  // media commands repeated within 0.12 s count once
    ASSERT_TRUE(run.mpris->call("Next"));
    ASSERT_TRUE(run.wait_for([&] { return run.server.log_lines().size() == 3; }, 20000))
        << run.server.log() << run.app->err();
    sleep_ms(1500);
    EXPECT_FALSE(fs::exists(lrc_path(c)));
    EXPECT_FALSE(fs::exists(lrc_path(d)));
    std::vector<std::string> log = run.server.log_lines();
    EXPECT_NE(log[1].find(R"("track_name": "c left")"), std::string::npos) << log[1];
    EXPECT_NE(log[2].find(R"("track_name": "d nothing")"), std::string::npos) << log[2];
    // Nothing but the songs and two lyrics files (and the chord files of
    // the detection): no half-written lyrics left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(run.home / "Music"))
        files += e.path().string().find(".chords.toml") == std::string::npos;
    EXPECT_EQ(files, 6);
}

}  // namespace
