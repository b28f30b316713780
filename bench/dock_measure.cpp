// Measured runs of the player under Xvfb playing a generated 6-minute chord
// progression, alternately without a chord file (automatic detection runs as
// the song starts) and with one (no detection): time from Play to sound, the
// frames over 50 ms while detection runs (and in the same window without
// it), the longest frame, and the CPU of a paused player showing the dock.
// Prints medians.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "chords/chord_sheet.h"
#include "support/proc_support.h"
#include "support/app_support.h"
#include "support/bus_support.h"
#include "support/chord_song_support.h"
#include "support/support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Takes the upper of the two middle values when the count is even, so four values give the third
// smallest. An empty list gives -1, so a figure that was never measured prints as -1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// "trace: slow frame N: W ms (main thread CPU C ms)" lines in text[from, to).
struct Slow {
    int count = 0;
    double worst = 0, worst_cpu = 0;
};

// Counts the slow-frame trace lines in the byte range [from, to) of the stderr text. It keeps the
// largest wall time and, separately, the largest CPU time, and these two may come from different
// frames. A range with to not past from reads nothing and gives zero. For "trace: slow frame 12:
// 63.5 ms (main thread CPU 41.2 ms)", the search for ": " starts 18 characters past the match,
// just after the prefix. That skips the colon after "trace" and lands after 12, so atof reads
// 63.5, and the text after "CPU " gives 41.2.
Slow slow_frames(const std::string& text, size_t from, size_t to) {
    Slow s;
    std::istringstream in(text.substr(from, to > from ? to - from : 0));
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("trace: slow frame ");
        if (at == std::string::npos) continue;
        size_t colon = line.find(": ", at + 18);
        size_t cpu = line.find("CPU ");
        if (colon == std::string::npos || cpu == std::string::npos) continue;
        ++s.count;
        s.worst = std::max(s.worst, std::atof(line.c_str() + colon + 2));
        s.worst_cpu = std::max(s.worst_cpu, std::atof(line.c_str() + cpu + 4));
    }
    return s;
}

// Reads the number after the first "trace: KEY " in the text. The 8 is the length of "trace: "
// plus the space after the key. A missing line gives -1.
double trace_value(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

struct RunResult {
    // Every figure starts at -1, so a run whose trace line never showed up reads as unmeasured
    // rather than as zero.
    double latency = -1, longest = -1, longest_cpu = -1, idle = -1;
    Slow window;     // Play + 0.2 s .. Play + 3 s
    Slow detecting;  // between the detection marks (detection runs only)
    double detect_ms = -1;
};

// Starts the player headless under Xvfb with its own session bus, a dummy audio driver and tracing
// on, then plays once and measures. The order of steps matters. The stderr size taken before Play
// bounds the slow-frame window, and the longest-frame figures are read only after Quit, once the
// process has exited.
RunResult run_once(const std::string& home, bool detect) {
    RunResult r;
    tsup::SessionBus bus;
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN},
                         {{"HOME", home},
                          {"XDG_DATA_HOME", home + "/.local/share"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"LUMORA_TRACE", "1"},
                          {"DBUS_SESSION_BUS_ADDRESS", bus.address}},
                         {}, home + "/run");
    tsup::MprisClient mp(bus.address);
    // Waits up to 15 s (300 tries of 50 ms) for the player to answer on MPRIS before anything is
    // sent to it.
    for (int i = 0; i < 300 && mp.status().empty(); ++i) sleep_ms(50);
    int pid = int(trace_value(app.err(), "pid"));
    sleep_ms(3000);  // start-up frames and the durations worker settle
    const size_t before = app.err().size();
    auto t0 = Clock::now();
    mp.call("Play");
    while (mp.position() <= 0.0 && ms_since(t0) < 20000) sleep_ms(2);
    r.latency = ms_since(t0);
    // Ends the window about 3 s after Play, whatever the latency: 400 ms to sound sleeps 2600 ms
    // more. The cap keeps at least 200 ms after sound, so a latency of 2900 ms still sleeps 200
    // ms.
    sleep_ms(3000 - int(std::min(r.latency, 2800.0)));
    std::string err = app.err();
    r.window = slow_frames(err, before, err.size());
    if (detect) {
        // Detection can outlast the window, so this polls stderr for up to 30 s (300 × 100 ms) for
        // its end mark.
        for (int i = 0; i < 300 && err.find("trace: chord detection finished") == std::string::npos; ++i) {
            sleep_ms(100);
            err = app.err();
        }
        size_t a = err.find("trace: chord detection started"), b = err.find("trace: chord detection finished");
        if (a != std::string::npos && b != std::string::npos) {
            r.detecting = slow_frames(err, a, b);
            // Each timestamp is searched from its own mark onward, so the two times come from the
            // started and finished lines. If either mark is missing, the detection figures keep
            // their defaults.
            r.detect_ms = trace_value(err.substr(b), "chord detection finished at") -
                          trace_value(err.substr(a), "chord detection started at");
        }
    }
    mp.call("Pause");
    sleep_ms(3000);
    double c0 = tsup::process_cpu_seconds(pid);
    sleep_ms(10000);
    // Turns CPU seconds over 10 s into percent of one core: 0.05 s gives 0.5 %. The 3 s sleep
    // before it lets the pause settle.
    r.idle = (tsup::process_cpu_seconds(pid) - c0) / 10.0 * 100.0;
    mp.call("Quit", "org.mpris.MediaPlayer2");
    app.wait(30);
    err = app.err();
    r.longest = trace_value(err, "longest frame");
    r.longest_cpu = trace_value(err, "longest frame CPU");
    return r;
}

}  // namespace

// Usage: dock_measure [RUNS]
int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    tsup::TempDir home;
    const std::string song = home / "Music/progression.wav";
    std::fprintf(stderr, "making a 6-minute chord progression...\n");
    tsup::make_chord_song(song, {{0, false}, {5, false}, {9, true}, {2, true}, {7, false}}, 8, 120, 18);
    const std::string file = chords_path(song), kept = home / "kept.chords.toml";
    std::vector<RunResult> on, off;
    for (int i = 0; i < runs; ++i) {
        for (bool detect : {true, false}) {
            // The detection run deletes the chord file so that detection runs at start. The run
            // without detection restores the copy kept from the detection run before it. That is
            // why detection comes first in each round: it is the run that writes the file.
            if (detect) fs::remove(file);
            else if (fs::exists(kept)) fs::copy_file(kept, file, fs::copy_options::overwrite_existing);
            RunResult r = run_once(home.path(), detect);
            if (detect && fs::exists(file)) fs::copy_file(file, kept, fs::copy_options::overwrite_existing);
            (detect ? on : off).push_back(r);
            std::fprintf(stderr, "%s: sound %.0f ms, slow frames %d (worst %.1f ms), longest %.1f ms, idle %.2f %%\n",
                         detect ? "detect" : "no detect", r.latency, r.window.count, r.window.worst, r.longest, r.idle);
        }
    }
    auto med = [](const std::vector<RunResult>& v, auto get) {
        std::vector<double> x;
        for (const RunResult& r : v) x.push_back(get(r));
        return median(x);
    };
    std::vector<double> ratio;
    // Pairs each detection run with the run beside it and takes the median of the per-pair ratios,
    // not the ratio of the two medians.
    for (size_t i = 0; i < on.size() && i < off.size(); ++i) ratio.push_back(on[i].latency / off[i].latency);
    std::printf("Play to sound: detection on median %.0f ms, off median %.0f ms, on/off ratio median %.3f\n",
                med(on, [](auto& r) { return r.latency; }), med(off, [](auto& r) { return r.latency; }), median(ratio));
    std::printf("detection time (6-minute song): median %.0f ms\n", med(on, [](auto& r) { return r.detect_ms; }));
    std::printf("frames over 50 ms while detecting: median %.0f (worst wall %.1f ms, its main-thread CPU %.1f ms)\n",
                med(on, [](auto& r) { return double(r.detecting.count); }),
                med(on, [](auto& r) { return r.detecting.worst; }),
                med(on, [](auto& r) { return r.detecting.worst_cpu; }));
    std::printf(
        "frames over 50 ms in the 3 s after Play: detection on median %.0f (worst %.1f ms), off median %.0f "
        "(worst %.1f ms)\n",
        med(on, [](auto& r) { return double(r.window.count); }), med(on, [](auto& r) { return r.window.worst; }),
        med(off, [](auto& r) { return double(r.window.count); }), med(off, [](auto& r) { return r.window.worst; }));
    std::printf("longest frame of the run: on median %.1f ms (main-thread CPU %.1f), off median %.1f ms (CPU %.1f)\n",
                med(on, [](auto& r) { return r.longest; }), med(on, [](auto& r) { return r.longest_cpu; }),
                med(off, [](auto& r) { return r.longest; }), med(off, [](auto& r) { return r.longest_cpu; }));
    // Paused CPU is reported from the detection runs only.
    std::printf("paused with the dock shown: median %.2f %% of one core\n", med(on, [](auto& r) { return r.idle; }));
    return 0;
}
