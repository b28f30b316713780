// A chord detection's whole job: read the song's chord file, detect, keep
// what the user wrote, save unless the file changed meanwhile. No thread of
// its own: the player runs it on a worker, the tool in its command.
#pragma once
#include <cstdint>
#include <string>

#include "chords/chord_sheet.h"

// Detection states shared with the worker.
enum ChordDetectState : int {
    kDetectIdle = 0,
    kDetectRunning = 1,
    kDetectSaved = 2,    // finished; the song's chord file is there to be read
    kDetectNothing = 3,  // finished: no chords found
    kDetectUnsaved = 4,  // finished: chords found, but the chord file could not be written
};

// The worker's whole job, run on the calling thread: read what the chord file
// holds, detect, keep what the user wrote (chord_detect_keep), then save
// unless the file appeared or changed meanwhile. Returns the final state.
int chord_detect_run(const std::string& song_path, DetMethod method = DetMethod::full);
// What a detection keeps of the song's chord file: the sections the user
// made (detected ones give way to the new detection's) and, when the file has no chords yet, its key, tempo, meter
// and downbeat where they are set.
void chord_detect_keep(const ChordSheet& file, bool file_has_chords, ChordSheet& detected);
// Writes a sheet to its chord file unless that file no longer has the
// modification time `mtime_before` (0: it must still be absent). Returns
// kDetectSaved when the file now holds the sheet or a newer one, and
// kDetectUnsaved when it could not be written.
int chord_detect_publish(const std::string& chord_path, const ChordSheet& sheet, int64_t mtime_before);
