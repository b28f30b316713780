// The player's start with the downloader's tool check: first frame and
// longest frame of a run under a private X server, with a spotdl stand-in
// that takes 3 s to answer "--version" (A) and with no spotdl at all (B),
// in turn A B A B. Each run draws 60 frames and quits; the check runs on a
// worker meanwhile. Prints each side's medians.
//
//   bench_download_start [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/app_support.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double trace_value(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

struct Side {
    std::vector<double> first, first_cpu, longest, wall;
};

bool run_once(const std::string& display, const std::string& home, const std::string& path, Side& side) {
    std::map<std::string, std::string> env = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"DISPLAY", display},
        {"PATH", path},
        {"SDL_AUDIODRIVER", "dummy"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"},
        {"LUMORA_TRACE", "1"},
        {"LUMORA_QUIT_AFTER_FRAMES", "60"},
    };
    auto t0 = std::chrono::steady_clock::now();
    tsup::Background app({LUMORA_APP_BIN}, env, {"WAYLAND_DISPLAY"}, home + "/app");
    int status = app.wait(120);
    double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::string err = app.err();
    double first = trace_value(err, "first frame");
    if (status != 0 || first < 0) {
        std::fprintf(stderr, "run failed (status %d):\n%s\n", status, err.c_str());
        return false;
    }
    size_t cpu_at = err.find("process CPU ", err.find("trace: first frame"));
    side.first.push_back(first);
    side.first_cpu.push_back(cpu_at == std::string::npos ? -1 : std::atof(err.c_str() + cpu_at + 12));
    side.longest.push_back(trace_value(err, "longest frame"));
    side.wall.push_back(wall);
    return true;
}

void report(const char* name, const Side& s) {
    std::printf("%-28s first frame %7.1f ms (CPU %6.1f ms)  longest frame %6.1f ms  run %7.1f ms  (n=%zu)\n", name,
                median(s.first), median(s.first_cpu), median(s.longest), median(s.wall), s.first.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    tsup::XServer x;
    if (x.display().empty()) {
        std::fprintf(stderr, "no X server (Xvfb) could be started\n");
        return 1;
    }
    tsup::TempDir dir;
    const std::string base = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    tsup::FakeBin slow{dir / "slow"};
    slow.add("spotdl", "#!/bin/sh\nsleep 3\nexit 0\n");
    tsup::FakeBin none{dir / "none"};
    Side a, b;
    for (int i = 0; i < runs; ++i) {
        tsup::TempDir ha, hb;
        if (!run_once(x.display(), ha.path(), slow.dir() + ":" + base, a)) return 1;
        if (!run_once(x.display(), hb.path(), none.dir() + ":" + base, b)) return 1;
    }
    report("slow spotdl (3 s to answer)", a);
    report("no spotdl", b);
    return 0;
}
