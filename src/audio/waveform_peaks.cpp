// Peaks of a signal and the bytes of their cache file. Sections: columns,
// the file format. (The decode and the cache folder: waveform_cache.cpp.)
#include "audio/waveform_peaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// --- columns ---

namespace {

int8_t quant(float v) { return int8_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }

uint64_t column_edge(uint64_t k, int rate, int per_sec) { return k * uint64_t(rate) / uint64_t(per_sec); }

void close_column(WaveBuilder& b) {
    // A column of nothing but NaN reads as silence.
    const bool any = b.lo <= b.hi;
    b.peaks.mm.push_back(any ? quant(b.lo) : 0);
    b.peaks.mm.push_back(any ? quant(b.hi) : 0);
    b.open = false;
    b.next_edge = column_edge(b.peaks.columns() + 1, b.rate, b.per_sec);
}

}  // namespace

WaveBuilder wave_builder(int rate, int per_sec) {
    WaveBuilder b;
    b.rate = std::max(rate, 1);
    b.per_sec = std::clamp(per_sec, 1, b.rate);
    b.peaks.per_sec = b.per_sec;
    b.next_edge = column_edge(1, b.rate, b.per_sec);
    return b;
}

void wave_builder_add(WaveBuilder& b, const float* mono, size_t n) {
    // A column's stretch at a time, so the inner loop is only min and max
    // (a NaN never wins a comparison, so it is passed over).
    while (n > 0) {
        if (!b.open) {
            b.lo = INFINITY;
            b.hi = -INFINITY;
            b.open = true;
        }
        const size_t m = size_t(std::min<uint64_t>(n, b.next_edge - b.seen));
        float lo = b.lo, hi = b.hi;
        for (size_t i = 0; i < m; ++i) {
            lo = mono[i] < lo ? mono[i] : lo;
            hi = mono[i] > hi ? mono[i] : hi;
        }
        b.lo = lo;
        b.hi = hi;
        b.seen += m;
        mono += m;
        n -= m;
        if (b.seen == b.next_edge) close_column(b);
    }
}

WavePeaks wave_builder_finish(WaveBuilder& b) {
    if (b.open) close_column(b);
    b.peaks.length_sec = float(double(b.seen) / b.rate);
    return std::move(b.peaks);
}

WavePeaks wave_peaks_of(const std::vector<float>& mono, int rate, int per_sec) {
    WaveBuilder b = wave_builder(rate, per_sec);
    wave_builder_add(b, mono.data(), mono.size());
    return wave_builder_finish(b);
}

WavePeaks wave_overview(const WavePeaks& d, size_t columns) {
    const size_t n = d.columns();
    if (n <= columns || columns == 0 || !(d.per_sec > 0)) return d;
    WavePeaks out;
    // Column k merges the detail's columns [k n / columns, (k + 1) n / columns):
    // each of them in exactly one, so nothing is lost or counted twice.
    out.per_sec = d.per_sec * double(columns) / double(n);
    out.length_sec = d.length_sec;
    out.mm.reserve(columns * 2);
    for (size_t k = 0; k < columns; ++k) {
        const size_t a = k * n / columns, z = (k + 1) * n / columns;
        int8_t lo = 127, hi = -127;
        for (size_t j = a; j < z; ++j) {
            lo = std::min(lo, d.mm[2 * j]);
            hi = std::max(hi, d.mm[2 * j + 1]);
        }
        out.mm.push_back(lo);
        out.mm.push_back(hi);
    }
    return out;
}

void wave_range(const WavePeaks& p, double t0, double t1, float& lo, float& hi) {
    lo = hi = 0;
    const size_t n = p.columns();
    if (n == 0 || p.per_sec <= 0 || !(t0 >= 0 || t1 > 0)) return;
    double c0 = std::max(t0, 0.0) * p.per_sec, c1 = t1 * p.per_sec;
    if (c0 >= double(n)) return;
    size_t a = size_t(c0), z = std::max(a + 1, size_t(std::ceil(c1)));
    z = std::min(z, n);
    int8_t l = 127, h = -127;
    for (size_t k = a; k < z; ++k) {
        l = std::min(l, p.mm[2 * k]);
        h = std::max(h, p.mm[2 * k + 1]);
    }
    lo = l / 127.0f;
    hi = h / 127.0f;
}

// --- the file format ---
//
// "LMWAVE2\n", then little-endian: u64 size, i64 mtime_ns, u32 path length,
// the path, f64 columns per second, f32 length, u32 columns, the min/max
// bytes, and a u32 FNV-1a over everything before it. (Version 1 held u32
// columns per second, a hundred of them: such a file is refused, and the
// song's peaks computed and saved anew.)

namespace {

constexpr char kMagic[8] = {'L', 'M', 'W', 'A', 'V', 'E', '2', '\n'};
// A day's detail, far past any overview: a bound, not a size.
constexpr uint32_t kMaxColumns = 24u * 3600u * 1000u;

uint32_t fnv32(const char* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 16777619u;
    return h;
}

template <typename T>
void put(std::string& out, T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

struct Reader {
    const std::string& b;
    size_t at = 0;
    template <typename T>
    bool get(T& v) {
        if (b.size() - at < sizeof v) return false;
        std::memcpy(&v, b.data() + at, sizeof v);
        at += sizeof v;
        return true;
    }
    bool take(size_t n, std::string& v) {
        if (b.size() - at < n) return false;
        v.assign(b, at, n);
        at += n;
        return true;
    }
};

}  // namespace

std::string wave_encode(const std::string& song, const FileStamp& stamp, const WavePeaks& peaks) {
    std::string out(kMagic, sizeof kMagic);
    put(out, uint64_t(stamp.size));
    put(out, int64_t(stamp.mtime_ns));
    put(out, uint32_t(song.size()));
    out += song;
    put(out, double(peaks.per_sec));
    put(out, float(peaks.length_sec));
    put(out, uint32_t(peaks.columns()));
    out.append(reinterpret_cast<const char*>(peaks.mm.data()), peaks.columns() * 2);
    put(out, fnv32(out.data(), out.size()));
    return out;
}

bool wave_decode(const std::string& bytes, const std::string& song, const FileStamp& stamp, WavePeaks& peaks) {
    peaks = {};
    if (bytes.size() < sizeof kMagic + 4 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    uint32_t sum = 0;
    std::memcpy(&sum, bytes.data() + bytes.size() - 4, 4);
    if (sum != fnv32(bytes.data(), bytes.size() - 4)) return false;
    Reader r{bytes, sizeof kMagic};
    uint64_t size = 0;
    int64_t mtime = 0;
    uint32_t path_len = 0, cols = 0;
    double per_sec = 0;
    float length = 0;
    std::string path, mm;
    if (!r.get(size) || !r.get(mtime) || !r.get(path_len) || !r.take(path_len, path)) return false;
    if (path != song || size != stamp.size || mtime != stamp.mtime_ns) return false;
    if (!r.get(per_sec) || !r.get(length) || !r.get(cols)) return false;
    if (!(per_sec > 1e-6 && per_sec <= 100000) || cols > kMaxColumns || !std::isfinite(length) || length < 0)
        return false;
    if (!r.take(size_t(cols) * 2, mm) || r.at != bytes.size() - 4) return false;
    peaks.per_sec = per_sec;
    peaks.length_sec = length;
    peaks.mm.assign(mm.begin(), mm.end());
    for (int8_t& v : peaks.mm) v = std::max<int8_t>(v, -127);  // -128 has no mirror
    return true;
}
