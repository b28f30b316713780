// Wakes an idle frame loop when another program changes a state file, so
// its change shows at once rather than at the next idle timeout.
#include <sys/inotify.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "app/platform/platform.h"

void app_wake_on_change(const std::string& dir, const std::string& name) {
    static std::mutex mu;
    static std::set<std::pair<std::string, std::string>> watched;
    {
        std::lock_guard<std::mutex> g(mu);
        if (!watched.insert({dir, name}).second) return;
    }
    int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0) return;
    if (inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) < 0) {
        ::close(fd);
        return;
    }
    // One thread per watch, blocked in read() the rest of the time.
    std::thread([fd, name] {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return;
            bool ours = name.empty();
            for (ssize_t off = 0; off < n && !ours;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                ours = ev->len > 0 && name == ev->name;
                off += ssize_t(sizeof(inotify_event) + ev->len);
            }
            if (ours) app_wake();
        }
    }).detach();
}
