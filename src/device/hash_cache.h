// Ledger hashes of song files, remembered by path, size and modification
// time, so a second "Send New" over an unchanged library reads no file.
// Any thread; the cache locks itself.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class HashCache {
public:
    // The file's SHA-256 (SentLedger::file_hash), from the cache when the file's
    // size and modification time are unchanged; "" when it cannot be read.
    std::string hash(const std::string& path);
    // Files actually read so far (cache misses that hashed a file).
    uint64_t files_read() const { return files_read_.load(); }

private:
    struct Entry {
        int64_t size = 0;
        int64_t mtime_ns = 0;
        std::string hash;
    };
    std::mutex mu_;
    std::unordered_map<std::string, Entry> map_;
    std::atomic<uint64_t> files_read_{0};
};
