// Finding files that appeared under a music folder without statting every
// song each time: the folder tree is remembered between looks, and only the
// files of folders whose own modification time moved are looked at again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct FolderWatchDir {
    int64_t mtime_ns = 0;              // the folder's own modification time when last read
    std::vector<std::string> subdirs;  // its subfolders then, as full paths
    bool recheck = false;              // read it again next look even if its time stays
};

// What the last look saw. Only one look at a time may use it.
struct FolderWatch {
    std::unordered_map<std::string, FolderWatchDir> dirs;
};

// Audio files below `root` (the walk's rules: library_walk) whose
// modification time lies in (from_ns, to_ns]. The first look reads every
// folder; later ones read only folders that changed since, because creating
// or renaming a file into a folder changes that folder's time. A folder holding
// a file newer than to_ns (still being written) is read again next look.
std::vector<std::string> folder_watch_scan(FolderWatch& w, const std::string& root, int64_t from_ns, int64_t to_ns);
