// Clearing away the temporaries of saves that never finished: a save killed
// between writing "<name>.<pid>-<n>.lumora-tmp" and renaming it leaves the
// file behind, and nothing else would ever remove it.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <set>

#include "core/state.h"
#include "core/track.h"

namespace {

constexpr long long kDaySec = 24 * 60 * 60;

bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The process id of a temporary name "<name>.<pid>-<n><ext>", or 0; `name`
// gets the part before it.
long tmp_pid(const std::string& file, const std::string& ext, std::string& name) {
    if (file.size() <= ext.size() || !ends_with(file, ext)) return 0;
    std::string body = file.substr(0, file.size() - ext.size());
    size_t dash = body.rfind('-');
    size_t dot = body.rfind('.', dash == std::string::npos ? std::string::npos : dash);
    if (dash == std::string::npos || dot == std::string::npos || dot == 0 || dash == dot + 1 || dash + 1 == body.size())
        return 0;
    for (size_t i = dot + 1; i < body.size(); ++i)
        if (i != dash && (body[i] < '0' || body[i] > '9')) return 0;
    name = body.substr(0, dot);
    return std::strtol(body.c_str() + dot + 1, nullptr, 10);
}

// The writer's process id when `file` is a temporary this program made, else 0.
long our_tmp_pid(const std::string& file, bool own_folder) {
    std::string name;
    if (long pid = tmp_pid(file, kStateTmpSuffix, name)) return pid;
    // Names of the older scheme end in a plain ".tmp", which users write too.
    long pid = tmp_pid(file, ".tmp", name);
    if (pid == 0) return 0;
    if (own_folder || ends_with(name, ".chords.toml") || ends_with(name, ".lrc")) return pid;
    return 0;
}

bool alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Folders below `dir` (symbolic links not followed), for the recursive sweep.
void sweep_tree(const std::string& dir, int depth) {
    state_sweep_tmp(dir, true);
    if (depth <= 0) return;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> subs;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = dir + "/" + name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) subs.push_back(full);
    }
    ::closedir(d);
    for (const std::string& s : subs) sweep_tree(s, depth - 1);
}

}  // namespace

int state_sweep_tmp(const std::string& dir, bool own_folder) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> stale;
    long long now = static_cast<long long>(std::time(nullptr));
    while (dirent* e = ::readdir(d)) {
        long pid = our_tmp_pid(e->d_name, own_folder);
        if (pid <= 0) continue;
        std::string full = dir + "/" + e->d_name;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // A live process may still be writing it, unless it is so old that
        // the id must belong to another process by now.
        if (pid != ::getpid() && (!alive(pid) || now - st.st_mtime > kDaySec)) stale.push_back(full);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& f : stale) removed += ::unlink(f.c_str()) == 0;
    return removed;
}

void state_sweep_all(const std::vector<std::string>& song_paths) {
    // backups/YYYY/MM/DD/HHMMSS is the deepest folder the state tree has.
    sweep_tree(state_home(), 5);
    std::set<std::string> dirs;
    for (const std::string& p : song_paths) dirs.insert(path_dir(p));
    for (const std::string& d : dirs) state_sweep_tmp(d);
}
