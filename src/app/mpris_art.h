// Cover art for the desktop's Now Playing: the song's cover written once to
// the cache folder, handed out as a file:// URL (MPRIS "mpris:artUrl").
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// One song's cover being made ready on a worker thread.
struct MprisArt {
    std::string path;              // the song
    std::string url;               // set before `done`; "" when it has no cover
    std::atomic<bool> done{false};
    bool announced = false;        // main thread: the metadata was re-published
};

// "$XDG_CACHE_HOME/lumora-music/covers" (or "~/.cache/lumora-music/covers").
std::string mpris_art_dir();
// Writes cover bytes once, under a name from their hash, and returns the
// file's URL; "" when they are no picture or cannot be written.
std::string mpris_art_store(const std::vector<unsigned char>& bytes);
// Starts reading and storing the song's cover on a detached worker.
std::shared_ptr<MprisArt> mpris_art_start(const std::string& song_path, void (*ready)());
