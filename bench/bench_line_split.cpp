// The readers' line splitter (LF, CRLF and CR-only line ends) against a floor
// that only knows LF (one memchr per line), over the text of a 200,000-song
// catalog, and the catalog's view parse over LF and CR-only copies of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/library.h"
#include "core/state.h"

namespace {

// Both texts are built once, on the first call, and then kept for the program's life; callers get
// a reference, so no iteration pays for building or copying them.
const std::string& catalog_text(bool cr_only) {
    static const std::string lf = [] {
        Library lib;
        lib.scan_root = "/home/me/Music";
        for (int i = 0; i < 200000; ++i) {
            Track t;
            std::string n = std::to_string(i);
            // The modulos group the songs into folders, so song 1501 lands in "Artist 1/Album
            // 1/1501 Some Song Title.mp3".
            t.path = "/home/me/Music/Artist " + std::to_string(i % 500) + "/Album " + std::to_string(i % 1500) + "/" +
                     n + " Some Song Title.mp3";
            t.title = "Some Song Title " + n;
            t.artist = "Artist " + std::to_string(i % 500);
            t.album = "Album " + std::to_string(i % 1500);
            t.duration = 180 + i % 120;
            lib.tracks.push_back(t);
        }
        return lib.catalog_text();
    }();
    static const std::string cr = [] {
        // Each LF becomes one CR byte for byte, so the CR-only copy has the same size and line
        // count as the LF text.
        std::string t = lf;
        for (char& c : t)
            if (c == '\n') c = '\r';
        return t;
    }();
    return cr_only ? cr : lf;
}

void BM_FloorLfOnly(benchmark::State& st) {
    const std::string& text = catalog_text(false);
    for (auto _ : st) {
        size_t lines = 0, bytes = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            const char* e = nl ? nl : end;
            bytes += size_t(e - p);
            ++lines;
            // With no LF left, e is end and p moves one past it, which ends the loop, so a last
            // line without LF still counts once; a text ending in LF leaves p equal to end and
            // adds no empty line.
            p = e + 1;
        }
        // Using the sum keeps the compiler from dropping the counting loop.
        benchmark::DoNotOptimize(lines + bytes);
    }
    // This counts the whole text, LF bytes included, per iteration, so throughput compares
    // directly with the other benchmarks.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void BM_StateEachLine(benchmark::State& st) {
    // Argument 0 picks the LF text and 1 picks the CR-only copy.
    const std::string& text = catalog_text(st.range(0) == 1);
    for (auto _ : st) {
        size_t lines = 0, bytes = 0;
        state_each_line(text, [&](std::string_view l) {
            bytes += l.size();
            ++lines;
        });
        benchmark::DoNotOptimize(lines + bytes);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}

void BM_CatalogViews(benchmark::State& st) {
    const std::string& text = catalog_text(st.range(0) == 1);
    for (auto _ : st) {
        std::vector<TrackView> v = catalog_views(text);
        // Using the data pointer keeps the parse and its vector from being optimised away.
        benchmark::DoNotOptimize(v.data());
    }
}

}  // namespace

BENCHMARK(BM_FloorLfOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateEachLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);  // 0: LF, 1: CR only
BENCHMARK(BM_CatalogViews)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
