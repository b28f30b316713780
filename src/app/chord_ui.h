// The loaded song's chords in the player: the sheet and its bars, the
// per-frame chord tick that loads the chord file, follows changes on disk and
// starts background detection, and the view animation state.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "chords/chord_sheet.h"
#include "chords/sheet_bars.h"

struct AppState;

// Detection states shared with the worker.
enum ChordDetectState : int {
    kDetectIdle = 0,
    kDetectRunning = 1,
    kDetectSaved = 2,    // finished; the song's chord file is there to be read
    kDetectNothing = 3,  // finished: no chords found
    kDetectUnsaved = 4,  // finished: chords found, but the chord file could not be written
};

struct ChordUi {
    ChordSheet sheet;       // chords of the loaded song
    bool loaded = false;    // the chord file was read and has chords
    int32_t cur_chord = -1; // sounding chord, -1 none
    int32_t chords_for = -1;  // index of the song `sheet` belongs to
    // Path of that song: a song that only moved in the list (sorting,
    // deleting songs above it) keeps its sheet and gets its new index.
    std::string chords_song;
    std::string chord_path;   // the song's chord file
    int64_t chord_mtime = 0;  // modification time of that file when read
    double next_check = 0.0;  // interface clock of the next modification check
    std::vector<SheetBar> bars;
    float bars_for = -1.0f;  // song length the bars were built for
    int32_t cur_bar = -1;
    float pos = 0.0f;  // playback position this frame, seconds
    std::vector<int32_t> roots;  // root pitch class of every chord as written, -1 unparsed
    bool settings_open = false;
    std::vector<double> tap_times;
    // The Song page's key, tempo, meter and downbeat while they wait to be
    // saved: another program was editing the sheet. The chord tick saves them
    // onto what the file then holds as soon as the sheet is free.
    bool song_pending = false;
    std::string song_pending_for;  // the song they belong to
    ChordSheet song_fields;
    // Written by the detection worker, which keeps its own reference, so a
    // late finish never reaches a destroyed state.
    std::shared_ptr<std::atomic<int>> detect_state = std::make_shared<std::atomic<int>>(kDetectIdle);
    std::string detect_path;  // song of the last detection started
};

// Animation of the chord views.
struct ChordAnim {
    float lens_pos[4] = {};  // x0, y0, x1, y1 of the bar grid's lens
    float lens_vel[4] = {};
    bool lens_shown = false;  // drawn in the previous frame
    bool lens_moving = false; // still gliding toward its bar
    int32_t rise_chord = -1;  // last current chord seen
    double rise_time = -10.0; // when it changed
    float lyric_bg[3] = {1.0f, 1.0f, 1.0f};
};

// Every frame after the lyrics tick: loads the playing song's chords, notices
// edits on disk within a second, starts automatic detection once the song is
// ready, and finds the current chord and bar.
void update_app_chords(AppState& state);
// Starts detecting `song_path` on a worker; refused (false) while a
// detection runs. The worker saves the result beside the song.
bool chord_detect_start(AppState& state, const std::string& song_path);
// The worker's whole job, run on the calling thread: read what the chord file
// holds, detect, keep what the user wrote (chord_detect_keep), then save
// unless the file appeared or changed meanwhile. Returns the final state.
int chord_detect_run(const std::string& song_path, DetMethod method = DetMethod::full);
// What a detection keeps of the song's chord file: its sections (detection
// makes none) and, when the file has no chords yet, its key, tempo, meter
// and downbeat where they are set.
void chord_detect_keep(const ChordSheet& file, bool file_has_chords, ChordSheet& detected);
// Writes a sheet to its chord file unless that file no longer has the
// modification time `mtime_before` (0: it must still be absent). Returns
// kDetectSaved when the file now holds the sheet or a newer one, and
// kDetectUnsaved when it could not be written.
int chord_detect_publish(const std::string& chord_path, const ChordSheet& sheet, int64_t mtime_before);
// The chord views still move while the song stands still (the lens gliding,
// the Now card rising), so an idle loop keeps drawing. `now` is ImGui's clock.
bool chord_views_moving(const AppState& state, double now);
