// A close request is never lost. Workers wake the frame loop without a word
// to the X server (from a worker, Xlib's flush can take the window's own
// events off the socket while the loop sleeps on it), and a close Xlib
// already holds is handled without sleeping. Then the real player under
// Xvfb, started on a fresh library so that its first scan runs (workers
// waking the loop all the while), is sent the window manager's close message
// at random moments of that scan, again and again; every time the window
// goes within a second.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/platform.h"
#include "core/length_cache.h"
#include "support/app_support.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Windows come and go under the test's feet; a request about one that just
// went is no failure here.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct XClient {
    Display* d = nullptr;
    explicit XClient(const std::string& name) : d(XOpenDisplay(name.c_str())) {}
    ~XClient() {
        if (d) XCloseDisplay(d);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
};

// The player's shown top-level window, or 0.
Window shown_player_window(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
        char* name = nullptr;
        if (XFetchName(d, kids[i], &name) && name) {
            if (std::string(name) == "Lumora Music") found = kids[i];
            XFree(name);
        }
    }
    if (kids) XFree(kids);
    return found;
}

bool wait_until(const std::function<bool()>& ok, int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (ok()) return true;
    return false;
}

std::string pending_scan(const std::string& lengths) { return length_cache_load(lengths).scan_pending; }

Window wait_for_window(Display* d, int timeout_ms) {
    auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (; Clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        if (Window w = shown_player_window(d)) return w;
    return 0;
}

// What a window manager sends when the user clicks the close button.
void send_close(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

// Waits for `w` to be destroyed (StructureNotify selected on it; the window
// is unmapped and mapped again while it starts, so only its end counts);
// the seconds it took, or -1 past the timeout.
double wait_gone(Display* d, Window w, Clock::time_point since, double timeout_s) {
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if ((e.type == UnmapNotify && e.xunmap.window == w) ||
                (e.type == DestroyNotify && e.xdestroywindow.window == w))
                return std::chrono::duration<double>(Clock::now() - since).count();
        }
        double left = timeout_s - std::chrono::duration<double>(Clock::now() - since).count();
        if (left <= 0) return -1;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, std::max(1, int(left * 1000)));
    }
}

}  // namespace

// The player's window in this process, on a private X server.
struct OwnWindow {
    tsup::XServer x;
    std::unique_ptr<tsup::ScopedEnv> display, wayland;
    GLFWwindow* w = nullptr;
    OwnWindow() {
        display = std::make_unique<tsup::ScopedEnv>("DISPLAY", x.display());
        wayland = std::make_unique<tsup::ScopedEnv>("WAYLAND_DISPLAY", std::nullopt);
        if (!x.display().empty()) w = create_music_window();
        if (w) app_wait_events(0);  // what the start left waiting
    }
    ~OwnWindow() {
        if (w) destroy_music_window(w);
    }
    double timed_wait(double timeout) {
        auto t0 = Clock::now();
        app_wait_events(timeout);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
};

TEST(CloseRequest, AWorkersWakeEndsTheWaitWithoutAnyXRequest) {
    OwnWindow own;
    ASSERT_NE(own.w, nullptr);
    Display* d = glfwGetX11Display();
    ASSERT_NE(d, nullptr);
    const unsigned long serial = XNextRequest(d);
    std::thread worker(app_wake);
    worker.join();
    EXPECT_EQ(XNextRequest(d), serial) << "a wake from a worker went to the X server";
    EXPECT_LT(own.timed_wait(5.0), 1.0) << "the wake did not end the wait";
    // Woken before the wait began or during it: both end it.
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        app_wake();
    });
    const double waited = own.timed_wait(5.0);
    late.join();
    EXPECT_GE(waited, 0.05);
    EXPECT_LT(waited, 1.0);
    // Nothing to wake for: the whole timeout.
    EXPECT_GE(own.timed_wait(0.2), 0.15);
}

TEST(CloseRequest, ACloseXlibAlreadyHoldsIsTakenWithoutSleeping) {
    OwnWindow own;
    ASSERT_NE(own.w, nullptr);
    XSetErrorHandler(ignore_x_error);
    XClient other(own.x.display());
    ASSERT_NE(other.d, nullptr);
    send_close(other.d, glfwGetX11Window(own.w));
    // As a flush on another thread would: the message is read off the
    // socket into Xlib's queue, so the socket itself stays quiet.
    Display* d = glfwGetX11Display();
    for (int i = 0; i < 200 && XEventsQueued(d, QueuedAfterReading) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(XEventsQueued(d, QueuedAlready), 0);
    EXPECT_LT(own.timed_wait(5.0), 1.0);
    EXPECT_TRUE(glfwWindowShouldClose(own.w));
}

TEST(CloseRequest, EveryCloseDuringAFirstScanClosesTheWindowWithinASecond) {
    tsup::XServer x;
    ASSERT_FALSE(x.display().empty());
    XSetErrorHandler(ignore_x_error);
    XClient xc(x.display());
    ASSERT_NE(xc.d, nullptr);

    tsup::TempDir root;
    // The songs every run scans: hard links to small WAV files, each made to
    // take a little longer to read so the scan spans the moments tried.
    const int kSongs = 60;
    const std::string master = root / "tone.wav";
    tsup::write_wav_const(master, 8000, 8000, 0.2);

    const int kRuns = 100;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> moment_ms(0, 800);
    std::vector<double> took;
    int cut_short = 0;  // closes that came before the scan had read every song
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string home = root / ("h" + std::to_string(run));
        const std::string music = home + "/Music";
        fs::create_directories(music);
        for (int i = 0; i < kSongs; ++i)
            ASSERT_EQ(::link(master.c_str(), (music + "/s" + std::to_string(i) + ".wav").c_str()), 0);
        tsup::Background app({LUMORA_APP_BIN},
                             {{"HOME", home},
                              {"XDG_DATA_HOME", home + "/.local/share"},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"DISPLAY", x.display()},
                              {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"},
                              {"LUMORA_TEST_SCAN_PACE_US", "30000"}},
                             {"WAYLAND_DISPLAY"}, home + "/app");
        ASSERT_TRUE(app.started());
        const Window w = wait_for_window(xc.d, 30000);
        ASSERT_NE(w, 0u) << app.err();
        XSelectInput(xc.d, w, StructureNotifyMask);
        XSync(xc.d, False);
        // The scan marks itself on disk as it begins (after the first frame).
        const std::string lengths = home + "/.lumoramusic/lengths.toml";
        ASSERT_TRUE(wait_until([&] { return tsup::exists(lengths) && pending_scan(lengths) == music; }, 30000))
            << app.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(rng)));
        const Clock::time_point sent = Clock::now();
        send_close(xc.d, w);
        const double secs = wait_gone(xc.d, w, sent, 10.0);
        EXPECT_GE(secs, 0.0) << "the close request was lost";
        EXPECT_LT(secs, 1.0) << "the window took " << secs << " s to close";
        took.push_back(secs < 0 ? 10.0 : secs);
        ASSERT_EQ(app.wait(20), 0) << app.err();
        // Still marked: the close came before the scan had read every song.
        if (pending_scan(lengths) == music) ++cut_short;
        fs::remove_all(home);
    }
    std::sort(took.begin(), took.end());
    std::printf("close to window gone over %d runs: median %.3f s, slowest %.3f s; %d closed mid-scan\n", kRuns,
                took[took.size() / 2], took.back(), cut_short);
    // The moments tried must fall inside the scan for the test to mean anything.
    EXPECT_GE(cut_short, kRuns / 2) << "most closes came after the scan had ended";
}
