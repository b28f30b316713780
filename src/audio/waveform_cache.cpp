// A song's peaks from its own decode, and the cache folder of overviews.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "audio/waveform_peaks.h"
#include "core/decode_stream.h"
#include "core/state.h"

// --- the decode ---

namespace {

// Every `factor` columns as one: the overview from the detail. Quantising
// keeps order, so this equals computing the overview from the samples.
WavePeaks merge_columns(const WavePeaks& p, int factor) {
    WavePeaks out;
    factor = std::max(factor, 1);
    out.per_sec = std::max(p.per_sec / factor, 1);
    out.length_sec = p.length_sec;
    const size_t n = p.columns();
    out.mm.reserve((n + size_t(factor) - 1) / size_t(factor) * 2);
    for (size_t k = 0; k < n; k += size_t(factor)) {
        int8_t lo = 127, hi = -127;
        for (size_t j = k; j < std::min(n, k + size_t(factor)); ++j) {
            lo = std::min(lo, p.mm[2 * j]);
            hi = std::max(hi, p.mm[2 * j + 1]);
        }
        out.mm.push_back(lo);
        out.mm.push_back(hi);
    }
    return out;
}

}  // namespace

bool wave_compute(const std::string& path, WavePeaks& overview, WavePeaks* detail, const std::atomic<bool>* cancel) {
    static_assert(kWaveDecodeRate % kWaveDetailPerSec == 0 && kWaveDetailPerSec % kWaveOverviewPerSec == 0,
                  "the overview's columns are whole runs of the detail's");
    overview = {};
    if (detail) *detail = {};
    DecodeStreamPtr s = decode_stream_open(path, kWaveDecodeRate, 1);
    if (!s) return false;
    // One pass over the samples, for the detail; the overview is merged from it.
    WaveBuilder fine = wave_builder(kWaveDecodeRate, kWaveDetailPerSec);
    std::vector<float> buf;
    while (true) {
        buf.clear();
        bool more = decode_stream_next(*s, buf);
        wave_builder_add(fine, buf.data(), buf.size());
        if (!more) break;
        if (cancel && cancel->load(std::memory_order_relaxed)) return false;
    }
    if (fine.seen == 0) return false;
    WavePeaks all = wave_builder_finish(fine);
    overview = merge_columns(all, kWaveDetailPerSec / kWaveOverviewPerSec);
    if (detail) *detail = std::move(all);
    return true;
}

void wave_worker_nice() {
    // On Linux a thread id names one thread to setpriority: the rest of the
    // process (the audio callback, the frame loop) keeps its own priority.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 15);
}

namespace {

uint64_t fnv64(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

}  // namespace

// --- the cache folder ---

std::string wave_cache_dir() { return state_home() + "/waveforms"; }

std::string wave_cache_file(const std::string& dir, const std::string& song) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.wave", (unsigned long long)fnv64(song));
    return dir + "/" + name;
}

bool wave_cache_load(const std::string& dir, const std::string& song, const FileStamp& stamp, WavePeaks& peaks) {
    std::string bytes;
    if (!state_read(wave_cache_file(dir, song), bytes)) {
        peaks = {};
        return false;
    }
    return wave_decode(bytes, song, stamp, peaks);
}

bool wave_cache_save(const std::string& dir, const std::string& song, const FileStamp& stamp, const WavePeaks& peaks) {
    return state_write(wave_cache_file(dir, song), wave_encode(song, stamp, peaks));
}

int wave_cache_prune(const std::string& dir, const std::vector<std::string>& keep) {
    std::unordered_set<std::string> names;
    for (const std::string& song : keep) names.insert(std::filesystem::path(wave_cache_file(dir, song)).filename());
    std::error_code ec;
    int gone = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename();
        if (name.size() != 21 || name.compare(16, 5, ".wave") != 0 || names.count(name)) continue;
        std::error_code rm;
        if (std::filesystem::remove(it->path(), rm)) ++gone;
    }
    return gone;
}
