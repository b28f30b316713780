// Playback end to end through MPRIS: the player under Xvfb on a private
// session bus, driven by D-Bus calls the way a desktop's media keys are.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/library.h"
#include "support/app_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

// The well-known bus name, object path and player interface under which the player serves MPRIS;
// every call and property read below targets these three.
constexpr const char* kDest = "org.mpris.MediaPlayer2.lumora_music";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

using tsup::sleep_ms;

// A client connection to one bus address; `bus` stays null when connecting fails, which is why
// each test asserts it before any call.
struct Mpris {
    sd_bus* bus = nullptr;
    // Marking the connection as a bus client makes it register with the daemon at start; if
    // `sd_bus_start` fails, `sd_bus_unref` returns null and the member becomes null.
    explicit Mpris(const std::string& address) {
        if (sd_bus_new(&bus) < 0) return;
        sd_bus_set_address(bus, address.c_str());
        sd_bus_set_bus_client(bus, 1);
        if (sd_bus_start(bus) < 0) bus = sd_bus_unref(bus);
    }
    ~Mpris() { sd_bus_unref(bus); }

    // Sends a call with no arguments (empty signature) and drops the reply; true only when the
    // call returns without error. `Quit` lives on the root interface, so callers pass that instead
    // of the default.
    bool call(const char* method, const char* iface = kPlayer) {
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int r = sd_bus_call_method(bus, kDest, kPath, iface, method, &err, nullptr, "");
        sd_bus_error_free(&err);
        return r >= 0;
    }
    // Returns "" on any failure, so the polling loops read an empty status as "the player is not
    // on the bus yet".
    std::string status() {
        sd_bus_error err = SD_BUS_ERROR_NULL;
        char* s = nullptr;
        int r = sd_bus_get_property_string(bus, kDest, kPath, kPlayer, "PlaybackStatus", &err, &s);
        sd_bus_error_free(&err);
        std::string out = r >= 0 && s ? s : "";
        free(s);
        return out;
    }
    // Position is an int64 of microseconds: 1500000 becomes 1.5 s. `us` starts at -1 so a read
    // that leaves it untouched gives a negative time, which keeps the "wait for sound" loops
    // waiting.
    double position() {
        sd_bus_error err = SD_BUS_ERROR_NULL;
        int64_t us = -1;
        sd_bus_get_property_trivial(bus, kDest, kPath, kPlayer, "Position", &err, 'x', &us);
        sd_bus_error_free(&err);
        return double(us) / 1e6;
    }
    std::string title() { return meta("xesam:title"); }
    // A metadata entry: a string ("s") or, with `type` "o", an object path.
    std::string meta(const std::string& want, const char* type = "s") {
        sd_bus_error err = SD_BUS_ERROR_NULL;
        sd_bus_message* m = nullptr;
        std::string out;
        if (sd_bus_get_property(bus, kDest, kPath, kPlayer, "Metadata", &err, &m, "a{sv}") >= 0 &&
            sd_bus_message_enter_container(m, 'a', "{sv}") > 0) {
            while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                const char* key = nullptr;
                sd_bus_message_read(m, "s", &key);
                if (std::string(key) == want) {
                    const char* v = nullptr;
                    sd_bus_message_read(m, "v", type, &v);
                    out = v;
                } else {
                    sd_bus_message_skip(m, "v");
                }
                sd_bus_message_exit_container(m);
            }
        }
        sd_bus_error_free(&err);
        sd_bus_message_unref(m);
        return out;
    }
};

// Three 3-second tones with track numbers 1 to 3, so the catalog lists One, Two, Three in that
// order.
TEST(PlayerMpris, MediaCommandsDrivePlaybackAndEndsAdvance) {
    tsup::TempDir home;
    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i)
        tsup::make_tone(home / ("Music/" + std::to_string(i) + ".mp3"), 3.0, 440 + 100 * i,
                        {"-metadata", std::string("title=") + titles[i], "-metadata", "artist=A", "-metadata",
                         "album=B", "-metadata", "track=" + std::to_string(i + 1)});
    tsup::SessionBus session;
    ASSERT_FALSE(session.address.empty());
    // `xvfb-run -a` picks a free display; the dummy audio driver lets playback run without a sound
    // device, and the private bus keeps the MPRIS name from clashing with other players.
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN},
                         {{"HOME", home.path()},
                          {"XDG_DATA_HOME", home / ".local/share"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"DBUS_SESSION_BUS_ADDRESS", session.address}},
                         {}, home / "app");
    Mpris mp(session.address);
    ASSERT_NE(mp.bus, nullptr);
    // Waits up to 20 s for the player's name to answer on the bus.
    for (int i = 0; i < 200 && mp.status().empty(); ++i) sleep_ms(100);
    ASSERT_EQ(mp.status(), "Stopped") << app.err();
    // The first scan runs once the window shows; its catalog save says it ended.
    ASSERT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << app.err();

    ASSERT_TRUE(mp.call("Play"));
    sleep_ms(300);
    EXPECT_EQ(mp.status(), "Playing");
    EXPECT_EQ(mp.title(), "One");
    // Sound starts once the song is decoded in the background.
    for (int i = 0; i < 200 && mp.position() <= 0.0; ++i) sleep_ms(50);
    double p1 = mp.position();
    sleep_ms(600);
    double p2 = mp.position();
    // Over 600 ms of waiting the position must advance by more than 0.3 s, showing the clock runs
    // rather than merely being set.
    EXPECT_GT(p2, p1 + 0.3);

    ASSERT_TRUE(mp.call("Next"));
    sleep_ms(300);
    EXPECT_EQ(mp.title(), "Two");

    ASSERT_TRUE(mp.call("Pause"));
    sleep_ms(300);
    EXPECT_EQ(mp.status(), "Paused");
    double held = mp.position();
    sleep_ms(600);
    // Exact equality: a paused position must not drift at all.
    EXPECT_EQ(mp.position(), held);
    ASSERT_TRUE(mp.call("Pause"));  // Pause never resumes
    sleep_ms(200);
    EXPECT_EQ(mp.status(), "Paused");

    // Play to the end of "Two": the loop moves on to "Three" by itself.
    ASSERT_TRUE(mp.call("Play"));
    std::string now;
    // "Two" lasts 3 s, so up to 20 s of polling covers its end and the move to the next song.
    for (int i = 0; i < 200 && (now = mp.title()) != "Three"; ++i) sleep_ms(100);
    EXPECT_EQ(now, "Three");
    EXPECT_EQ(mp.status(), "Playing");

    ASSERT_TRUE(mp.call("Quit", "org.mpris.MediaPlayer2"));
    ASSERT_EQ(app.wait(20), 0) << app.err();
    // The catalog saved at quit holds each song's play count.
    Library lib;
    lib.load_catalog_text(tsup::read_file(home / ".lumoramusic/library.toml"));
    ASSERT_EQ(lib.tracks.size(), 3u);
    EXPECT_EQ(lib.tracks[0].title, "One");
    EXPECT_EQ(lib.tracks[0].plays, 0u);  // skipped with Next
    EXPECT_EQ(lib.tracks[1].plays, 1u);  // played to its end
    EXPECT_EQ(lib.tracks[2].plays, 0u);
}

// The cover reaches the desktop as a file in the cache folder (written once),
// and Stop leaves the player "Stopped"; Play then starts the song again.
TEST(PlayerMpris, CoverArtAndStop) {
    tsup::TempDir home;
    tsup::make_tone(home / "Music/Album/one.mp3", 3.0, 440, {"-metadata", "title=One"});
    tsup::make_tone(home / "Music/Album/two.mp3", 3.0, 550, {"-metadata", "title=Two"});
    // An 8x8 blue PNG beside the songs serves as the album's cover.
    tsup::RunResult pic = tsup::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=blue:s=8x8", "-frames:v", "1", home / "Music/Album/cover.png"});
    ASSERT_EQ(pic.status, 0) << pic.err;
    std::string cover = tsup::read_file(home / "Music/Album/cover.png");
    tsup::SessionBus session;
    ASSERT_FALSE(session.address.empty());
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN},
                         {{"HOME", home.path()},
                          {"XDG_DATA_HOME", home / ".local/share"},
                          {"XDG_CACHE_HOME", home / "cache"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"DBUS_SESSION_BUS_ADDRESS", session.address}},
                         {}, home / "app");
    Mpris mp(session.address);
    ASSERT_NE(mp.bus, nullptr);
    for (int i = 0; i < 200 && mp.status().empty(); ++i) sleep_ms(100);
    // The first scan runs once the window shows; its catalog save says it ended.
    ASSERT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << app.err();
    ASSERT_TRUE(mp.call("Play"));
    std::string url;
    // The art URL appears once the cover has been written; polled up to 10 s.
    for (int i = 0; i < 100 && (url = mp.meta("mpris:artUrl")).empty(); ++i) sleep_ms(100);
    const std::string prefix = "file://" + home / "cache/lumora-music/covers/";
    ASSERT_EQ(url.substr(0, prefix.size()), prefix) << url;
    EXPECT_EQ(url.substr(url.size() - 4), ".png");
    EXPECT_EQ(tsup::read_file(url.substr(7)), cover);

    // The next song of the album has the same cover: still one file.
    std::string first_id = mp.meta("mpris:trackid", "o");
    ASSERT_TRUE(mp.call("Next"));
    for (int i = 0; i < 50 && mp.title() != "Two"; ++i) sleep_ms(100);
    // Each song gets its own track id even when both share a cover.
    EXPECT_NE(mp.meta("mpris:trackid", "o"), first_id);
    for (int i = 0; i < 50 && mp.meta("mpris:artUrl").empty(); ++i) sleep_ms(100);
    EXPECT_EQ(mp.meta("mpris:artUrl"), url);
    // Counts only regular files, so one entry here means the shared cover was written once.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(home / "cache/lumora-music/covers"))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    ASSERT_TRUE(mp.call("Stop"));
    sleep_ms(300);
    EXPECT_EQ(mp.status(), "Stopped");
    // Stop resets the position to exactly zero, not just pausing.
    EXPECT_EQ(mp.position(), 0.0);
    ASSERT_TRUE(mp.call("Play"));
    sleep_ms(300);
    EXPECT_EQ(mp.status(), "Playing");
    EXPECT_EQ(mp.title(), "Two") << "Play after Stop starts the stopped song";

    // Quit is sent on the root interface; the player must exit with status 0.
    ASSERT_TRUE(mp.call("Quit", "org.mpris.MediaPlayer2"));
    EXPECT_EQ(app.wait(20), 0) << app.err();
}

}  // namespace
