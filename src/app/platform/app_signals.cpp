#include "app/platform/platform.h"

#include <SDL.h>
#include <signal.h>

#include <atomic>

namespace {

std::atomic<bool> g_close{false};

// Only sets the flag and wakes the frame loop, which does the closing. The
// signal may land on any thread, so interrupting the main thread's wait
// cannot be counted on.
void on_signal(int) {
    g_close.store(true);
    app_wake();
}

}  // namespace

void app_signals_install() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: the loop's wait must return at once. SA_RESETHAND: a
    // second signal takes the default action (the process ends).
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool app_signal_close() { return g_close.load(); }
