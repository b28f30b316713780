/*
 * Gives freed heap back to the system with malloc_trim: memory_trim_soon sets trim_at five seconds
 * ahead, each call pushing it back; memory_trim_tick, each frame, clears it once reached and trims
 * on a detached thread at niceness 10.
 */
#include "app/platform/platform.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"

namespace {

constexpr double kDelaySec = 5.0;

double now_sec() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void memory_trim_soon(AppState& s) { s.trim_at = now_sec() + kDelaySec; }

void memory_trim_tick(AppState& s) {
    if (s.trim_at == 0.0 || now_sec() < s.trim_at) return;
    s.trim_at = 0.0;
    std::thread([] {
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
        malloc_trim(0);
    }).detach();
}
