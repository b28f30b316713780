#include "device/hash_cache.h"

#include <sys/stat.h>

#include "device/sent_ledger.h"

std::string HashCache::hash(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    Entry key;
    key.size = st.st_size;
    key.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = map_.find(path);
        if (it != map_.end() && it->second.size == key.size && it->second.mtime_ns == key.mtime_ns)
            return it->second.hash;
    }
    // Hashed outside the lock: several workers may hash different files at once.
    key.hash = SentLedger::file_hash(path);
    files_read_.fetch_add(1);
    if (key.hash.empty()) return "";
    // A file rewritten while it was read would keep a stale hash; check again.
    struct stat after {};
    if (::stat(path.c_str(), &after) != 0 || after.st_size != st.st_size || after.st_mtim.tv_sec != st.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
        return key.hash;
    std::lock_guard<std::mutex> lock(mu_);
    map_[path] = key;
    return key.hash;
}
