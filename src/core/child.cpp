#include "core/child.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<char*> child_cstrs(const std::vector<std::string>& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void child_route(posix_spawn_file_actions_t& fa, int fd, ChildOut mode, int pipe_w) {
    if (mode == ChildOut::Null) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_WRONLY, 0);
    if (mode == ChildOut::Pipe) posix_spawn_file_actions_adddup2(&fa, pipe_w, fd);
}

// A child starts with default signal handling and nothing blocked, whatever
// this program set up for itself (the player turns its own signals into a
// close request).
void child_reset_signals(posix_spawnattr_t& attr, bool own_group) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
}

void child_close_pipe(Child& c) {
    if (c.out_fd >= 0) ::close(c.out_fd);
    c.out_fd = -1;
}

enum class Drain { Empty, End, Full };

// Reads until the pipe is empty, at its end (pipe closed) or, when `capped`,
// until `out` holds out_max bytes.
Drain child_drain(Child& c, bool capped) {
    char buf[16384];
    while (c.out_fd >= 0) {
        if (capped && c.out_max > 0 && c.out.size() >= c.out_max) return Drain::Full;
        ssize_t n = ::read(c.out_fd, buf, sizeof buf);
        if (n > 0) {
            c.out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Drain::Empty;
        child_close_pipe(c);
    }
    return Drain::End;
}

// The program file `name` names when looked up on `path` ("" when none is
// an executable file), as execvp would look: empty entries mean ".".
std::string child_find_on(const std::string& name, const std::string& path) {
    size_t pos = 0;
    for (;;) {
        size_t colon = path.find(':', pos);
        std::string dir = path.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return file;
        if (colon == std::string::npos) return "";
        pos = colon + 1;
    }
}

// The PATH of an explicit environment; false when it sets none.
bool child_env_path(const std::vector<std::string>& env, std::string& path) {
    for (const std::string& e : env)
        if (e.rfind("PATH=", 0) == 0) {
            path = e.substr(5);
            return true;
        }
    return false;
}

void child_set_status(Child& c, int st) {
    c.exited = true;
    if (WIFEXITED(st)) c.code = WEXITSTATUS(st);
    else if (WIFSIGNALED(st)) c.code = 128 + WTERMSIG(st);
}

bool child_reap(Child& c, bool block) {
    if (c.exited || c.pid < 0) return c.exited;
    int st = 0;
    pid_t w;
    do w = ::waitpid(c.pid, &st, block ? 0 : WNOHANG);
    while (w < 0 && errno == EINTR);
    if (w == c.pid) child_set_status(c, st);
    else if (w < 0) c.exited = true;  // not ours to wait for any more (ECHILD)
    return c.exited;
}

}  // namespace

Child::~Child() { child_close_pipe(*this); }

Child::Child(Child&& o) noexcept { *this = std::move(o); }

Child& Child::operator=(Child&& o) noexcept {
    if (this == &o) return *this;
    child_close_pipe(*this);
    pid = o.pid;
    out_fd = o.out_fd;
    out = std::move(o.out);
    exited = o.exited;
    code = o.code;
    own_group = o.own_group;
    out_max = o.out_max;
    o.pid = -1;
    o.out_fd = -1;
    return *this;
}

bool child_start(const ChildCommand& cmd, Child& c) {
    c = Child();
    if (cmd.argv.empty() || cmd.argv[0].empty()) return false;
    const bool piped = cmd.out == ChildOut::Pipe || cmd.err == ChildOut::Pipe;
    int fds[2] = {-1, -1};
    if (piped && ::pipe2(fds, O_CLOEXEC) != 0) return false;

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    child_route(fa, 1, cmd.out, fds[1]);
    child_route(fa, 2, cmd.err, fds[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    child_reset_signals(attr, cmd.own_group);

    std::vector<char*> argv = child_cstrs(cmd.argv);
    std::vector<char*> envp = child_cstrs(cmd.env);
    // posix_spawnp searches this program's own PATH; a child given another
    // PATH (a per-user folder put in front) is looked up on that one.
    std::string program;
    std::string env_path;
    const bool bare = cmd.argv[0].find('/') == std::string::npos;
    if (bare && !cmd.env.empty() && child_env_path(cmd.env, env_path)) {
        program = child_find_on(cmd.argv[0], env_path);
        if (program.empty()) program = "/nonexistent/" + cmd.argv[0];  // fails as not found
    }
    pid_t pid = -1;
    int rc = program.empty()
                 ? ::posix_spawnp(&pid, argv[0], &fa, &attr, argv.data(), cmd.env.empty() ? environ : envp.data())
                 : ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    if (fds[1] >= 0) ::close(fds[1]);
    if (rc != 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        return false;
    }
    if (fds[0] >= 0) ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    c.pid = pid;
    c.out_fd = fds[0];
    c.own_group = cmd.own_group;
    c.out_max = cmd.out_max;
    return true;
}

bool child_poll(Child& c) {
    if (c.pid < 0) return true;
    // Reaping first means everything the child wrote is already in the pipe,
    // so draining afterwards loses nothing; a grandchild that keeps the pipe
    // open does not keep us waiting.
    bool done = child_reap(c, false);
    if (child_drain(c, true) == Drain::Full && done) return false;  // more to read once taken
    if (done) child_close_pipe(c);
    return done;
}

int child_wait(Child& c) {
    if (c.pid < 0) return -1;
    while (c.out_fd >= 0 && !child_reap(c, false)) {
        pollfd p{c.out_fd, POLLIN, 0};
        ::poll(&p, 1, 100);
        child_drain(c, false);
    }
    child_reap(c, true);
    child_drain(c, false);
    child_close_pipe(c);
    return c.code;
}

void child_kill(Child& c, int sig) {
    if (c.pid <= 0 || c.exited) return;
    ::kill(c.own_group ? -c.pid : c.pid, sig);
}

std::vector<std::string> child_take_lines(Child& c) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < c.out.size(); ++i) {
        if (c.out[i] != '\n' && c.out[i] != '\r') continue;
        if (i > start) lines.push_back(c.out.substr(start, i - start));
        start = i + 1;
    }
    c.out.erase(0, start);
    return lines;
}

bool child_run(const std::vector<std::string>& argv, std::string* output, bool quiet) {
    ChildCommand cmd;
    cmd.argv = argv;
    cmd.out = output ? ChildOut::Pipe : quiet ? ChildOut::Null : ChildOut::Inherit;
    cmd.err = quiet ? ChildOut::Null : ChildOut::Inherit;
    Child c;
    if (!child_start(cmd, c)) return false;
    int code = child_wait(c);
    if (output) *output = std::move(c.out);
    return code == 0;
}

std::vector<std::string> child_env_with(const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : set) replaced = replaced || k == name;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : set) env.push_back(k + "=" + v);
    return env;
}
