// The I/O mode of the real player on a private desktop: started through
// MPRIS, driven by real key presses and a real drag, read back from
// io_points.toml and from the sound the disk driver wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "chords/chord_sheet.h"
#include "core/library.h"
#include "core/points.h"
#include "support/desktop_support.h"
#include "support/points_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;

// Polls until `ok` holds (true) or `timeout_ms` passes (false).
using tsup::wait_for;

constexpr int kRate = 44100;
// The window's layout: a 200-pixel sidebar and its border, then the content
// column with the transport bar at the bottom; the seek bar is 40 % of the
// column, centred, 46 pixels into the bar, which is 24 pixels taller than its
// rows while a song is loaded (the sections strip at its foot).
constexpr float kColumn = 1360 - 201;
constexpr float kBarLeft = 201 + kColumn * 0.3f, kBarWidth = kColumn * 0.4f;
int bar_x(float t, float length) { return int(kBarLeft + kBarWidth * t / length); }
int bar_y(bool io_mode) { return 900 - (io_mode ? 120 : 96) - 24 + 46 + 10; }

struct PlayerE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string music = home / "Music";
    std::string points_file = home / ".lumoramusic/io_points.toml";

    void SetUp() override { ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon"; }

    // A catalog the command line can find songs in from the start, before
    // any scan of the player's.
    void catalog(const std::vector<std::pair<std::string, std::string>>& songs) {
        tsup::write_catalog(home.path(), tsup::band_tracks(songs, 20), music);
    }
    IoSaved points(const std::string& song) {
        IoStore s = io_store_load(points_file);
        return s.count(song) ? s[song] : IoSaved{};
    }
    void start() {
        ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
        ASSERT_EQ(desk.status(), "Stopped");
        // A Play that comes while the first scan has found nothing finds
        // nothing to play; the scan's catalog save says it ended.
        ASSERT_TRUE(tsup::wait_for_file(home / ".lumoramusic/library.toml", 30)) << desk.player_err();
        ASSERT_TRUE(desk.mpris("Play"));
        ASSERT_TRUE(wait_for([&] { return desk.position() > 0.3; })) << "no sound";
        // Keys go where the pointer is: into the window, above the song list.
        desk.click(760, 120);
    }
    void quit() { EXPECT_EQ(desk.quit_player(), 0) << desk.player_err(); }
    // A key press, given again when its effect does not show: a frame that
    // outlasts the press on a crowded machine never sees the key down (the
    // held time stays short of the key repeat).
    bool press(const std::string& keys, const std::function<bool()>& took, int wait_ms = 2000) {
        for (int tries = 0; tries < 3; ++tries) {
            desk.key(keys, 150);
            if (wait_for(took, wait_ms)) return true;
        }
        return false;
    }
    // Whether the playhead stays inside [lo, hi] for `ms` (longer than the
    // span, so a playhead merely passing through does not count).
    bool stays_within(double lo, double hi, int ms) {
        for (int waited = 0; waited < ms; waited += 100) {
            double t = desk.position();
            if (t < lo || t > hi) return false;
            sleep_ms(100);
        }
        return true;
    }
    // Whether a press changed the picture inside a box (a popup opening, the
    // I/O rows going away).
    bool press_changes(const std::string& keys, int x0, int y0, int x1, int y1) {
        tsup::RgbImage before = desk.screenshot();
        return press(keys, [&] { return differing(before, desk.screenshot(), x0, y0, x1, y1) > 500; });
    }
    static int differing(const tsup::RgbImage& a, const tsup::RgbImage& b, int x0, int y0, int x1, int y1) {
        if (a.w != b.w || a.h != b.h || a.w < x1 || a.h < y1) return 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = (size_t(y) * size_t(a.w) + size_t(x)) * 3;
                n += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
            }
        return n;
    }
};

bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

TEST_F(PlayerE2e, KeysSetNudgeUndoLoopSaveACopyAndLeave) {
    const std::string song = music + "/take.wav";
    tsup::write_wav_clock(song, 24, kRate);
    // A chord sheet without a tempo: no beats to snap to (and no detection
    // to find some), so points go where the playhead is.
    ChordSheet no_beats;
    no_beats.chords = {{0.0f, "C"}};
    ASSERT_TRUE(chords_save(chords_path(song), no_beats));
    start();
    // In must be past 0.5 s for the nudge below to move it by a whole step.
    ASSERT_TRUE(wait_for([&] { return desk.position() > 1.0; }));
    double before = desk.position();
    ASSERT_TRUE(press("i", [&] { return points(song).in > 0; }));
    const float in = points(song).in;
    EXPECT_GE(in, before - 0.05);
    EXPECT_LE(in, desk.position());
    sleep_ms(1600);
    ASSERT_TRUE(press("o", [&] { return points(song).out > 0; }));
    const float out = points(song).out;
    EXPECT_GT(out, in + 1.0f);

    auto now = [&](float want_in, float want_out) {
        return [&, want_in, want_out] { return near(points(song).in, want_in) && near(points(song).out, want_out); };
    };
    EXPECT_TRUE(press("bracketright", now(in, out + 0.5f)));
    EXPECT_TRUE(press("shift+bracketleft", now(in - 0.5f, out + 0.5f)));
    EXPECT_TRUE(press("alt+bracketright", now(in - 0.5f, out + 0.55f)));
    EXPECT_TRUE(press("ctrl+z", now(in - 0.5f, out + 0.5f)));
    EXPECT_TRUE(press("ctrl+z", now(in, out + 0.5f)));
    EXPECT_TRUE(press("ctrl+shift+z", now(in - 0.5f, out + 0.5f)));
    EXPECT_TRUE(press("shift+i", [&] { return points(song).in < 0 && points(song).out <= 0; }));
    ASSERT_TRUE(press("ctrl+z", now(in - 0.5f, out + 0.5f)));
    const float lo = in - 0.5f, hi = out + 0.5f;

    // L: the playhead goes back to In (it is past Out by now) and stays in
    // the span for longer than one pass.
    const int pass_ms = int((hi - lo) * 1000) + 600;
    ASSERT_TRUE(press(
        "l", [&] { return stays_within(lo - 0.05, hi + 0.05, pass_ms); }, pass_ms + 1000));
    EXPECT_TRUE(stays_within(lo - 0.05, hi + 0.05, 2000));
    EXPECT_TRUE(near(points(song).in, lo)) << "L changes no point";

    // E: the save-copy popup opens where the pointer is; a typed name and
    // Return make the copy beside the song.
    ASSERT_TRUE(press_changes("e", 760, 110, 1100, 220));
    desk.key("ctrl+a", 150);
    desk.type("Riff");
    ASSERT_TRUE(press(
        "Return", [&] { return tsup::exists(music + "/Riff.wav"); }, 15000));
    ASSERT_TRUE(wait_for([&] { return tsup::probe_seconds(music + "/Riff.wav") > 0; }));
    EXPECT_NEAR(tsup::probe_seconds(music + "/Riff.wav"), hi - lo, 0.03);

    // Esc leaves the mode (its rows go): the edit keys rest.
    ASSERT_TRUE(press_changes("Escape", 201, 780, 1360, 900));
    desk.key("bracketright", 150);
    sleep_ms(800);
    EXPECT_TRUE(near(points(song).out, hi));
    quit();
    Library lib;
    lib.load_catalog_text(tsup::read_file(home / ".lumoramusic/library.toml"));
    EXPECT_GE(lib.find_path(music + "/Riff.wav"), 0) << "the copy is in the catalog";
}

// The loop seam and the stop at Out as they sound: two songs that carry
// their own clocks (A with a positive right channel, B a negative one).
TEST_F(PlayerE2e, TheLoopSeamAndTheStopAtOutInTheSoundItself) {
    const double len_a = 8, len_b = 3;
    const std::string a = music + "/a.wav", b = music + "/b.wav", sound = home / "out.f32";
    tsup::write_wav_clock(a, len_a, kRate, 0.5);
    tsup::write_wav_clock(b, len_b, kRate, -0.4);
    {
        tsup::ScopedEnv h("HOME", home.path());
        IoStore s;
        s[a] = {2.0f, 3.5f};
        ASSERT_TRUE(io_store_save(s, io_store_file()));
    }
    // Into I/O mode before anything plays (O without a song sets nothing), so
    // A plays on past Out until L is pressed.
    ASSERT_TRUE(desk.start_player(home.path(), sound)) << desk.player_err();
    desk.click(760, 120);
    ASSERT_TRUE(press_changes("o", 201, 780, 1360, 900));
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() >= 2.0; }));
    ASSERT_TRUE(press(
        "l", [&] { return stays_within(1.95, 3.55, 2000); }, 3000));
    EXPECT_TRUE(near(points(a).in, 2.0f) && near(points(a).out, 3.5f));
    sleep_ms(5200);  // three passes at least
    // Loop off with the mode: the song plays on to Out, ends, and B follows.
    ASSERT_TRUE(press_changes("Escape", 201, 780, 1360, 900));
    ASSERT_TRUE(wait_for([&] { return desk.title() == "b"; }, 8000)) << desk.title();
    sleep_ms(600);
    quit();

    std::vector<float> pcm = tsup::read_f32(sound);
    ASSERT_GT(pcm.size(), size_t(kRate) * 2 * 4);
    const size_t frames = pcm.size() / 2;
    auto song_time = [&](size_t i, bool& is_b) {
        float l = pcm[2 * i], r = pcm[2 * i + 1];
        is_b = r < 0;
        return tsup::position_of(l, r, is_b ? len_b : len_a);
    };
    int seams = 0;
    double latest_a = 0, worst_step = 0, last = -1;
    size_t last_a = 0, first_b = 0;
    for (size_t i = 0; i < frames; ++i) {
        bool is_b = false;
        double t = song_time(i, is_b);
        if (t < 0) continue;
        if (is_b) {
            if (!first_b) first_b = i;
            continue;
        }
        last_a = i;
        if (last >= 0 && t < last - 0.5 && last > 3.0) {
            ++seams;
            latest_a = std::max(latest_a, last);
            EXPECT_NEAR(t, 2.0, 0.02) << "the loop goes on at In";
            // Around the seam no sample jumps: the fades leave no click.
            for (size_t k = i > 1323 ? i - 1323 : 1; k < std::min(frames, i + 1323); ++k)
                for (int c = 0; c < 2; ++c)
                    worst_step = std::max(worst_step, double(std::fabs(pcm[2 * k + c] - pcm[2 * (k - 1) + c])));
        }
        last = t;
    }
    EXPECT_GE(seams, 3);
    // Overshoot past Out at a seam: at most the fade-out and one frame; the
    // engine turns at Out itself, so nothing past Out sounds before a seam.
    // (Before L the mode plays on past Out, as editing wants.)
    EXPECT_LE(latest_a, 3.5 + 1.0 / kRate);
    EXPECT_LT(worst_step, 0.01) << "a click at a seam";
    ASSERT_GT(first_b, last_a);
    // B follows without waiting for anything but the frame loop and its own
    // decode. How soon is measured by bench_io_mode (a median over runs): on
    // a crowded machine one run here can take 0.1-0.2 s, so this only
    // guards against an idle wait or a missed end (0.5 s and more).
    const double gap = double(first_b - last_a) / kRate;
    RecordProperty("next_song_gap_ms", std::to_string(gap * 1000));
    EXPECT_LT(gap, 0.4) << "B began " << gap * 1000 << " ms after A's last sound at Out";
}

// A real set command while the player runs (paused, so its loop is idle):
// the points show at once and Ctrl+Z gives back the player's own.
TEST_F(PlayerE2e, ASetFromTheCommandLineShowsAtOnceAndCtrlZUndoesIt) {
    const std::string song = music + "/a.mp3";
    tsup::make_tone(song, 20.0, 440);
    catalog({{song, "Tune"}});
    start();
    sleep_ms(400);
    ASSERT_TRUE(press("o", [&] { return points(song).out > 0; }));
    const float out = points(song).out;
    ASSERT_TRUE(desk.mpris("Pause"));
    sleep_ms(1500);
    tsup::RunResult r = tsup::run_cli(home.path(), {"set", "tune", "--in", "0.5", "--out", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(press("ctrl+z", [&] { return points(song).in < 0 && near(points(song).out, out); }))
        << "in " << points(song).in << " out " << points(song).out;
    quit();
}

// The two repairs of the watcher, each seen where it matters: the In point
// a song starts at. B's points are set by the command line while the player
// runs; then B is started with Next.
struct WatcherE2e : PlayerE2e {
    std::string a = music + "/a.mp3", b = music + "/b.mp3";
    void SetUp() override {
        PlayerE2e::SetUp();
        tsup::make_tone(a, 20.0, 440);
        tsup::make_tone(b, 20.0, 550);
        catalog({{a, "Alpha"}, {b, "Beta"}});
    }
    void set_b_and_start_it() {
        tsup::RunResult r = tsup::run_cli(home.path(), {"set", "beta", "--in", "6"});
        ASSERT_EQ(r.status, 0) << r.err;
        sleep_ms(300);
        ASSERT_TRUE(desk.mpris("Next"));
        ASSERT_TRUE(wait_for([&] { return desk.title() == "Beta"; }));
        double t = desk.position();
        EXPECT_GE(t, 5.9) << "B started at " << t << " instead of its In";
        EXPECT_LT(t, 8.0);
    }
};

TEST_F(WatcherE2e, APointsFileWrittenFirstAfterStartIsRead) {
    start();
    ASSERT_FALSE(tsup::exists(points_file));
    set_b_and_start_it();
    quit();
}

TEST_F(WatcherE2e, AChangeDuringAHandleDragIsReadWhenItEnds) {
    start();
    sleep_ms(300);
    ASSERT_TRUE(press("i", [&] { return points(a).in > 0; }));
    const float in = points(a).in;
    ASSERT_TRUE(desk.mpris("Pause"));
    // Hold the In handle (just left of its mark), let the tool write, let go
    // where it was grabbed: the drag itself changes nothing.
    const int x = bar_x(in, 20.0f) - 6, y = bar_y(true);
    desk.mouse_down(x, y);
    sleep_ms(200);
    tsup::RunResult r = tsup::run_cli(home.path(), {"set", "beta", "--in", "6"});
    ASSERT_EQ(r.status, 0) << r.err;
    sleep_ms(300);
    desk.mouse_up();
    sleep_ms(300);
    EXPECT_TRUE(near(points(a).in, in)) << "the drag moved In";
    ASSERT_TRUE(desk.mpris("Next"));
    ASSERT_TRUE(wait_for([&] { return desk.title() == "Beta"; }));
    EXPECT_GE(desk.position(), 5.9);
    quit();
}

}  // namespace
