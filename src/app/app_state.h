// The one state object of the player: built once at start, passed by
// reference to every screen, tick and action. Main thread only, except the
// members whose comment names another thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "app/chord_views/chord_views.h"
#include "app/devices/devices.h"
#include "app/look/look.h"
#include "app/points/points.h"
#include "app/history/history.h"
#include "app/songs/songs.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/playback/playback.h"
#include "app/platform/platform.h"
#include "audio/player.h"
#include "chords/chord_settings.h"
#include "core/library.h"
#include "core/trash.h"
#include "device/device_browser.h"
#include "device/device_manager.h"
#include "device/kdeconnect.h"
#include "device/wifi_server.h"
#include "download/download_state.h"
#include "lyrics/lrc.h"

// Screens of the content area (values are stable).
enum class View : int32_t {
    Recent = 0,    // songs, newest first
    Songs = 1,     // all songs
    Artists = 2,   // songs ordered by artist
    Albums = 3,    // the album grid, or one opened album
    Playlist = 4,  // the songs of playlist_sel
    Device = 5,    // the device panel
    Download = 6,  // the downloader panel
    Trash = 7,     // the trash panel
};

// The song table's sort column and direction (view.toml).
struct SortPref {
    std::string column = "Album";  // header label of the sort column
    bool ascending = true;
    bool loaded = false;  // the file was read (or found missing) this run
};

// Per-area zoom input of one frame.
struct ZoomUi {
    float wheel = 0.0f;      // this frame's Ctrl+wheel amount
    float lines_acc = 0.0f;  // fractional accumulator of the lyric-lines zoom
    int32_t area = 0;        // zoom area under the mouse: 0 none, 1 songs, 2 albums, 3 dock, 4 lyrics
};

struct LibraryJob;  // start-up scan and length check (app/startup_scan.h)
struct StateSaver;  // ordered background writes of state files (app/state_saver.h)

struct AppState {
    Library library;
    Player player;
    MusicFonts fonts;

    SortPref sort_pref;
    // The order a sidebar view asked the table to show: the column label ("" =
    // none) and whether it is still to be applied (table_show_order).
    std::string sort_view_column;
    bool sort_view_pending = false;
    View view = View::Songs;

    // The queue: where the user started playing from.
    std::string queue_album;      // album key; empty when the queue is not an album
    int32_t queue_playlist = -1;  // playlist index; -1 when none

    // The album opened from the grid; an empty key means the grid is shown.
    std::string open_album_key;
    std::string open_album_title;
    std::string open_album_artist;
    std::string open_album_path;
    int32_t open_album_first = -1;

    ZoomUi zoom;
    float dock_drag = 0.0f;
    float lyrics_drag = 0.0f;
    double settings_save_at = 0.0;  // 0 = nothing pending
    std::string zoom_hud_text;
    double zoom_hud_time = -10.0;

    int32_t focus = -1;  // keyboard cursor row: an index into library.tracks
    bool table_dirty = false;
    std::set<std::string> selection;  // paths, so it survives re-sorting
    bool scroll_to_focus = false;
    int32_t current = -1;  // index of the loaded track; -1 when none
    char search[256] = {};
    bool shuffle = false;
    int32_t repeat = 0;  // 0 off, 1 loop the list, 2 loop the song
    std::string play_error;  // last "Can't play" message; cleared when a song starts
    int32_t playlist_sel = -1;

    // In and Out of the loaded song in seconds (In < 0, Out <= 0: unset),
    // looping between them, and the rest of the I/O editing mode.
    float io_in = -1.0f;
    float io_out = -1.0f;
    bool io_loop = false;
    IoState io;
    // Deleted songs, the requests the trash panel and the Delete key file,
    // and the toast with its Undo offer.
    TrashState trash;
    // Set by a catalog save of a delete or restore that failed on its worker.
    std::shared_ptr<std::atomic<bool>> trash_save_failed = std::make_shared<std::atomic<bool>>(false);
    PracticeUi practice;  // speed, transpose, count-in and click
    bool help_open = false;  // the help window is shown

    // Library views, transport and look
    // Display settings; the zoom values of the song list, album grid, chord
    // dock and lyrics are kept here and saved with them.
    ChordSettings chord_settings;
    // Read from disk once before the first use, so a zoom save never
    // overwrites the user's file with defaults.
    bool chord_settings_loaded = false;

    // Chords and lyrics of the loaded song, and the dock that shows them.
    LrcState lyrics;
    ChordUi chord_ui;
    ChordAnim chord_anim;
    LyricsUi lyrics_ui;    // lookups and glide of the lyrics
    DisplayUi display_ui;  // the Display window's page and geometry
    int32_t dock_rows = 3;  // bar-grid rows the dock shows this frame

    std::vector<int32_t> table_rows;  // visible song-table rows of this frame, in order
    // The album grid's tiles, rebuilt only when the library or search changed.
    std::shared_ptr<struct AlbumGridCache> album_cache;

    // Start-up work: the first scan and the length check run off the main
    // thread; the loop takes their results.
    std::shared_ptr<LibraryJob> library_job;
    bool library_job_started = false;  // started once, after the first frame
    double library_job_taken = 0.0;    // when the loop last took results
    std::shared_ptr<StateSaver> saver = std::make_shared<StateSaver>();
    double trim_at = 0.0;  // steady-clock time of the next heap trim (app/memory_trim.h); 0 = none

    // Songs coming in: imports, drops, Rescan, the chooser and the watcher
    // of the scan root (app/import.h); bulk Auto I/O runs of the tool.
    ImportState imports;
    NewSongsState new_songs;
    std::shared_ptr<AutoIoRun> autoio = std::make_shared<AutoIoRun>();  // shared with the worker waiting for the tool

    // Phones: detection and sends, the Wi-Fi server, KDE Connect and the panel.
    DeviceManager devices;
    WifiServer wifi;
    KdeConnect kde;
    DeviceBrowser device_browser;
    std::string device_sel;  // udid of the selected device; empty = the "WiFi Transfer" row
    char app_bundle[128] = "org.videolan.vlc-ios";  // app whose documents "Send to App" fills

    // Undo/redo of the shared points history and the backups popup.
    HistUi hist_ui;
    // The downloader: its options, and the state its workers share (they
    // keep it alive after the player lets go).
    SpDownloadConfig sp_config;
    std::shared_ptr<SpDownloadState> sp_state = std::make_shared<SpDownloadState>();

    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};
