/*
 * Collects timing figures for one run when LUMORA_TRACE is set, non-empty and not starting with
 * '0', and prints them to stderr. app_trace_start must run first: it decides whether tracing is on
 * and sets the entry time that marks and the first frame are measured from. app_trace_frame folds
 * each frame's wall and CPU seconds into whole-run maxima and into span maxima; app_trace_mark
 * prints and resets the span ones. app_trace_report prints both at exit. All state sits in one
 * global with no locking.
 */
#include "app/platform/platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>

#include "core/duration.h"

namespace {

using Clock = std::chrono::steady_clock;

// Durations are in seconds; the *_at fields hold the frame number the matching maximum was seen
// on.
struct Trace {
    bool on = false;
    Clock::time_point t0;
    // Counts the first frame too, so reported frame numbers start at 1 even though frame 1 never
    // enters a maximum.
    long frames = 0;
    double longest = 0.0;
    long longest_at = 0;
    double longest_cpu = 0.0;
    long longest_cpu_at = 0;
    double span_longest = 0.0;      // longest frame since the last mark
    double span_longest_cpu = 0.0;  // and the most main-thread CPU one frame used
};

Trace g_trace;

// User plus system time of the whole process, all threads, in milliseconds; e.g. 1 s user and
// 250000 µs system gives 1000 + 250 = 1250 ms.
double cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

}  // namespace

void app_trace_start() {
    const char* v = std::getenv("LUMORA_TRACE");
    g_trace.on = v && *v && *v != '0';
    g_trace.t0 = Clock::now();
    if (g_trace.on) std::fprintf(stderr, "trace: pid %d\n", int(getpid()));
}

void app_trace_mark(const char* what) {
    if (!g_trace.on) return;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_trace.t0).count();
    std::fprintf(stderr, "trace: %s at %.1f ms (process CPU %.1f ms)\n", what, ms, cpu_ms());
    std::fprintf(stderr, "trace: span longest %.1f ms (CPU %.1f ms)\n", g_trace.span_longest * 1000.0,
                 g_trace.span_longest_cpu * 1000.0);
    // Reset after printing, so the next mark's span covers only the frames since this one.
    g_trace.span_longest = g_trace.span_longest_cpu = 0.0;
}

// Seconds of CPU for the calling thread only; the difference of two readings is what one stretch
// of work cost that thread.
double app_trace_thread_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void app_trace_frame(double work_sec, double cpu_sec) {
    if (!g_trace.on) return;
    if (++g_trace.frames == 1) {
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - g_trace.t0).count();
        std::fprintf(stderr, "trace: first frame %.1f ms (process CPU %.1f ms)\n", ms, cpu_ms());
        return;  // the first frame builds the font atlas; it is counted above
    }
    // Frames over 50 ms are also printed one by one; e.g. work_sec 0.062 prints "62.0 ms".
    if (work_sec > 0.05)
        std::fprintf(stderr, "trace: slow frame %ld: %.1f ms (main thread CPU %.1f ms)\n", g_trace.frames,
                     work_sec * 1000.0, cpu_sec * 1000.0);
    if (work_sec > g_trace.span_longest) g_trace.span_longest = work_sec;
    if (cpu_sec > g_trace.span_longest_cpu) g_trace.span_longest_cpu = cpu_sec;
    if (cpu_sec > g_trace.longest_cpu) {
        g_trace.longest_cpu = cpu_sec;
        g_trace.longest_cpu_at = g_trace.frames;
    }
    if (work_sec > g_trace.longest) {
        g_trace.longest = work_sec;
        g_trace.longest_at = g_trace.frames;
    }
}

void app_trace_report() {
    if (!g_trace.on) return;
    std::fprintf(stderr, "trace: longest frame %.1f ms (frame %ld of %ld)\n", g_trace.longest * 1000.0,
                 g_trace.longest_at, g_trace.frames);
    // Covers only the frames since the last mark, not the whole run.
    std::fprintf(stderr, "trace: span longest %.1f ms (CPU %.1f ms)\n", g_trace.span_longest * 1000.0,
                 g_trace.span_longest_cpu * 1000.0);
    std::fprintf(stderr, "trace: longest frame CPU %.1f ms (frame %ld)\n", g_trace.longest_cpu * 1000.0,
                 g_trace.longest_cpu_at);
    std::fprintf(stderr, "trace: song lengths measured %llu, decoded %llu\n",
                 (unsigned long long)duration_measure_count(), (unsigned long long)duration_decode_count());
}
