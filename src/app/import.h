// Songs coming in: imports of chosen or dropped files and folders, "Rescan",
// the desktop's file chooser, and the watcher that takes in new files under
// the scan root. Reading tags and lengths is slow (a large folder takes
// minutes), so it runs on workers; the frame loop only adds the finished
// tracks to the library and saves the catalog.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/folder_watch.h"
#include "core/track.h"

struct AppState;
struct GLFWwindow;

// One import on a worker: the paths to take in, the catalog's paths when it
// started (so known songs are not read again), and the tracks read.
struct ImportJob {
    std::vector<std::string> paths;  // inputs, the worker's own copies
    std::vector<std::string> known;
    std::atomic<bool> done{false};   // set by the worker once `found` is complete
    std::vector<Track> found;        // written by the worker, read after `done`
};

// The desktop's file chooser, running as a child process on a worker.
struct PickJob {
    bool folder = false;            // input: choose a folder, else files
    std::atomic<bool> done{false};  // set by the worker once the fields below are final
    bool no_chooser = false;        // neither zenity nor kdialog could be started and answer
    std::vector<std::string> paths; // what the user chose (empty: cancelled)
};

// The background scan for new files (shared with its worker).
struct NewSongsScan {
    std::mutex mu;            // guards `found`
    std::vector<Track> found; // songs read by the last scan, not yet added
    std::atomic<bool> busy{false};
    FolderWatch folders;      // the tree the last scan saw; only the scanning thread uses it
};

struct NewSongsState {
    std::shared_ptr<NewSongsScan> scan = std::make_shared<NewSongsScan>();
    double next_check = 0;  // interface time before which no new scan starts
    int64_t since_ns = 0;   // modification time (Unix ns) up to which files were looked at
    bool started = false;   // since_ns has been set
};

struct ImportState {
    std::shared_ptr<ImportJob> job;                    // the running import, if any
    std::vector<std::vector<std::string>> waiting;     // imports asked for meanwhile, in order
    std::shared_ptr<PickJob> pick;                     // the open file chooser, if any
    bool path_field = false;                           // the in-app path field is shown
    std::string path_text;                             // what is typed there
    std::string status;                                // the last import's outcome, shown 8 s
    double status_at = 0;                              // interface time it was set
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
