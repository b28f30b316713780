// New songs arriving under the scan root of the real player under Xvfb:
// (1) how long a file copied in takes to reach the saved catalog (10 files,
// one after another, so they land at every phase of the 3-second scan
// cycle): median and longest; (2) 500 files arriving at once in a
// 20,000-song library: the longest frame while they come in (the player's
// trace, LUMORA_TRACE=1), and how long until all are in the catalog.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/library.h"
#include "support/app_support.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::unique_ptr<tsup::Background> start_player(const tsup::TempDir& home, const tsup::XServer& x) {
    std::map<std::string, std::string> env = {
        {"HOME", home.path()},        {"XDG_DATA_HOME", home / ".local/share"},
        {"SDL_AUDIODRIVER", "dummy"}, {"DISPLAY", x.display()},
        {"LUMORA_TRACE", "1"},        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home / "no-bus"}};
    return std::make_unique<tsup::Background>(std::vector<std::string>{LUMORA_APP_BIN}, env,
                                              std::vector<std::string>{"WAYLAND_DISPLAY"}, home / "app");
}

// Waits for a line of the player's trace; false after `seconds`.
bool wait_trace(const tsup::Background& app, const std::string& what, double seconds) {
    auto t0 = Clock::now();
    while (since(t0) < seconds) {
        if (app.err().find("trace: " + what) != std::string::npos) return true;
        sleep_ms(100);
    }
    return false;
}

size_t catalog_count(const tsup::TempDir& home) {
    return catalog_views(tsup::read_file(home / ".lumoramusic/library.toml")).size();
}

Track fake_track(const std::string& root, size_t i) {
    Track t;
    t.path = root + "/lib/" + std::to_string(i % 400) + "/" + std::to_string(i) + ".mp3";
    t.title = "Song " + std::to_string(i);
    t.artist = "Artist " + std::to_string(i % 900);
    t.album = "Album " + std::to_string(i % 2000);
    t.track_num = int32_t(i % 12 + 1);
    t.duration = 200;
    return t;
}

void stop(tsup::Background& app) {
    ::kill(app.pid(), SIGTERM);
    app.wait(60);
}

void measure_latency(const tsup::XServer& x) {
    tsup::TempDir home;
    std::string root = home / "Music";
    tsup::write_wav_const(root + "/first.wav", 800, 8000, 0.1);
    Track first;
    first.path = root + "/first.wav";
    tsup::write_catalog(home.path(), {first}, root);
    auto app = start_player(home, x);
    if (!wait_trace(*app, "lengths checked", 60)) {
        std::printf("the player did not start:\n%s\n", app->err().c_str());
        return;
    }
    std::vector<double> lat;
    for (int i = 0; i < 10; ++i) {
        std::string f = root + "/new/" + std::to_string(i) + ".wav";
        std::string tmp = home / "staging.wav";
        tsup::write_wav_const(tmp, 800, 8000, 0.1);
        auto t0 = Clock::now();
        // A copy lands whole under its name, as a file manager's does.
        if (::mkdir((root + "/new").c_str(), 0755) != 0 && errno != EEXIST) return;
        if (std::rename(tmp.c_str(), f.c_str()) != 0) {
            std::printf("cannot move a file into %s\n", root.c_str());
            stop(*app);
            return;
        }
        while (catalog_count(home) < size_t(i + 2) && since(t0) < 30) sleep_ms(20);
        lat.push_back(since(t0));
    }
    stop(*app);
    std::printf("file copied in -> in the saved catalog, 10 files: median %.2f s, longest %.2f s, shortest %.2f s\n",
                median(lat), *std::max_element(lat.begin(), lat.end()), *std::min_element(lat.begin(), lat.end()));
}

// One run; the longest frame while the songs came in (ms), -1 when it failed.
double measure_burst(const tsup::XServer& x, double& cpu_out) {
    tsup::TempDir home;
    std::string root = home / "Music";
    std::vector<Track> tracks;
    for (size_t i = 0; i < 20000; ++i) tracks.push_back(fake_track(root, i));
    tsup::write_catalog(home.path(), tracks, root);
    auto app = start_player(home, x);
    if (!wait_trace(*app, "lengths checked", 120)) {
        std::printf("the player did not start:\n%s\n", app->err().c_str());
        return -1;
    }
    sleep_ms(4000);  // the watcher's first scan has run
    size_t mark = app->err().size();
    auto t0 = Clock::now();
    // BENCH_OUTSIDE=1: the same files written outside the scan root, for
    // the frames a busy disk and machine give without the watcher's work.
    const bool outside = getenv("BENCH_OUTSIDE") != nullptr;
    const std::string dest = outside ? home / "elsewhere" : root + "/new";
    for (int i = 0; i < 500; ++i)
        tsup::write_wav_const(dest + "/" + std::to_string(i / 50) + "/" + std::to_string(i) + ".wav", 800, 8000, 0.1);
    double written = since(t0);
    while (catalog_count(home) < 20500 && since(t0) < (outside ? 7 : 120)) sleep_ms(200);
    double all_in = since(t0);
    size_t count = catalog_count(home);
    sleep_ms(1000);
    stop(*app);
    std::string err = app->err().substr(mark);
    double longest = 0, longest_cpu = 0;
    int slow = 0;
    for (size_t at = 0; (at = err.find("trace: span longest ", at)) != std::string::npos; at += 20) {
        longest = std::max(longest, std::atof(err.c_str() + at + 20));
        size_t cpu = err.find("(CPU ", at);
        if (cpu != std::string::npos) longest_cpu = std::max(longest_cpu, std::atof(err.c_str() + cpu + 5));
    }
    for (size_t at = 0; (at = err.find("trace: slow frame", at)) != std::string::npos; at += 10) {
        ++slow;
        std::printf("  %s\n", err.substr(at, err.find('\n', at) - at).c_str());
    }
    int adds = 0;
    for (size_t at = 0; (at = err.find("trace: new songs added", at)) != std::string::npos; at += 10) ++adds;
    std::printf(
        "500 files into a 20,000-song library: written in %.1f s, all %zu in the saved catalog after %.1f s "
        "(%d additions); longest frame meanwhile %.1f ms wall, %.1f ms main-thread CPU; frames over 50 ms wall: %d\n",
        written, count, all_in, adds, longest, longest_cpu, slow);
    cpu_out = longest_cpu;
    return count == 20500 || outside ? longest : -1;
}

}  // namespace

int main() {
    tsup::XServer x;
    if (x.display().empty()) {
        std::printf("no Xvfb\n");
        return 1;
    }
    if (!getenv("BENCH_BURST_ONLY")) measure_latency(x);
    std::vector<double> longest, cpu;
    for (int run = 0; run < 3; ++run) {
        double c = 0;
        longest.push_back(measure_burst(x, c));
        cpu.push_back(c);
    }
    std::printf("500 files into 20,000 songs, 3 runs: median longest frame %.1f ms wall, %.1f ms main-thread CPU\n",
                median(longest), median(cpu));
    return 0;
}
