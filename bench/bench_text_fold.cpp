// The search filter's cost per frame: one pass of text_contains over the
// title, artist and album of 20,000 songs (what the song table and the album
// grid do on every frame while a search is typed), beside the byte-wise
// ASCII-only test it replaced as the floor. Libraries: all ASCII, and one
// third each Greek, Cyrillic and Japanese.
//
//   bench_text_fold --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text_fold.h"

namespace {

struct Song {
    std::string title, artist, album;
};

std::vector<Song> library(bool scripts) {
    std::vector<Song> out;
    for (int i = 0; i < 20000; ++i) {
        std::string n = std::to_string(i);
        if (!scripts) {
            out.push_back(
                {"Some Title " + n, "The Artist " + std::to_string(i % 300), "An Album " + std::to_string(i % 1500)});
            continue;
        }
        switch (i % 3) {
        case 0: out.push_back({"Θάλασσα " + n, "Χάρις Αλεξίου", "Ερωτικά " + std::to_string(i % 1500)}); break;
        case 1: out.push_back({"Ёжик в тумане " + n, "Юрий Норштейн", "Сказки " + std::to_string(i % 1500)}); break;
        default: out.push_back({"東京ラブストーリー " + n, "小田和正", "アルバム " + std::to_string(i % 1500)}); break;
        }
    }
    return out;
}

// The filter before Unicode folding: ASCII letters only, byte by byte.
bool ascii_only(const std::string& hay, const std::string& q) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (q.size() > hay.size()) return false;
    for (size_t i = 0; i + q.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < q.size() && fold(hay[i + k]) == q[k]) ++k;
        if (k == q.size()) return true;
    }
    return false;
}

template <bool (*Hit)(const std::string&, const std::string&)>
void pass(benchmark::State& st, bool scripts, const std::string& q) {
    std::vector<Song> songs = library(scripts);
    size_t hits = 0;
    for (auto _ : st) {
        hits = 0;
        for (const Song& s : songs) hits += Hit(s.album, q) || Hit(s.artist, q) || Hit(s.title, q);
        benchmark::DoNotOptimize(hits);
    }
    st.counters["hits"] = double(hits);
}

bool folded(const std::string& hay, const std::string& q) { return text_contains(hay, q); }

void BM_AsciiOnly_AsciiLibrary(benchmark::State& st) { pass<ascii_only>(st, false, "artist 12"); }
void BM_Fold_AsciiLibrary(benchmark::State& st) { pass<folded>(st, false, "artist 12"); }
void BM_AsciiOnly_ScriptsLibrary(benchmark::State& st) { pass<ascii_only>(st, true, "θάλα"); }
void BM_Fold_ScriptsLibrary_GreekQuery(benchmark::State& st) { pass<folded>(st, true, "θάλα"); }
void BM_Fold_ScriptsLibrary_AsciiQuery(benchmark::State& st) { pass<folded>(st, true, "12"); }

}  // namespace

BENCHMARK(BM_AsciiOnly_AsciiLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fold_AsciiLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AsciiOnly_ScriptsLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fold_ScriptsLibrary_GreekQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fold_ScriptsLibrary_AsciiQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
