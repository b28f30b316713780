/*
 * Derives the names the program gives files: path hashes, free names in a folder, the name and
 * extension parts of a path, and a song's backup path.
 */
#include "core/file_names.h"

#include <cstdio>
#include <sys/stat.h>

#include "core/originals.h"

uint64_t name_hash64(const std::string& s) {
    // FNV-1a's 64-bit offset basis and prime; changing either changes every name built from the
    // hash.
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

std::string name_hash_hex(const std::string& s) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(name_hash64(s)));
    return buf;
}

static bool entry_exists(const std::string& path) {
    struct stat st {};
    // lstat, so a dangling link still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string path_unique(const std::string& dir, const std::string& stem, const std::string& ext) {
    std::string path = dir + "/" + stem + ext;
    for (int n = 2; entry_exists(path); ++n) path = dir + "/" + stem + " " + std::to_string(n) + ext;
    return path;
}

std::string path_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string path_ext(const std::string& path) {
    std::string name = path_name(path);
    size_t dot = name.find_last_of('.');
    // A leading dot is no extension: ".hidden" gives "", and "a.tar.gz" gives ".gz".
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string path_ext_lower(const std::string& path) {
    std::string ext = path_ext(path);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

std::string io_backup_path(const std::string& song) {
    // The hash prefix keeps songs with the same file name in different folders apart.
    return io_originals_dir() + "/" + name_hash_hex(song) + "-" + path_name(song);
}
