// Measured runs of the player under Xvfb while the synced-lyrics service
// hangs for 10 s before answering: through the command-line tool beside the
// player, directly (a copy of the player alone in a folder), and, as the
// peer, the same song with its lyrics already beside it (no lookup). Counts
// the frames that kept the loop busy over 50 ms in the 10.5 s after Play and
// the longest frame of the run; prints medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "chords/chord_sheet.h"
#include "lyrics/lrc.h"
#include "support/app_support.h"
#include "support/bus_support.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Upper middle value when the count is even; -1 for an empty list.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

struct Slow {
    int count = 0;
    double worst = 0, worst_cpu = 0;  // wall and main-thread CPU of the worst
};

// Counts slow-frame trace lines and keeps the worst wall time together with that same frame's CPU
// time. For frames of 63.5 ms (CPU 40 ms) and 58 ms (CPU 55 ms), it keeps 63.5 and 40.
Slow slow_frames(const std::string& text) {
    Slow s;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t at = line.find("trace: slow frame ");
        if (at == std::string::npos) continue;
        size_t colon = line.find(": ", at + 18), cpu = line.find("CPU ");
        if (colon == std::string::npos || cpu == std::string::npos) continue;
        ++s.count;
        const double wall = std::atof(line.c_str() + colon + 2);
        if (wall > s.worst) {
            s.worst = wall;
            s.worst_cpu = std::atof(line.c_str() + cpu + 4);
        }
    }
    return s;
}

// The number after the first "trace: KEY ", or -1 when that line is absent.
double trace_value(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

// These values index by_route in main, so their order and count must match its three slots.
enum class Route { Tool, Direct, None };
const char* route_name(Route r) { return r == Route::Tool ? "tool" : r == Route::Direct ? "direct" : "no lookup"; }

struct Run {
    Slow hanging;
    double longest = -1;
    bool looked_up = false;
};

// Starts the given binary headless with tracing on and the lyrics service pointed at the test
// server, presses Play and counts slow frames for 10.5 s. For the two lookup routes, the window
// opens only once the lookup trace appears (waited for up to 10 s), so it covers the service's 10
// s hang. For the peer, the window opens right after Play.
Run run_once(const std::string& home, const std::string& program, const std::string& api, Route route) {
    Run r;
    tsup::SessionBus bus;
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", program},
                         {{"HOME", home},
                          {"XDG_DATA_HOME", home + "/.local/share"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"LUMORA_TRACE", "1"},
                          {"LUMORA_LYRICS_API", api},
                          {"LUMORA_ASR", "lumora-no-such-recogniser"},
                          {"DBUS_SESSION_BUS_ADDRESS", bus.address}},
                         {}, home + "/run");
    tsup::MprisClient mp(bus.address);
    for (int i = 0; i < 300 && mp.status().empty(); ++i) sleep_ms(50);
    sleep_ms(3000);  // start-up frames settle
    mp.call("Play");
    if (route != Route::None) {
        for (int i = 0; i < 200 && app.err().find("lyrics lookup started") == std::string::npos; ++i) sleep_ms(50);
        r.looked_up = app.err().find("lyrics lookup started") != std::string::npos;
    }
    const size_t from = app.err().size();
    sleep_ms(10500);
    const std::string err = app.err();
    r.hanging = slow_frames(err.substr(from));
    mp.call("Quit", "org.mpris.MediaPlayer2");
    app.wait(30);
    // Read after Quit and exit, from the final stderr.
    r.longest = trace_value(app.err(), "longest frame");
    return r;
}

}  // namespace

// Usage: lyrics_measure [RUNS]
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    tsup::TempDir home;
    tsup::LyricsServer server(home / "srv");
    // Every GET is answered after 10 s with no synced lyrics, so any lookup that runs hangs
    // through the whole window.
    server.set_routes(R"({"get": {"delay": 10, "body": "{\"syncedLyrics\": null}"}})");
    const std::string song = home / "Music/song.wav";
    tsup::write_wav_const(song, 8000 * 60, 8000, 0.0);
    // Chords known, so no detection runs beside the lookup.
    ChordSheet sheet;
    sheet.chords = {{0.0f, "C"}, {4.0f, "G"}};
    chords_save(chords_path(song), sheet);
    const std::string alone = home / "alone/lumora-music";
    fs::create_directories(home / "alone");
    // The direct route runs this copy, and the other two routes run the built binary itself. So
    // the route depends only on which binary starts and on whether a lyrics file exists.
    fs::copy_file(LUMORA_APP_BIN, alone);
    std::vector<Run> by_route[3];
    for (int i = 0; i < runs; ++i) {
        for (Route route : {Route::Tool, Route::Direct, Route::None}) {
            // Each run starts without a lyrics file, so the tool and direct routes look one up.
            // The peer gets a one-line file, so no lookup happens. Removing the catalog means each
            // start begins without the catalog a previous run saved.
            fs::remove(lrc_path(song));
            if (route == Route::None) tsup::write_file(lrc_path(song), "[00:00.00]Known\n");
            fs::remove(home / ".lumoramusic/library.toml");
            Run r = run_once(home.path(), route == Route::Direct ? alone : LUMORA_APP_BIN, server.api(), route);
            std::fprintf(stderr,
                         "%s: lookup %s, frames over 50 ms while it hangs %d (worst %.1f ms, main-thread CPU %.1f ms), "
                         "longest %.1f ms\n",
                         route_name(route), r.looked_up ? "started" : "none", r.hanging.count, r.hanging.worst,
                         r.hanging.worst_cpu, r.longest);
            by_route[int(route)].push_back(r);
        }
    }
    for (Route route : {Route::Tool, Route::Direct, Route::None}) {
        std::vector<double> count, worst, cpu, longest;
        for (const Run& r : by_route[int(route)]) {
            count.push_back(r.hanging.count);
            worst.push_back(r.hanging.worst);
            cpu.push_back(r.hanging.worst_cpu);
            longest.push_back(r.longest);
        }
        std::printf(
            "%-9s frames over 50 ms in the 10.5 s the service hangs: median %.0f (worst %.1f ms, its "
            "main-thread CPU %.1f ms); longest frame of the run: median %.1f ms\n",
            route_name(route), median(count), median(worst), median(cpu), median(longest));
    }
    // Counts the requests over all runs and routes together, as the server logged them.
    std::printf("service requests seen: %zu\n", server.log_lines().size());
    return 0;
}
