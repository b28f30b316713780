/*
 * Builds test fixtures: 16-bit stereo PCM WAV files built from a per-frame function, child
 * processes started with posix_spawn and a merged environment, a private Xvfb that reports its
 * display through a pipe, a forked session bus daemon, xdotool runs and PNG decoding.
 * write_wav_const and write_wav_clock both feed write_wav_fn, which builds the whole file in
 * memory before writing it. Background, XServer and SessionBus each start a child process in the
 * constructor and end it in the destructor. Background::wait can reap the child earlier and keep
 * its exit status.
 */
#include "support/app_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <thread>

#include "support/support.h"

extern char** environ;

namespace tsup {

// Appends v as `bytes` little-endian bytes, lowest first; v = 0x1234 with bytes = 2 gives 0x34
// then 0x12. Any higher bytes are dropped.
static void put_le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}

static int16_t pcm16(double v) {
    // Clamps to -1..1 and scales by 32768; the cap below makes +1.0 give 32767 while -1.0 still
    // reaches -32768. For example, 0.5 gives 16384.
    double s = std::clamp(v, -1.0, 1.0) * 32768.0;
    return int16_t(std::lround(std::min(s, 32767.0)));
}

void write_wav_const(const std::string& path, int frames, int rate, double value) {
    write_wav_fn(path, frames, rate, [value](int) { return std::make_pair(value, value); });
}

void write_wav_clock(const std::string& path, double seconds, int rate, double level) {
    // Truncated, so 2.5 s at 44100 Hz gives 110250 frames.
    const int frames = int(seconds * rate);
    // Left rises from 0 toward level while right stays at level; frame 22050 of a 1 s, 44100 Hz
    // song at level 0.5 has left 0.25. The reference capture is fine because write_wav_fn calls
    // the lambda only before it returns.
    write_wav_fn(path, frames, rate, [&](int i) { return std::make_pair(level * i / frames, level); });
}

double position_of(float left, float right, double seconds) {
    // For example, left 0.1, right 0.4 and seconds 8 give 2.0 s.
    if (std::fabs(right) < 0.005f) return -1.0;
    return double(left) / double(right) * seconds;
}

void write_wav_fn(const std::string& path, int frames, int rate,
                  const std::function<std::pair<double, double>(int)>& fn) {
    // Each stereo frame is two 16-bit samples, so 4 bytes. The RIFF size below is 36 + data: the
    // 44-byte header minus the 8 bytes of "RIFF" and the size field itself.
    const uint32_t data = uint32_t(frames) * 4u;
    std::string w = "RIFF";
    put_le(w, 36 + data, 4);
    w += "WAVEfmt ";
    put_le(w, 16, 4);
    put_le(w, 1, 2);  // PCM
    put_le(w, 2, 2);  // stereo
    put_le(w, uint32_t(rate), 4);
    // Byte rate is rate times 4, followed by block align 4 and 16 bits per sample.
    put_le(w, uint32_t(rate) * 4u, 4);
    put_le(w, 4, 2);
    put_le(w, 16, 2);
    w += "data";
    put_le(w, data, 4);
    w.reserve(w.size() + data);
    for (int i = 0; i < frames; ++i) {
        auto [l, r] = fn(i);
        // The uint16_t cast keeps the two's complement bit pattern, so negative samples are
        // written correctly, low byte first.
        put_le(w, uint16_t(pcm16(l)), 2);
        put_le(w, uint16_t(pcm16(r)), 2);
    }
    write_file(path, w);
}

// `unset` names are removed before `env` is applied, so a name in both ends up set. Stdin reads
// /dev/null, and stdout and stderr truncate log_base.out and log_base.err.
Background::Background(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& unset, const std::string& log_base)
    : out_path_(log_base + ".out"), err_path_(log_base + ".err") {
    std::map<std::string, std::string> all;
    // Entries without '=' are skipped.
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& u : unset) all.erase(u);
    for (const auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envs;
    // The map orders the child's environment by name.
    for (const auto& [k, v] : all) envs.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    // envp points into envs, so envs must outlive the posix_spawnp call.
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    // Its own process group, so Xvfb and the player are killed together.
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child lead a new group whose id is its pid, which is why kill(-pid_)
    // reaches the whole group.
    posix_spawnattr_setpgroup(&at, 0);
    pid_t pid = -1;
    // On failure pid_ stays -1: started() is false, wait returns -1 and the destructor does
    // nothing.
    if (posix_spawnp(&pid, args[0], &fa, &at, args.data(), envp.data()) == 0) pid_ = pid;
    posix_spawnattr_destroy(&at);
    posix_spawn_file_actions_destroy(&fa);
}

Background::~Background() {
    // The negative pid signals the whole group; waitpid then reaps the leader.
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

int Background::wait(int timeout_s) {
    // The child is already reaped or never started, so this returns the kept status (-1 if it
    // never started).
    if (pid_ <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    for (;;) {
        int st = 0;
        // Polls every 50 ms with WNOHANG instead of blocking, so the deadline can be checked.
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // A child ended by a signal reports -1, the same value as a timeout.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            return status_;
        }
        // On timeout the group is killed and reaped, and status_ stays -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Empty while the log file does not exist yet.
std::string Background::out() const { return exists(out_path_) ? read_file(out_path_) : ""; }
std::string Background::err() const { return exists(err_path_) ? read_file(err_path_) : ""; }

// The pipe's write end is passed to Xvfb by number through -displayfd. The parent closes its own
// copy after spawning, so read sees end-of-file if Xvfb exits without writing.
XServer::XServer() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // The child does not keep the read end.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &fa, nullptr, args.data(), environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    // The server writes its display number once it accepts clients.
    std::string got;
    char buf[32];
    ssize_t n;
    // Reads until a newline or end-of-file; if the spawn failed, nothing is read and display_
    // stays "".
    while (pid_ > 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0) {
        got.append(buf, size_t(n));
        if (got.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!got.empty() && (got.back() == '\n' || got.back() == ' ')) got.pop_back();
    // After trailing newlines and spaces are stripped, "3\n" becomes ":3".
    if (!got.empty()) display_ = ":" + got;
}

XServer::~XServer() {
    // Only Xvfb itself is signalled, not a group, and it is then reaped.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

SessionBus::SessionBus() {
    // With --fork the daemon prints its address and then its pid; >> reads them as
    // whitespace-separated tokens.
    RunResult r = run({"dbus-daemon", "--session", "--fork", "--nopidfile", "--print-address=1", "--print-pid=1"});
    std::istringstream in(r.out);
    in >> address >> pid;
}

SessionBus::~SessionBus() {
    // The daemon forked away from run's child, so it is only signalled and never waited for.
    if (pid > 0) ::kill(pid, SIGTERM);
}

std::string xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions o;
    o.env["DISPLAY"] = display;
    o.timeout_s = 30;
    // Only standard output is returned, with DISPLAY set and a 30 s limit.
    return run(argv, o).out;
}

RgbImage read_png(const std::string& path) {
    RgbImage img;
    int n = 0;
    // Asking for 3 components forces RGB whatever the PNG holds; n receives the original channel
    // count.
    unsigned char* p = stbi_load(path.c_str(), &img.w, &img.h, &n, 3);
    // An unreadable file gives an empty image with w = h = 0.
    if (!p) return RgbImage{};
    // Copies the pixels out so the stb buffer can be freed at once.
    img.px.assign(p, p + size_t(img.w) * size_t(img.h) * 3);
    stbi_image_free(p);
    return img;
}

}  // namespace tsup
