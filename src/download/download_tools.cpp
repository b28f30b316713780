/*
 * Checks the download tools by running each with its version flag under a deadline. For the panel
 * it does this once, in the background, through a shared SpToolCheck record.
 */
#include "download/download_tools.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/child.h"
#include "download/download_lists.h"

namespace {

bool answers(const std::vector<std::string>& argv, const std::vector<std::string>& env, double timeout_s) {
    ChildCommand cmd;
    cmd.argv = argv;
    cmd.env = env;
    cmd.out = ChildOut::Null;
    cmd.err = ChildOut::Null;
    cmd.own_group = true;
    Child c;
    if (!child_start(cmd, c)) return false;
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    // Polls every 20 ms; a tool past its deadline is killed and waited for, so it leaves no zombie
    // behind.
    while (!child_poll(c)) {
        if (std::chrono::steady_clock::now() > until) {
            child_kill(c, SIGKILL);
            child_wait(c);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return c.code == 0;
}

}  // namespace

SpTools sp_check_deps(double timeout_s) {
    std::vector<std::string> env = child_env_with({{"PATH", sp_tool_path_here()}});
    SpTools t;
    // The two checks run one after the other, so this can take up to twice timeout_s.
    t.spotdl = answers({"spotdl", "--version"}, env, timeout_s);
    t.ffmpeg = answers({"ffmpeg", "-version"}, env, timeout_s);
    return t;
}

void sp_tools_check_async(const std::shared_ptr<SpToolCheck>& check, std::function<void()> done) {
    if (check->started.exchange(true)) return;
    std::thread([check, done = std::move(done)] {
        SpTools t = sp_check_deps();
        check->spotdl = t.spotdl;
        check->ffmpeg = t.ffmpeg;
        // Released after the two flags, so a reader that sees done with an acquire load also sees
        // their final values.
        check->done.store(true, std::memory_order_release);
        if (done) done();
    }).detach();
}
