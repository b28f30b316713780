// A zero-filled .mp3 (a preallocated file a download never filled) must not
// be read whole for its length: the search for frames stops after a bounded
// amount of data without one, so memory and time stay small whatever the
// file's size.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "core/duration.h"
#include "core/track.h"
#include "support/support.h"

namespace {

struct Cost {
    bool finished = false;
    uint32_t secs = 1;
    long max_rss_kb = 0;
    double wall_s = 0;
};

// Measures the file in a child process (its peak memory is then its own),
// which a watchdog ends after `limit_s`.
Cost measure_in_child(const std::string& path, int limit_s) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(unsigned(limit_s));
        uint32_t secs = estimate_mp3_duration(path);
        Track t = track_from_file(path);
        struct rusage ru {};
        ::getrusage(RUSAGE_SELF, &ru);
        char buf[64];
        int n = std::snprintf(buf, sizeof buf, "%u %u %ld", secs, t.duration, ru.ru_maxrss);
        if (::write(fds[1], buf, size_t(n)) != n) ::_exit(2);
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[64] = {};
    ssize_t got = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Cost c;
    c.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    unsigned a = 1, b = 1;
    c.finished = got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                 std::sscanf(buf, "%u %u %ld", &a, &b, &c.max_rss_kb) == 3;
    c.secs = a == b ? a : 1;
    return c;
}

}  // namespace

// Each file is 8 GiB, mostly holes: nothing is written there, and reading it
// all would take far longer than the watchdog allows.
TEST(DurationSparse, ZeroFilledFilesAreNotReadWhole) {
    tsup::TempDir d;
    struct Case {
        const char* name;
        double audio_s;  // seconds of real audio at the start (a half-finished download); 0 = none
    } cases[] = {
        {"zeros.mp3", 0}, {"zeros.m4a", 0}, {"zeros.flac", 0}, {"half.mp3", 3}, {"half.flac", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = d / c.name;
        if (c.audio_s > 0) tsup::make_tone(path, c.audio_s);
        int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(8) << 30), 0);
        ::close(fd);
        Cost cost = measure_in_child(path, 120);
        ASSERT_TRUE(cost.finished) << "the length was still being looked for after 120 s";
        EXPECT_EQ(cost.secs, uint32_t(c.audio_s)) << "the length of the audio there is";
        EXPECT_LT(cost.max_rss_kb, 256 * 1024) << "peak memory " << cost.max_rss_kb << " KiB";
        std::printf("  %s: %.2f s, peak %ld KiB\n", c.name, cost.wall_s, cost.max_rss_kb);
    }
}
