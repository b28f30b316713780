// Measured figures of the seek bar's waveform, for a new 5-minute MP3.
// Prints medians over RUNS runs (default 5).
//  1. The floors: a plain decode of the file as the player does it (stereo at
//     44.1 kHz) and as the peaks' own decode does it (mono at 16 kHz), wall
//     and CPU; then wave_compute (the same decode plus both peak levels) in
//     one part and in as many as there are cores.
//  1b. The worker as it was (one part at nice 15) against as it is (parts at
//     the worker's nice), each beside a decode like the player's own.
//  2. In the player's frames (headless: ticks and the transport bar, no GPU):
//     from the song's start (Play) to its waveform drawn, the worker's CPU,
//     and the longest frame meanwhile, with the player's own decode running
//     and the device's share of samples pulled every frame.
//  3. A second start of the same song: the waveform is there in the first
//     frame (from the cache), and that frame's time.
//  4. Drawing: main-thread CPU of a transport frame with the waveform,
//     against the same frame with the plain bar (the difference is the cost).
// Usage: bench_waveform [RUNS]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <imgui.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "app/waveform/waveform.h"
#include "audio/waveform_peaks.h"
#include "core/decode.h"
#include "support/points_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}
using tsup::sleep_ms;

// A bench that cannot do its run stops: a failure must not print as a timing.
void fail(const char* what) {
    std::fprintf(stderr, "bench_waveform: %s\n", what);
    std::exit(1);
}
double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// wave_compute in a thread of its own at `nice`, beside a stereo 44.1 kHz
// decode of the same song as the player does it: the peaks' wall time.
double beside_player(const std::string& song, int parts, int nice) {
    std::thread player([&] {
        std::vector<float> pcm;
        decode_audio(song, 44100, 2, pcm);
    });
    double wall = 0;
    std::thread worker([&] {
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
        const auto t0 = Clock::now();
        WavePeaks over, detail;
        wave_compute(song, over, &detail, nullptr, parts);
        wall = ms_since(t0);
    });
    worker.join();
    player.join();
    return wall;
}

struct Frames {
    std::unique_ptr<AppState> s;
    std::vector<float> buf = std::vector<float>(2 * 735);
    // One frame: the transport bar, then a 60 Hz frame's worth of sound taken.
    double frame(double* cpu = nullptr) {
        const auto t0 = Clock::now();
        const double c0 = thread_cpu_ms();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##Main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize);
        draw_transport(*s);
        ImGui::End();
        ImGui::Render();
        if (cpu) *cpu = thread_cpu_ms() - c0;
        s->playback.player.pull(buf.data(), 735);
        return ms_since(t0);
    }
    void start(const std::string& song) {
        s = std::make_unique<AppState>();
        if (!s->playback.player.init_manual(44100)) fail("the player could not start");
        Track t;
        t.path = song;
        t.title = "Long";
        t.duration = 300;
        s->library.tracks.push_back(t);
        if (track_start(*s, 0, 0) != 0) fail("the song could not be started");
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tsup::TempDir dir;
    const std::string song = dir / "long.mp3";
    tsup::make_noise(song, 300.0);  // noise: every frame of the MP3 carries bits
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

    const int parts = wave_parts_default();
    std::vector<double> player_wall, player_cpu, mono_wall, mono_cpu, peaks_wall, peaks_cpu, split_wall, split_cpu;
    std::vector<double> was_beside, now_beside;
    std::vector<double> ready_ms, worker_cpu, worst_frame, cached_first, cached_frame, with_wave, plain_bar;
    int cached_in_first = 0;
    for (int r = 0; r < runs; ++r) {
        std::vector<float> pcm;
        auto t0 = Clock::now();
        double c0 = thread_cpu_ms();
        decode_audio(song, 44100, 2, pcm);
        player_wall.push_back(ms_since(t0));
        player_cpu.push_back(thread_cpu_ms() - c0);
        t0 = Clock::now();
        c0 = thread_cpu_ms();
        decode_audio(song, kWaveDecodeRate, 1, pcm);
        mono_wall.push_back(ms_since(t0));
        mono_cpu.push_back(thread_cpu_ms() - c0);
        WavePeaks over, detail;
        t0 = Clock::now();
        c0 = thread_cpu_ms();
        wave_compute(song, over, &detail);
        peaks_wall.push_back(ms_since(t0));
        peaks_cpu.push_back(thread_cpu_ms() - c0);
        t0 = Clock::now();
        double cpu_sec = 0;
        wave_compute(song, over, &detail, nullptr, parts, &cpu_sec);
        split_wall.push_back(ms_since(t0));
        split_cpu.push_back(cpu_sec * 1e3);
        was_beside.push_back(beside_player(song, 1, 15));
        now_beside.push_back(beside_player(song, parts, kWaveWorkerNice));

        tsup::StateHome home;  // a new cache each run
        Frames f;
        t0 = Clock::now();
        f.start(song);
        f.s->playback.player.play();
        double worst = 0;
        // The job is kept here: the frame that finds it done also takes it.
        std::shared_ptr<WaveJob> job;
        while (f.s->wave.overview.empty() && ms_since(t0) < 20000) {
            worst = std::max(worst, f.frame());
            if (!job) job = f.s->wave.job;
            sleep_ms(16 - std::min(16, int(worst)));
        }
        if (f.s->wave.overview.empty() || !job) fail("the waveform was never drawn");
        ready_ms.push_back(ms_since(t0));
        worker_cpu.push_back(job->cpu_sec * 1e3);
        worst_frame.push_back(worst);
        // Let the player's own decode finish before the draw figures.
        if (!tsup::wait_for([&] { return f.s->playback.player.ready(); }, 60000)) fail("the song never decoded");

        Frames g;
        t0 = Clock::now();
        g.start(song);
        const double first = g.frame();
        cached_first.push_back(ms_since(t0));
        cached_frame.push_back(first);
        cached_in_first += !g.s->wave.overview.empty() && g.s->wave.decodes == 0;

        // Drawing, the same frame with and without the waveform.
        std::vector<double> a, b;
        WavePeaks keep = g.s->wave.overview;
        for (int i = 0; i < 120; ++i) {
            double c = 0;
            g.s->wave.overview = keep;
            g.frame(&c);
            a.push_back(c);
            g.s->wave.overview = {};
            g.frame(&c);
            b.push_back(c);
        }
        with_wave.push_back(median(a));
        plain_bar.push_back(median(b));
        // Nor may its decode still run into the next run's floors.
        if (!tsup::wait_for([&] { return g.s->playback.player.ready(); }, 60000)) fail("the song never decoded");
    }
    std::printf("runs %d, 5-minute MP3 (noise), medians\n", runs);
    std::printf("floor, plain decode as the player (stereo 44.1 kHz): wall %.0f ms, CPU %.0f ms\n", median(player_wall),
                median(player_cpu));
    std::printf("floor, plain decode as the peaks (mono 16 kHz): wall %.0f ms, CPU %.0f ms\n", median(mono_wall),
                median(mono_cpu));
    std::printf(
        "wave_compute (decode + overview + detail): wall %.0f ms, CPU %.0f ms; ratio to the player's "
        "decode %.2f, to the mono decode %.2f (CPU)\n",
        median(peaks_wall), median(peaks_cpu), median(peaks_cpu) / median(player_cpu),
        median(peaks_cpu) / median(mono_cpu));
    std::printf(
        "wave_compute in %d parts: wall %.0f ms, CPU %.0f ms (all parts); wall ratio to one part %.2f, to the "
        "mono decode %.2f\n",
        parts, median(split_wall), median(split_cpu), median(split_wall) / median(peaks_wall),
        median(split_wall) / median(mono_wall));
    std::printf("beside the player's decode: one part at nice 15 %.0f ms, %d parts at nice %d %.0f ms (ratio %.2f)\n",
                median(was_beside), parts, kWaveWorkerNice, median(now_beside),
                median(now_beside) / median(was_beside));
    std::printf(
        "in the frames: Play to waveform drawn %.0f ms (ratio to the mono decode's wall %.2f), worker CPU %.0f ms, "
        "longest frame %.1f ms\n",
        median(ready_ms), median(ready_ms) / median(mono_wall), median(worker_cpu), median(worst_frame));
    std::printf(
        "second start: waveform in the first frame %d of %d runs; start + first frame %.1f ms (frame %.1f ms)\n",
        cached_in_first, runs, median(cached_first), median(cached_frame));
    std::printf(
        "draw, main-thread CPU per transport frame: with waveform %.3f ms, plain bar %.3f ms, "
        "waveform's share %.3f ms\n",
        median(with_wave), median(plain_bar), median(with_wave) - median(plain_bar));
    ImGui::DestroyContext();
    return 0;
}
