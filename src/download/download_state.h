// The downloader's configuration and the state its workers share with the
// frame loop.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SpAsyncProcess;

// What the panel downloads with; lives as long as the player, never saved.
struct SpDownloadConfig {
    std::string out_dir;  // set to the library's scan root at start-up
    int format = 0;       // index into kSpFormats
    int quality = 1;      // index into kSpQualities
};

// Whether spotdl and ffmpeg answer; filled once by a worker (sp_tools_check_async).
struct SpToolCheck {
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};  // set last (release): the two flags below are final
    std::atomic<bool> spotdl{false};
    std::atomic<bool> ffmpeg{false};
};

// Shared by the frame loop, the reader thread of a download and its end.
// The members down to `proc` are guarded by `mu`; the rest is the frame loop's.
struct SpDownloadState {
    std::string status = "Ready";
    float progress = 0.0f;  // 0..1
    int current = 0;
    int total = 0;
    bool running = false;
    bool finished_seen = false;  // spotdl printed a "Finished" line
    std::vector<std::string> log;
    std::shared_ptr<SpAsyncProcess> proc;  // the running download, for stopping it
    std::mutex mu;

    std::shared_ptr<SpToolCheck> tools = std::make_shared<SpToolCheck>();
    char url[512] = {};
    bool show_log = false;
};

// The newest lines kept (up to a quarter more before the oldest go); a long
// playlist prints thousands.
constexpr size_t kSpLogMax = 5000;
// A longer line arrives as several, so the log stays bounded in bytes too.
constexpr size_t kSpLineMax = 1023;

// Records one output line of spotdl and the progress it tells (caller holds
// no lock; takes `mu`).
void sp_parse_progress_line(const std::string& line, SpDownloadState& state);
