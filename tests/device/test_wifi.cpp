// The Wi-Fi server: the real serve.py on loopback, asked by curl, Python's
// http.client and raw sockets and by a headless Chromium. Only the library's
// songs ever leave the computer, only for a client with this run's code, and
// no crowd of clients takes the server down.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/sha.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "core/library.h"
#include "device/bridge/run_script.h"
#include "device/wifi_qr.h"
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

std::string hex(const std::string& bytes) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
    return hex(std::string(reinterpret_cast<char*>(md), sizeof md));
}

// The link path of a song: a digest of its catalog path and its file name.
std::string song_link(const std::string& path, const std::string& quoted_name) {
    return "/song/" + sha256_hex(path).substr(0, 32) + "/" + quoted_name;
}

// "key value" lines of the client script.
std::map<std::string, std::string> findings(const std::string& out) {
    std::map<std::string, std::string> m;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        size_t sp = line.find(' ');
        if (sp != std::string::npos) m[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return m;
}

// The link of the page's row titled `title` ("" when there is none).
std::string href_of(const std::string& html, const std::string& title) {
    size_t row = html.find("<div class=\"t\">" + title + "<");
    size_t at = row == std::string::npos ? row : html.rfind("href=\"", row);
    if (at == std::string::npos) return "";
    at += 6;
    std::string href = html.substr(at, html.find('"', at) - at);
    for (size_t amp; (amp = href.find("&amp;")) != std::string::npos;) href.replace(amp, 5, "&");
    return href;
}

std::string clients_script() { return std::string(LUMORA_SOURCE_DIR) + "/tests/support/wifi_clients.py"; }

struct WifiTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    std::string state = home / ".lumoramusic";
    std::string music = home / "Music";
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
        save({{song_a, "Song A <b>"},
              {song_b, "Song B"},
              // A catalog pointing into the state folder serves nothing there.
              {state + "/trash/files/gone.mp3", "Trashed"},
              {state + "/library.toml", "Catalog"}});
        w.listen_address = "127.0.0.1";
    }
    void save(const std::vector<std::pair<std::string, std::string>>& songs) {
        Library lib;
        lib.catalog_path = state + "/library.toml";
        lib.scan_root = music;
        for (const auto& [path, title] : songs) {
            Track t;
            t.path = path;
            t.title = title;
            lib.tracks.push_back(t);
        }
        EXPECT_TRUE(lib.save_catalog());
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::string key() const { return "k=" + w.code; }
    void start() {
        ASSERT_TRUE(w.start(state, port));
        ASSERT_TRUE(tick_until(w, [&] { return w.ready || !w.running.load(); })) << w.status;
        ASSERT_TRUE(w.ready) << w.status;
    }
    // The status code of a request (extra curl options before the URL).
    std::string code(const std::string& path, std::vector<std::string> extra = {},
                     const std::string& out = "/dev/null") {
        std::vector<std::string> argv = {"curl", "-s", "--path-as-is", "-o", out, "-w", "%{http_code}"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(base() + path);
        return tsup::run(argv).out;
    }
    // The code of a request carrying this run's access code in its link.
    std::string keyed(const std::string& path, std::vector<std::string> extra = {},
                      const std::string& out = "/dev/null") {
        return code(path + (path.find('?') == std::string::npos ? "?" : "&") + key(), extra, out);
    }
    std::string page() {
        std::string file = home / "page.html";
        EXPECT_EQ(keyed("/", {}, file), "200");
        return tsup::read_file(file);
    }
};

}  // namespace

TEST_F(WifiTest, ServesTheCatalogsSongsAndNothingElse) {
    start();
    std::string html = page();
    EXPECT_NE(html.find("Song A &lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("Song B"), std::string::npos);
    EXPECT_EQ(html.find("Trashed"), std::string::npos);  // not an audio file outside the state folder
    EXPECT_NE(html.find(song_link(song_b, "b.flac")), std::string::npos);
    EXPECT_NE(html.find("Served: the songs of your library"), std::string::npos) << "the page says what it serves";
    EXPECT_NE(html.find(music), std::string::npos);

    const std::string a = song_link(song_a, "%C3%9Cn%C3%AFcode%20song%20%231.mp3");
    const std::string b = song_link(song_b, "b.flac");
    std::string got = home / "got.mp3";
    ASSERT_EQ(keyed(a, {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), tsup::read_file(song_a));
    // Ranges.
    ASSERT_EQ(keyed(a, {"-r", "1000-1999"}, got), "206");
    EXPECT_EQ(tsup::read_file(got), tsup::read_file(song_a).substr(1000, 1000));
    ASSERT_EQ(keyed(b, {"-H", "Range: bytes=-4"}, got), "206");
    EXPECT_EQ(tsup::read_file(got), "tiny");
    EXPECT_EQ(keyed(b, {"-H", "Range: bytes=500-"}), "416");
    tsup::RunResult head = tsup::run({"curl", "-s", "-I", base() + b + "?" + key()});
    EXPECT_NE(head.out.find("200"), std::string::npos);
    EXPECT_NE(head.out.find("Content-Length: 9"), std::string::npos);
    EXPECT_NE(head.out.find("Accept-Ranges: bytes"), std::string::npos);

    // Anything but the catalog's songs by their digest is not found.
    for (const char* path :
         {"/library.toml", "/../library.toml", "/%2e%2e/library.toml", "/backups/", "/backups/2025-01-01/library.toml",
          "/trash/files/gone.mp3", "/etc/passwd", "//etc/passwd"})
        EXPECT_EQ(keyed(path), "404") << path;
    for (std::string path :
         {song_link(state + "/trash/files/gone.mp3", "gone.mp3"), song_link(state + "/library.toml", "library.toml"),
          song_link(song_b, "a.flac"), song_link(song_b, "b.flac/.."),
          song_link(song_a, "..%2f..%2f.lumoramusic%2flibrary.toml"), song_link(home / "Music/c.flac", "c.flac")})
        EXPECT_EQ(keyed(path), "404") << path;
    EXPECT_EQ(keyed(std::string("/") + song_b), "404");  // an absolute path
    // A song link that is no digest at all is a bad request, not a crash.
    for (std::string path :
         {std::string("/song/1/b.flac"), std::string("/song/-1/b.flac"), std::string("/song/%C2%B2/b.flac"),
          "/song/" + std::string(32, 'g') + "/b.flac", "/song/" + std::string(31, 'a') + "/b.flac"})
        EXPECT_EQ(keyed(path), "400") << path;
    EXPECT_EQ(keyed(b, {"-X", "POST"}), "405");
    EXPECT_EQ(code("/", {"-X", "DELETE"}), "405");
}

// Without this run's code nothing is listed or served; the link's code
// leaves a cookie that keeps the phone in, and a code typed by hand works.
TEST_F(WifiTest, NeedsThisRunsCode) {
    start();
    ASSERT_EQ(w.code.size(), 8u);
    EXPECT_EQ(w.url, base() + "/?k=" + w.code);
    const std::string b = song_link(song_b, "b.flac");
    std::string body = home / "body";
    std::string typed = wifi_code_text(w.code);
    for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string path;
        std::vector<std::string> extra;
        std::string status;
    } cases[] = {
        {"/", {}, "403"},
        {b, {}, "403"},
        {"/?k=", {}, "403"},
        {"/?k=AAAAAAAA", {}, "403"},
        {b + "?k=AAAAAAAA", {}, "403"},
        {"/", {"-H", "Cookie: lumora_key=AAAAAAAA"}, "403"},
        {"/", {"-H", "Cookie: other=" + w.code}, "403"},
        {"/?k=" + w.code, {}, "200"},
        {b + "?k=" + w.code, {}, "200"},
        {"/", {"-H", "Cookie: a=b; lumora_key=" + w.code}, "200"},
        {b, {"-H", "Cookie: lumora_key=" + w.code}, "200"},
        // As typed from the screen: lower case, with its dash.
        {"/?k=" + typed, {}, "200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(code(c.path, c.extra, body), c.status) << c.path;
        if (c.status == "403") {
            EXPECT_EQ(tsup::read_file(body).find("/song/"), std::string::npos) << "nothing listed";
            EXPECT_EQ(tsup::read_file(body).find("fLaC"), std::string::npos) << "nothing served";
        }
    }
    // The first visit sets the cookie; a cookie jar is all a browser needs after.
    std::string jar = home / "jar";
    tsup::RunResult first = tsup::run({"curl", "-s", "-c", jar, "-o", "/dev/null", "-D", "-", w.url});
    EXPECT_NE(first.out.find("Set-Cookie: lumora_key=" + w.code), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("HttpOnly"), std::string::npos);
    EXPECT_EQ(code(b, {"-b", jar}), "200");

    // Each start has its own code; the old one is worthless.
    std::string old = w.code;
    w.stop();
    ASSERT_TRUE(tick_until(w, [&] { return code("/") == "000"; }));
    start();
    EXPECT_NE(w.code, old);
    EXPECT_EQ(code("/?k=" + old), "403");
    EXPECT_EQ(code("/?k=" + w.code), "200");
}

// Links in the music folder are followed only to audio files inside the
// library's folders; anything else a link or the catalog names is refused,
// whatever its name.
TEST_F(WifiTest, ServesOnlyAudioFilesInsideTheLibrarysFolders) {
    namespace fs = std::filesystem;
    tsup::write_file(home / ".ssh/id_ed25519", "PRIVATE KEY");
    tsup::write_file(home / "Private/secret.mp3", "private audio");
    tsup::write_file(music + "/sub/real.mp3", "real song");
    tsup::write_file(home / "Downloads/added.mp3", "added from elsewhere");
    fs::create_directories(music + "/folder.mp3");
    ASSERT_EQ(::mkfifo((music + "/pipe.mp3").c_str(), 0644), 0);
    fs::create_symlink(home / ".ssh/id_ed25519", music + "/key.mp3");
    fs::create_symlink("/etc/passwd", music + "/passwd.mp3");
    fs::create_symlink(home / "Private/secret.mp3", music + "/secret.mp3");
    fs::create_symlink(music + "/sub/real.mp3", music + "/inside.mp3");
    fs::create_symlink(home / ".ssh", music + "/keys.mp3");
    struct Case {
        std::string path, name;
        bool served;
    } cases[] = {
        {music + "/key.mp3", "key.mp3", false},
        {music + "/passwd.mp3", "passwd.mp3", false},
        {music + "/secret.mp3", "secret.mp3", false},
        {music + "/folder.mp3", "folder.mp3", false},
        {music + "/pipe.mp3", "pipe.mp3", false},
        {music + "/keys.mp3", "keys.mp3", false},
        {music + "/keys.mp3/id_ed25519", "id_ed25519", false},
        {music + "/inside.mp3", "inside.mp3", true},
        {music + "/sub/real.mp3", "real.mp3", true},
        {home / "Downloads/added.mp3", "added.mp3", true},
    };
    std::vector<std::pair<std::string, std::string>> songs;
    for (const Case& c : cases) songs.push_back({c.path, "Title of " + c.name});
    save(songs);
    start();
    std::string html = page();
    std::string got = home / "got";
    for (const Case& c : cases) {
        EXPECT_EQ(html.find("Title of " + c.name) != std::string::npos, c.served) << c.path;
        ::unlink(got.c_str());
        EXPECT_EQ(keyed(song_link(c.path, c.name), {"--max-time", "5"}, got), c.served ? "200" : "404") << c.path;
        if (!c.served) {
            EXPECT_EQ(tsup::read_file(got), "Not found\n") << c.path;
        }
    }
    EXPECT_NE(html.find("7 songs of the library are not served"), std::string::npos);
    EXPECT_EQ(html.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(html.find("root:"), std::string::npos);
}

// The page reads the catalog as the programs do: songs whose path holds
// "[[track]]", names that are not UTF-8 and a NUL byte in a title all work.
TEST_F(WifiTest, ReadsTheCatalogAsTheProgramsDo) {
    std::string odd = music + "/[[track]] live.mp3";
    std::string latin1 = music + "/caf\xE9.mp3";
    tsup::write_file(odd, "odd song");
    tsup::write_file(latin1, "latin-1 song");
    std::string text = "# Lumora Music library catalog\n\nscan_root = \"" + music +
                       "\"\n\n"
                       "[[track]]\npath = \"" +
                       odd +
                       "\"\ntitle = \"Odd\"\n"
                       "[[track]]\npath = \"" +
                       latin1 +
                       "\"\ntitle = \"Caf\xE9\"\n"
                       "[[track]]\npath = \"" +
                       song_b + "\"\ntitle = \"Nul" + std::string(1, '\0') + "led\"\r\n";
    tsup::write_file(state + "/library.toml", text);
    Library check;
    check.catalog_path = state + "/library.toml";
    ASSERT_TRUE(check.load_catalog());
    ASSERT_EQ(check.tracks.size(), 3u) << "the programs' reader takes all three";
    start();
    std::string html = page();
    EXPECT_NE(html.find(">Odd<"), std::string::npos);
    EXPECT_NE(html.find("Caf\xEF\xBF\xBD"), std::string::npos) << "shown with a replacement character";
    EXPECT_NE(html.find(">Nul"), std::string::npos);
    EXPECT_NE(html.find("3 songs"), std::string::npos);
    std::string got = home / "got";
    EXPECT_EQ(keyed(song_link(odd, "%5B%5Btrack%5D%5D%20live.mp3"), {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), "odd song");
    EXPECT_EQ(keyed(song_link(latin1, "caf%E9.mp3"), {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), "latin-1 song");
}

// The script's reader and the programs' reader agree on every catalog text:
// same scan root, same songs, same bytes.
TEST(WifiCatalog, ScriptReadsWhatTheProgramsRead) {
    const std::string nul(1, '\0');
    const std::string texts[] = {
        "scan_root = \"/m\"\n[[track]]\npath = \"/m/a.mp3\"\ntitle = \"A\"\nartist = \"X\"\n",
        "scan_root = \"/m\"\r\n[[track]]\r\npath = \"/m/a.mp3\"\r\ntitle = \"A\"\r\n",
        "[[track]]\npath = \"/m/[[track]] x.mp3\"\ntitle = \"[[track]]\"\n",
        "  [[track]]   # first\npath=/m/bare.mp3\n[[track]]x\npath = \"/m/not a header.mp3\"\n",
        "[[track]]\npath = \"/m/caf\xE9.mp3\"\ntitle = \"\xFF\xFE\"\n",
        "[[track]]\npath = \"/m/n.mp3\"\ntitle = \"a" + nul + "b\"\n[[track]]\npath = \"/m/" + nul + ".mp3\"\n",
        "[[track]]\npath = \"/m/eq=sign.mp3\"\ntitle = \"a = b\"\n\ttitle\t=\t\"\"\"quoted\"\"\"\n",
        "[[track]]\npath = \"/m/cr\rinside.mp3\"\ntitle = \"t\r\r\"\n",
        "[[track]]\npath = \"/m/a.mp3\"\n[[playlist]]\nname = \"P\"\npaths = [\"/m/a.mp3\"]\n",
        "scan_root = \"/first\"\n[[track]]\nscan_root = \"/not/a/root\"\npath = \"/m/a.mp3\"\n",
        "# only a comment\n",
        "",
        "[[track]]\n[[track]]\npath = \"/m/second.mp3\"\n",
    };
    tsup::TempDir dir;
    for (const std::string& text : texts) {
        std::string root;
        std::string want = "";
        for (const TrackView& v : catalog_views(text, &root))
            want +=
                hex(std::string(v.path)) + " " + hex(std::string(v.title)) + " " + hex(std::string(v.artist)) + "\n";
        want = "root " + hex(root) + "\n" + want;
        tsup::write_file(dir / "library.toml", text);
        tsup::RunResult r =
            tsup::run({"python3", app_scripts_dir() + "/wifi/serve.py", "--read-catalog", dir / "library.toml"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, want) << text;
    }
}

// A link from a page loaded before the catalog changed never serves another
// song, even one with the same file name in the same place of the list.
TEST_F(WifiTest, OldLinksNeverServeAnotherSong) {
    std::string first = music + "/A/song.mp3", second = music + "/B/song.mp3";
    tsup::write_file(first, "first song");
    tsup::write_file(second, "second song");
    save({{first, "First"}, {second, "Second"}});
    start();
    const std::string old_link = href_of(page(), "First");
    ASSERT_FALSE(old_link.empty());
    std::string got = home / "got";
    ASSERT_EQ(code(old_link, {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), "first song");
    // The first song leaves the catalog; the second takes its place in the
    // list, with the same file name.
    save({{second, "Second"}});
    EXPECT_EQ(code(old_link, {}, got), "404");
    EXPECT_NE(tsup::read_file(got), "second song");
    const std::string new_link = href_of(page(), "Second");
    EXPECT_EQ(code(new_link, {}, got), "200");
    EXPECT_EQ(tsup::read_file(got), "second song");
}

// 1,100 idle sockets with the server held to 1,024 open files: a phone that
// is downloading finishes, another phone gets the page at once, idle and
// slow clients are cut off after a few seconds, and nothing spins.
TEST_F(WifiTest, IdleCrowdDoesNotKeepPhonesOut) {
    std::string big = music + "/big.mp3";
    std::string bytes(6 << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
    tsup::write_file(big, bytes);
    save({{big, "Big"}});
    start();
    tsup::RunOptions opts;
    opts.timeout_s = 90;
    tsup::RunResult r = tsup::run({"python3", clients_script(), "flood", "127.0.0.1", std::to_string(port), w.code,
                                   song_link(big, "big.mp3"), sha256_hex(bytes), std::to_string(w.pid)},
                                  opts);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = findings(r.out);
    EXPECT_EQ(f["phone_a"], "ok") << r.out;
    EXPECT_EQ(f["phone_b"], "200 listed") << r.out;
    EXPECT_LT(std::stod(f["phone_b_seconds"]), 3.0) << r.out;
    EXPECT_LT(std::stod(f["cpu_share"]), 0.5) << r.out;
    ASSERT_NE(f["lone_closed_after"], "never") << r.out;
    EXPECT_LT(std::stod(f["lone_closed_after"]), 8.0) << r.out;
    ASSERT_NE(f["slow_closed_after"], "never") << "a header byte now and then keeps no connection" << r.out;
    EXPECT_LT(std::stod(f["slow_closed_after"]), 8.0) << r.out;
    EXPECT_LE(std::stoi(f["server_sockets"]), 3) << "idle sockets are let go" << r.out;
    // The server is still there for the next phone.
    EXPECT_EQ(keyed("/"), "200");
}

// Bad requests by the thousand: each is answered or dropped, the script
// prints no traceback, and the player keeps only a short tail of its output.
TEST_F(WifiTest, BadRequestsLeaveNoTracebacksAndABoundedTail) {
    start();
    ChildCommand cmd;
    cmd.argv = {"python3", clients_script(), "noise", "127.0.0.1", std::to_string(port), w.code, "500"};
    cmd.out = ChildOut::Pipe;
    Child c;
    ASSERT_TRUE(child_start(cmd, c));
    size_t longest = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!child_poll(c) && std::chrono::steady_clock::now() < end) {
        w.tick();
        longest = std::max(longest, w.tail().size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(c.exited) << "the clients finished in time";
    for (int i = 0; i < 20; ++i) {
        w.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto f = findings(c.out);
    EXPECT_EQ(f["bad_index_400"], "500") << c.out;
    EXPECT_EQ(f["bad_digest_400"], "500") << c.out;
    EXPECT_EQ(f["garbage_400"], "500") << c.out;
    EXPECT_EQ(f["gone_sent"], "500") << c.out;
    EXPECT_EQ(w.tail().find("Traceback"), std::string::npos) << w.tail().substr(0, 2000);
    EXPECT_LE(longest, kWifiTailMax);
    EXPECT_TRUE(w.running.load());
    EXPECT_EQ(keyed("/"), "200");
}

// The panel's QR code reads back as the link, by an outside reader.
TEST(WifiQrCode, DecodesToTheLink) {
    tsup::TempDir dir;
    for (std::string text : {std::string("http://192.168.1.20:8888/?k=ABCD2345"),
                             "http://10.0.0.2:8888/?k=" + wifi_new_code(), std::string(300, 'x')}) {
        WifiQr qr = wifi_qr(text);
        ASSERT_GT(qr.size, 20);
        ASSERT_EQ(qr.dark.size(), size_t(qr.size) * size_t(qr.size));
        // The three finder patterns' dark corners.
        EXPECT_TRUE(qr.at(0, 0) && qr.at(qr.size - 1, 0) && qr.at(0, qr.size - 1));
        // As the panel paints it: 4 modules of quiet zone, a few pixels each.
        const int scale = 4, quiet = 4, side = (qr.size + 2 * quiet) * scale;
        std::string pgm = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) pgm += qr.at(x / scale - quiet, y / scale - quiet) ? char(0) : char(255);
        tsup::write_file(dir / "qr.pgm", pgm);
        tsup::RunResult r = tsup::run({"zbarimg", "-q", "--raw", dir / "qr.pgm"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, text + "\n");
    }
    EXPECT_EQ(wifi_qr("").size, 0);
}

TEST(WifiCode, ShortRandomAndReadable) {
    std::string a = wifi_new_code(), b = wifi_new_code();
    EXPECT_EQ(a.size(), 8u);
    EXPECT_NE(a, b);
    for (char c : a + b) EXPECT_NE(std::string("23456789ABCDEFGHJKLMNPQRSTUVWXYZ").find(c), std::string::npos) << c;
    EXPECT_EQ(wifi_code_text("ABCD2345"), "ABCD-2345");
}

TEST_F(WifiTest, ChromiumSeesTheSongList) {
    start();
    tsup::TempDir profile;
    tsup::RunOptions opts;
    opts.timeout_s = 90;
    tsup::RunResult r = tsup::run({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                   "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--user-data-dir=" + profile.path(), "--dump-dom", w.url},
                                  opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Song A &lt;b&gt;"), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("Song B"), std::string::npos);
    EXPECT_NE(r.out.find("2 songs"), std::string::npos);
}

TEST_F(WifiTest, StartsOnceStopsCleanlyAndReapsTheScript) {
    start();
    pid_t pid = w.pid;
    std::string first_code = w.code;
    EXPECT_TRUE(w.start(state, port));  // running: the first child stays
    EXPECT_EQ(w.pid, pid);
    EXPECT_EQ(w.code, first_code);
    w.stop();
    EXPECT_FALSE(w.running.load());
    EXPECT_TRUE(w.url.empty());
    EXPECT_TRUE(w.code.empty());
    EXPECT_EQ(w.qr.size, 0);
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
    EXPECT_NE(c.out.find("access code "), std::string::npos) << "without a code from the player it makes one";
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
