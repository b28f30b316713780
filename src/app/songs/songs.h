#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/folder_watch.h"
#include "core/length_cache.h"
#include "core/track.h"

// Start-up library work, on a worker so the window draws from the first
// frame: the first scan of the music folder (songs appear as they are
// found), the lengths of a loaded catalog checked against the length cache
// (only files whose size or modification time changed are measured again),
// and the rest of a first scan that an early quit cut short.

struct AppState;
class Library;

// Shared by the worker and the frame loop. The worker owns the inputs; the
// results are handed over under `mu`.
struct LibraryJob {
    // Inputs, the worker's own copies.
    std::string root;                                     // the folder to scan for new songs; empty = no scan
    std::vector<std::pair<std::string, uint32_t>> known;  // the catalog's paths and lengths
    std::string cache_path;
    void (*wake)() = nullptr;  // wakes an idle frame loop when there is news

    std::atomic<bool> cancel{false};
    std::atomic<bool> scanning{false};  // looking for new songs
    std::atomic<bool> walked{false};    // the folder walk ended: `total` is known
    std::atomic<size_t> total{0};       // new files to read
    std::atomic<size_t> read{0};        // of them read so far
    std::atomic<bool> done{false};

    std::mutex mu;
    std::vector<Track> found;                               // new songs the loop has not taken yet
    std::vector<std::pair<std::string, uint32_t>> lengths;  // changed lengths of known songs
    LengthCache cache;                                      // every measured file, as the worker knows it
    bool cache_loaded = false;                              // the worker has read the old cache into `cache`
    bool cache_changed = false;
    bool scan_complete = false;  // the scan (if any) reached its end
};

// Starts the worker for `library` (already loaded). Scans `root` when the
// catalog is empty or the length cache says its first scan was cut short.
std::shared_ptr<LibraryJob> library_job_start(const Library& library, const std::string& root,
                                              const std::string& cache_path, void (*wake)());
// On the main thread, once: starts the job for the loaded library with its
// scan root, the state folder's length cache and the loop's wake-up.
void library_job_begin(AppState& state);
// On the main thread: moves found songs into the library (at most every
// quarter second while scanning) and applies changed lengths; when the job
// has ended, orders the catalog and saves it and the cache in the
// background. Returns true when the library changed.
bool library_job_tick(AppState& state, double now);
// At quit: stops the job, keeps every song found so far, and saves the
// catalog and the cache (marking an unfinished scan so the next start
// resumes it). False when a file could not be written.
bool library_job_finish(AppState& state);
// The progress line while scanning, "Scanning: 1,234 of 20,400"; empty when not scanning.
std::string library_job_progress(const LibraryJob& job);
// A count with thousands separators ("20,400").
std::string count_text(size_t n);

// Songs coming in: imports of chosen or dropped files and folders, "Rescan",
// the desktop's file chooser, and the watcher that takes in new files under
// the scan root. Reading tags and lengths is slow (a large folder takes
// minutes), so it runs on workers; the frame loop only adds the finished
// tracks to the library and saves the catalog.

struct AppState;
struct GLFWwindow;

// One import on a worker: the paths to take in, the catalog's paths when it
// started (so known songs are not read again), and the tracks read.
struct ImportJob {
    std::vector<std::string> paths;  // inputs, the worker's own copies
    std::vector<std::string> known;
    std::atomic<bool> done{false};  // set by the worker once `found` is complete
    std::vector<Track> found;       // written by the worker, read after `done`
};

// The desktop's file chooser, running as a child process on a worker.
struct PickJob {
    bool folder = false;             // input: choose a folder, else files
    std::atomic<bool> done{false};   // set by the worker once the fields below are final
    bool no_chooser = false;         // neither zenity nor kdialog could be started and answer
    std::vector<std::string> paths;  // what the user chose (empty: cancelled)
};

// The background scan for new files (shared with its worker).
struct NewSongsScan {
    std::mutex mu;             // guards `found`
    std::vector<Track> found;  // songs read by the last scan, not yet added
    std::atomic<bool> busy{false};
    FolderWatch folders;  // the tree the last scan saw; only the scanning thread uses it
};

struct NewSongsState {
    std::shared_ptr<NewSongsScan> scan = std::make_shared<NewSongsScan>();
    double next_check = 0;  // interface time before which no new scan starts
    int64_t since_ns = 0;   // modification time (Unix ns) up to which files were looked at
    bool started = false;   // since_ns has been set
};

struct ImportState {
    std::shared_ptr<ImportJob> job;                 // the running import, if any
    std::vector<std::vector<std::string>> waiting;  // imports asked for meanwhile, in order
    std::shared_ptr<PickJob> pick;                  // the open file chooser, if any
    bool path_field = false;                        // the in-app path field is shown
    std::string path_text;                          // what is typed there
    std::string status;                             // the last import's outcome, shown 8 s
    double status_at = 0;                           // interface time it was set
    // Set by a catalog save of new songs that failed (app/catalog_save.h).
    std::shared_ptr<std::atomic<bool>> save_failed = std::make_shared<std::atomic<bool>>(false);
};

// Takes in files and folders (a folder: every audio file below it; the last
// folder becomes the scan root). Starts a worker, or queues behind the
// running import; the songs arrive with import_tick.
void import_paths(AppState& state, const std::vector<std::string>& paths);
// Per frame: applies a finished import (catalog order kept natural, the
// playing song kept, the catalog saved), starts the next one, and takes the
// file chooser's answer. Imports wait until the start-up scan has run,
// since it appends without looking for duplicates.
void import_tick(AppState& state, double now);
// Adds `tracks` whose paths are not in the library yet; the number added.
size_t import_add_tracks(AppState& state, std::vector<Track>& tracks);
// Saves the catalog in the background (unless it could not be read at start).
void import_save_catalog(AppState& state);
// Whether an import is running or queued.
bool import_busy(const AppState& state);

// Opens the desktop's file chooser on a worker ("Add Files..." or "Add
// Folder..."); without one, import_tick opens the in-app path field.
void import_pick_start(AppState& state, bool folder);
// The chooser's command lines, tried in order: zenity, then kdialog.
std::vector<std::vector<std::string>> import_pick_commands(bool folder, const std::string& start_dir);
// The chosen paths in a chooser's output: one a line, blank lines dropped.
std::vector<std::string> import_pick_parse(const std::string& out);
// Paths typed into the in-app field: one a line, or several separated by
// ';'; a leading "~/" is the home folder; surrounding blanks and quotes go.
std::vector<std::string> import_path_field_parse(const std::string& text);

// "Add..." with its menu, the in-app path field, "Rescan" and the import's
// status line, in the sidebar's library section.
void draw_import_actions(AppState& state);

// Files dropped onto the window are imported (GLFW's drop callback).
void install_drop_handler(GLFWwindow* window, AppState& state);
// The drop callback itself (GLFW calls it during event polling).
void on_drop(GLFWwindow* window, int count, const char** paths);

// Per frame: takes in what the last scan found and, every 3 seconds, starts
// a scan for files under the scan root modified since the last one (up to
// 2 s ago, so files still being written wait for the next).
void new_songs_watch(AppState& state, double now);
// The worker: audio files below `root` (skipping the folders the programs
// fill) modified in (from_ns, to_ns], with tags and lengths read, handed
// over in `scan.found`.
void new_songs_scan(std::shared_ptr<NewSongsScan> scan, std::string root, int64_t from_ns, int64_t to_ns);

// The catalog written from the player. A big library's catalog is
// megabytes, so it is written on a worker, and through the saver so that a
// save still in flight from before (the first scan's, an import's) never
// lands over a newer one.

struct AppState;

// Saves the catalog as it is now. A catalog that exists but could not be
// read is never saved over. When the write fails, `failed` (if given) is
// set and the loop woken, so the caller's status line can say so on a later
// frame.
void catalog_save_async(AppState& s, const std::shared_ptr<std::atomic<bool>>& failed);

// After the catalog's rows moved (a delete, sort, restore or scan): finds the
// playing song's row again by its path; when it left the catalog, the player
// stops and nothing is loaded.
void library_rows_moved(AppState& state);
// Runs a library reordering, keeping the playing song and the keyboard
// cursor on their songs.
class Library;
void library_sort_keep(AppState& state, void (Library::*sort)());
