// Index: the process and its reader; starting a download; stopping it.
#include "download/download_job.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "download/download_link.h"
#include "download/download_lists.h"

void sp_take_pieces(std::string& buf, bool at_end, std::vector<std::string>& out) {
    auto emit = [&](size_t from, size_t len) {
        for (size_t i = 0; i < len; i += kSpLineMax) out.push_back(buf.substr(from + i, std::min(kSpLineMax, len - i)));
    };
    size_t start = 0;
    for (size_t i = 0; i < buf.size(); ++i) {
        if (buf[i] != '\n' && buf[i] != '\r') continue;
        emit(start, i - start);
        start = i + 1;
    }
    size_t rest = buf.size() - start;
    // An unended run leaves in whole pieces; the last part waits for more
    // unless the output is over.
    size_t keep = at_end ? 0 : rest % kSpLineMax;
    emit(start, rest - keep);
    buf.erase(0, buf.size() - keep);
}

bool SpAsyncProcess::start(const std::shared_ptr<SpAsyncProcess>& self, const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, std::function<void(const std::string&)> on_line,
                           std::function<void(int)> on_end) {
    ChildCommand cmd;
    cmd.argv = argv;
    cmd.env = env;
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Pipe;
    cmd.own_group = true;
    // Output without line ends must not grow without bound: read in bounded
    // steps and hand it on in pieces.
    cmd.out_max = kSpReadMax;
    {
        std::lock_guard<std::mutex> lock(self->mu_);
        self->running = true;
        if (!child_start(cmd, self->child_)) {
            self->exit_code = -1;
            self->running = false;
            return false;
        }
    }
    std::thread([self, on_line = std::move(on_line), on_end = std::move(on_end)] {
        self->read_until_end(on_line);
        if (on_end) on_end(self->exit_code);
    }).detach();
    return true;
}

void SpAsyncProcess::read_until_end(const std::function<void(const std::string&)>& on_line) {
    for (;;) {
        int fd;
        bool done;
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(mu_);
            done = child_poll(child_);
            sp_take_pieces(child_.out, done, lines);
            fd = child_.out_fd;
        }
        for (const std::string& l : lines)
            if (on_line) on_line(l);
        if (done) break;
        // Woken by output; the timeout notices an end that closes no pipe
        // (a grandchild holding it open).
        pollfd p{fd, POLLIN, 0};
        if (fd < 0 || ::poll(&p, 1, 100) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int code;
    {
        std::lock_guard<std::mutex> lock(mu_);
        code = child_.code;
    }
    exit_code = code >= 128 ? -1 : code;
    running = false;
}

void SpAsyncProcess::stop() {
    std::lock_guard<std::mutex> lock(mu_);
    child_kill(child_, SIGTERM);
}

namespace {

// A refusal shown in the status line; only while nothing runs.
bool refuse(SpDownloadState& s, const std::string& why) {
    s.status = why;
    return false;
}

}  // namespace

bool sp_start_download(const std::string& url, const SpDownloadConfig& config,
                       const std::shared_ptr<SpDownloadState>& state, std::function<void()> wake) {
    SpDownloadState& s = *state;
    auto proc = std::make_shared<SpAsyncProcess>();
    {
        std::lock_guard<std::mutex> lock(s.mu);
        if (s.running) return false;
        if (!sp_valid_url(url)) return refuse(s, "Not a playlist, album or track link");
        if (config.out_dir.empty()) return refuse(s, "Choose a folder to download to");
        // A relative folder would land wherever the player was started from.
        if (config.out_dir[0] != '/') return refuse(s, "The folder must be a full path (starting with /)");
        s.status = "Starting download...";
        s.progress = 0.0f;
        s.current = 0;
        s.total = 0;
        s.running = true;
        s.finished_seen = false;
        s.log.clear();
        s.proc = proc;
    }
    std::vector<std::string> argv = sp_spotdl_argv(sp_trim_link(url), config.out_dir, config.format, config.quality);
    std::vector<std::string> env = child_env_with({{"PATH", sp_tool_path_here()}});
    auto on_line = [state, wake](const std::string& line) {
        sp_parse_progress_line(line, *state);
        if (wake) wake();
    };
    auto on_end = [state, wake](int code) {
        {
            std::lock_guard<std::mutex> lock(state->mu);
            state->running = false;
            state->proc.reset();
            // Only the exit status tells: a song titled "Finished" is no success.
            state->status = code == 0 ? "Download complete!" : "Download failed";
        }
        if (wake) wake();
    };
    if (!SpAsyncProcess::start(proc, argv, env, on_line, on_end)) {
        std::lock_guard<std::mutex> lock(s.mu);
        s.running = false;
        s.proc.reset();
        s.status = "Download failed: spotdl could not be started";
        return false;
    }
    return true;
}

void sp_download_stop(SpDownloadState& state) {
    std::shared_ptr<SpAsyncProcess> proc;
    {
        std::lock_guard<std::mutex> lock(state.mu);
        proc = state.proc;
    }
    if (proc) proc->stop();
}
