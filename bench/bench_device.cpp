// Phones: "Send New" hashing speed, a second "Send New" over an unchanged
// library, and downloading a 50 MB song from the Wi-Fi server on loopback.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/library.h"
#include "device/hash_cache.h"
#include "device/sent_ledger.h"
#include "device/wifi_server.h"
#include "support/support.h"

namespace {

// Fills the buffer with bytes computed from their index, so the content is the same on every run.
std::string fill_file(const std::string& path, size_t bytes) {
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i) data[i] = char((i * 2654435761u) >> 13);
    tsup::write_file(path, data);
    return path;
}

// One big song hashed from the page cache: the digest's own speed.
void BM_FileHash(benchmark::State& st) {
    tsup::TempDir dir;
    // range(0) is in MiB: Arg(64) gives 64 << 20 = 67,108,864 bytes.
    std::string f = fill_file(dir / "song.flac", size_t(st.range(0)) << 20);
    SentLedger::file_hash(f);  // warm the page cache
    for (auto _ : st) benchmark::DoNotOptimize(SentLedger::file_hash(f));
    // Reporting bytes per iteration lets the benchmark print throughput.
    st.SetBytesProcessed(int64_t(st.iterations()) * (st.range(0) << 20));
}
BENCHMARK(BM_FileHash)->Arg(64)->Unit(benchmark::kMillisecond);

// "Send New" over 2,000 unchanged songs once the cache knows them.
void BM_SendNewSecondPass(benchmark::State& st) {
    tsup::TempDir dir;
    std::vector<std::string> files;
    for (int i = 0; i < 2000; ++i) files.push_back(fill_file(dir / ("s" + std::to_string(i) + ".mp3"), 20000));
    HashCache cache;
    // The first pass fills the cache. The baseline is taken after it, so the counter shows only
    // the files that the timed passes read again.
    for (const std::string& f : files) cache.hash(f);
    const uint64_t read_before = cache.files_read();
    for (auto _ : st)
        for (const std::string& f : files) benchmark::DoNotOptimize(cache.hash(f));
    st.counters["files_read"] = double(cache.files_read() - read_before);
    st.counters["songs"] = double(files.size());
}
BENCHMARK(BM_SendNewSecondPass)->Unit(benchmark::kMillisecond);

// Binding to port 0 on loopback makes the kernel choose a free port. It is read back, then the
// socket is closed, so another process could take it before the server binds.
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

// A 50 MB song fetched with curl from serve.py on 127.0.0.1.
void BM_WifiDownload50MB(benchmark::State& st) {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    std::string song = fill_file(home / "Music/big.mp3", 50u << 20);
    Library lib;
    lib.catalog_path = home / ".lumoramusic/library.toml";
    Track t;
    t.path = song;
    t.title = "Big";
    lib.tracks.push_back(t);
    lib.save_catalog();
    WifiServer w;
    w.listen_address = "127.0.0.1";
    int port = free_port();
    w.start(home / ".lumoramusic", port);
    // Polls up to 500 times, 10 ms apart, giving the server about five seconds to become ready.
    for (int i = 0; i < 500 && !w.ready; ++i) {
        w.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!w.ready) {
        st.SkipWithError("server did not start");
        return;
    }
    // Song 0 is the only track in the saved catalog.
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/song/0/big.mp3";
    for (auto _ : st) {
        tsup::RunResult r = tsup::run({"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url});
        // curl's -w prints the downloaded size, which must equal 52,428,800 bytes.
        if (r.out != std::to_string(50u << 20)) st.SkipWithError("short download");
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * (50 << 20));
}
// The run count is fixed at five because each download moves 50 MB.
BENCHMARK(BM_WifiDownload50MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
