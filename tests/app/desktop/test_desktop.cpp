// The player as a desktop program, run against a private X server: closing
// on TERM, INT and HUP with the catalog saved, input that is not lost when
// frames are slow, the window class the desktop entry names, a catalog it
// cannot read left alone, and temporaries of killed saves cleared at start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "core/library.h"
#include "support/app_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;

void make_music(const std::string& music) {
    for (int i = 1; i <= 3; ++i)
        tsup::make_tone(music + "/" + std::to_string(i) + ".mp3", 3.0, 440,
                        {"-metadata", "title=T" + std::to_string(i), "-metadata", "artist=A", "-metadata", "album=B",
                         "-metadata", "track=" + std::to_string(i)});
}

// The player on its own X server, so its process id is known and X input
// reaches it.
struct Desktop {
    tsup::TempDir home;
    tsup::XServer x;
    std::unique_ptr<tsup::Background> app;

    void start(std::map<std::string, std::string> env = {}) {
        env["HOME"] = home.path();
        env["XDG_DATA_HOME"] = home / ".local/share";
        env["SDL_AUDIODRIVER"] = "dummy";
        env["DISPLAY"] = x.display();
        if (!env.count("DBUS_SESSION_BUS_ADDRESS")) env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + home / "no-bus";
        app = std::make_unique<tsup::Background>(std::vector<std::string>{LUMORA_APP_BIN}, env,
                                                 std::vector<std::string>{"WAYLAND_DISPLAY"}, home / "app");
    }
    // The window's X id once it is shown ("" if it never is).
    std::string window() {
        for (int i = 0; i < 150; ++i) {
            std::string id = tsup::xdotool(x.display(), {"search", "--onlyvisible", "--name", "^Lumora Music$"});
            if (!id.empty()) return id.substr(0, id.find('\n'));
            sleep_ms(100);
        }
        return "";
    }
    Library catalog() const {
        Library lib;
        lib.load_catalog_text(tsup::read_file(home / ".lumoramusic/library.toml"));
        return lib;
    }
};

std::string mpris_status(const std::string& bus) {
    tsup::RunOptions o;
    o.env["DBUS_SESSION_BUS_ADDRESS"] = bus;
    o.timeout_s = 10;
    std::string out =
        tsup::run({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.lumora_music", "--object-path",
                   "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get",
                   "org.mpris.MediaPlayer2.Player", "PlaybackStatus"},
                  o)
            .out;
    for (const char* s : {"Playing", "Paused", "Stopped"})
        if (out.find(s) != std::string::npos) return s;
    return "";
}

// A logout (TERM), Ctrl+C (INT) or a closed terminal (HUP) closes the player
// as its window's close button does: exit 0, the catalog saved.
TEST(PlayerDesktop, TermIntAndHupCloseLikeTheWindow) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Desktop d;
        ASSERT_FALSE(d.x.display().empty());
        make_music(d.home / "Music");
        d.start();
        ASSERT_FALSE(d.window().empty()) << d.app->err();
        // The first scan saves the catalog when it ends; taken away, it can
        // only come back from the save at close.
        const std::string catalog = d.home / ".lumoramusic/library.toml";
        ASSERT_TRUE(tsup::wait_for_file(catalog, 30)) << d.app->err();
        ASSERT_EQ(::unlink(catalog.c_str()), 0);
        ::kill(d.app->pid(), sig);
        EXPECT_EQ(d.app->wait(20), 0) << d.app->err();
        EXPECT_EQ(d.catalog().tracks.size(), 3u) << "the first scan was not saved";
    }
}

// Frames made slow (as on a loaded machine) lose neither a double-click nor
// a quick key tap: the double-click on a row starts its song, Space pauses.
TEST(PlayerDesktop, SlowFramesLoseNoClickOrKey) {
    Desktop d;
    ASSERT_FALSE(d.x.display().empty());
    tsup::SessionBus bus;
    ASSERT_FALSE(bus.address.empty());
    make_music(d.home / "Music");
    d.start({{"LUMORA_TEST_FRAME_MS", "120"}, {"DBUS_SESSION_BUS_ADDRESS", bus.address}});
    std::string win = d.window();
    ASSERT_FALSE(win.empty()) << d.app->err();
    for (int i = 0; i < 100 && mpris_status(bus.address).empty(); ++i) sleep_ms(100);
    ASSERT_EQ(mpris_status(bus.address), "Stopped");
    // The second row (T2), both clicks well inside one slow frame.
    tsup::xdotool(d.x.display(), {"mousemove", "--window", win, "400", "119"});
    sleep_ms(400);
    tsup::xdotool(d.x.display(), {"click", "--repeat", "2", "--delay", "15", "1"});
    std::string now;
    for (int i = 0; i < 30 && (now = mpris_status(bus.address)) != "Playing"; ++i) sleep_ms(100);
    EXPECT_EQ(now, "Playing") << "the double-click was lost";
    // Press and release with no time between them.
    tsup::xdotool(d.x.display(), {"key", "--delay", "0", "space"});
    for (int i = 0; i < 30 && (now = mpris_status(bus.address)) != "Paused"; ++i) sleep_ms(100);
    EXPECT_EQ(now, "Paused") << "the key tap was lost";
    ::kill(d.app->pid(), SIGTERM);
    EXPECT_EQ(d.app->wait(20), 0) << d.app->err();
}

// Docks match the window to the desktop entry through its class.
TEST(PlayerDesktop, WindowClassIsTheDesktopEntrysStartupWmClass) {
    std::string entry = tsup::read_file(std::string(LUMORA_SOURCE_DIR) + "/resources/lumora-music.desktop");
    size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos);
    std::string wm_class = entry.substr(at + 16, entry.find('\n', at + 1) - at - 16);
    Desktop d;
    ASSERT_FALSE(d.x.display().empty());
    ::mkdir((d.home / "Music").c_str(), 0755);
    d.start();
    std::string win = d.window();
    ASSERT_FALSE(win.empty()) << d.app->err();
    tsup::RunOptions o;
    o.env["DISPLAY"] = d.x.display();
    std::string prop = tsup::run({"xprop", "-id", win, "WM_CLASS"}, o).out;
    EXPECT_NE(prop.find(", \"" + wm_class + "\""), std::string::npos) << prop;
    ::kill(d.app->pid(), SIGTERM);
    EXPECT_EQ(d.app->wait(20), 0);
}

// A catalog the player cannot read is not replaced by a rescan's bare tracks.
TEST(PlayerDesktop, UnreadableCatalogIsLeftAsItIs) {
    Desktop d;
    ASSERT_FALSE(d.x.display().empty());
    make_music(d.home / "Music");
    std::string garbage("PK\x03\x04 not a catalog \x00\x01\xff", 22);
    tsup::write_file(d.home / ".lumoramusic/library.toml", garbage);
    d.start({{"LUMORA_QUIT_AFTER_FRAMES", "5"}});
    EXPECT_EQ(d.app->wait(60), 0) << d.app->err();
    EXPECT_EQ(tsup::read_file(d.home / ".lumoramusic/library.toml"), garbage);
    EXPECT_NE(d.app->err().find("can't read the catalog"), std::string::npos) << d.app->err();
}

// Temporaries of saves killed long ago, in the state folder and beside the
// songs, are cleared when the player starts.
TEST(PlayerDesktop, StaleTemporariesAreSweptAtStart) {
    Desktop d;
    ASSERT_FALSE(d.x.display().empty());
    make_music(d.home / "Music");
    Library lib;
    lib.catalog_path = d.home / ".lumoramusic/library.toml";
    lib.scan_root = d.home / "Music";
    Track t;
    t.path = d.home / "Music/1.mp3";
    t.title = "T1";
    lib.tracks.push_back(t);
    ASSERT_TRUE(lib.save_catalog());
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string dead = std::to_string(gone);
    std::vector<std::string> stale = {d.home / (".lumoramusic/library.toml." + dead + "-0.tmp"),
                                      d.home / (".lumoramusic/history/0003/io_points.toml." + dead + "-2.tmp"),
                                      d.home / ("Music/1.chords.toml." + dead + "-1.tmp")};
    for (const std::string& f : stale) tsup::write_file(f, "cut short");
    d.start({{"LUMORA_QUIT_AFTER_FRAMES", "60"}});
    EXPECT_EQ(d.app->wait(60), 0) << d.app->err();
    for (const std::string& f : stale) EXPECT_FALSE(tsup::exists(f)) << f;
    EXPECT_TRUE(tsup::exists(d.home / "Music/1.mp3"));
}

}  // namespace
