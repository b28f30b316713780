// Background chord detection of the playing song: one worker at a time, its
// result saved beside the song without ever replacing a chord file that
// appeared or changed while it ran.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/chord_views/chord_views.h"

namespace {

bool write_whole(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t off = 0;
    bool ok = true;
    while (ok && off < text.size()) {
        ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) off += size_t(n);
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// Moves `from` to `to` only while `to` does not exist. Hard links first (one
// atomic step on every Linux file system that has them), then a rename that
// refuses to replace, then, where neither exists, a check and a rename.
bool move_if_absent(const std::string& from, const std::string& to) {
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

}  // namespace

int chord_detect_publish(const std::string& path, const ChordSheet& sheet, int64_t mtime_before) {
    // A chord file made or edited meanwhile (the command-line tool, an import)
    // is the user's and wins; the caller reloads whatever is there.
    if (chord_mtime(path) != mtime_before) return kDetectSaved;
    // Its own temporary name, so a command-line save of the same song at the
    // same moment never shares a half-written file with this one.
    const std::string tmp = path + ".detect.part";
    if (!write_whole(tmp, chords_text(sheet))) {
        ::unlink(tmp.c_str());
        return kDetectUnsaved;
    }
    bool moved;
    if (mtime_before == 0) {
        moved = move_if_absent(tmp, path);
        if (!moved && chord_mtime(path) != 0) {
            ::unlink(tmp.c_str());
            return kDetectSaved;  // another writer got there first
        }
    } else {
        moved = chord_mtime(path) == mtime_before && ::rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!moved) ::unlink(tmp.c_str());
    return moved ? kDetectSaved : kDetectUnsaved;
}

void chord_detect_keep(const ChordSheet& file, bool file_has_chords, ChordSheet& detected) {
    if (!file.sections.empty()) detected.sections = file.sections;
    if (file_has_chords) return;
    // A file without chords holds what the user typed so far (a key, a
    // tempo), which knows better than the detector.
    if (!file.key.empty()) detected.key = file.key;
    if (file.bpm > 0) {
        detected.bpm = file.bpm;
        detected.meter = file.meter;
        detected.downbeat = file.downbeat;
    }
}

int chord_detect_run(const std::string& song, DetMethod method) {
    const std::string path = chords_path(song);
    // The time first: an edit after it, even during the read, is noticed.
    const int64_t before = chord_mtime(path);
    ChordSheet file;
    const bool file_has_chords = before != 0 && chords_load(path, file);
    ChordSheet sheet;
    if (!chords_detect(song, sheet, method)) return kDetectNothing;
    chord_detect_keep(file, file_has_chords, sheet);
    return chord_detect_publish(path, sheet, before);
}

bool chord_detect_start(AppState& s, const std::string& song) {
    ChordUi& c = s.chord_ui;
    int expected = c.detect_state->load();
    // Two detections of one song would race for its chord file.
    if (expected == kDetectRunning || !c.detect_state->compare_exchange_strong(expected, kDetectRunning))
        return false;
    c.detect_path = song;
    std::shared_ptr<std::atomic<int>> state = c.detect_state;
    app_trace_mark("chord detection started");
    const DetMethod method = s.chord_settings.detect_basic ? DetMethod::basic : DetMethod::full;
    std::thread([state, song, method] {
        // Below the frame loop and the audio in priority: on a busy machine
        // the music and the window stay smooth while this takes longer.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        int result = chord_detect_run(song, method);
        state->store(result);
        app_trace_mark("chord detection finished");
        app_wake();
    }).detach();
    return true;
}
