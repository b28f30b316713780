/*
 * Parses and writes lengths.toml: an optional top-level scan_pending, then one [[file]] table per
 * song with path, size, mtime and duration. length_cache_parse trims each line and gathers the
 * current table's keys into a Pending. A new header or the end of the text calls finish, which
 * keeps the entry only when all four keys were read and the length is plausible. length_cache_text
 * writes the same layout back.
 */
#include "core/length_cache.h"

#include <sys/stat.h>

#include <string_view>

#include "core/state.h"

namespace {

// An entry while it is read: which keys were seen.
struct Pending {
    std::string path;
    LengthEntry entry;
    // Bits are 1 path, 2 size, 4 mtime and 8 duration, so 0xF means every key was read.
    int seen = 0;  // bit per key: path, size, mtime, duration
};

// Skips leading blanks and stops at the first non-digit, so "12 # note" reads 12. It fails when
// there is no leading digit or when one more digit could overflow.
bool read_uint(std::string_view v, uint64_t& out) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    if (v.empty() || v.front() < '0' || v.front() > '9') return false;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') break;
        if (n > (UINT64_MAX - 9) / 10) return false;
        n = n * 10 + uint64_t(c - '0');
    }
    out = n;
    return true;
}

void finish(Pending& p, LengthCache& cache) {
    // An impossible length (a corrupt or hand-edited cache) is not kept, so
    // the file is measured again instead of the catalog taking it.
    if (p.seen == 0xF && !p.path.empty() && length_plausible(p.entry.stamp.size, p.entry.duration))
        cache.files[p.path] = p.entry;
    // The reset also runs for a dropped table, so the next table starts empty.
    p = Pending{};
}

void read_key(Pending& p, std::string_view key, std::string_view value, const std::string& line) {
    uint64_t n = 0;
    // A repeated key overwrites the earlier value. A value that fails to read leaves its bit
    // unset, which drops the entry.
    if (key == "path") {
        p.path = io_toml_str(line);
        p.seen |= 1;
    } else if (key == "size" && read_uint(value, n)) {
        p.entry.stamp.size = n;
        p.seen |= 2;
    } else if (key == "mtime" && read_uint(value, n) && n <= uint64_t(INT64_MAX)) {
        p.entry.stamp.mtime_ns = int64_t(n);
        p.seen |= 4;
    } else if (key == "duration" && read_uint(value, n) && n <= UINT32_MAX) {
        p.entry.duration = uint32_t(n);
        p.seen |= 8;
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// The +1 allows one second at any size. For example, 1,000,000 bytes / 250 = 4000, so at most 4001
// seconds are accepted.
bool length_plausible(uint64_t file_bytes, uint64_t seconds) { return seconds <= file_bytes / kLowestBytesPerSec + 1; }

std::string length_cache_path() { return state_path("lengths.toml"); }

bool file_stamp(const std::string& path, FileStamp& out) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.size = uint64_t(st.st_size);
    // For example, 1 s plus 500,000,000 ns gives 1,500,000,000.
    out.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

LengthCache length_cache_parse(const std::string& text) {
    LengthCache cache;
    Pending p;
    bool in_file = false;
    std::string line;
    state_each_line(text, [&](std::string_view raw) {
        std::string_view l = trim(raw);
        if (l.empty() || l.front() == '#') return;
        if (l == "[[file]]") {
            if (in_file) finish(p, cache);
            in_file = true;
            return;
        }
        size_t eq = l.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view key = trim(l.substr(0, eq));
        // io_toml_str takes a std::string, so the trimmed line is copied into one reused buffer.
        line.assign(l);
        // Keys before the first header are top-level, and only scan_pending is kept from them.
        if (!in_file) {
            if (key == "scan_pending") cache.scan_pending = io_toml_str(line);
            return;
        }
        read_key(p, key, l.substr(eq + 1), line);
    });
    // The last table has no following header to finish it.
    if (in_file) finish(p, cache);
    return cache;
}

LengthCache length_cache_load(const std::string& path) {
    std::string text;
    if (!state_read(path, text)) return {};
    return length_cache_parse(text);
}

std::string length_cache_text(const LengthCache& cache) {
    std::string out;
    out.reserve(cache.files.size() * 120 + 256);
    out += "# Lumora Music song lengths: each file's size and modification time (ns) when its length was measured\n\n";
    // Written only when set, so a parsed cache without the key keeps it empty.
    if (!cache.scan_pending.empty()) out += "scan_pending = \"" + io_toml_esc(cache.scan_pending) + "\"\n\n";
    for (const auto& [path, e] : cache.files) {
        out += "[[file]]\npath = \"";
        out += io_toml_esc(path);
        out += "\"\nsize = ";
        out += std::to_string(e.stamp.size);
        out += "\nmtime = ";
        out += std::to_string(e.stamp.mtime_ns);
        out += "\nduration = ";
        out += std::to_string(e.duration);
        out += "\n\n";
    }
    return out;
}

bool length_cache_save(const std::string& path, const LengthCache& cache) {
    return state_write(path, length_cache_text(cache));
}
