// Practice playback costs: the audio thread's work per heard block when a
// 44.1 kHz stereo song is stretched (Rubber Band R3, real-time mode), as a
// share of one core; the frame thread's cost of a speed or transpose change
// (the engine call, and the saved, undoable step).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <thread>

#include "audio/player.h"
#include "core/practice_edit.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "support/support.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 1024;  // the device's block

// A song with music-like content in both channels (chords of tones over
// noise), so the stretcher has real work.
std::string bench_song(const tsup::TempDir& dir) {
    std::string path = dir / "song.wav";
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    tsup::write_wav_fn(path, kRate * 60, kRate, [&](int i) {
        double t = double(i) / kRate, l = noise(rng), r = noise(rng);
        for (double f : {220.0, 277.18, 329.63, 440.0}) {
            l += 0.1 * std::sin(2 * M_PI * f * t);
            r += 0.1 * std::sin(2 * M_PI * f * 1.003 * t + 0.5);
        }
        return std::make_pair(l, r);
    });
    return path;
}

void wait_ready(Player& p) {
    for (int i = 0; i < 1000 && !p.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The audio thread's work for one heard block (speed %, semitones).
void BM_RenderBlock(benchmark::State& state) {
    tsup::TempDir dir;
    Player p;
    p.init_manual(kRate);
    p.load(bench_song(dir));
    wait_ready(p);
    p.set_practice(int(state.range(0)), int(state.range(1)));
    p.play();
    std::vector<float> buf(2 * kBlock);
    for (int i = 0; i < 50; ++i) p.pull(buf.data(), kBlock);  // past the start
    for (auto _ : state) {
        p.pull(buf.data(), kBlock);
        benchmark::DoNotOptimize(buf.data());
        if (p.position_sec() > 50.0f) {
            state.PauseTiming();
            p.seek(1.0f);
            for (int i = 0; i < 50; ++i) p.pull(buf.data(), kBlock);
            state.ResumeTiming();
        }
    }
    // A block lasts 1024 / 44100 s = 23.2 ms: the share of one core is the
    // CPU time per block over that.
    state.counters["blocks"] = double(state.iterations());
}
BENCHMARK(BM_RenderBlock)
    ->Args({100, 0})
    ->Args({75, 0})
    ->Args({75, 2})
    ->Args({50, -5})
    ->Args({150, 0})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A change while playing, as the frame thread makes it: the engine call
// only (the next audio block applies the new ratios), alternating so every
// call changes something. The audio thread is stood in for by pulls between
// calls, which are not timed.
void BM_SetPracticeWhilePlaying(benchmark::State& state) {
    tsup::TempDir dir;
    Player p;
    p.init_manual(kRate);
    p.load(bench_song(dir));
    wait_ready(p);
    p.set_practice(75, 0);
    p.play();
    std::vector<float> buf(2 * kBlock);
    int k = 0;
    for (auto _ : state) {
        ++k;
        p.set_practice(k % 2 ? 80 : 75, k % 3 - 1);
        state.PauseTiming();
        p.pull(buf.data(), kBlock);
        if (p.position_sec() > 50.0f) p.seek(1.0f);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetPracticeWhilePlaying)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The first audio block after a change: the stretcher takes the new ratios
// without being rebuilt, so this stays near an ordinary block.
void BM_BlockAfterChange(benchmark::State& state) {
    tsup::TempDir dir;
    Player p;
    p.init_manual(kRate);
    p.load(bench_song(dir));
    wait_ready(p);
    p.set_practice(75, 0);
    p.play();
    std::vector<float> buf(2 * kBlock);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++k;
        p.set_practice(k % 2 ? 80 : 75, k % 3 - 1);
        if (p.position_sec() > 50.0f) p.seek(1.0f);
        state.ResumeTiming();
        p.pull(buf.data(), kBlock);
    }
}
BENCHMARK(BM_BlockAfterChange)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2000)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The saved step of a change (practice.toml and its history step), which the
// frame makes after the engine call; a history that already holds steps.
void BM_PracticeEditStep(benchmark::State& state) {
    tsup::StateHome home;
    int k = 0;
    for (auto _ : state) {
        PracticeEditRequest req;
        req.songs = {"/m/song.mp3"};
        int pct = ++k % 2 ? 80 : 75;
        req.change = [pct](const std::string&, PracticeSet& s) {
            s.speed_pct = pct;
            return true;
        };
        req.label = "Speed";
        req.wait = false;
        if (!practice_edit(req).ok) state.SkipWithError("practice_edit failed");
    }
}
BENCHMARK(BM_PracticeEditStep)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
