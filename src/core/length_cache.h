// What the player remembers about song lengths between runs, so a later
// start measures only files that changed: each file's size and modification
// time when its length was measured. Kept in its own state file beside the
// catalog, whose format stays as the command-line tool and older files read it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

// A file as it was when measured.
struct FileStamp {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

struct LengthEntry {
    FileStamp stamp;
    uint32_t duration = 0;  // whole seconds; 0 = could not be measured
};

struct LengthCache {
    std::unordered_map<std::string, LengthEntry> files;  // by song path
    // The folder whose first scan was stopped before its end (the player
    // quit): the next start looks for the rest. Empty when none.
    std::string scan_pending;
};

// "$HOME/.lumoramusic/lengths.toml".
// The fewest bytes a second of any song takes: 2 kbit/s, below the lowest
// bitrate of every format taken in (MP3 and AAC 8 kbit/s, Opus 6).
constexpr uint64_t kLowestBytesPerSec = 250;
// Whether a file of this size can play this long at the lowest bitrate.
bool length_plausible(uint64_t file_bytes, uint64_t seconds);
std::string length_cache_path();
// The size and modification time of a file; false when it cannot be read.
bool file_stamp(const std::string& path, FileStamp& out);
// Reads the cache; a missing file is an empty cache. Lenient: entries that
// lack a key or hold no number are dropped, unknown keys and comments are
// skipped, carriage returns before line ends are ignored.
LengthCache length_cache_load(const std::string& path);
LengthCache length_cache_parse(const std::string& text);
std::string length_cache_text(const LengthCache& cache);
// Atomic replace; false when it could not be written.
bool length_cache_save(const std::string& path, const LengthCache& cache);
