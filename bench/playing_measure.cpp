// Process CPU of the player under Xvfb (Mesa's software renderer) while a
// 4-minute song with its chord sheet plays 8 s, with each set of views open:
// none (the dock closed), the Now/Next card, the bar grid, the lane, synced
// lyrics; and the frames of the whole run (about 20 s). Prints medians; the
// same player paused is the floor, and a second build can be measured for a
// side-by-side ratio.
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
#include "support/bus_support.h"
#include "support/chord_song_support.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1.0 : v[v.size() / 2];
}

double trace_value(const std::string& err, const std::string& key) {
    size_t at = err.rfind("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

// "(frame N of M)" of the last "longest frame" line: M frames in the run.
double frames_of_run(const std::string& err) {
    size_t at = err.find(" of ", err.find("trace: longest frame "));
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 4);
}

struct Case {
    const char* name;
    const char* settings;  // chord_settings.toml
    bool lyrics;
};

std::string g_app = LUMORA_APP_BIN;

struct Sample {
    double paused = -1, playing = -1, frames = -1;
};

Sample run_once(const std::string& home) {
    Sample r;
    tsup::SessionBus bus;
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", g_app},
                         {{"HOME", home},
                          {"XDG_DATA_HOME", home + "/.local/share"},
                          {"SDL_AUDIODRIVER", "dummy"},
                          {"LUMORA_TRACE", "1"},
                          {"DBUS_SESSION_BUS_ADDRESS", bus.address}},
                         {}, home + "/run");
    tsup::MprisClient mp(bus.address);
    for (int i = 0; i < 300 && mp.status().empty(); ++i) sleep_ms(50);
    int pid = -1;
    for (int k = 0; k < 200 && pid <= 0; ++k, sleep_ms(50)) pid = int(trace_value(app.err(), "pid"));
    // A run that cannot be read is no measurement: it must not print as 0 %.
    auto cpu = [&] {
        const double c = pid > 0 ? tsup::process_cpu_seconds(pid) : -1.0;
        if (c < 0) {
            std::fprintf(stderr, "playing_measure: the player's CPU could not be read (pid %d)\n", pid);
            std::exit(1);
        }
        return c;
    };
    sleep_ms(4000);  // the first scan and start-up frames settle
    double c0 = cpu();
    sleep_ms(5000);
    r.paused = (cpu() - c0) / 5.0 * 100.0;
    mp.call("Play");
    for (int i = 0; i < 400 && mp.position() <= 0.0; ++i) sleep_ms(10);
    sleep_ms(2000);
    // Frames are counted from the end-of-run report, so the played stretch is
    // closed by Quit; the paused seconds before Play draw a handful at most.
    c0 = cpu();
    const auto t0 = std::chrono::steady_clock::now();
    sleep_ms(8000);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.playing = (cpu() - c0) / secs * 100.0;
    mp.call("Quit", "org.mpris.MediaPlayer2");
    app.wait(30);
    r.frames = frames_of_run(app.err());
    return r;
}

}  // namespace

// Usage: playing_measure [RUNS [PLAYER]]   (PLAYER: another build to measure)
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    if (argc > 2) g_app = argv[2];
    // Every song has its chord sheet (detection would run as it plays).
    const Case cases[] = {
        {"dock closed (views hidden)", "show_sheet = false\nshow_next = false\n", false},
        {"Now/Next card only", "show_sheet = false\n", false},
        {"bar grid and card", "", false},
        {"bar grid, card and lane", "show_lane = true\n", false},
        {"synced lyrics, grid and card", "", true},
    };
    tsup::TempDir root;
    const std::string song_src = root / "progression.wav";
    std::fprintf(stderr, "making a 4-minute chord progression...\n");
    tsup::make_chord_song(song_src, {{0, false}, {5, false}, {9, true}, {2, true}, {7, false}}, 8, 120, 12);
    std::string sheet;
    std::printf("%-30s %12s %12s %14s\n", "views", "paused CPU", "playing CPU", "frames in run");
    for (const Case& c : cases) {
        const std::string home = root / c.name;
        const std::string song = home + "/Music/progression.wav";
        fs::create_directories(home + "/Music");
        fs::copy_file(song_src, song);
        fs::create_directories(home + "/.lumoramusic");
        tsup::write_file(home + "/.lumoramusic/chord_settings.toml", c.settings);
        {
            if (sheet.empty()) {
                if (tsup::run_cli(home, {"chords", song, "--detect"}).status != 0) {
                    std::fprintf(stderr, "playing_measure: chord detection of the test song failed\n");
                    return 1;
                }
                sheet = root / "kept.chords.toml";
                fs::copy_file(chords_path(song), sheet);
            } else {
                fs::copy_file(sheet, chords_path(song));
            }
        }
        if (c.lyrics) {
            std::ofstream lrc(home + "/Music/progression.lrc");
            for (int s = 0; s < 240; s += 4)
                lrc << "[" << (s / 60 < 10 ? "0" : "") << s / 60 << ":" << (s % 60 < 10 ? "0" : "") << s % 60
                    << ".00]Line number " << s / 4 + 1 << " of the song\n";
        }
        std::vector<double> paused, playing, frames;
        for (int i = 0; i < runs; ++i) {
            Sample r = run_once(home);
            paused.push_back(r.paused);
            playing.push_back(r.playing);
            frames.push_back(r.frames);
            std::fprintf(stderr, "%s: paused %.1f %%, playing %.1f %%, %.0f frames\n", c.name, r.paused, r.playing,
                         r.frames);
        }
        std::printf("%-30s %10.1f %% %10.1f %% %14.1f\n", c.name, median(paused), median(playing), median(frames));
    }
    return 0;
}
