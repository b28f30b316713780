// Waking the frame loop from other threads, and the loop's wait for events.
//
// GLFW 3.3 posts its empty event through Xlib from the calling thread. From
// a worker, that flush can read the window's own events (a close request)
// into Xlib's queue while the main thread sleeps on the X socket, which then
// stays quiet: the close waits for whatever event comes next. So workers
// never touch X: they write an eventfd, and the loop waits on that together
// with the X connection, on the main thread only.
#include "app/platform/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>

namespace {

std::atomic<unsigned long> g_wakes{0};
// Opened once, before the first window, and never closed: a worker's late
// wake after the window is gone writes into a counter nobody reads.
std::atomic<int> g_wake_fd{-1};

// Without an X connection (another GLFW platform) the loop falls back to
// GLFW's own wait, in slices this short, since only the main thread may post
// GLFW's empty event.
constexpr double kFallbackSliceSec = 0.02;

void drain_wakes(int fd) {
    uint64_t n = 0;
    if (fd >= 0) (void)!::read(fd, &n, sizeof n);
}

}  // namespace

void app_wake_open() {
    if (g_wake_fd.load() < 0) g_wake_fd.store(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

// Async-signal-safe: a lock-free counter and one write(2).
void app_wake() {
    g_wakes.fetch_add(1);
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    const uint64_t one = 1;
    (void)!::write(fd, &one, sizeof one);
}

unsigned long app_wake_count() { return g_wakes.load(); }

void app_wait_events(double timeout_sec) {
    const int fd = g_wake_fd.load();
    Display* x = glfwGetX11Display();
    if (timeout_sec <= 0.0) {
        drain_wakes(fd);
        glfwPollEvents();
        return;
    }
    if (!x || fd < 0) {
        glfwWaitEventsTimeout(std::min(timeout_sec, kFallbackSliceSec));
        drain_wakes(fd);
        return;
    }
    // Events Xlib already took off the socket leave it quiet: handle those
    // now instead of sleeping on it. Only this thread calls Xlib, so nothing
    // can slip in between this check and the wait.
    if (XEventsQueued(x, QueuedAfterFlush) == 0) {
        pollfd fds[2] = {{ConnectionNumber(x), POLLIN, 0}, {fd, POLLIN, 0}};
        timespec ts{};
        ts.tv_sec = time_t(timeout_sec);
        ts.tv_nsec = long((timeout_sec - double(ts.tv_sec)) * 1e9);
        // A signal ends the wait early (EINTR), as it should.
        (void)::ppoll(fds, 2, &ts, nullptr);
    }
    drain_wakes(fd);
    glfwPollEvents();
}
