// Practice in the real player on a private desktop: the speed set through
// MPRIS (gdbus, a real client), the transpose through real key presses, and
// the pitch read back from the sound the disk driver wrote; the lead of a
// band with known stems turned off with the mouse in the Mix popover, and
// measured in that sound.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/library.h"
#include "core/points.h"
#include "core/practice.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/stems_support.h"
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

// The speed trainer in the real player: 70 %, +10 % every pass, up to 100 %
// on a 2-second loop. A desktop client reading Rate sees each speed in
// turn, and between two steps the player writes one pass of sound at the
// speed in between (measured in the sound written, never by the clock).
TEST_F(PracticeE2e, TrainerStepsTheRateOnePassAtATime) {
    PracticeStore store;
    store[song].trainer = {70, 10, 1, 100};
    ASSERT_TRUE(practice_save(store, practice));
    ASSERT_TRUE(io_store_save({{song, {2.0f, 4.0f}}}, home / ".lumoramusic/io_points.toml"));
    ASSERT_TRUE(desk.start_player(home.path(), sound)) << desk.player_err();
    desk.click(760, 120);
    desk.key("o", 150);  // I/O mode before anything plays: O without a song sets nothing
    sleep_ms(300);
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 2.1; })) << "no sound";
    EXPECT_DOUBLE_EQ(get("Rate"), 0.7);
    // One press (a second would turn the loop off again). From here each
    // rate is noted as a client first sees it, with the sound written just
    // before it asked (one Rate read per poll keeps the polls close).
    desk.key("l", 150);
    std::vector<std::pair<double, size_t>> seen = {{0.7, frames_now()}};
    ASSERT_TRUE(wait_for(
        [&] {
            const size_t at = frames_now();
            const double r = get("Rate");
            if (r > 0 && std::fabs(r - seen.back().first) > 0.01) seen.push_back({r, at});
            return seen.back().first >= 0.999 || seen.size() > 4;
        },
        25000))
        << "the loop never turned: " << seen.back().first;
    EXPECT_TRUE(desk.position() >= 1.95 && desk.position() < 4.05) << "looping In to Out";
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_DOUBLE_EQ(seen[1].first, 0.8);
    EXPECT_DOUBLE_EQ(seen[2].first, 0.9);
    EXPECT_DOUBLE_EQ(seen[3].first, 1.0);
    // One 2 s pass at 80 %, then one at 90 %: 2.5 s and 2.22 s of sound,
    // give or take a poll and the stretcher's delay. (The pass at 70 % began
    // before the loop was turned on.)
    for (size_t k = 2; k < seen.size(); ++k) {
        const double pass_sec = double(seen[k].second - seen[k - 1].second) / kRate;
        EXPECT_NEAR(pass_sec, 2.0 / seen[k - 1].first, 0.35) << "pass at " << seen[k - 1].first;
    }
    EXPECT_EQ(stored().trainer, (PracticeTrainer{70, 10, 1, 100})) << "kept as it was";
    EXPECT_EQ(stored().speed_pct, 100);
}

// Where the player's window (1360 x 900) shows the Mix button.
constexpr int kMixX = 1292, kMixY = 846;  // 24 px up: the sections strip under a loaded song

// The box around the pixels that differ between two screenshots in the
// right half between the chord lane and the bar (the popover's place; the
// lane above it moves with the song).
struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
};
Box changed(const tsup::RgbImage& a, const tsup::RgbImage& b, int bar_top) {
    Box box;
    if (a.w != b.w || a.h != b.h) return box;
    for (int y = 650; y < std::min(bar_top, a.h); ++y)
        for (int x = a.w / 2; x < a.w; ++x) {
            const size_t i = 3 * (size_t(y) * size_t(a.w) + size_t(x));
            if (a.px[i] == b.px[i] && a.px[i + 1] == b.px[i + 1] && a.px[i + 2] == b.px[i + 2]) continue;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
    return box;
}

struct MixE2e : PracticeE2e {
    tsup::Stems band = tsup::stems_make(kRate, 16.0);
    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        song = home / "Music/band.wav";
        std::filesystem::create_directories(home / "Music");
        ASSERT_TRUE(tsup::stems_write_wav(song, band.mix(), kRate));
        Track t;
        t.path = song;
        t.title = "band";
        t.artist = "Band";
        t.duration = 16;
        tsup::write_catalog(home.path(), {t}, home / "Music");
    }
    // The stems of song frames [from, from + n).
    tsup::Stems slice(size_t from, size_t n) const {
        tsup::Stems out;
        out.rate = band.rate;
        for (int k = 0; k < tsup::kStemCount; ++k)
            out.parts[k].assign(band.parts[k].begin() + long(2 * from), band.parts[k].begin() + long(2 * (from + n)));
        return out;
    }
};

// The song frame the sound's frame `at` plays: the first sound marks the
// song's start, and a correlation with the mix settles the exact lag.
long song_lag(const std::vector<float>& pcm, const std::vector<float>& mix, size_t at) {
    size_t first = 0;
    while (2 * first < pcm.size() && std::fabs(pcm[2 * first]) < 1e-5f) ++first;
    const long n = kRate / 4, guess = long(first);
    auto corr = [&](long lag, long step) {
        double c = 0;
        for (long i = 0; i < n; i += step) {
            const long o = long(at) + i, m = o - lag;
            if (m < 0 || 2 * size_t(m) + 1 >= mix.size() || 2 * size_t(o) + 1 >= pcm.size()) continue;
            c += double(pcm[2 * size_t(o)]) * mix[2 * size_t(m)];
        }
        return c;
    };
    // Wide enough for the transform's delay and the silences of late
    // buffers while the machine is busy (seconds of them, all told): a coarse
    // pass over every 16th lag, then every lag near the best of it.
    long best = guess;
    double best_c = -1e300;
    for (long lag = guess - 3 * kRate; lag <= guess + 3 * kRate; lag += 16)
        if (double c = corr(lag, 4); c > best_c) best_c = c, best = lag;
    const long coarse = best;
    best_c = -1e300;
    for (long lag = coarse - 64; lag <= coarse + 64; ++lag)
        if (double c = corr(lag, 1); c > best_c) best_c = c, best = lag;
    return best;
}

TEST_F(MixE2e, LeadOffWithTheMouseIsHeardInThePlayersSound) {
    ASSERT_TRUE(desk.start_player(home.path(), sound)) << desk.player_err();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 3.0; }, 10000)) << "no sound";
    const size_t plain_end = frames_now();

    // The Mix button opens the popover above it; its first row is Lead, whose
    // slider starts a fixed way in from the popover's left edge.
    desk.mouse_move(kMixX, kMixY);  // its tooltip comes and goes before the picture
    sleep_ms(300);
    desk.mouse_move(10, 880);
    sleep_ms(300);
    const tsup::RgbImage shut = desk.screenshot();
    desk.click(kMixX, kMixY);
    Box pop;
    // Taller than a tooltip: the popover itself.
    ASSERT_TRUE(wait_for(
        [&] {
            pop = changed(shut, desk.screenshot(), 804);
            return pop.y1 - pop.y0 > 80;
        },
        5000))
        << "no popover";
    ASSERT_GT(pop.x1 - pop.x0, 200) << pop.x0 << ".." << pop.x1;
    ASSERT_GT(pop.y0, 650) << "its top is where the lane moves";
    const int lead_y = pop.y0 + 20, lead_x = pop.x0 + 84 + 100;
    // Frames must see the button down, each step of the way and the release.
    desk.mouse_down(lead_x, lead_y);
    sleep_ms(150);
    for (int x = lead_x; x >= pop.x0 + 20; x -= 40) {
        desk.mouse_move(x, lead_y);
        sleep_ms(50);
    }
    sleep_ms(150);
    desk.mouse_up();
    ASSERT_TRUE(wait_for([&] { return stored().lead_db == kFocusOff; }, 3000))
        << "the drag did not reach practice.toml: lead " << stored().lead_db;
    PracticeSet want;
    want.lead_db = kFocusOff;
    EXPECT_EQ(stored(), want) << "nothing else moved";
    sleep_ms(600);  // the ramp and the transform's delay
    const size_t off_from = frames_now();
    sleep_ms(3500);
    const size_t off_end = frames_now();
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();

    const std::vector<float> pcm = tsup::read_f32(sound);
    const std::vector<float> mix = band.mix();
    ASSERT_GT(plain_end, size_t(2 * kRate));
    ASSERT_GT(off_end, off_from + size_t(2 * kRate));
    // Each stretch is lined up on its own: the transform's delay shifts the
    // sound once it is engaged. `fit` says how well the whole stretch follows
    // the mix at that lag (a late buffer inside it breaks the line-up).
    auto measure = [&](size_t from, size_t to, std::array<double, tsup::kStemCount>& moved, double& fit) {
        const long lag = song_lag(pcm, mix, (from + to) / 2);
        ASSERT_GE(long(from), lag);
        const size_t song_from = size_t(long(from) - lag), n = to - from;
        ASSERT_LE(song_from + n, band.frames());
        const std::vector<float> out(pcm.begin() + long(2 * from), pcm.begin() + long(2 * to));
        double c = 0, eo = 0, em = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const double m = mix[2 * song_from + i];
            c += out[i] * m, eo += double(out[i]) * out[i], em += m * m;
        }
        fit = c / std::sqrt(eo * em + 1e-30);
        moved = tsup::stems_moved_db(slice(song_from, n), out, 0.25);
    };
    std::array<double, tsup::kStemCount> before{}, after{};
    double fit = 0, best_fit = -1;
    measure(plain_end - size_t(2 * kRate), plain_end, before, fit);
    // The best lined-up of a few stretches after the change.
    for (size_t from = off_from; from + size_t(3 * kRate / 2) <= off_end; from += size_t(kRate / 2)) {
        std::array<double, tsup::kStemCount> m{};
        measure(from, from + size_t(3 * kRate / 2), m, fit);
        if (fit > best_fit) best_fit = fit, after = m;
    }
    ASSERT_FALSE(HasFatalFailure());
    RecordProperty("lead_off", tsup::stems_text(after));
    for (int k = 0; k < tsup::kStemCount; ++k)
        EXPECT_NEAR(before[k], 0.0, 1.0) << "as recorded: " << tsup::stems_text(before);
    // The engine's own figures on this band (lead 16 to 21 dB down over a
    // stretch this short), with room for where the stretch falls. The chords
    // are read by a least-squares fit over 1.5 s, which puts them up to a
    // decibel below the exact figure the engine's own tests hold (2 dB).
    EXPECT_LT(after[tsup::kLead], -12.0) << tsup::stems_text(after);
    EXPECT_NEAR(after[tsup::kChords], 0.0, 3.0) << tsup::stems_text(after);
    EXPECT_NEAR(after[tsup::kBass], 0.0, 1.5) << tsup::stems_text(after);
    EXPECT_NEAR(after[tsup::kDrums], 0.0, 3.0) << tsup::stems_text(after);
}

}  // namespace
