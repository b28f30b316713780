// The session kept between runs: its record read back whatever the file
// holds, and the real player opening the last song paused where it stood,
// with its loop and I/O mode, or starting empty when that song is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/playback/playback.h"
#include "core/library.h"
#include "core/points.h"
#include "support/app_support.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;
using tsup::wait_for;

TEST(SessionRecord, TextRoundTripsEveryField) {
    SessionRecord r;
    r.volume = 0.35f;
    r.muted = true;
    r.click_volume = 85;
    r.song = "/home/u/Music/A \"quoted\" \\ name.mp3";
    r.position = 42.125;
    r.loop = true;
    r.io_mode = true;
    const std::string text = session_text(r);
    EXPECT_EQ(text.rfind("# Lumora Music", 0), 0u);
    EXPECT_EQ(session_parse(text), r);
    SessionRecord empty;
    empty.volume = 0.5f;
    EXPECT_EQ(session_parse(session_text(empty)), empty);
}

// Damaged records: the start is empty (no song), and what can still be read
// is kept; nothing here may throw or crash.
TEST(SessionRecord, BadRecordsFallBackToDefaults) {
    struct Case {
        const char* what;
        std::string text;
        float volume;
        int click;
        const char* song;
        double position;
    };
    const std::string song = "song = \"/m/a.mp3\"\n";
    const Case cases[] = {
        {"empty file", "", 1.0f, 60, "", 0.0},
        {"binary junk", std::string("\x00\xff\x01=\"\n\x7f", 7), 1.0f, 60, "", 0.0},
        {"good", "volume = 0.25\nclick_volume = 30\n" + song + "position = 12.5\n", 0.25f, 30, "/m/a.mp3", 12.5},
        {"volume past full", "volume = 1.5\n" + song + "position = 3\n", 1.0f, 60, "/m/a.mp3", 3.0},
        {"negative volume", "volume = -0.2\n", 1.0f, 60, "", 0.0},
        {"volume not a number", "volume = nan\nclick_volume = inf\n", 1.0f, 60, "", 0.0},
        {"click past 100", "click_volume = 400\n", 1.0f, 60, "", 0.0},
        {"song without position", song, 1.0f, 60, "", 0.0},
        {"negative position", song + "position = -4\n", 1.0f, 60, "", 0.0},
        {"position not a number", song + "position = soon\n", 1.0f, 60, "", 0.0},
        {"position infinite", song + "position = inf\n", 1.0f, 60, "", 0.0},
        {"relative song path", "song = \"a.mp3\"\nposition = 1\n", 1.0f, 60, "", 0.0},
        {"loop without a song", "loop = true\nio_mode = true\n", 1.0f, 60, "", 0.0},
        {"loop with a relative song", "song = \"a.mp3\"\nloop = true\nio_mode = true\n", 1.0f, 60, "", 0.0},
        {"unterminated quote", "song = \"/m/a.mp3\nposition = 1\n", 1.0f, 60, "", 0.0},
        {"keys without blanks", "volume=0.75\nsong=\"/m/b.mp3\"\nposition=7\nloop=true\n", 0.75f, 60, "/m/b.mp3", 7.0},
        {"unknown keys and comments", "# x\nfoo = 3\n[[song]]\nvolume = 0.5\n", 0.5f, 60, "", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionRecord r = session_parse(c.text);
        EXPECT_EQ(r.volume, c.volume);
        EXPECT_EQ(r.click_volume, c.click);
        EXPECT_EQ(r.song, c.song);
        EXPECT_EQ(r.position, c.position);
        if (r.song.empty()) {
            EXPECT_FALSE(r.loop || r.io_mode);
        }
    }
}

constexpr int kRate = 44100;

// Two songs; the second has points In 40 s and Out 46 s.
struct ResumeE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string one = home / "Music/one.wav", two = home / "Music/two.wav";
    std::string session = home / ".lumoramusic/session.toml";

    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        tsup::write_wav_const(one, kRate * 20, kRate, 0.3);
        tsup::write_wav_const(two, kRate * 60, kRate, 0.3);
        std::vector<Track> tracks = tsup::band_tracks({{one, "One"}, {two, "Two"}}, 60);
        tsup::write_catalog(home.path(), tracks, home / "Music");
        IoStore points;
        points[two] = IoSaved{40.0f, 46.0f};
        ASSERT_TRUE(io_store_save(points, home / ".lumoramusic/io_points.toml"));
    }
    bool press(const std::string& keys, const std::function<bool()>& took) {
        for (int tries = 0; tries < 3; ++tries) {
            desk.key(keys, 150);
            if (wait_for(took, 2000)) return true;
        }
        return false;
    }
    std::string track_id() {
        tsup::RunResult r =
            desk.run({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.lumora_music", "--object-path",
                      "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get",
                      "org.mpris.MediaPlayer2.Player", "Metadata"});
        size_t at = r.out.find("objectpath '");
        if (at == std::string::npos) return "";
        at += 12;
        return r.out.substr(at, r.out.find('\'', at) - at);
    }
    bool set_position(double sec) {
        return desk.run({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.lumora_music", "--object-path",
                         "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.SetPosition", track_id(),
                         std::to_string(int64_t(sec * 1e6))})
                   .status == 0;
    }
    SessionRecord record() { return session_parse(tsup::read_file(session)); }
};

TEST_F(ResumeE2e, NextStartOpensTheSongPausedWhereItStoodWithItsLoop) {
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.title() == "One"; }));
    ASSERT_TRUE(desk.mpris("Next"));
    ASSERT_TRUE(wait_for([&] { return desk.title() == "Two" && desk.position() >= 40.0; }, 10000));
    // The loop key works in I/O mode: I turns the mode on (and sets In here).
    desk.click(760, 120);
    ASSERT_TRUE(press("i", [&] { return record().io_mode; })) << tsup::read_file(session);
    ASSERT_TRUE(set_position(42.0));
    ASSERT_TRUE(press("l", [&] { return record().loop; })) << tsup::read_file(session);
    ASSERT_TRUE(desk.mpris("Pause"));
    ASSERT_TRUE(wait_for([&] { return desk.status() == "Paused"; }));
    const double left_at = desk.position();
    // Past the seek by the time the keys took, short of Out.
    EXPECT_GE(left_at, 42.0);
    EXPECT_LT(left_at, 45.0);
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    SessionRecord saved = record();
    EXPECT_EQ(saved.song, two);
    EXPECT_NEAR(saved.position, left_at, 0.01);

    // The next start: the same song, paused at the same place.
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_TRUE(wait_for([&] { return desk.title() == "Two"; })) << desk.player_err();
    EXPECT_EQ(desk.status(), "Paused");
    EXPECT_NEAR(desk.position(), left_at, 0.01);
    // The loop came back too: played on, the song turns at Out (46 s)
    // back to In instead of going on to its end.
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 44.0; }, 10000));
    ASSERT_TRUE(wait_for(
        [&] {
            double p = desk.position();
            return p > 0 && p < 42.0;
        },
        10000))
        << "no loop: " << desk.position();
    EXPECT_EQ(desk.title(), "Two");
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    saved = record();
    EXPECT_TRUE(saved.loop);
    EXPECT_TRUE(saved.io_mode);
}

// With no catalog the songs come from the first scan, after the first
// frames: the song is opened once the scan has brought it in.
TEST_F(ResumeE2e, TheSongWaitsForTheFirstScan) {
    std::filesystem::remove(home / ".lumoramusic/library.toml");
    tsup::write_file(session, "song = \"" + two + "\"\nposition = 12.5\n");
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_TRUE(wait_for([&] { return desk.title() == "two"; }, 20000)) << desk.title() << desk.player_err();
    EXPECT_EQ(desk.status(), "Paused");
    EXPECT_NEAR(desk.position(), 12.5, 0.01);
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    EXPECT_EQ(record().song, two);
}

// A record that names a deleted song, or that is damaged: the player starts
// with nothing loaded, says nothing, and the next record no longer names it.
TEST_F(ResumeE2e, AGoneSongOrABadRecordStartsEmpty) {
    struct Case {
        const char* what;
        std::string text;
        bool delete_song;
        float volume;  // what stays of the record
    };
    const Case cases[] = {
        {"file deleted", "volume = 0.8\nsong = \"" + two + "\"\nposition = 42\nloop = true\n", true, 0.8f},
        {"not in the catalog", "song = \"" + home.path() + "/elsewhere.wav\"\nposition = 3\n", false, 1.0f},
        {"damaged", "song = \"" + one + "\"\nposition = \xff\xfe\n\x01\x02volume", false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(home / ".lumoramusic");
        tsup::write_file(session, c.text);
        if (c.delete_song) std::filesystem::remove(two);
        ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
        // Given up on, the song leaves the record at once.
        EXPECT_TRUE(wait_for([&] { return record().song.empty(); }, 15000)) << tsup::read_file(session);
        EXPECT_EQ(desk.status(), "Stopped");
        EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
        // Nothing was opened: the record written at quit names no song.
        EXPECT_EQ(record().song, "");
        EXPECT_EQ(record().volume, c.volume);
    }
}

}  // namespace
