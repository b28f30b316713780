#pragma once
#include <atomic>
#include <cstdint>
#include <imgui.h>
#include <memory>
#include <string>

#include "audio/waveform_peaks.h"
#include "core/length_cache.h"

// The seek bar as the loaded song's waveform: the overview of the whole song,
// its peaks taken from the cache on the first frame or computed by a worker
// of low priority while the song plays, and a zoomed detail of a few seconds
// around an In or Out point while it is dragged or after Ctrl+wheel over it.

struct AppState;

// One computation of a song's peaks, shared by the frame and its worker.
struct WaveJob {
    std::string path;       // the song, as the worker was handed it
    FileStamp stamp;        // its file when the job began
    std::string cache_dir;  // where the overview goes ("" keeps it in memory)
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};  // the fields below are the worker's until then
    bool ok = false;
    WavePeaks overview, detail;
    double cpu_sec = 0;  // the CPU time of the worker's decode, all its parts
};

struct WaveUi {
    std::string path;              // the song the peaks below belong to
    WavePeaks overview;            // empty until ready
    WavePeaks detail;              // for the zoom; empty until asked for and ready
    bool failed = false;           // the song could not be decoded for peaks
    std::shared_ptr<WaveJob> job;  // the running worker, until collected
    // The zoomed detail: shown while a handle is dragged, or after Ctrl+wheel
    // over a handle until the pointer leaves it.
    int zoom_side = -1;      // -1 none, 0 In, 1 Out (Ctrl+wheel)
    float zoom_span = 4.0f;  // seconds shown
    // What happened, for the trace and the tests.
    uint32_t cache_hits = 0;
    uint32_t decodes = 0;
};

// Every frame: follows the loaded song; takes a cached overview at once,
// else starts a worker; collects a finished worker.
void wave_follow(AppState& state);
// Starts a worker for the zoom's detail when it is missing.
void wave_want_detail(AppState& state);
// Stops a running worker (it finishes on its own; nothing waits for it).
void wave_cancel(WaveUi& wave);

// The seek bar at (x, y) of the window, w x h: the waveform (a plain track
// until it is ready), the played part and the playhead. Writes `value` and
// returns true while held, like seek_bar.
bool wave_seek_bar(AppState& state, double& value, double max, float x, float y, float w, float h);
// Draws peaks into [x0, x1] x [y0, y1] for times t0..t1: columns that end
// before `split` in `played`, the rest in `colour`.
void wave_draw_peaks(ImDrawList* list, const WavePeaks& peaks, float x0, float y0, float x1, float y1, double t0,
                     double t1, double split, ImU32 played, ImU32 colour);
// The zoomed detail above the bar at (x, y) of the window, w wide, when a
// handle is dragged or was Ctrl+wheeled (`hover_side`: the handle under the
// pointer this frame, -1 none).
void draw_wave_zoom(AppState& state, float x, float y, float w, int hover_side);

// The loaded song's beats from its chord sheet: one beat every `beat`
// seconds through `origin` (its downbeat, else its first chord). False
// without a tempo.
bool wave_beats(const AppState& state, double& beat, double& origin);
