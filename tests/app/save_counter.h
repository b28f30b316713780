// Counting saves of a state file in tests: state files are written to a
// temporary and renamed over, so each save is one move into the folder.
#pragma once
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

// Counts the saves of `name` in `dir` from its construction on.
class SaveCounter {
public:
    SaveCounter(const std::string& dir, const std::string& name) : name_(name) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0) ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~SaveCounter() {
        if (fd_ >= 0) ::close(fd_);
    }
    int count() {
        alignas(inotify_event) char buf[65536];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                if ((ev->mask & IN_MOVED_TO) && ev->len && name_ == ev->name) ++count_;
                off += ssize_t(sizeof(inotify_event) + ev->len);
            }
        }
        return count_;
    }

private:
    int fd_ = -1;
    int count_ = 0;
    std::string name_;
};
