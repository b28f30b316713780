/*
 * Implements the shared test helpers: a temporary folder, a scoped environment change, a tmpfs
 * that can be filled almost full, a process runner, ffmpeg and ffprobe wrappers that make and
 * measure audio, and ID3 byte builders. run is the core: it spawns a program with piped standard
 * streams and a merged environment, and run_cli, make_tone, make_noise and probe_seconds all go
 * through it. SmallDisk owns a TempDir and mounts over its path, so its destructor unmounts before
 * that member is destroyed and the folder removed.
 */
#include "support/support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace tsup {

SmallDisk::SmallDisk(const std::string& size) {
    // Without the right to mount, this fails and mounted_ stays false, which ok() reports.
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // A lazy detach still unmounts when files on the tmpfs are open, so TempDir then removes only
    // the empty folder beneath.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

// Writes spare_pages pages to .reserve, fills the rest with 64 KiB chunks and then 4 KiB pages
// until writes fail, and deletes .reserve last; spare_pages = 2 reserves and then frees 8 KiB.
void SmallDisk::fill(int spare_pages) {
    std::string reserve = dir_ / ".reserve";
    int fd = ::open(reserve.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string page(4096, 'r');
    for (int i = 0; i < spare_pages && fd >= 0; ++i)
        if (::write(fd, page.data(), page.size()) != ssize_t(page.size())) break;
    if (fd >= 0) ::close(fd);
    std::string chunk(64 * 1024, 'f');
    // Chunks first, then pages, so space left over after the last whole chunk is still taken.
    for (size_t step : {chunk.size(), page.size()}) {
        std::string name = step == chunk.size() ? ".filler" : ".filler-pages";
        int f = ::open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        while (f >= 0 && ::write(f, chunk.data(), step) == ssize_t(step)) {}
        if (f >= 0) ::close(f);
    }
    ::unlink(reserve.c_str());
}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; mkdtemp replaces the trailing XXXXXX in place, so it needs
    // this writable, NUL-terminated copy.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lumora-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Every error goes into ec, so the destructor never throws.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removing.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Symlinks are skipped so a permission change cannot follow a link out of the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator visits only entries below the root, so the root gets its own change.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const std::string& name, std::optional<std::string> value) : name_(name) {
    // An unset variable leaves old_ empty, so the destructor unsets it again rather than setting
    // it to an empty value.
    if (const char* v = std::getenv(name.c_str())) old_ = v;
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
}

// Copies the current environment into a map by name, erases opts.unset, then applies opts.env, so
// a name in both lists ends up set. Entries without '=' are dropped, and the result is sorted by
// name.
static std::vector<std::string> build_env(const RunOptions& opts) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& u : opts.unset) env.erase(u);
    for (const auto& [k, v] : opts.env) env[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// One read per call. End of file, or any error other than EINTR, marks the stream closed so the
// poll loop can end.
static void drain(int fd, std::string& into, bool& open) {
    char buf[8192];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<size_t>(n));
    else if (n == 0 || errno != EINTR) open = false;
}

RunResult run(const std::vector<std::string>& argv, const RunOptions& opts) {
    RunResult r;
    int out_p[2], err_p[2], in_p[2];
    // Pipes are close-on-exec so the parent's ends do not reach the child; dup2 onto 0, 1 and 2
    // gives the child copies without that flag. On failure the result keeps status -1 and empty
    // output.
    if (::pipe2(out_p, O_CLOEXEC) || ::pipe2(err_p, O_CLOEXEC) || ::pipe2(in_p, O_CLOEXEC)) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in_p[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out_p[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_p[1], 2);
    if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env = build_env(opts);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Look the program up on the PATH the child will see.
    std::string prog = argv[0];
    pid_t pid = -1;
    int rc;
    {
        // posix_spawnp searches the parent's PATH, not envp, so an overriding PATH is set in this
        // process only around the call.
        std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        auto it = opts.env.find("PATH");
        if (it != opts.env.end()) ::setenv("PATH", it->second.c_str(), 1);
        rc = posix_spawnp(&pid, prog.c_str(), &fa, nullptr, args.data(), envp.data());
        if (it != opts.env.end()) ::setenv("PATH", old_path.c_str(), 1);
    }
    // Closing the child's write ends here is what lets the reads see end of file once the child
    // exits.
    posix_spawn_file_actions_destroy(&fa);
    ::close(out_p[1]);
    ::close(err_p[1]);
    ::close(in_p[0]);
    if (rc != 0) {
        ::close(out_p[0]);
        ::close(err_p[0]);
        ::close(in_p[1]);
        return r;
    }
    // All input is written before any output is read. With SIGPIPE ignored, a child that exits
    // without reading makes write fail instead of killing the test process.
    if (!opts.input.empty()) {
        signal(SIGPIPE, SIG_IGN);
        (void)!::write(in_p[1], opts.input.data(), opts.input.size());
    }
    ::close(in_p[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opts.timeout_s);
    bool out_open = true, err_open = true, killed = false;
    // Loops until both streams report end of file. The 200 ms poll timeout lets the deadline be
    // checked even while the child is silent, and after the kill the loop goes on until the pipes
    // close.
    while (out_open || err_open) {
        pollfd fds[2] = {{out_p[0], POLLIN, 0}, {err_p[0], POLLIN, 0}};
        int n = ::poll(fds, 2, 200);
        if (n > 0) {
            // At end of file poll may report only POLLHUP; drain then reads 0 and closes the
            // stream.
            if (out_open && (fds[0].revents & (POLLIN | POLLHUP))) drain(out_p[0], r.out, out_open);
            if (err_open && (fds[1].revents & (POLLIN | POLLHUP))) drain(err_p[0], r.err, err_open);
        }
        if (!killed && std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    ::close(out_p[0]);
    ::close(err_p[0]);
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {}
    // Death by a signal, including the timeout kill, gives -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// opts is taken by value, so the defaults added here never reach the caller's copy. HOME is always
// replaced, while XDG_DATA_HOME and the player name are set only when the caller did not give
// them.
RunResult run_cli(const std::string& home, const std::vector<std::string>& args, RunOptions opts) {
    std::vector<std::string> argv{LUMORA_CLI_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    opts.env["HOME"] = home;
    if (!opts.env.count("XDG_DATA_HOME")) opts.env["XDG_DATA_HOME"] = home + "/.local/share";
    // Player tests may run at the same time: unless a test says otherwise, the
    // tool looks for a player name that no process has.
    if (!opts.env.count("LUMORA_MUSIC_APP_PROC")) opts.env["LUMORA_MUSIC_APP_PROC"] = "lumora-no-player";
    return run(argv, opts);
}

void write_file(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A missing or empty file gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void make_tone(const std::string& path, double seconds, int freq, const std::vector<std::string>& extra) {
    fs::create_directories(fs::path(path).parent_path());
    // -nostdin keeps ffmpeg off the stdin pipe, and -y overwrites. to_string prints six decimals,
    // so 2.5 seconds becomes "2.500000".
    std::vector<std::string> argv{
        "ffmpeg",
        "-nostdin",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "sine=frequency=" + std::to_string(freq) + ":sample_rate=44100:duration=" + std::to_string(seconds)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    RunResult r = run(argv);
    // ASSERT_EQ returns only from this function; the calling test is marked failed but keeps
    // running.
    ASSERT_EQ(r.status, 0) << "ffmpeg failed for " << path << ": " << r.err;
}

void make_noise(const std::string& path, double seconds, const std::vector<std::string>& extra) {
    fs::create_directories(fs::path(path).parent_path());
    // The fixed seed gives the same samples on every run.
    std::vector<std::string> argv{
        "ffmpeg",
        "-nostdin",
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "anoisesrc=color=pink:amplitude=0.4:seed=7:sample_rate=44100:duration=" + std::to_string(seconds),
        "-ac",
        "2"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    RunResult r = run(argv);
    ASSERT_EQ(r.status, 0) << "ffmpeg failed for " << path << ": " << r.err;
}

double probe_seconds(const std::string& path) {
    RunResult r = run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                       "default=noprint_wrappers=1:nokey=1", path});
    if (r.status != 0 || r.out.empty()) return -1;
    // ffprobe prints the bare duration; a non-numeric answer such as "N/A" parses as 0.
    return std::strtod(r.out.c_str(), nullptr);
}

// Big-endian, so 0x01020304 gives the bytes 01 02 03 04.
static std::string be32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Seven bits a byte with the top bit clear, up to 2^28-1; 200 gives 00 00 01 48.
static std::string syncsafe(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (21 - 7 * i)) & 0x7F);
    return s;
}

// Each frame holds an ID, a payload size, two zero flag bytes and a payload led by a zero encoding
// byte. The header's size is always sync-safe and counts only the frames: {"TIT2","Song"} makes a
// 15-byte frame and a 25-byte tag.
std::string id3v2_tag(const std::vector<std::pair<std::string, std::string>>& frames, int version) {
    std::string body;
    for (const auto& [id, text] : frames) {
        std::string payload = std::string(1, '\0') + text;
        body += id + (version >= 4 ? syncsafe(payload.size()) : be32(payload.size())) + std::string(2, '\0') + payload;
    }
    return std::string("ID3") + static_cast<char>(version) + '\0' + '\0' + syncsafe(body.size()) + body;
}

std::string id3v1_tag(const std::string& title, const std::string& artist, const std::string& album,
                      const std::string& year) {
    auto field = [](const std::string& s, size_t n) {
        std::string f = s.substr(0, n);
        f.resize(n, '\0');
        return f;
    };
    // Fields are cut or zero-padded to 30, 30, 30 and 4 bytes, 97 bytes in all; the rest up to 128
    // is zero.
    std::string t = "TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4);
    t.resize(128, '\0');
    return t;
}

bool wait_for_file(const std::string& path, double seconds) {
    // Checks every 50 ms, with a last check after the loop so a file that appears during the final
    // sleep still counts; a limit of zero or less gives a single check.
    for (double waited = 0; waited < seconds; waited += 0.05) {
        if (exists(path)) return true;
        ::usleep(50000);
    }
    return exists(path);
}

}  // namespace tsup
