// Practice in the real player on a private desktop: the speed set through
// MPRIS (gdbus, a real client), the transpose through real key presses, and
// the pitch read back from the sound the disk driver wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "core/library.h"
#include "core/practice.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using tsup::sleep_ms;

using tsup::wait_for;

// The strongest frequency of `x` (mono) between lo and hi Hz, to 0.05 Hz.
double peak_hz(const std::vector<double>& x, double lo, double hi) {
    const size_t n = x.size();
    auto power = [&](double f) {
        double re = 0, im = 0, step = 2 * kPi * f / kRate;
        for (size_t i = 0; i < n; ++i) {
            double w = x[i] * (0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1)));
            re += w * std::cos(step * double(i));
            im += w * std::sin(step * double(i));
        }
        return re * re + im * im;
    };
    double best = lo, best_p = -1;
    for (double f = lo; f <= hi; f += 0.5)
        if (double p = power(f); p > best_p) best_p = p, best = f;
    for (double f = best - 0.5; f <= best + 0.5; f += 0.05)
        if (double p = power(f); p > best_p) best_p = p, best = f;
    return best;
}

struct PracticeE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string song = home / "Music/tone.wav";
    std::string sound = home / "out.f32";
    std::string practice = home / ".lumoramusic/practice.toml";

    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        tsup::write_wav_fn(song, kRate * 30, kRate, [](int i) {
            double v = 0.5 * std::sin(2 * kPi * 440.0 * i / kRate);
            return std::make_pair(v, v);
        });
        Track t;
        t.path = song;
        t.title = "tone";
        t.artist = "Band";
        t.duration = 30;
        tsup::write_catalog(home.path(), {t}, home / "Music");
    }
    tsup::RunResult prop(const std::string& verb, const std::string& name, const std::string& value = "") {
        std::vector<std::string> argv = {"gdbus",
                                         "call",
                                         "--session",
                                         "--dest",
                                         "org.mpris.MediaPlayer2.lumora_music",
                                         "--object-path",
                                         "/org/mpris/MediaPlayer2",
                                         "--method",
                                         "org.freedesktop.DBus.Properties." + verb,
                                         "org.mpris.MediaPlayer2.Player",
                                         name};
        if (!value.empty()) argv.push_back(value);
        return desk.run(argv);
    }
    double get(const std::string& name) {
        tsup::RunResult r = prop("Get", name);
        size_t at = r.out.find("<");
        return at == std::string::npos ? -1 : std::atof(r.out.c_str() + at + 1);
    }
    PracticeSet stored() { return practice_of(practice_load(practice), song); }
    // Frames the disk driver has written so far.
    size_t frames_now() {
        struct stat st {};
        return ::stat(sound.c_str(), &st) == 0 ? size_t(st.st_size) / 8 : 0;
    }
    bool press(const std::string& keys, const std::function<bool()>& took) {
        for (int tries = 0; tries < 3; ++tries) {
            desk.key(keys, 150);
            if (wait_for(took, 2000)) return true;
        }
        return false;
    }
};

TEST_F(PracticeE2e, RateOverMprisAndTransposeKeysAreHeardAndKept) {
    ASSERT_TRUE(desk.start_player(home.path(), sound)) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 0.3; })) << "no sound";
    // An old state folder: no practice.toml, the song plays as recorded.
    EXPECT_FALSE(tsup::exists(practice));
    EXPECT_DOUBLE_EQ(get("Rate"), 1.0);
    EXPECT_DOUBLE_EQ(get("MinimumRate"), 0.5);
    EXPECT_DOUBLE_EQ(get("MaximumRate"), 1.5);

    // The rate change is announced to clients watching the bus.
    std::string seen;
    std::thread watch([&] {
        seen =
            desk.run({"timeout", "4", "gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.lumora_music"})
                .out;
    });
    sleep_ms(1000);
    tsup::RunResult r = prop("Set", "Rate", "<0.75>");
    EXPECT_EQ(r.status, 0) << r.err;
    watch.join();
    EXPECT_NE(seen.find("'Rate': <0.75>"), std::string::npos) << seen;
    EXPECT_DOUBLE_EQ(get("Rate"), 0.75);
    EXPECT_EQ(stored(), (PracticeSet{75, 0}));
    // Outside the range: refused, nothing changes.
    r = prop("Set", "Rate", "<2.0>");
    EXPECT_NE(r.status, 0);
    EXPECT_DOUBLE_EQ(get("Rate"), 0.75);

    sleep_ms(1500);
    const size_t slow_end = frames_now();
    // Two semitones up by key (Shift+=), kept for the song.
    desk.click(760, 120);
    ASSERT_TRUE(press("shift+equal", [&] { return stored().semitones == 1; }));
    ASSERT_TRUE(press("shift+equal", [&] { return stored().semitones == 2; }));
    EXPECT_EQ(stored().speed_pct, 75);
    sleep_ms(1500);
    const size_t up_end = frames_now();
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();

    std::vector<float> pcm = tsup::read_f32(sound);
    auto window = [&](size_t end) {
        std::vector<double> x;
        for (size_t i = end - kRate / 2; i < end && 2 * i + 1 < pcm.size(); ++i) x.push_back(pcm[2 * i]);
        return x;
    };
    ASSERT_GT(slow_end, size_t(kRate));
    ASSERT_GT(up_end, slow_end);
    EXPECT_NEAR(peak_hz(window(slow_end - kRate / 4), 400, 480), 440.0, 1.0) << "75 %: same pitch";
    EXPECT_NEAR(peak_hz(window(up_end - kRate / 4), 450, 540), 493.88, 1.0) << "+2 semitones";
}

}  // namespace
