// Wall time of the tool's slow paths: analyze of a 4-minute song whose speech
// result is cached, the organize plan over a 20,000-song catalog, and taking
// 16,000 loose files that the catalog does not know yet into it (organize and
// download): one add_path per file against one add_paths for all.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "cli/org.h"
#include "support/standin_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double time_ms(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void bench_analyze(const tsup::TempDir& home) {
    std::string song = home / "music/long.mp3";
    ::mkdir((home / "music").c_str(), 0755);
    tsup::make_tone(song, 240.0);
    tsup::FakeBin bin(home / "bin");
    bin.add("fake-asr", tsup::fake_asr_script());
    tsup::write_file(home / "asr.json", tsup::asr_json({{{" la", 10, 11}}, {{" end", 200, 201}}}));
    tsup::RunOptions opts;
    opts.env = {{"PATH", bin.path_env()}, {"LUMORA_ASR", "fake-asr"}, {"FAKE_ASR_JSON", home / "asr.json"}};
    tsup::run_cli(home.path(), {"analyze", song}, opts);  // fills the speech cache
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) runs.push_back(time_ms([&] { tsup::run_cli(home.path(), {"analyze", song}, opts); }));
    std::printf("analyze, 4-minute MP3, cached speech: median %.0f ms (5 runs)\n", median(runs));
}

void bench_organize(const tsup::TempDir& home) {
    std::string root = home / "lib";
    ::mkdir(root.c_str(), 0755);
    std::vector<Track> tracks;
    for (int i = 0; i < 20000; ++i) {
        Track t;
        t.path = root + "/song " + std::to_string(i) + ".mp3";
        t.title = "Song " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 400);
        t.album = "Album " + std::to_string(i % 1500);
        ::close(::open(t.path.c_str(), O_WRONLY | O_CREAT, 0644));
        tracks.push_back(std::move(t));
    }
    tsup::write_catalog(home.path(), tracks, root);
    ::setenv("HOME", home.path().c_str(), 1);
    std::vector<double> plan;
    for (int i = 0; i < 5; ++i) {
        Library lib = tsup::read_catalog(home.path());
        plan.push_back(time_ms([&] { org_plan(lib); }));
    }
    std::vector<double> cli;
    for (int i = 0; i < 3; ++i) cli.push_back(time_ms([&] { tsup::run_cli(home.path(), {"organize"}); }));
    std::printf(
        "organize plan, 20000 loose songs: org_plan median %.0f ms; "
        "'organize' dry run (load, plan, print) median %.0f ms\n",
        median(plan), median(cli));
}

// 16,000 empty ".mp3" files (no tags, no length: what is timed is the
// bookkeeping, not the decoding) joining an empty catalog.
void bench_loose_files(const tsup::TempDir& home) {
    std::string root = home / "loose";
    ::mkdir(root.c_str(), 0755);
    std::vector<std::string> files;
    for (int i = 0; i < 16000; ++i) {
        files.push_back(root + "/loose " + std::to_string(i) + ".mp3");
        ::close(::open(files.back().c_str(), O_WRONLY | O_CREAT, 0644));
    }
    std::vector<double> one_by_one, batch;
    for (int i = 0; i < 3; ++i) {
        Library a, b;
        one_by_one.push_back(time_ms([&] {
            for (const std::string& f : files) a.add_path(f);
        }));
        batch.push_back(time_ms([&] { b.add_paths(files); }));
    }
    Library lib;
    lib.scan_root = root;
    double plan = time_ms([&] { org_plan(lib); });
    std::printf(
        "16000 loose files into the catalog: add_path per file median %.0f ms, add_paths median %.0f ms "
        "(%.0fx); org_plan over them %.0f ms\n",
        median(one_by_one), median(batch), median(one_by_one) / median(batch), plan);
}

}  // namespace

int main(int argc, char** argv) {
    tsup::TempDir a, b, c;
    // "loose" alone runs only the loose-file comparison.
    bool only_loose = argc > 1 && std::string(argv[1]) == "loose";
    if (!only_loose) {
        bench_analyze(a);
        bench_organize(b);
    }
    bench_loose_files(c);
    return 0;
}
