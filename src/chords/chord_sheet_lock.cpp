// The per-song edit lock of chord sheets: one byte of the lock file
// "history/chords.lock" (beside the history lock) per song, taken with an
// open-file-description lock, which excludes other processes and other
// threads of this one alike. Two songs rarely share a byte; when they do,
// their edits merely wait for each other.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "chords/chord_sheet.h"
#include "core/file_names.h"
#include "core/state.h"

ChordsLock::ChordsLock(const std::string& audio_path, bool wait) {
    std::string dir = state_home() + "/history";
    state_mkdirs(dir);
    fd = ::open((dir + "/chords.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // no lock file (unwritable state folder): go on unlocked
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(name_hash64(audio_path) % (1u << 20));
    fl.l_len = 1;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno == EINTR) continue;
        busy = errno == EAGAIN || errno == EACCES;
        break;
    }
    if (busy) {
        ::close(fd);
        fd = -1;
    }
}

ChordsLock::~ChordsLock() {
    if (fd >= 0) ::close(fd);
}
