// State of the I/O editing mode and of its trim, save-copy and restore jobs,
// owned by AppState as its `io` member. Main thread only, except the job
// record, which a worker fills (see IoJob).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/part_focus.h"
#include "core/io_settings.h"
#include "core/originals.h"
#include "core/points.h"
#include "core/points_edit.h"

// One point change, for undo and redo.
struct IoEdit {
    float old_in = -1, old_out = -1;
    float new_in = -1, new_out = -1;
};

// The undo and redo stacks of one song.
struct IoUndoState {
    std::string undo_path;
    std::vector<IoEdit> undo;
    std::vector<IoEdit> redo;
};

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
    std::string src;     // the song
    std::string dst;     // the file the worker writes (a ".part" name beside the song)
    std::string backup;  // where the untouched song is copied first; "" = no copy
    std::string title;   // title tag of a new copy
    float in = 0, out = 0;            // span, seconds
    float fade_in = 0, fade_out = 0;  // seconds; 0 when the point is not set
    std::vector<IoMove> moves;        // side files to put in place on commit
    uint32_t duration = 0;            // whole seconds of the new file; 0 = unknown
    int speed_pct = 100;              // practice speed and transpose baked into a copy
    int semitones = 0;
    FocusMix focus{};                 // part focus baked into a copy
};

struct IoState {
    bool active = false;      // I/O editing mode is on
    std::string path;         // the song whose points io_in/io_out hold
    std::string message;      // the status after the points in the I/O row

    std::string undo_path;    // the song the two stacks below belong to
    std::vector<IoEdit> undo;
    std::vector<IoEdit> redo;
    std::map<std::string, IoUndoState> undo_by_song;  // other songs' stacks, until exit

    IoStore store;            // every song's points, as last read or written
    std::string store_text;   // the file's text `store` was read from or written as
    std::string store_path;   // empty until the first tick loads everything
    IoFileStamp store_stamp;  // the points file as last seen

    std::shared_ptr<IoJob> job;  // the running job, until collected
    // Set by a job's catalog save that failed (app/catalog_save.h).
    std::shared_ptr<std::atomic<bool>> catalog_failed = std::make_shared<std::atomic<bool>>(false);

    bool dragging = false;    // an In or Out handle is held
    float drag_saved_in = -1, drag_saved_out = -1;
    float drag_grab = 0;      // point minus pointer time when grabbed: no jump on a grab

    // Fade lengths and phone-cut options, saved to io_settings.toml
    // (settings.path is empty until the first tick).
    IoSettings settings;

    IoOriginals originals;
    std::string originals_path;

    bool export_request = false;  // open the save-copy popup on the next draw
    bool export_open = false;     // the popup is open this frame
    char clip_name[128] = {};
    bool clip_practice = false;   // bake the song's speed and transpose into the copy

    // A save that failed: not tried again until the points change once more.
    std::string failed_path;
    IoSaved failed_points;
};
