// The app trash: deleted songs wait in a trash folder on their own volume,
// their catalog record and playlist memberships in ~/.lumoramusic/trash.toml.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/originals.h"
#include "core/track.h"

class Library;

struct TrashEntry {
    Track track;                         // track.path = original location
    std::string at;                      // where the file lies now
    std::vector<std::string> playlists;  // playlists that held it
    int64_t when = 0;                    // Unix seconds of the deletion
    // Written before the file moves and cleared once the batch is done: a
    // pending record after a crash is settled at the next start.
    bool pending = false;
    // Not saved: the file's trash folder is not there now (a drive that is
    // not connected); the record stays and cannot be restored until it is.
    bool offline = false;
};

// The player's trash; only its main thread touches it.
struct TrashState {
    std::vector<TrashEntry> entries;  // in trashing order
    std::string path;                 // index file; empty until the first load
    std::vector<std::string> pending_delete;
    bool restore_all = false;
    int pending_restore = -1;
    int pending_system = -1;
    std::string status;
    std::string status_shown;
    double status_time = 0;
    double deleted_at = -1;  // caller's clock at the last move into the trash (the Undo offer); -1 none
};

// What the player does around the trash's file work. Empty members leave the
// core to do it alone (trash_song per path).
struct TrashHooks {
    // Carries out one frame's pending deletes, all of them, with a single
    // save at the end: the player's own delete step, which also stops the
    // playing song and keeps its indices of the songs right.
    std::function<void(const std::vector<std::string>& paths)> delete_songs;
    // Songs came back into the catalog (a restore).
    std::function<void()> restored;
    // Saves the catalog after a restore in place of Library::save_catalog
    // (the player orders it with its other saves); false when it failed.
    std::function<bool()> save_catalog;
    // Takes songs whose files a crash left in the trash out of the catalog
    // and its playlists, in place of trash_forget_tracks (the player keeps
    // its indices on their songs). Then the catalog is saved.
    std::function<void(const std::vector<std::string>& paths)> forget_songs;
};

// State folder + "/trash.toml" (creates the state folder).
std::string trash_index_file();
// Sets state.path (to trash_index_file() when empty) and reads the index.
// A record is dropped only when its file is surely gone (its trash folder is
// there without it); one on a drive that is not connected stays, `offline`.
// Files lying in a trash folder that no record names get a record, so the
// Trash view lists every file the app trash holds.
void trash_load(TrashState& state);
// Settles what a crash left of a batch delete (pending records): a file that
// reached the trash keeps its record (the playlists that still hold the song
// are noted in it); a file still at its place loses it. Saves the index when
// anything changed; returns the songs now in the trash that `lib` still
// lists, for the caller to take out (trash_forget_tracks).
std::vector<std::string> trash_recover(TrashState& state, const Library& lib);
// Takes the songs out of the catalog and its playlists.
void trash_forget_tracks(Library& lib, const std::vector<std::string>& paths);
// Parses index text into entries (no existence check).
std::vector<TrashEntry> trash_parse(const std::string& text);
std::string trash_text(const std::vector<TrashEntry>& entries);
// Rewrites the index (atomically); false for an empty path or a failed write.
bool trash_save(const TrashState& state);
// Trash folder for a file: ~/.lumoramusic/trash, or <mount>/.lumoramusic-trash
// for a file on another volume (created if missing).
std::string trash_dir_for(const std::string& path);
// Free path in the trash folder: <16 hex>-<stem><ext>, " 2" etc. when taken.
std::string trash_target(const std::string& path);
// Moves a batch of songs' files into the trash so that a crash at any point
// loses none: the records go into the index first, marked pending, then the
// files move. `entries` gets one entry per track, in order (`at` empty when
// there was no file); `moved[i]` is false when that file could not be moved
// (state.status says why). The caller adds the moved entries to
// state.entries and saves the index, which clears the marks. False, with
// nothing moved, when the pending records cannot be written.
bool trash_take_files(TrashState& state, const std::vector<Track>& tracks, std::vector<TrashEntry>& entries,
                      std::vector<char>& moved);
// Takes the paths out of every playlist (every occurrence), one pass per
// playlist however many paths go; returns, for each path that was in one,
// the names of the playlists that held it, in playlist order.
std::map<std::string, std::vector<std::string>> trash_leave_playlists(Library& lib,
                                                                      const std::vector<std::string>& paths);
// Moves a catalog song into the trash: file, record and playlist memberships.
// False with state.status set when the file could not be moved.
bool trash_song(TrashState& state, Library& lib, const std::string& path);
// Puts entry `index` back: file, catalog record, playlist memberships.
// `save` replaces Library::save_catalog when given.
bool trash_restore(TrashState& state, Library& lib, int index, const std::function<bool()>& save = {});
// Restores every entry, last first, saving the index and the catalog once;
// returns the number restored.
int trash_restore_all(TrashState& state, Library& lib, const std::function<bool()>& save = {});
// Moves entry `index` on to the system Trash (with its saved original).
bool trash_to_system(TrashState& state, int index, IoOriginals& originals, const std::string& originals_path);
// Moves every entry on to the system Trash; failures stay in the list.
void trash_empty(TrashState& state, IoOriginals& originals, const std::string& originals_path);
// The player's per-frame step: first load, then the requests the panel filed
// (deletes, restore, move to the system Trash, restore all), then the toast
// time of a new status. `now` is the caller's clock in seconds.
void trash_tick(TrashState& state, Library& lib, IoOriginals& originals, const std::string& originals_path, double now,
                const TrashHooks& hooks = {});
