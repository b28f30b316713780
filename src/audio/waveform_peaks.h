// A song's waveform as peaks: the lowest and highest sample of every short
// column of time, computed from a decode of its own (never the player's), and
// kept between runs in ~/.lumoramusic/waveforms/, one small file per song,
// valid while the song's size and modification time stay the same.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/length_cache.h"

// Columns of the overview that is kept on disk, whatever the song's length:
// more than any seek bar has pixels, and a few KB a song.
inline constexpr int kWaveOverviewColumns = 2048;
// The parts a song is decoded in start on a multiple of this many seconds.
inline constexpr int kWavePartEdgesPerSec = 100;
// Columns per second of the detail a zoomed view asks for (memory only).
inline constexpr int kWaveDetailPerSec = 1000;
// The rate the peaks' own decode resamples to (mono): plenty for columns of
// a millisecond, and cheaper to resample to than the song's own rate.
inline constexpr int kWaveDecodeRate = 16000;

// Peaks at `per_sec` columns a second: column k covers the samples from
// k / per_sec seconds on; mm holds its min and max, each -127..127 for -1..1.
// (An overview's columns need not be a whole number a second.)
struct WavePeaks {
    double per_sec = 0;
    float length_sec = 0;    // of the decoded song
    std::vector<int8_t> mm;  // min, max, min, max, ...
    size_t columns() const { return mm.size() / 2; }
    bool empty() const { return mm.empty(); }
};

// Folds mono samples into columns as they come (any number at a time).
struct WaveBuilder {
    WavePeaks peaks;
    int rate = 0, per_sec = 0;
    uint64_t seen = 0;  // samples folded so far
    float lo = 0, hi = 0;
    uint64_t next_edge = 0;  // first sample of the next column
    bool open = false;       // a column has samples and is not yet written
};

// A builder for `per_sec` columns of samples at `rate`.
WaveBuilder wave_builder(int rate, int per_sec);
void wave_builder_add(WaveBuilder& b, const float* mono, size_t n);
// Writes the last, partial column and the length; the builder is spent.
WavePeaks wave_builder_finish(WaveBuilder& b);
// Peaks of a whole signal at once (tests, small signals).
WavePeaks wave_peaks_of(const std::vector<float>& mono, int rate, int per_sec);
// The overview of a detail: `columns` columns over the detail's, each the
// merge of the detail's columns in its time (a detail of no more columns is
// its own overview).
WavePeaks wave_overview(const WavePeaks& detail, size_t columns = kWaveOverviewColumns);

// How many parts of a song wave_compute decodes side by side: the cores.
int wave_parts_default();
// Where part i of `parts` starts, in samples of kWaveDecodeRate, for a song
// whose container states `length_sec`: on a multiple of 1 / kWavePartEdgesPerSec s.
uint64_t wave_part_start(double length_sec, int i, int parts);
// Decodes `path` (mono at kWaveDecodeRate) and fills the overview and, when
// `detail` is given, the detail. A song of some length is decoded in `parts`
// stretches at once, each by a decode of its own that seeks to its start.
// False when the file cannot be decoded, holds no samples, or `cancel`
// became true. `cpu_sec`: the CPU time of all the parts. Thread-safe; call
// from a worker (the parts' threads inherit its priority).
bool wave_compute(const std::string& path, WavePeaks& overview, WavePeaks* detail,
                  const std::atomic<bool>* cancel = nullptr, int parts = 1, double* cpu_sec = nullptr);
// The peaks worker's nice value. The sound runs in its own thread and needs
// little CPU, but on time; CFS lets a waking thread of nice 0 pass a nice
// 10 one, and weighs it ten to one when both are busy, so the sound and the
// frames keep their pace while the peaks still get a real share of a core
// (at 15 they got a thirtieth and were ready a second late).
inline constexpr int kWaveWorkerNice = 10;
// Lowers the calling thread's scheduling priority, so a peaks worker only
// takes CPU the sound and the frames leave over.
void wave_worker_nice();

// The min and max over [t0, t1) seconds, as -1..1; both 0 past the end.
// A span shorter than a column takes the column at t0.
void wave_range(const WavePeaks& p, double t0, double t1, float& lo, float& hi);

// --- the cache on disk ---

// "$HOME/.lumoramusic/waveforms".
std::string wave_cache_dir();
// The cache file of a song inside `dir`: named by a hash of its path.
std::string wave_cache_file(const std::string& dir, const std::string& song);
// The file's bytes for a song as stamped.
std::string wave_encode(const std::string& song, const FileStamp& stamp, const WavePeaks& peaks);
// Reads bytes written by wave_encode; false (and `peaks` empty) when they are
// cut, damaged, of another version, or for another song or stamp.
bool wave_decode(const std::string& bytes, const std::string& song, const FileStamp& stamp, WavePeaks& peaks);
// The cached overview of `song` when its file still has `stamp`.
bool wave_cache_load(const std::string& dir, const std::string& song, const FileStamp& stamp, WavePeaks& peaks);
// Atomic replace of the song's cache file (creates `dir`).
bool wave_cache_save(const std::string& dir, const std::string& song, const FileStamp& stamp, const WavePeaks& peaks);
// Removes the cache files of songs not in `keep`; how many went.
int wave_cache_prune(const std::string& dir, const std::vector<std::string>& keep);
