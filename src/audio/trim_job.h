// A trim, save-copy or restore job of the player: the record its worker and
// the frame share, and the worker's part (no interface in it).
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/part_focus.h"

enum class IoJobKind : int32_t {
    Replace = 0,  // trim the song to its points, keeping the original
    NewCopy = 1,  // save the span as a new song beside it
    Restore = 2,  // put a saved original back
};

// The files that travel with a song: its chord sheet and its synced lyrics.
enum class IoSide : int32_t { Chords, Lyrics };

// A side file the worker wrote (`from`), to be moved into place beside the
// job's song when it commits.
struct IoMove {
    std::string from;
    IoSide side = IoSide::Chords;
};

// One job, shared by the main thread and its worker. The worker reads the
// inputs, writes `ok` and `moves`, and sets `done` last (release); the main
// thread reads them only after seeing `done` (acquire).
struct IoJob {
    std::atomic<bool> done{false};
    bool ok = false;
    IoJobKind kind = IoJobKind::Replace;
    std::string src;                  // the song
    std::string dst;                  // the file the worker writes (a ".part" name beside the song)
    std::string backup;               // where the untouched song is copied first; "" = no copy
    std::string title;                // title tag of a new copy
    float in = 0, out = 0;            // span, seconds
    float fade_in = 0, fade_out = 0;  // seconds; 0 when the point is not set
    bool to_out = false;              // the span ends at an Out point (else at the song's end)
    std::vector<IoMove> moves;        // side files to put in place on commit
    uint32_t duration = 0;            // whole seconds of the new file; 0 = unknown
    int speed_pct = 100;              // practice speed and transpose baked into a copy
    int semitones = 0;
    int cents = 0;     // fine tuning baked into a copy
    FocusMix focus{};  // part focus baked into a copy
};

// The worker's part of a job, on the calling thread: the cut or copy, the
// side files, and on failure the removal of what it wrote. Sets ok, then done.
void io_job_work(IoJob& job);
// Where a side file of `song` lives.
std::string io_side_path(IoSide side, const std::string& song);
