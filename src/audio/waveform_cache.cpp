// A song's peaks from its own decode, and the cache folder of overviews.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include "audio/waveform_peaks.h"
#include "core/file_names.h"
#include "core/decode_stream.h"
#include "core/state.h"

// --- the decode ---

namespace {

double thread_cpu_sec() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Samples decoded before a part's first one and thrown away: the decoder
// after a seek lacks the frames an MP3 frame borrows bits from, and the
// resampler its history, so the first few milliseconds come out wrong.
constexpr uint64_t kPartPreroll = kWaveDecodeRate / 10;
// Songs shorter than this are decoded in one piece: a part's open and seek
// would cost more than it saves.
constexpr double kSplitMinSec = 20;

// One stretch of the song, [from, to) in samples of kWaveDecodeRate (`to` 0:
// to the end), folded into detail columns that start at column from / step.
struct WavePart {
    uint64_t from = 0, to = 0;
    bool ok = false;
    WavePeaks peaks;
    uint64_t seen = 0;
    double cpu_sec = 0;
};

void decode_part(const std::string& path, WavePart& part, const std::atomic<bool>* cancel) {
    const double c0 = thread_cpu_sec();
    DecodeStreamPtr s = decode_stream_open(path, kWaveDecodeRate, 1);
    if (!s) return;
    uint64_t skip = 0;
    if (part.from > 0) {
        const uint64_t at = part.from > kPartPreroll ? part.from - kPartPreroll : 0;
        if (!decode_stream_seek(*s, at)) return;
        skip = part.from - at;
    }
    WaveBuilder b = wave_builder(kWaveDecodeRate, kWaveDetailPerSec);
    const uint64_t want = part.to > part.from ? part.to - part.from : UINT64_MAX;
    std::vector<float> buf;
    bool more = true;
    while (more && b.seen < want) {
        buf.clear();
        more = decode_stream_next(*s, buf);
        size_t at = size_t(std::min<uint64_t>(skip, buf.size()));
        skip -= at;
        const size_t n = size_t(std::min<uint64_t>(buf.size() - at, want - b.seen));
        wave_builder_add(b, buf.data() + at, n);
        if (cancel && cancel->load(std::memory_order_relaxed)) return;
    }
    part.seen = b.seen;
    part.peaks = wave_builder_finish(b);
    part.ok = true;
    part.cpu_sec = thread_cpu_sec() - c0;
}

}  // namespace

uint64_t wave_part_start(double length_sec, int i, int parts) {
    constexpr uint64_t kEdge = kWaveDecodeRate / kWavePartEdgesPerSec;
    const uint64_t total = uint64_t(std::max(length_sec, 0.0) * kWaveDecodeRate);
    return parts > 0 ? total * uint64_t(std::max(i, 0)) / uint64_t(parts) / kEdge * kEdge : 0;
}

int wave_parts_default() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)); }

bool wave_compute(const std::string& path, WavePeaks& overview, WavePeaks* detail, const std::atomic<bool>* cancel,
                  int parts, double* cpu_sec) {
    static_assert(kWaveDecodeRate % kWaveDetailPerSec == 0 && kWaveDetailPerSec % kWavePartEdgesPerSec == 0,
                  "a part starts on an edge of the detail's columns");
    overview = {};
    if (detail) *detail = {};
    if (cpu_sec) *cpu_sec = 0;
    double length = 0;
    {
        DecodeStreamPtr s = decode_stream_open(path, kWaveDecodeRate, 1);
        if (!s) return false;
        length = decode_stream_length_hint(*s);
    }
    // The song in stretches decoded side by side, each by a decode of its
    // own. Seams fall on edges of the detail's columns, and each part fills the
    // columns of its own time, so the pieces join without a gap or a
    // column counted twice.
    parts = length >= kSplitMinSec ? std::clamp(parts, 1, 16) : 1;
    std::vector<WavePart> part(static_cast<size_t>(parts));
    for (int i = 1; i < parts; ++i) {
        part[size_t(i)].from = wave_part_start(length, i, parts);
        part[size_t(i) - 1].to = part[size_t(i)].from;
    }
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < part.size(); ++i)
        helpers.emplace_back([&path, &part, i, cancel] { decode_part(path, part[i], cancel); });
    decode_part(path, part[0], cancel);
    for (std::thread& t : helpers) t.join();
    if (cancel && cancel->load()) return false;

    WavePeaks all;
    all.per_sec = kWaveDetailPerSec;
    uint64_t seen = 0;
    constexpr uint64_t kStep = kWaveDecodeRate / kWaveDetailPerSec;
    for (const WavePart& p : part) {
        if (cpu_sec) *cpu_sec += p.cpu_sec;
        if (!p.ok) return false;
        if (p.seen == 0) continue;
        // A part that came up short (a damaged stretch, a stated length too
        // long) leaves silence, so the parts after it stay at their times.
        all.mm.resize(size_t(p.from / kStep) * 2, 0);
        all.mm.insert(all.mm.end(), p.peaks.mm.begin(), p.peaks.mm.end());
        seen = p.from + p.seen;
    }
    if (seen == 0) return false;
    all.length_sec = float(double(seen) / kWaveDecodeRate);
    overview = wave_overview(all);
    if (detail) *detail = std::move(all);
    return true;
}

void wave_worker_nice() {
    // On Linux a thread id names one thread to setpriority: the rest of the
    // process (the audio callback, the frame loop) keeps its own priority.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), kWaveWorkerNice);
}

// --- the cache folder ---

std::string wave_cache_dir() { return state_home() + "/waveforms"; }

std::string wave_cache_file(const std::string& dir, const std::string& song) {
    return dir + "/" + name_hash_hex(song) + ".wave";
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
