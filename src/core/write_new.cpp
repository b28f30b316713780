#include "core/write_new.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

bool write_fd(int fd, const std::string& text) {
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += static_cast<size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

bool state_write_new(const std::string& path, const std::string& content) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return false;
    // A name of its own, so two writers never share a half-written file.
    static std::atomic<unsigned> serial{0};
    const std::string tmp = path + ".new." + std::to_string(::getpid()) + "." + std::to_string(serial++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_fd(fd, content);
    if (::close(fd) != 0) ok = false;
    if (ok) ok = state_move_if_absent(tmp, path);
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

// Moves `from` to `to` only while `to` does not exist: a hard link first (one
// atomic step where links exist), then a rename that refuses to replace, and
// on file systems with neither (FAT on a music stick) a check and a rename.
bool state_move_if_absent(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}
