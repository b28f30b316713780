#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// MPRIS 2 on the session bus: the desktop's media keys, headset buttons and
// Now Playing widgets reach the player as org.mpris.MediaPlayer2.lumora_music.
// Every function runs on the main thread; a small waker thread only watches
// the bus socket and wakes the frame loop.

struct AppState;

// Connects and exports the service; false (and quietly off) without a bus.
bool mpris_start(AppState& state);
// Answers every waiting call; run once per frame.
void mpris_pump();
// Announces status, metadata, modes and rate when what plays changed since
// the last call; the frame loop's, once a frame.
void mpris_publish_changes(AppState& state);
// Keeps the state for the remote commands and starts the MPRIS service on
// the session bus (quietly off without one); the first frame publishes.
void install_media_remote(AppState& state);
// Closes the MPRIS service and forgets the state.
void uninstall_media_remote();
// Leaves the bus.
void mpris_stop();
// True once after a Quit call arrived.
bool mpris_take_quit();

// Cover art for the desktop's Now Playing: the song's cover written once to
// the cache folder, handed out as a file:// URL (MPRIS "mpris:artUrl").

// One song's cover being made ready on a worker thread.
struct MprisArt {
    std::string path;  // the song
    std::string url;   // set before `done`; "" when it has no cover
    std::atomic<bool> done{false};
    bool announced = false;  // main thread: the metadata was re-published
};

// "$XDG_CACHE_HOME/lumora-music/covers" (or "~/.cache/lumora-music/covers").
std::string mpris_art_dir();
// Writes cover bytes once, under a name from their hash, and returns the
// file's URL; "" when they are no picture or cannot be written.
std::string mpris_art_store(const std::vector<unsigned char>& bytes);
// Starts reading and storing the song's cover on a detached worker.
std::shared_ptr<MprisArt> mpris_art_start(const std::string& song_path, void (*ready)());

// What the player shows to the desktop's Now Playing: which track, its
// metadata and the playback status.

struct AppState;

struct MprisMeta {
    bool has_track = false;
    std::string path;  // the shown song's file
    std::string track_id = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
    std::string title = "Lumora Music";
    std::string artist;
    std::string album;
    int64_t length_us = 0;
};

// The shown track: current, else focus, else the first; -1 with no tracks.
int32_t media_shown_track(const AppState& state);
MprisMeta mpris_meta(const AppState& state);
// The shown track's object path (the no-track path when there is none). It is
// made from the song's path, so it stays the same however the list is sorted.
std::string mpris_track_id(const AppState& state);
// "Playing" when the shown track is current and playing, "Paused" when a song
// is loaded, otherwise "Stopped".
std::string mpris_status(const AppState& state);
