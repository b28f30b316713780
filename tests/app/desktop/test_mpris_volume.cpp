// The master volume through MPRIS on the real player: a desktop's volume
// control sets it, the sound the disk driver wrote is quieter by the right
// amount at the same song time, and the next start keeps it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "core/library.h"
#include "support/app_support.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSongSec = 30.0;

using tsup::sleep_ms;
using tsup::wait_for;

struct VolumeE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string song = home / "Music/clock.wav";

    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        tsup::write_wav_clock(song, kSongSec, kRate, 0.5);
        Track t;
        t.path = song;
        t.title = "clock";
        t.artist = "Band";
        t.duration = uint32_t(kSongSec);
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
    double volume() {
        tsup::RunResult r = prop("Get", "Volume");
        size_t at = r.out.find("<");
        return at == std::string::npos ? -1 : std::atof(r.out.c_str() + at + 1);
    }
};

// Root mean square of the right channel (the song's steady level) over the
// output samples whose song time lies in [from, to).
double level_at(const std::vector<float>& pcm, double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; 2 * i + 1 < pcm.size(); ++i) {
        const double t = tsup::position_of(pcm[2 * i], pcm[2 * i + 1], kSongSec);
        if (t < from || t >= to) continue;
        sum += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
        ++n;
    }
    return n > size_t(kRate / 4) ? std::sqrt(sum / double(n)) : -1.0;
}

TEST_F(VolumeE2e, MprisVolumeIsHeardAnnouncedClampedAndKept) {
    const std::string sound = home / "out.f32";
    ASSERT_TRUE(desk.start_player(home.path(), sound)) << desk.player_err();
    EXPECT_DOUBLE_EQ(volume(), 1.0);
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 1.5; }, 10000)) << "no sound";

    // The change is announced to clients watching the bus.
    std::string seen;
    std::thread watch([&] {
        seen =
            desk.run({"timeout", "3", "gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.lumora_music"})
                .out;
    });
    sleep_ms(800);
    tsup::RunResult r = prop("Set", "Volume", "<0.5>");
    EXPECT_EQ(r.status, 0) << r.err;
    watch.join();
    EXPECT_NE(seen.find("'Volume': <0.5>"), std::string::npos) << seen;
    EXPECT_DOUBLE_EQ(volume(), 0.5);
    const double changed_at = desk.position();
    ASSERT_TRUE(wait_for([&] { return desk.position() > changed_at + 1.5; }, 10000));

    // Out of range is clamped as MPRIS asks; NaN is refused and changes nothing.
    struct Case {
        const char* value;
        bool ok;
        double then;
    };
    const Case cases[] = {{"<-0.25>", true, 0.0}, {"<3.0>", true, 1.0}, {"<nan>", false, 1.0}, {"<0.5>", true, 0.5}};
    for (const Case& c : cases) {
        r = prop("Set", "Volume", c.value);
        EXPECT_EQ(r.status == 0, c.ok) << c.value << ": " << r.out << r.err;
        EXPECT_DOUBLE_EQ(volume(), c.then) << c.value;
    }
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();

    // The same song time before and after the change: -6 dB at half volume.
    std::vector<float> pcm = tsup::read_f32(sound);
    const double full = level_at(pcm, 0.4, 1.2);
    const double half = level_at(pcm, changed_at + 0.3, changed_at + 1.2);
    ASSERT_GT(full, 0.0);
    ASSERT_GT(half, 0.0);
    EXPECT_NEAR(20.0 * std::log10(half / full), -6.02, 0.2) << full << " " << half;

    // Kept for the next start.
    EXPECT_NE(tsup::read_file(home / ".lumoramusic/session.toml").find("volume = 0.5000"), std::string::npos);
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    EXPECT_DOUBLE_EQ(volume(), 0.5);
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}

}  // namespace
