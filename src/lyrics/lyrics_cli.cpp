// The lookup through the command-line tool: `lumora-music-cli lyrics SONG`
// as a child process the frame loop polls; the tool writes the .lrc itself.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "core/child.h"
#include "lyrics/lyrics_lookup.h"

namespace {

// PATH with /usr/local/bin in it, so the tool finds programs installed there.
std::string cli_path_env() {
    const char* p = std::getenv("PATH");
    std::string path = p && *p ? p : "/usr/bin:/bin";
    if ((":" + path + ":").find(":/usr/local/bin:") == std::string::npos) path = "/usr/local/bin:" + path;
    return path;
}

}  // namespace

std::string lyrics_cli_beside_exe() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    std::string cli = exe.substr(0, slash) + "/lumora-music-cli";
    return ::access(cli.c_str(), X_OK) == 0 ? cli : "";
}

bool lyrics_fetch_cli(const std::string& cli, const std::string& song_path, LyricsLookup& shared, Child& child) {
    if (cli.empty() || song_path.empty() || ::access(cli.c_str(), X_OK) != 0) return false;
    if (shared.busy.exchange(true)) return false;
    ChildCommand cmd;
    // A relative name starting with "-" would read as an option.
    cmd.argv = {cli, "lyrics", song_path[0] == '-' ? "./" + song_path : song_path};
    cmd.env = child_env_with({{"PATH", cli_path_env()}});
    cmd.out = cmd.err = ChildOut::Null;
    cmd.own_group = true;  // a time limit stops the tool and what it runs
    if (!child_start(cmd, child)) {
        shared.busy.store(false);
        return false;
    }
    return true;
}

void lyrics_cli_done(LyricsLookup& shared, uint64_t request) {
    if (shared.request.load() == request) shared.ready.store(true);
    shared.busy.store(false);
}
