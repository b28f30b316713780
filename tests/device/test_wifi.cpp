// The Wi-Fi server: the real serve.py on loopback, asked by curl and by a
// headless Chromium; only the catalog's songs ever leave the computer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "core/library.h"
#include "device/bridge/run_script.h"
#include "device/wifi_server.h"
#include "support/support.h"

namespace {

// A port nobody listens on right now.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool tick_until(WifiServer& w, const std::function<bool()>& done, int seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        w.tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

struct WifiTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    std::string state = home / ".lumoramusic";
    std::string song_a = home / "Music/Ünïcode song #1.mp3";
    std::string song_b = home / "Music/b.flac";
    int port = free_port();
    WifiServer w;

    WifiTest() {
        std::string bytes(300000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 + (i >> 8));
        tsup::write_file(song_a, bytes);
        tsup::write_file(song_b, "fLaC tiny");
        tsup::write_file(state + "/backups/2025-01-01/library.toml", "secret backup");
        tsup::write_file(state + "/trash/files/gone.mp3", "trashed song");
        tsup::write_file(state + "/originals/abc-x.mp3", "original");
        Library lib;
        lib.catalog_path = state + "/library.toml";
        for (auto [path, title] : {std::pair{song_a, "Song A <b>"}, {song_b, "Song B"},
                                   // A catalog pointing into the state folder serves nothing there.
                                   {state + "/trash/files/gone.mp3", "Trashed"},
                                   {state + "/library.toml", "Catalog"}}) {
            Track t;
            t.path = path;
            t.title = title;
            lib.tracks.push_back(t);
        }
        EXPECT_TRUE(lib.save_catalog());
        w.listen_address = "127.0.0.1";
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    void start() {
        ASSERT_TRUE(w.start(state, port));
        ASSERT_TRUE(tick_until(w, [&] { return w.ready || !w.running.load(); })) << w.status;
        ASSERT_TRUE(w.ready) << w.status;
    }
    // The status code of a request (extra curl options before the URL).
    std::string code(const std::string& path, std::vector<std::string> extra = {}, const std::string& out = "/dev/null") {
        std::vector<std::string> argv = {"curl", "-s", "--path-as-is", "-o", out, "-w", "%{http_code}"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(base() + path);
        return tsup::run(argv).out;
    }
};

}  // namespace

TEST_F(WifiTest, ServesTheCatalogsSongsAndNothingElse) {
    start();
    EXPECT_EQ(w.url, base());
    std::string page = home / "page.html";
    ASSERT_EQ(code("/", {}, page), "200");
    std::string html = tsup::read_file(page);
    EXPECT_NE(html.find("Song A &lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("Song B"), std::string::npos);
    EXPECT_EQ(html.find("Trashed"), std::string::npos);  // not an audio file outside the state folder
    EXPECT_NE(html.find("/song/1/b.flac"), std::string::npos);

    std::string got = home / "got.mp3";
    ASSERT_EQ(code("/song/0/%C3%9Cn%C3%AFcode%20song%20%231.mp3", {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), tsup::read_file(song_a));
    // Ranges.
    ASSERT_EQ(code("/song/0/%C3%9Cn%C3%AFcode%20song%20%231.mp3", {"-r", "1000-1999"}, got), "206");
    EXPECT_EQ(tsup::read_file(got), tsup::read_file(song_a).substr(1000, 1000));
    ASSERT_EQ(code("/song/1/b.flac", {"-H", "Range: bytes=-4"}, got), "206");
    EXPECT_EQ(tsup::read_file(got), "tiny");
    EXPECT_EQ(code("/song/1/b.flac", {"-H", "Range: bytes=500-"}), "416");
    tsup::RunResult head = tsup::run({"curl", "-s", "-I", base() + "/song/1/b.flac"});
    EXPECT_NE(head.out.find("200"), std::string::npos);
    EXPECT_NE(head.out.find("Content-Length: 9"), std::string::npos);
    EXPECT_NE(head.out.find("Accept-Ranges: bytes"), std::string::npos);

    // Anything but the catalog's songs by index is not found.
    for (const char* path : {"/library.toml", "/../library.toml", "/%2e%2e/library.toml", "/backups/",
                             "/backups/2025-01-01/library.toml", "/trash/files/gone.mp3", "/song/2/gone.mp3",
                             "/song/3/library.toml", "/song/0/..%2f..%2f.lumoramusic%2flibrary.toml",
                             "/song/1/a.flac", "/song/9/b.flac", "/song/-1/b.flac", "//etc/passwd",
                             "/song/1/b.flac/..", "/etc/passwd"})
        EXPECT_EQ(code(path), "404") << path;
    EXPECT_EQ(code(std::string("/") + song_b), "404");  // an absolute path
    EXPECT_EQ(code("/song/1/b.flac", {"-X", "POST"}), "405");
    EXPECT_EQ(code("/", {"-X", "DELETE"}), "405");
}

TEST_F(WifiTest, ChromiumSeesTheSongList) {
    start();
    tsup::TempDir profile;
    tsup::RunOptions opts;
    opts.timeout_s = 90;
    tsup::RunResult r = tsup::run({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + profile.path(), "--dump-dom", base() + "/"},
                                  opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Song A &lt;b&gt;"), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("Song B"), std::string::npos);
    EXPECT_NE(r.out.find("2 songs"), std::string::npos);
}

TEST_F(WifiTest, StartsOnceStopsCleanlyAndReapsTheScript) {
    start();
    pid_t pid = w.pid;
    EXPECT_TRUE(w.start(state, port));  // running: the first child stays
    EXPECT_EQ(w.pid, pid);
    w.stop();
    EXPECT_FALSE(w.running.load());
    EXPECT_TRUE(w.url.empty());
    EXPECT_TRUE(w.status.empty());
    ASSERT_TRUE(tick_until(w, [&] { return process_gone(pid); }));  // reaped: no zombie left
    // The script itself ends with status 0 on SIGTERM.
    ChildCommand cmd;
    cmd.argv = {"python3", app_scripts_dir() + "/wifi/serve.py", state, std::to_string(port), "127.0.0.1"};
    cmd.err = ChildOut::Pipe;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (c.out.find("listening") == std::string::npos && std::chrono::steady_clock::now() < end) {
        child_poll(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    child_kill(c, SIGTERM);
    EXPECT_EQ(child_wait(c), 0);
}

TEST_F(WifiTest, ABusyPortIsReported) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ASSERT_TRUE(w.start(state, port));
    ASSERT_TRUE(tick_until(w, [&] { return !w.running.load(); }));
    EXPECT_EQ(w.status, "Server stopped: port " + std::to_string(port) + " is busy");
    EXPECT_TRUE(w.url.empty());
    ::close(fd);
}

TEST_F(WifiTest, MissingPythonIsReported) {
    tsup::TempDir empty;
    tsup::ScopedEnv path("PATH", empty.path());
    EXPECT_FALSE(w.start(state, port));
    EXPECT_FALSE(w.running.load());
    EXPECT_NE(w.status.find("python3 not found"), std::string::npos);
}

TEST_F(WifiTest, DestroyingTheServerEndsTheScript) {
    pid_t pid = 0;
    {
        WifiServer other;
        other.listen_address = "127.0.0.1";
        ASSERT_TRUE(other.start(state, port));
        ASSERT_TRUE(tick_until(other, [&] { return other.ready; }));
        pid = other.pid;
    }
    EXPECT_TRUE(process_gone(pid));
    EXPECT_EQ(code("/"), "000");  // nothing listens any more
}

TEST(WifiAddress, PicksTheFirstUsableAddress) {
    EXPECT_EQ(wifi_pick_address({"127.0.0.1", "169.254.3.4"}), "127.0.0.1");
    EXPECT_EQ(wifi_pick_address({}), "127.0.0.1");
    EXPECT_EQ(wifi_pick_address({"127.0.0.1", "169.254.3.4", "192.168.1.20", "10.0.0.2"}), "192.168.1.20");
    std::string ip = WifiServer::local_ip();
    EXPECT_FALSE(ip.empty());
    EXPECT_NE(ip.rfind("169.254", 0), 0u);
}
