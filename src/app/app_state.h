// The one state object of the player: built once at start, passed by
// reference to every screen, tick and action. It holds the features' parts;
// each part's header says what it keeps. Main thread only, except the members
// whose comment names another thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/history/history.h"
#include "app/library_views/library_views.h"
#include "app/look/look.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/platform/platform.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "app/sections/sections.h"
#include "app/songs/songs.h"
#include "app/waveform/waveform.h"
#include "core/library.h"
#include "core/state_saver.h"
#include "core/trash.h"
#include "lyrics/lrc.h"

struct Phones;     // app/devices/devices.h
struct Downloads;  // app/downloads/downloads.h
struct LibraryJob;

struct AppState {
    Library library;
    Playback playback;   // the engine, the playing song, the queue
    LibraryViews views;  // view, order, search, album, cursor, selection
    MusicFonts fonts;
    ZoomUi zoom;
    bool help_open = false;  // the help window is shown

    // In and Out of the loaded song in seconds (In < 0, Out <= 0: unset),
    // looping between them, and the rest of the I/O editing mode.
    float io_in = -1.0f;
    float io_out = -1.0f;
    bool io_loop = false;
    IoState io;
    PracticeUi practice;  // speed, transpose, count-in and click
    WaveUi wave;          // the loaded song's waveform on the seek bar
    SectionsUi sections;  // the sections strip: edits waiting to be saved, drags, menus

    // Deleted songs, the requests the trash panel and the Delete key file,
    // and the toast with its Undo offer.
    TrashState trash;
    // Set by a catalog save of a delete or restore that failed on its worker.
    std::shared_ptr<std::atomic<bool>> trash_save_failed = std::make_shared<std::atomic<bool>>(false);

    // Chords and lyrics of the loaded song, the dock that shows them and the
    // display settings of both.
    DisplaySettings display;
    LrcState lyrics;
    ChordUi chord_ui;
    ChordAnim chord_anim;
    LyricsUi lyrics_ui;    // lookups and glide of the lyrics
    DisplayUi display_ui;  // the Display window and the dock's splitters

    // Start-up work: the first scan and the length check run off the main
    // thread; the loop takes their results.
    std::shared_ptr<LibraryJob> library_job;
    bool library_job_started = false;  // started once, after the first frame
    double library_job_taken = 0.0;    // when the loop last took results
    std::shared_ptr<StateSaver> saver = std::make_shared<StateSaver>();
    double trim_at = 0.0;  // steady-clock time of the next heap trim; 0 = none

    // Songs coming in: imports, drops, Rescan, the chooser and the watcher
    // of the scan root; bulk Auto I/O runs of the tool.
    ImportState imports;
    NewSongsState new_songs;
    std::shared_ptr<AutoIoRun> autoio = std::make_shared<AutoIoRun>();  // shared with the worker waiting for the tool

    std::unique_ptr<Phones> phones;        // never null
    HistUi hist_ui;                        // undo/redo of the shared points history and the backups popup
    std::unique_ptr<Downloads> downloads;  // never null

    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};
