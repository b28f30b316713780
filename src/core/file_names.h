// Naming helpers for files made beside songs and in the state folder.
#pragma once
#include <cstdint>
#include <string>

// Stable 64-bit hash of a string (FNV-1a).
uint64_t name_hash64(const std::string& s);
// The hash as 16 lower-case hexadecimal digits.
std::string name_hash_hex(const std::string& s);
// dir/stem+ext, or the first free dir/stem N+ext (N = 2, 3, ...).
std::string path_unique(const std::string& dir, const std::string& stem, const std::string& ext);
// io_originals_dir() + "/" + hash hex of the path + "-" + file name.
std::string io_backup_path(const std::string& song);
// File name part of a path ("/a/b.mp3" -> "b.mp3").
std::string path_name(const std::string& path);
// Extension with its dot ("/a/b.mp3" -> ".mp3"; "" when none).
std::string path_ext(const std::string& path);
// The same with ASCII letters lower-cased ("/a/B.MP3" -> ".mp3").
std::string path_ext_lower(const std::string& path);
