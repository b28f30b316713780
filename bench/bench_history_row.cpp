// What the history row costs a frame: the poll of the history position and
// the points file (two stats) when nothing changed, against reading the
// undo and redo labels (the points file and a snapshot) as a change makes
// it do. Points files of 10, 1,000 and 10,000 songs, in a private HOME.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/history/history.h"
#include "core/history.h"
#include "core/points.h"
#include "support/points_support.h"

namespace {

// A state folder with `songs` songs with points and one recorded step.
void make_history(int songs) {
    IoStore store;
    for (int i = 0; i < songs; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "/music/Artist %d/Album/%04d song.mp3", i % 50, i);
        store[path] = IoSaved{1.5f, 120.0f};
    }
    io_store_save(store, io_store_file());
    hist_checkpoint();
    store.begin()->second.in = 2.0f;
    io_store_save(store, io_store_file());
    hist_commit("Set I/O (1 song)");
}

void BM_poll_unchanged(benchmark::State& st) {
    tsup::StateHome home;
    make_history(int(st.range(0)));
    ImGuiContext* ctx = ImGui::CreateContext();
    auto s = std::make_unique<AppState>();
    s->hist_ui.refresh_at = 1e9;  // only a change on disk makes it read
    hist_ui_refresh(*s);
    for (auto _ : st) hist_ui_refresh(*s);
    if (s->hist_ui.undo_label != "Set I/O (1 song)") st.SkipWithError("labels not read");
    ImGui::DestroyContext(ctx);
}

void BM_read_labels(benchmark::State& st) {
    tsup::StateHome home;
    make_history(int(st.range(0)));
    for (auto _ : st) {
        std::string u = hist_undo_label(), r = hist_redo_label();
        benchmark::DoNotOptimize(u);
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_poll_unchanged)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_read_labels)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
