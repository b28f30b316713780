// The real player's pace while a song plays with its chord and lyric views
// closed:
// frames come when the playhead or the time text changes, not at the
// display's rate, and the song still plays on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "core/library.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

// M of the end-of-run report "longest frame ... (frame N of M)".
long frames_of_run(const std::string& err) {
    size_t at = err.find("trace: longest frame ");
    if (at == std::string::npos) return -1;
    at = err.find(" of ", at);
    return at == std::string::npos ? -1 : std::atol(err.c_str() + at + 4);
}

TEST(PlayerPace, APlayingSongWithoutViewsDrawsOnlyWhenItsPictureChanges) {
    tsup::TempDir home;
    tsup::DesktopSession desk(home / "desk");
    ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
    // Four minutes over a bar of about 550 px: the playhead moves a pixel
    // every 0.4 s; the elapsed time changes every second.
    const std::string song = home / "Music/long.mp3";
    tsup::make_tone(song, 240.0);
    Track t;
    t.path = song;
    t.title = "Long";
    t.artist = "Band";
    t.duration = 240;
    tsup::write_catalog(home.path(), {t}, home / "Music");
    // The chord views closed: the chords detected as it plays stay unseen.
    tsup::write_file(home / ".lumoramusic/chord_settings.toml", "show_sheet = false\nshow_next = false\n");
    const std::string sound = home / "out.f32";
    ASSERT_TRUE(desk.start_player(home.path(), sound, {{"LUMORA_TRACE", "1"}})) << desk.player_err();
    tsup::sleep_ms(1500);
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(tsup::wait_for([&] { return desk.position() > 0.2; })) << "no sound";
    // Song time, not the wall clock, says how long it played: the sound the
    // disk driver wrote. Nothing asks the player anything meanwhile, since
    // every question over the bus wakes it for a frame.
    auto written_sec = [&] {
        struct stat st {};
        return ::stat(sound.c_str(), &st) == 0 ? double(st.st_size) / 8.0 / 44100.0 : 0.0;
    };
    const double from = written_sec();
    for (int i = 0; i < 600 && written_sec() < from + 16.0; ++i) tsup::sleep_ms(100);
    const double played = written_sec() - from;
    ASSERT_GE(played, 16.0) << "the song stalled";
    EXPECT_EQ(desk.status(), "Playing");
    ASSERT_EQ(desk.quit_player(), 0);
    const long frames = frames_of_run(desk.player_err());
    ASSERT_GT(frames, 0) << desk.player_err();
    // At the display's rate this is 60 a second (960 frames); paced by the
    // picture about 3 a second (a pixel of the seek bar every 0.4 s, the time
    // every second), plus the start-up frames (a second of them at full rate
    // while the window settles) and those before the count.
    EXPECT_LT(double(frames), 8.0 * played + 80.0) << "frames " << frames << " over " << played << " s of song";
}

}  // namespace
