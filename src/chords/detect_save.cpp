// Detection of one song's chords as a job of its own, run on whichever
// thread calls it: its result saved beside the song without ever replacing a
// chord file that appeared or changed while it ran.
#include "chords/detect_save.h"

#include <fcntl.h>
#include <unistd.h>

#include "chords/chord_name.h"
#include "core/state.h"
#include "core/write_new.h"

namespace {

bool write_file(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = state_write_all(fd, text);
    if (::close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

int chord_detect_publish(const std::string& path, const ChordSheet& sheet, int64_t mtime_before) {
    // A chord file made or edited meanwhile (the command-line tool, an import)
    // is the user's and wins; the caller reloads whatever is there.
    if (chord_mtime(path) != mtime_before) return kDetectSaved;
    // Its own temporary name, so a command-line save of the same song at the
    // same moment never shares a half-written file with this one.
    const std::string tmp = path + ".detect.part";
    if (!write_file(tmp, chords_text(sheet))) {
        ::unlink(tmp.c_str());
        return kDetectUnsaved;
    }
    bool moved;
    if (mtime_before == 0) {
        moved = state_move_if_absent(tmp, path);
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
    chords_keep_sections(file, detected);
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
