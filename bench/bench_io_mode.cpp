// Measured figures of the I/O editing mode. Prints medians.
//  1. Saving the points after a key press with 5,000 songs in the points file
//     (the player's own save: this song only, through the history lock).
//  2. The frame thread's work while a trim of a 4-minute MP3 commits and the
//     song reloads, with a 5,000-song catalog (headless frames: the ticks and
//     the transport bar, without the GPU).
//  3. The real player under Xvfb with 5,000 catalog songs: CPU while paused in
//     I/O mode, and the frames around a trim clicked in the window
//     (LUMORA_TRACE prints every frame over 50 ms).
//  4. The gap between a song stopping at Out and the next song's first sound,
//     read from SDL's disk driver.
// Usage: bench_io_mode [RUNS [PART]]   (PART: points, headless, player, gap)
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <imgui.h>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "support/proc_support.h"
#include "support/app_support.h"
#include "support/desktop_support.h"
#include "support/points_support.h"
#include "support/standin_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double pct(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}
double median(const std::vector<double>& v) { return pct(v, 0.5); }

std::string song_path(const std::string& home, int i) {
    return home + "/Music/Artist " + std::to_string(i % 300) + "/Album " + std::to_string(i % 40) + "/Song " +
           std::to_string(i) + ".mp3";
}

// 5,000 catalog songs (files that need not exist) with points, plus `real`.
void make_state(const std::string& home, const std::vector<Track>& real) {
    std::vector<Track> tracks = real;
    IoStore pts;
    for (int i = 0; i < 5000; ++i) {
        Track t;
        t.path = song_path(home, i);
        t.title = "Song " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 300);
        t.album = "Album " + std::to_string(i % 40);
        t.duration = 180 + i % 120;
        tracks.push_back(t);
        pts[t.path] = {float(i % 50), float(200 + i % 60)};
    }
    tsup::write_catalog(home, tracks, home + "/Music");
    tsup::ScopedEnv h("HOME", home);
    io_store_save(pts, io_store_file());
}

Track real_track(const std::string& path, const std::string& title, uint32_t secs) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = "AAA";
    t.album = "AAA";
    t.duration = secs;
    return t;
}

void points_save() {
    tsup::StateHome home;
    make_state(home.dir.path(), {});
    AppState s;
    s.library.tracks.push_back(real_track(song_path(home.dir.path(), 7), "Song 7", 200));
    playback_set(s, 0);
    io_tick(s);
    std::vector<double> t, c;
    for (int i = 0; i < 300; ++i) {
        s.io_in = 10.0f + float(i % 2);  // a nudge back and forth
        auto t0 = Clock::now();
        double c0 = thread_cpu_ms();
        io_persist(s);
        c.push_back(thread_cpu_ms() - c0);
        t.push_back(ms_since(t0));
    }
    std::printf(
        "points save after a key press, 5,000 songs in the file: median %.2f ms (CPU %.2f ms), 95th %.2f ms,"
        " max %.2f ms\n",
        median(t), median(c), pct(t, 0.95), pct(t, 1.0));
}

void trim_frames_headless() {
    tsup::StateHome home;
    std::string song = home.dir / "Music/AAA/long.mp3";
    tsup::make_tone(song, 240.0);
    make_state(home.dir.path(), {real_track(song, "Long", 240)});
    AppState s;
    s.library.catalog_path = default_catalog();
    s.library.load_catalog();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 900);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->AddFontDefault();
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    apply_music_theme();
    s.playback.player.init_manual(44100);
    track_start(s, 0, 0);
    while (!s.playback.player.ready()) sleep_ms(10);
    s.playback.player.seek(120);
    io_set_mode(s, true);
    io_apply(s, 20.0f, 200.0f);
    std::vector<float> buf(2 * 735);
    auto frame = [&] {
        auto t0 = Clock::now();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##Main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        io_tick(s);
        draw_transport(s);
        ImGui::End();
        ImGui::Render();
        s.playback.player.pull(buf.data(), 735);  // what the device takes in a 60 Hz frame
        return ms_since(t0);
    };
    for (int i = 0; i < 5; ++i) frame();
    io_export_replace(s);
    std::vector<double> during;
    double commit = 0;
    while (s.io.job) {
        bool done = s.io.job->done.load();
        double ms = frame();
        if (done) commit = ms;  // the frame that collected the job
        else during.push_back(ms);
        sleep_ms(10);
    }
    std::vector<double> after;
    for (int i = 0; i < 30; ++i) after.push_back(frame());
    std::printf(
        "headless frames, trim of a 4-minute MP3 with 5,000 songs: while cutting median %.2f ms max %.2f ms;"
        " the commit frame %.1f ms; after it median %.2f ms max %.2f ms (%s)\n",
        median(during), pct(during, 1.0), commit, median(after), pct(after, 1.0), s.io.message.c_str());
    ImGui::DestroyContext();
}

double trace_number(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

bool wait_for(const std::function<bool()>& ok, int ms) {
    for (int w = 0; w < ms; w += 25, sleep_ms(25))
        if (ok()) return true;
    return ok();
}

// Where the window draws "Trim song" in the I/O row (1360 x 900, DejaVu).
constexpr int kTrimX = 832, kTrimY = 858;

void real_player(int runs) {
    std::vector<double> idle, slow_frames, slow_cpu, worst, baseline;
    for (int r = 0; r < runs; ++r) {
        tsup::TempDir home;
        std::string song = home / "Music/AAA/long.mp3";
        tsup::make_tone(song, 240.0);
        make_state(home.path(), {real_track(song, "Long", 240)});
        {
            tsup::ScopedEnv h("HOME", home.path());
            IoStore pts = io_store_load(io_store_file());
            pts[song] = {20.0f, 200.0f};
            io_store_save(pts, io_store_file());
        }
        tsup::DesktopSession desk(home / "desk");
        if (!desk.start_player(home.path(), "", {{"LUMORA_TRACE", "1"}})) {
            std::printf("the player did not start\n");
            return;
        }
        int pid = int(trace_number(desk.player_err(), "pid"));
        desk.mpris("Play");  // starts at the song's In, 20 s
        wait_for([&] { return desk.position() > 20.5; }, 10000);
        desk.click(760, 120);
        desk.key("o", 150);  // into I/O mode: O, then Ctrl+Z puts Out back at 200 s
        desk.key("ctrl+z", 150);
        sleep_ms(500);
        desk.mpris("Pause");
        sleep_ms(4000);  // settle: the durations worker and the last frames
        double c0 = tsup::process_cpu_seconds(pid);
        sleep_ms(10000);
        idle.push_back((tsup::process_cpu_seconds(pid) - c0) / 10.0 * 100.0);

        desk.mpris("Play");
        desk.key("l", 150);
        sleep_ms(1000);
        // The same frames without a trim, for comparison on a shared machine.
        size_t base_mark = desk.player_err().size();
        sleep_ms(3000);
        std::string base = desk.player_err().substr(base_mark);
        int base_slow = 0;
        for (size_t at = base.find("slow frame"); at != std::string::npos; at = base.find("slow frame", at + 1))
            ++base_slow;
        baseline.push_back(base_slow);
        const std::string before = tsup::read_file(song);
        size_t mark = desk.player_err().size();
        desk.click(kTrimX, kTrimY);
        bool trimmed = wait_for([&] { return tsup::read_file(song).size() != before.size(); }, 30000);
        sleep_ms(1500);  // the reload and the frames after it
        std::string window = desk.player_err().substr(mark);
        int slow = 0;
        double cpu = 0, wall = 0;
        for (size_t at = window.find("slow frame"); at != std::string::npos; at = window.find("slow frame", at + 1)) {
            ++slow;
            size_t colon = window.find(": ", at);
            wall = std::max(wall, std::atof(window.c_str() + colon + 2));
            cpu = std::max(cpu, std::atof(window.c_str() + window.find("CPU ", at) + 4));
        }
        if (!trimmed) std::printf("run %d: the trim click did not take\n", r);
        if (std::getenv("BENCH_VERBOSE")) std::printf("%s", window.c_str());
        slow_frames.push_back(slow);
        slow_cpu.push_back(cpu);
        worst.push_back(wall);
        desk.quit_player();
    }
    std::printf("real player, 5,000 songs, paused in I/O mode: CPU median %.2f %% of a core over 10 s (runs: %zu)\n",
                median(idle), idle.size());
    std::printf(
        "real player, trim (cut, commit, reload, 1.5 s after): frames over 50 ms median %.0f (longest %.1f ms;"
        " most main-thread CPU in one of them %.1f ms); 3 s of looping without a trim: median %.0f over 50 ms\n",
        median(slow_frames), median(worst), median(slow_cpu), median(baseline));
}

void next_song_gap(int runs) {
    std::vector<double> gaps;
    for (int r = 0; r < runs; ++r) {
        tsup::TempDir home;
        std::string a = home / "Music/a.wav", b = home / "Music/b.wav", sound = home / "out.f32";
        tsup::write_wav_clock(a, 4, 44100, 0.5);
        tsup::write_wav_clock(b, 2, 44100, -0.4);
        {
            tsup::ScopedEnv h("HOME", home.path());
            IoStore s;
            s[a] = {0.0f, 1.5f};
            io_store_save(s, io_store_file());
        }
        tsup::DesktopSession desk(home / "desk");
        desk.start_player(home.path(), sound);
        desk.mpris("Play");
        wait_for([&] { return desk.title() == "b"; }, 10000);
        sleep_ms(500);
        desk.quit_player();
        std::vector<float> pcm = tsup::read_f32(sound);
        size_t last_a = 0, first_b = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
            if (std::fabs(pcm[i + 1]) < 0.005f) continue;
            if (pcm[i + 1] > 0) last_a = i / 2;
            else if (!first_b) first_b = i / 2;
        }
        if (first_b > last_a && last_a > 0) gaps.push_back(double(first_b - last_a) / 44.1);
    }
    std::string each;
    for (double g : gaps) each += " " + std::to_string(int(std::lround(g)));
    std::printf("stop at Out to the next song's first sound: median %.1f ms, max %.1f ms over %zu runs (ms:%s)\n",
                median(gaps), pct(gaps, 1.0), gaps.size(), each.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    std::string part = argc > 2 ? argv[2] : "";
    if (part.empty() || part == "points") points_save();
    if (part.empty() || part == "headless") trim_frames_headless();
    if (part.empty() || part == "player") real_player(runs);
    if (part.empty() || part == "gap") next_song_gap(std::max(runs, 5));
    return 0;
}
