// Songs coming into the real player on a private desktop: "Add..." through a
// stand-in chooser, the watcher of the scan root, "Rescan", and bulk Auto
// I/O from the song menu through the real command-line tool with a stand-in
// recogniser. Read back from the catalog and points files and over MPRIS.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/library.h"
#include "core/points.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;

using tsup::wait_for;

// Where the window puts things (the sidebar's layout does not depend on the
// library): "Add..." and "Rescan" under the library rows, the first song row.
constexpr int kAddX = 45, kRescanX = 112, kActionsY = 197;
constexpr int kFirstRowY = 76;

struct ImportE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    tsup::FakeBin bin{home / "bin"};
    std::string music = home / "Music";

    void SetUp() override { ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon"; }

    void catalog(const std::vector<std::pair<std::string, std::string>>& songs, const std::string& root) {
        tsup::write_catalog(home.path(), tsup::band_tracks(songs), root);
    }
    std::vector<std::string> saved_paths() {
        std::vector<std::string> out;
        for (const Track& t : tsup::read_catalog(home.path()).tracks) out.push_back(t.path);
        return out;
    }
    bool saved(const std::string& path) {
        auto p = saved_paths();
        return std::find(p.begin(), p.end(), path) != p.end();
    }
    void start(std::map<std::string, std::string> env = {}) {
        env["PATH"] = bin.path_env();
        ASSERT_TRUE(desk.start_player(home.path(), "", env)) << desk.player_err();
    }
    void quit() { EXPECT_EQ(desk.quit_player(), 0) << desk.player_err(); }
};

// Pixels that differ between two screenshots inside a box.
int differing(const tsup::RgbImage& a, const tsup::RgbImage& b, int x0, int y0, int x1, int y1) {
    if (a.w != b.w || a.h != b.h || a.w < x1 || a.h < y1) return 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            size_t i = (size_t(y) * size_t(a.w) + size_t(x)) * 3;
            n += a.px[i] != b.px[i] || a.px[i + 1] != b.px[i + 1] || a.px[i + 2] != b.px[i + 2];
        }
    return n;
}

void set_old_mtime(const std::string& path) {
    struct timespec ts[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// "Add Files..." runs the chooser as a child the window does not wait for:
// while it is open, MPRIS (served by the frame loop) answers at once and the
// playhead moves; the chosen files, one a line and with a "|" in a name,
// come into the saved catalog.
TEST_F(ImportE2e, AddFilesThroughTheChooserWhileFramesKeepComing) {
    const std::string playing = music + "/playing.wav";
    tsup::write_wav_clock(playing, 30, 44100);
    const std::string one = home / "Downloads/one|two.wav", two = home / "Downloads/three.wav";
    tsup::write_wav_const(one, 8000, 8000, 0.1);
    tsup::write_wav_const(two, 8000, 8000, 0.1);
    catalog({{playing, "Playing"}}, music);
    bin.add("zenity",
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/zenity.args\"\ntouch \"$HOME/zenity.open\"\n"
            "sleep 3\nprintf '%s\\n' '" +
                one + "' '" + two + "'\n");
    start();
    ASSERT_TRUE(desk.mpris("Play"));
    ASSERT_TRUE(wait_for([&] { return desk.position() > 0.3; }, 5000)) << "no sound";

    bool opened = false;
    for (int tries = 0; tries < 3 && !opened; ++tries) {
        desk.click(kAddX, kActionsY);
        sleep_ms(300);
        desk.click(kAddX + 30, kActionsY + 16);  // "Add Files...", the menu's first entry
        opened = tsup::wait_for_file(home / "zenity.open", 3);
    }
    ASSERT_TRUE(opened) << "the chooser never started";
    double last = -1;
    for (int i = 0; i < 4; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        double pos = desk.position();
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(took, 1.5) << "the frame loop stalled while the chooser was open";
        EXPECT_GT(pos, last) << "the playhead stood still";
        last = pos;
        sleep_ms(400);
    }
    EXPECT_FALSE(saved(one)) << "nothing is added before the chooser answers";
    ASSERT_TRUE(wait_for([&] { return saved(one) && saved(two); }, 15000)) << tsup::read_file(home / "zenity.args");
    std::string args = tsup::read_file(home / "zenity.args");
    EXPECT_NE(args.find("--multiple"), std::string::npos) << args;
    EXPECT_EQ(args.find("--directory"), std::string::npos) << args;
    quit();
    EXPECT_TRUE(saved(one) && saved(two) && saved(playing));
}

// A real drop from another X client (an XDND drag source): a folder and a
// loose file with a blank and a "|" in its name come in, the folder becomes
// the scan root, and both reach the saved catalog.
TEST_F(ImportE2e, DropFromAnotherProgramImportsAndSaves) {
    const std::string folder = home / "Dropped";
    tsup::write_wav_const(folder + "/a/one.wav", 8000, 8000, 0.1);
    tsup::write_wav_const(folder + "/.lumoramusic-trash/gone.wav", 8000, 8000, 0.1);
    const std::string loose = home / "Desktop/two | 2.wav";
    tsup::write_wav_const(loose, 8000, 8000, 0.1);
    catalog({}, music);
    start();
    std::string win;
    ASSERT_TRUE(wait_for(
        [&] {
            win = desk.run({"xdotool", "search", "--onlyvisible", "--name", "^Lumora Music$"}).out;
            return !win.empty();
        },
        15000));
    win = win.substr(0, win.find('\n'));
    tsup::RunResult r = desk.run({"/usr/bin/python3", std::string(LUMORA_SOURCE_DIR) + "/tests/support/xdnd_drop.py",
                                  win, "700", "400", folder, loose});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(wait_for([&] { return saved(folder + "/a/one.wav") && saved(loose); }, 15000))
        << tsup::read_file(home / ".lumoramusic/library.toml");
    EXPECT_EQ(tsup::read_catalog(home.path()).scan_root, folder);
    EXPECT_FALSE(saved(folder + "/.lumoramusic-trash/gone.wav"));
    quit();
}

// Without zenity or kdialog, "Add Folder..." opens the path field: the typed
// folder is imported and becomes the scan root.
TEST_F(ImportE2e, WithoutAChooserThePathFieldImports) {
    const std::string folder = home / "Other Music";
    tsup::write_wav_const(folder + "/x/typed.wav", 8000, 8000, 0.1);
    catalog({}, music);
    ASSERT_TRUE(desk.start_player(home.path(), "", {{"PATH", bin.dir()}})) << desk.player_err();
    // The field opens under the buttons, with "Add" below it.
    const tsup::RgbImage before = desk.screenshot();
    bool shown = false;
    for (int tries = 0; tries < 3 && !shown; ++tries) {
        desk.click(kAddX, kActionsY);
        sleep_ms(300);
        desk.click(kAddX + 30, kActionsY + 36);  // "Add Folder...", the second entry
        desk.mouse_move(700, 500);               // away from the sidebar: no hover changes it
        shown = wait_for(
            [&] { return differing(before, desk.screenshot(), 15, kActionsY + 66, 95, kActionsY + 82) > 200; }, 4000);
    }
    ASSERT_TRUE(shown) << "the path field did not open";
    desk.click(100, kActionsY + 43);
    desk.type(folder);
    desk.click(32, kActionsY + 74);
    EXPECT_TRUE(wait_for([&] { return saved(folder + "/x/typed.wav"); }, 15000)) << "the typed folder never came in";
    EXPECT_EQ(tsup::read_catalog(home.path()).scan_root, folder);
    quit();
}

// New files under the scan root come in by themselves; files with an old
// modification time wait for "Rescan"; the state folder, trash folders and
// phone cuts below the scan root never come in at all.
TEST_F(ImportE2e, WatcherTakesNewFilesAndRescanTheOldOnes) {
    const std::string root = home.path();  // the state folder lies below it
    const std::string first = music + "/first.wav";
    tsup::write_wav_const(first, 8000, 8000, 0.1);
    catalog({{first, "First"}}, root);
    start();
    const std::vector<std::string> hidden = {root + "/.lumoramusic/originals/kept.wav",
                                             music + "/.lumoramusic-trash/deleted.wav",
                                             root + "/Lumora Music Phone Cuts/cut.wav"};
    for (const auto& h : hidden) tsup::write_wav_const(h, 8000, 8000, 0.1);
    const std::string old = music + "/old/old.wav";
    tsup::write_wav_const(old, 8000, 8000, 0.1);
    set_old_mtime(old);
    const std::string fresh = music + "/new/fresh.wav";
    tsup::write_wav_const(fresh, 8000, 8000, 0.1);
    ASSERT_TRUE(wait_for([&] { return saved(fresh); }, 20000)) << "the new file never came in";
    // One more arrival: by then every scan window holding the hidden files has passed.
    const std::string later = music + "/new/later.wav";
    tsup::write_wav_const(later, 8000, 8000, 0.1);
    ASSERT_TRUE(wait_for([&] { return saved(later); }, 20000));
    EXPECT_FALSE(saved(old)) << "an old modification time is not new";
    for (const auto& h : hidden) EXPECT_FALSE(saved(h)) << h;

    bool rescanned = false;
    for (int tries = 0; tries < 3 && !rescanned; ++tries) {
        desk.click(kRescanX, kActionsY);
        rescanned = wait_for([&] { return saved(old); }, 8000);
    }
    EXPECT_TRUE(rescanned) << "Rescan did not find the old file";
    quit();
    auto paths = saved_paths();
    for (const auto& h : hidden) EXPECT_EQ(std::count(paths.begin(), paths.end(), h), 0) << h;
    for (const auto& p : {first, fresh, later, old}) EXPECT_EQ(std::count(paths.begin(), paths.end(), p), 1) << p;
}

// A song of 13 s: 3 s of silence, then a steady tone.
void make_delayed_tone(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    tsup::RunResult r =
        tsup::run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "sine=frequency=440:duration=10:sample_rate=22050", "-af", "adelay=3000", "-ac", "1", path});
    ASSERT_EQ(r.status, 0) << r.err;
}

// "Auto I/O" on a song runs the tool beside the player with a slow
// recogniser; a point set meanwhile on another song survives, and the
// suggested points reach the player through its watcher of the points file:
// the song then starts at its new In.
TEST_F(ImportE2e, AutoIoFromTheSongMenuReachesThePlayer) {
    const std::string alpha = music + "/alpha.wav", beta = music + "/beta.wav";
    make_delayed_tone(alpha);
    make_delayed_tone(beta);
    catalog({{alpha, "Alpha"}, {beta, "Beta"}}, music);
    bin.add("fake-asr", tsup::fake_asr_script());
    bin.add("slow-asr", "#!/bin/sh\ntouch \"$SLOW_ASR_MARK\"\nsleep 2\nexec fake-asr \"$@\"\n");
    tsup::write_file(home / "asr.json", tsup::asr_json({{{" Oh", 3.5, 4.0}, {" yeah", 4.1, 5.0}},
                                                        {{" the", 6.0, 6.5}, {" end", 11.0, 12.7}}}));
    start({{"LUMORA_ASR", "slow-asr"},
           {"SLOW_ASR_MARK", home / "asr.started"},
           {"FAKE_ASR_JSON", home / "asr.json"},
           {"FAKE_ASR_LOG", home / "asr.log"}});
    const std::string points_file = home / ".lumoramusic/io_points.toml";
    auto points = [&](const std::string& song) {
        IoStore s = io_store_load(points_file);
        return s.count(song) ? s[song] : IoSaved{};
    };

    bool started = false;
    for (int tries = 0; tries < 3 && !started; ++tries) {
        desk.run({"xdotool", "mousemove", "400", std::to_string(kFirstRowY), "sleep", "0.05", "click", "3"});
        sleep_ms(400);
        // The menu: "Add to Playlist", a separator, then "Auto I/O".
        desk.click(430, kFirstRowY + 40);
        started = tsup::wait_for_file(home / "asr.started", 5);
    }
    ASSERT_TRUE(started) << "Auto I/O did not start the tool";
    // The user sets Beta's points while the recogniser works on Alpha.
    tsup::RunOptions o;
    o.env["PATH"] = bin.path_env();
    tsup::RunResult r = tsup::run_cli(home.path(), {"set", beta, "--in", "1.5", "--out", "9"}, o);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(wait_for([&] { return points(alpha).in > 3.0f; }, 30000)) << tsup::read_file(points_file);
    EXPECT_NEAR(points(alpha).in, 3.2, 1e-3);
    EXPECT_NEAR(points(alpha).out, 13.0, 1e-3);
    EXPECT_NEAR(points(beta).in, 1.5, 1e-3) << "the edit made during the run was lost";
    EXPECT_NEAR(points(beta).out, 9.0, 1e-3);

    // Alpha starts at the In the tool wrote.
    desk.run({"xdotool", "mousemove", "400", std::to_string(kFirstRowY), "sleep", "0.05", "click", "--repeat", "2",
              "--delay", "80", "1"});
    ASSERT_TRUE(wait_for([&] { return desk.status() == "Playing"; }, 5000));
    double pos = desk.position();
    EXPECT_GT(pos, 3.0) << "the player did not take the new points";
    EXPECT_LT(pos, 8.0);
    quit();
    EXPECT_NEAR(points(beta).in, 1.5, 1e-3);
}

}  // namespace
