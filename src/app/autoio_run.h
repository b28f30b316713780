// Bulk automatic In/Out: the song table's menu runs `lumora-music-cli
// autoio` over the chosen songs on a worker; the tool writes the points
// file through the one point-edit path, and the player takes the points in
// through its watcher of that file (app/io_mode_store.cpp).
#pragma once
#include <atomic>
#include <string>
#include <vector>

struct AppState;

// Shared by the menu and the worker that waits for the tool.
struct AutoIoRun {
    std::atomic<bool> busy{false};  // a run is in progress (one at a time)
    std::atomic<int> last_code{-1}; // the last run's exit status (-1: none yet, or not started)
};

// Starts `cli autoio PATH... [--replace]` on a worker; false when nothing
// was started (no tool beside the player, no paths, or a run in progress).
bool list_bulk_autoio(AppState& state, const std::vector<std::string>& paths, bool replace);
// The tool beside the player's own executable; empty when it is not there.
std::string list_cli_path();
// The tool's arguments for these songs.
std::vector<std::string> autoio_argv(const std::string& cli, const std::vector<std::string>& paths, bool replace);
// The menu's entries: "Auto I/O" and "Auto I/O, replace existing" with the
// suffix, or a disabled "Auto I/O running..." while a run is in progress.
void draw_autoio_menu_items(AppState& state, const std::vector<std::string>& items, const std::string& suffix);
