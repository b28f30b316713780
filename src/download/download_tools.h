// Whether the two outside tools the downloader needs answer.
#pragma once
#include <functional>
#include <memory>

#include "download/download_state.h"

struct SpTools {
    bool spotdl = false;
    bool ffmpeg = false;
};

// Runs "spotdl --version" and "ffmpeg -version" (PATH extended as for a
// download) and waits for both, each at most `timeout_s`: a tool that does
// not answer in time counts as missing.
SpTools sp_check_deps(double timeout_s = 30.0);
// The same on a detached worker, once per record (later calls do nothing):
// spotdl is a Python program, slow to start, and the window must not wait
// for it. `done`, when set, is called from the worker at the end.
void sp_tools_check_async(const std::shared_ptr<SpToolCheck>& check, std::function<void()> done = {});
