// Looking up synced lyrics for the player's song: through the command-line
// tool beside the player (which asks the service and falls back to speech),
// or directly at the synced-lyrics service on a worker thread. Either way the
// result is the song's .lrc; a lookup never replaces one that exists.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Child;

// Shared by the frame loop and the lookup worker, which keeps its own
// reference, so a late answer never reaches a destroyed player state.
struct LyricsLookup {
    // A lookup for the current request finished; lyrics may be on disk.
    std::atomic<bool> ready{false};
    // A lookup is in flight (of either kind); at most one at a time.
    std::atomic<bool> busy{false};
    // Number of the current request. The frame loop moves it on when the
    // song changes, so an answer for a song the user has left is dropped.
    std::atomic<uint64_t> request{0};
    // Called by the worker when it is done (wakes an idle frame loop).
    void (*on_done)() = nullptr;
};

// What the direct lookup asks the service for.
struct LyricsQuery {
    std::string path;  // the song; its .lrc is written beside it
    std::string artist, title, album;
    uint32_t duration = 0;  // whole seconds
};

// The service's API root, ending in "/api/"; $LUMORA_LYRICS_API overrides it.
std::string lyrics_api_root();
// The exact-match request: root + "get?artist_name=..&track_name=..&album_name=..&duration=..".
std::string lrclib_url(const std::string& api_root, const LyricsQuery& q);
// The LRC text of the answer's "syncedLyrics" string (JSON escapes decoded);
// false when it is missing, null, not a string or empty.
bool extract_synced_lrc(const std::string& json, std::string& out);

// The largest reply taken from the service, by either lookup: lyrics are a
// few kilobytes, and a bigger reply must not become a huge .lrc file.
constexpr size_t kLyricsReplyMax = size_t(1) << 20;

// Seconds a direct request may take in all, and to connect.
constexpr long kLyricsHttpTimeout = 20;
constexpr long kLyricsConnectTimeout = 10;

// GET of `url` with the timeouts above; true with the body for a 2xx answer
// of at most kLyricsReplyMax bytes (a longer one is refused as it arrives).
// Blocks: call it on a worker.
bool lyrics_http_get(const std::string& url, std::string& body);
// The worker's whole job, run on the calling thread: ask the service, and
// when the request is still current and the answer has synced lyrics, write
// them as the song's .lrc unless one exists. Returns whether it wrote.
bool lrclib_fetch(const LyricsQuery& q, const std::string& api_root, LyricsLookup& shared, uint64_t request);
// Starts the direct lookup on a detached worker for request number `request`;
// false (nothing started) while another lookup is in flight. The worker sets
// `ready` when it wrote lyrics for a request that is still current, and
// clears `busy` when it ends.
bool lrclib_fetch_async(const LyricsQuery& q, std::shared_ptr<LyricsLookup> shared, uint64_t request);

// lumora-music-cli beside the running program, or "" when it is not there.
std::string lyrics_cli_beside_exe();
// Starts `cli lyrics SONG` as a child process (no shell, output discarded,
// /usr/local/bin on its PATH) and marks the lookup busy; false when the tool
// is missing, cannot start, or another lookup is in flight. The caller polls
// `child` and calls lyrics_cli_done when it has exited.
bool lyrics_fetch_cli(const std::string& cli, const std::string& song_path, LyricsLookup& shared, Child& child);
// After the tool exited: ready when `request` is still current, then not busy.
void lyrics_cli_done(LyricsLookup& shared, uint64_t request);
