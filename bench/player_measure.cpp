// Measured run of the player under Xvfb with a 20,000-song library (real
// files, unchanged since the start that measured them) and a 6-minute MP3:
// start to first frame, CPU while paused from 10 s after start, time from
// Play to sound (through MPRIS, and through the disk audio driver), the
// longest frame around it, and resident memory. Prints medians.
#include <signal.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "audio/player.h"
#include "core/decode.h"
#include "core/library.h"
#include "support/proc_support.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Upper middle value when the count is even; 0 for an empty list.
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// "trace: <key> <number>" from the player's stderr.
double trace_value(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

// Finds a "Key:  N kB" line in /proc/PID/status and returns N in kB. atol skips the spaces after
// the colon, so "VmRSS:   51200 kB" gives 51200. Returns -1 if the file or the key is missing, as
// happens once the process has gone.
long status_kb(int pid, const std::string& key) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

// The catalog and its files: one 6-minute song and 19,999 hard links to a
// 20-second one, in artist and album folders.
void make_catalog(const std::string& home) {
    // The first track's title, artist, album and 360 s length match the tags and length
    // make_fixture gives long.mp3.
    Library lib;
    lib.catalog_path = home + "/.lumoramusic/library.toml";
    lib.scan_root = home + "/Music";
    Track first;
    first.path = home + "/Music/long.mp3";
    first.title = "Long";
    first.artist = "AAA";
    first.album = "AAA";
    first.duration = 360;
    lib.tracks.push_back(first);
    std::string shared = home + "/short.mp3";
    tsup::make_tone(shared, 20.0);
    // Song i gets artist i/200 and album i/12, so each album holds twelve consecutive songs
    // numbered 1 to 12 (songs 240 to 251 form Album 20). The first album holds only songs 1 to 11,
    // because index 0 is the long song. Every file is a hard link to the one 20-second tone, so
    // its disk space is spent once. A failed link is reported, and the track stays in the catalog
    // anyway.
    for (int i = 1; i < 20000; ++i) {
        Track t;
        t.artist = "Artist " + std::to_string(i / 200);
        t.album = "Album " + std::to_string(i / 12);
        t.title = "Song " + std::to_string(i);
        t.track_num = i % 12 + 1;
        t.duration = 20;
        std::string dir = home + "/Music/" + t.artist + "/" + t.album;
        t.path = dir + "/" + t.title + ".mp3";
        std::filesystem::create_directories(dir);
        if (::link(shared.c_str(), t.path.c_str()) != 0) std::perror(t.path.c_str());
        lib.tracks.push_back(t);
    }
    // The catalog's folder must exist before save_catalog writes into it.
    std::system(("mkdir -p '" + home + "/.lumoramusic'").c_str());
    lib.save_catalog();
}

struct Bus {
    std::string address;
    int pid = -1;
    sd_bus* bus = nullptr;
    // Starts a private session bus daemon that forks and prints its address and then its pid on
    // stdout; they are read in that order. Then it connects to that bus as a client.
    Bus() {
        tsup::RunResult r =
            tsup::run({"dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1", "--print-pid=1"});
        std::istringstream in(r.out);
        in >> address >> pid;
        sd_bus_new(&bus);
        sd_bus_set_address(bus, address.c_str());
        sd_bus_set_bus_client(bus, 1);
        sd_bus_start(bus);
    }
    // Drops the connection and stops the daemon this object started.
    ~Bus() {
        sd_bus_unref(bus);
        if (pid > 0) kill(pid, SIGTERM);
    }
    // Calls a method with no arguments on the player's MPRIS object. Returns true when the call
    // succeeded.
    bool call(const char* iface, const char* m) {
        return sd_bus_call_method(bus, "org.mpris.MediaPlayer2.lumora_music", "/org/mpris/MediaPlayer2", iface, m,
                                  nullptr, nullptr, "") >= 0;
    }
    // Position in seconds, from the microsecond property. When the read fails, us stays -1 and the
    // result is -0.000001, which is below zero. main waits on this to tell whether the player is
    // on the bus yet.
    double position() {
        int64_t us = -1;
        sd_bus_get_property_trivial(bus, "org.mpris.MediaPlayer2.lumora_music", "/org/mpris/MediaPlayer2",
                                    "org.mpris.MediaPlayer2.Player", "Position", nullptr, 'x', &us);
        return double(us) / 1e6;
    }
};

const char* kPlayerIface = "org.mpris.MediaPlayer2.Player";

// Runs the player against this home and bus, with a dummy audio driver and the trace lines that
// the figures are read from.
std::map<std::string, std::string> app_env(const std::string& home, const std::string& bus) {
    return {{"HOME", home},
            {"XDG_DATA_HOME", home + "/.local/share"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"LUMORA_TRACE", "1"},
            {"DBUS_SESSION_BUS_ADDRESS", bus}};
}

std::vector<std::string> app_argv() { return {"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN}; }

}  // namespace

void make_fixture(const std::string& home) {
    std::fprintf(stderr, "making a 6-minute MP3 and a 20,000-song library...\n");
    tsup::make_tone(home + "/Music/long.mp3", 360.0, 440,
                    {"-metadata", "title=Long", "-metadata", "artist=AAA", "-metadata", "album=AAA"});
    make_catalog(home);
    // One start measures every song and writes the length cache; the
    // measured starts after it find every file unchanged.
    auto env = app_env(home, "unix:path=" + home + "/no-bus");
    // The preparing start quits once the library is loaded and gets up to 600 s. Its bus address
    // points at no socket.
    env["LUMORA_QUIT_WHEN_LOADED"] = "1";
    tsup::Background app(app_argv(), env, {}, home + "/prepare");
    app.wait(600);
    std::string err = app.err();
    size_t at = err.find("trace: song lengths");
    // Prints up to 60 characters of the song-lengths trace, showing what the first start measured.
    std::fprintf(stderr, "first start: %s\n", at == std::string::npos ? "no trace" : err.substr(at, 60).c_str());
}

// A two-hour recording plays from a bounded window of samples: this
// process's resident memory while it plays at its start, after a seek to
// the middle and near its end.
void two_hour_memory(const std::string& song) {
    // A mono tone at 32 kbit/s, two hours long.
    tsup::make_tone(song, 7200.0, 440, {"-ac", "1", "-b:a", "32k"});
    long before = status_kb(getpid(), "VmRSS");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Player p;
    // If the player cannot start or load the song, nothing is printed.
    if (!p.init() || !p.load(song)) return;
    p.play();
    long most = 0;
    // Seeks to the start, the middle and 100 s before the end, gives each 3 s to play, and keeps
    // the largest resident size seen.
    for (float at : {0.0f, 3600.0f, 7100.0f}) {
        p.seek(at);
        sleep_ms(3000);
        most = std::max(most, status_kb(getpid(), "VmRSS"));
    }
    std::printf(
        "two-hour MP3 playing (start, middle, end): resident memory %.0f MB above the %.0f MB before it, "
        "position %.0f s\n",
        double(most - before) / 1024.0, double(before) / 1024.0, p.position_sec());
    p.shutdown();
}

// Play to sound through SDL's disk driver, in this process: the time from
// Play until the first non-silent frame the device wrote.
double disk_play_to_sound_ms(const std::string& song, const std::string& out) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    Player p;
    if (!p.init()) return -1;
    auto t0 = std::chrono::steady_clock::now();
    // The driver writes silence during these 300 ms before load. The time between t0 and t1 is
    // subtracted from the result.
    sleep_ms(300);
    auto t1 = std::chrono::steady_clock::now();
    p.load(song);
    p.play();
    sleep_ms(500);
    // The rate is read before shutdown, while the player is still open.
    int rate = p.rate();
    p.shutdown();
    std::string raw = tsup::read_file(out);
    size_t n = raw.size() / sizeof(float), k = 0;
    const float* f = reinterpret_cast<const float*>(raw.data());
    while (k < n && f[k] == 0.0f) ++k;
    if (k == n) return -1;
    // The output is read as interleaved stereo floats, so sample k belongs to frame k/2. For
    // example, a first non-silent sample at 35280 at 44100 Hz is 0.4 s in; minus 0.3 s, that gives
    // 100 ms. Returns -1 if the player fails to start or only silence was written.
    return (double(k / 2) / rate - std::chrono::duration<double>(t1 - t0).count()) * 1000.0;
}

// Usage: player_measure [RUNS]  |  player_measure --prepare HOME (fixture only)
//        player_measure --two-hours (only the memory of a two-hour song)
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--prepare") {
        make_fixture(argv[2]);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--two-hours") {
        tsup::TempDir dir;
        two_hour_memory(dir / "two-hours.mp3");
        return 0;
    }
    int runs = argc > 1 ? std::atoi(argv[1]) : 5;
    tsup::TempDir home;
    // The measured starts below reuse this fixture, so the song lengths are already cached.
    make_fixture(home.path());

    {
        std::vector<double> wall, cpu;
        for (int i = 0; i < runs; ++i) {
            timespec c0{}, c1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            auto t0 = std::chrono::steady_clock::now();
            std::vector<float> pcm;
            decode_audio(home / "Music/long.mp3", 44100, 2, pcm);
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
        }
        std::printf("whole decode of the 6-minute MP3 at 44.1 kHz stereo: median %.0f ms (CPU %.0f ms)\n", median(wall),
                    median(cpu));
    }
    std::vector<double> first, first_cpu;
    for (int i = 0; i < runs; ++i) {
        auto env = app_env(home.path(), "unix:path=" + home.path() + "/no-bus");
        // Each start quits after three frames. The first-frame time and the process CPU printed
        // after it come from its trace.
        env["LUMORA_QUIT_AFTER_FRAMES"] = "3";
        tsup::Background app(app_argv(), env, {}, home / "start");
        app.wait(60);
        std::string err = app.err();
        first.push_back(trace_value(err, "first frame"));
        // The search for "process CPU " starts at the first-frame line, so the figure is the one
        // printed at or after it. 12 is the length of "process CPU ".
        size_t at = err.find("process CPU ", err.find("first frame"));
        first_cpu.push_back(at == std::string::npos ? -1 : std::atof(err.c_str() + at + 12));
    }
    std::printf("start to first frame, 20,000 tracks: median %.0f ms over %d runs\n", median(first), runs);
    std::printf("  process CPU by the first frame: median %.0f ms\n", median(first_cpu));

    std::vector<double> idle, playing_cpu, latency, heard, longest, longest_cpu, rss, rss_full, hwm;
    for (int i = 0; i < runs; ++i) {
        Bus bus;
        // The disk driver writes what the device would play, in real time.
        std::string out = home / ("play" + std::to_string(i) + ".raw");
        auto env = app_env(home.path(), bus.address);
        env["SDL_AUDIODRIVER"] = "disk";
        env["SDL_DISKAUDIOFILE"] = out;
        tsup::Background app(app_argv(), env, {}, home / "play");
        int pid = -1;
        // Polls up to 10 s for the pid in the trace, then up to 10 s for the MPRIS position to
        // read zero or more, which shows the player is on the bus.
        for (int k = 0; k < 200 && pid <= 0; ++k, sleep_ms(50)) pid = int(trace_value(app.err(), "pid"));
        for (int k = 0; k < 200 && bus.position() < 0; ++k) sleep_ms(50);
        sleep_ms(10000);  // from 10 s after start: the start-up length check is long done
        double c0 = tsup::process_cpu_seconds(pid);
        sleep_ms(10000);
        idle.push_back((tsup::process_cpu_seconds(pid) - c0) / 10.0 * 100.0);

        auto t0 = std::chrono::steady_clock::now();
        // Frames already written at Play, two floats per frame. The search for sound starts past
        // them, so silence written before Play is not counted.
        size_t written_at_play = tsup::read_file(out).size() / (2 * sizeof(float));
        bus.call(kPlayerIface, "Play");
        while (bus.position() <= 0.0 && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) sleep_ms(5);
        latency.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        sleep_ms(2000);
        std::string raw = tsup::read_file(out);
        const float* f = reinterpret_cast<const float*>(raw.data());
        size_t n = raw.size() / sizeof(float), k = 2 * written_at_play;
        while (k < n && f[k] == 0.0f) ++k;
        // The frame of the first non-silent sample, minus the frames at Play, divided by 44.1
        // frames per millisecond at 44.1 kHz: 8820 frames later is 200 ms. Gives -1 if the output
        // is still silent 2 s after the position moved.
        heard.push_back(k < n ? (double(k / 2) - double(written_at_play)) / 44.1 : -1.0);
        double p0 = tsup::process_cpu_seconds(pid);
        sleep_ms(5000);
        // CPU over 5 s of playing, as percent of one core.
        playing_cpu.push_back((tsup::process_cpu_seconds(pid) - p0) / 5.0 * 100.0);
        // Taken about 7 s after Play: the wait for the position, then 2 s, then 5 s.
        rss.push_back(double(status_kb(pid, "VmRSS")) / 1024.0);
        // A minute on, the window of held samples is full: a minute behind
        // the play position and half a minute ahead.
        sleep_ms(65000);
        rss_full.push_back(double(status_kb(pid, "VmRSS")) / 1024.0);
        // About 72 s after Play. VmHWM is the process's peak resident size up to then.
        hwm.push_back(double(status_kb(pid, "VmHWM")) / 1024.0);
        bus.call("org.mpris.MediaPlayer2", "Quit");
        app.wait(30);
        // Read after the player has exited.
        longest.push_back(trace_value(app.err(), "longest frame"));
        longest_cpu.push_back(trace_value(app.err(), "longest frame CPU"));
    }
    std::printf("idle (paused) CPU: median %.2f %% of one core\n", median(idle));
    std::printf("playing CPU: median %.1f %% of one core\n", median(playing_cpu));
    std::printf("MPRIS Play to MPRIS position moving, 6-minute MP3: median %.0f ms\n", median(latency));
    std::printf("MPRIS Play to sound in the disk driver's output, 6-minute MP3: median %.0f ms (min %.0f, max %.0f)\n",
                median(heard), *std::min_element(heard.begin(), heard.end()),
                *std::max_element(heard.begin(), heard.end()));
    std::printf("longest frame of the run (Play included): median %.1f ms\n", median(longest));
    std::printf("longest frame of the run in main-thread CPU: median %.1f ms\n", median(longest_cpu));
    std::printf(
        "resident memory while playing: median %.0f MB 7 s after Play, %.0f MB 72 s after "
        "(peak %.0f MB)\n",
        median(rss), median(rss_full), median(hwm));
    std::vector<double> disk;
    // Ten in-process runs, each writing its own output file.
    for (int i = 0; i < 10; ++i)
        disk.push_back(disk_play_to_sound_ms(home / "Music/long.mp3", home / ("disk" + std::to_string(i) + ".raw")));
    std::printf(
        "Play to sound through the disk audio driver, in-process engine, 6-minute MP3: median %.0f ms of 10 (min %.0f, "
        "max %.0f)\n",
        median(disk), *std::min_element(disk.begin(), disk.end()), *std::max_element(disk.begin(), disk.end()));
    return 0;
}
