// Running spotdl: the child process with its reader thread, starting a
// download from the panel's configuration, and stopping it.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/child.h"
#include "download/download_state.h"

// One running command, owned jointly by the starter and its reader thread.
// `running` and `exit_code` are written by the reader thread only (the code
// first); any thread may read them or call stop().
struct SpAsyncProcess {
    std::atomic<bool> running{false};
    std::atomic<int> exit_code{-1};  // the exit status; -1 when killed by a signal or never started

    // Starts argv (with `env`, empty = this program's) in a process group of
    // its own, its standard output and error through one pipe; each line goes
    // to on_line and the end to on_end(exit_code), both on the reader thread.
    // False, with exit_code -1, when the program cannot be started.
    static bool start(const std::shared_ptr<SpAsyncProcess>& self, const std::vector<std::string>& argv,
                      const std::vector<std::string>& env, std::function<void(const std::string&)> on_line,
                      std::function<void(int)> on_end);
    // Ends the command and whatever it started (SIGTERM to its group).
    void stop();

private:
    std::mutex mu_;  // guards child_
    Child child_;
    void read_until_end(const std::function<void(const std::string&)>& on_line);
};

// Bytes of output read ahead of the line handler at most.
constexpr size_t kSpReadMax = 64 * 1024;
// Moves the lines of `buf` into `out`, without their line ends (a carriage
// return ends a line too), each cut into pieces of at most kSpLineMax bytes;
// a run without a line end leaves in pieces as soon as it is that long, and
// whatever is left goes too when `at_end`.
void sp_take_pieces(std::string& buf, bool at_end, std::vector<std::string>& out);

// Starts a download of `url` unless one is running. A link that is not a
// playlist, album or track, or an output folder that is empty or not a full
// path, is refused with a status line; false when nothing was started.
// `wake`, when set, is called from the worker whenever the state changed.
bool sp_start_download(const std::string& url, const SpDownloadConfig& config,
                       const std::shared_ptr<SpDownloadState>& state, std::function<void()> wake = {});
// Ends a running download (at quit, so spotdl does not go on alone).
void sp_download_stop(SpDownloadState& state);
