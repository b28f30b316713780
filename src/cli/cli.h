// The spine of lumora-music-cli: state locations, song resolution, the
// running-player check and child processes.
#pragma once
#include <string>
#include <vector>

#include "core/library.h"

using CliArgs = std::vector<std::string>;

// Writes the usage text to standard error; returns 2.
int cli_usage();
// The catalog, loaded from state_home()/library.toml; never scans folders.
Library cli_library();
// For commands that would rewrite the catalog: says on standard error that
// the catalog exists but cannot be read and stays as it is; returns 1.
int cli_catalog_unreadable(const Library& lib);
// Turns command arguments (flags included) into songs: paths, --artist NAME,
// and title words matched against title, artist and album.
std::vector<Track> cli_resolve(const CliArgs& args);
// One resolved song: a catalog entry, or a file outside the catalog.
struct CliHit {
    int32_t index = -1;  // into the catalog views; -1 for `path`
    std::string path;    // only when index is -1
};
// The resolution above over already read catalog views, without copying songs.
std::vector<CliHit> cli_resolve_hits(const CliArgs& args, const std::vector<TrackView>& catalog);
// The catalog file's text ("" when it cannot be read).
std::string cli_catalog_text();
// Turns underscores into spaces and folds case in any script (text_fold).
std::string cli_norm(const std::string& s);
// True when a process named exactly like the player runs (pgrep -x).
bool cli_app_running();
