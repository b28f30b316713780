// The downloader view: link, format, quality and folder, progress and the
// Download button, and the log window. Main thread only.
#pragma once
#include <functional>
#include <memory>

#include "download/download_state.h"

// Fills the available space of the current window. `wake` is handed to the
// download's worker so the frame loop redraws when it reports.
void draw_spotify_panel(SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                        const std::function<void()>& wake = {});
void draw_sp_icon();
void draw_sp_options(SpDownloadConfig& config, SpDownloadState& state);
void draw_sp_progress(const SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                      const std::function<void()>& wake);
void draw_sp_log(SpDownloadState& state);
