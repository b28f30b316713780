#pragma once
#include <functional>
#include <memory>

#include "download/download_state.h"

// The downloader in the player's content area, and its start and end with
// the player. Main thread only.

struct AppState;

// The downloader: its options, and the state its workers share (they keep
// it alive after the player lets go).
struct Downloads {
    SpDownloadConfig config;
    std::shared_ptr<SpDownloadState> state = std::make_shared<SpDownloadState>();
};

// The downloader view (View::Download).
void draw_download_view(AppState& s);
// Starts the check for spotdl and ffmpeg on a worker, once; called after the
// first frame is shown, so the window never waits for a Python start.
void download_tools_begin(AppState& s);
// Ends a running download when the player quits.
void download_quit(AppState& s);

// The downloader panel: link, format, quality and folder, progress and the
// Download button, and the log window.
// Fills the available space of the current window. `wake` is handed to the
// download's worker so the frame loop redraws when it reports.
void draw_spotify_panel(SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                        const std::function<void()>& wake = {});
void draw_sp_icon();
void draw_sp_options(SpDownloadConfig& config, SpDownloadState& state);
void draw_sp_progress(const SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                      const std::function<void()>& wake);
void draw_sp_log(SpDownloadState& state);
