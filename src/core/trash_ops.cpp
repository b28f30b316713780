// Moving songs into the app trash, back out of it, and on to the system Trash.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <ctime>
#include <sys/stat.h>

#include <string_view>
#include <unordered_set>

#include "core/file_names.h"
#include "core/library.h"
#include "core/state.h"
#include "core/system_trash.h"
#include "core/track.h"
#include "core/trash.h"

static bool entry_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

// Test hook: LUMORA_TEST_TRASH_DIE_AT=N ends the process just before the
// N-th file of a batch moves, as a crash there would (N-1 moved); one more
// than the number of files ends it after the last move.
long die_at_move() {
    const char* v = std::getenv("LUMORA_TEST_TRASH_DIE_AT");
    return v ? std::atol(v) : 0;
}

}  // namespace

bool trash_take_files(TrashState& state, const std::vector<Track>& tracks, std::vector<TrashEntry>& entries,
                      std::vector<char>& moved) {
    if (state.path.empty()) state.path = trash_index_file();
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    entries.assign(tracks.size(), TrashEntry{});
    moved.assign(tracks.size(), 0);
    // Plan every move and write the plan first: from here on a crash leaves
    // records the next start can settle, never a file nothing points to.
    std::unordered_set<std::string> planned;
    TrashState journal;
    journal.path = state.path;
    journal.entries = state.entries;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrashEntry& e = entries[i];
        e.track = tracks[i];
        e.when = now;
        if (!entry_exists(tracks[i].path)) continue;
        std::string at = trash_target(tracks[i].path);
        // Two songs of the batch never share a name (free names are only
        // checked against the disk, where neither lies yet).
        for (int n = 2; planned.count(at); ++n)
            at = path_unique(path_dir(at),
                             name_hash_hex(tracks[i].path) + "-" + path_stem(tracks[i].path) + " " + std::to_string(n),
                             path_ext(tracks[i].path));
        planned.insert(at);
        e.at = at;
        e.pending = true;
        journal.entries.push_back(e);
    }
    if (!planned.empty() && !trash_save(journal)) {
        state.status = "Couldn't delete: the trash list could not be written";
        for (TrashEntry& e : entries) e.at.clear(), e.pending = false;
        return false;
    }
    const long die_at = die_at_move();
    long n = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        TrashEntry& e = entries[i];
        e.pending = false;
        if (e.at.empty()) {
            moved[i] = 1;  // no file: nothing to move
            continue;
        }
        if (++n == die_at) ::_exit(70);
        if (::rename(tracks[i].path.c_str(), e.at.c_str()) != 0) {
            state.status = std::string("Couldn't delete: ") + std::strerror(errno);
            e.at.clear();
            continue;
        }
        moved[i] = 1;
    }
    if (die_at > 0 && ++n == die_at) ::_exit(70);  // every file moved, the marks not yet cleared
    return true;
}

std::map<std::string, std::vector<std::string>> trash_leave_playlists(Library& lib,
                                                                      const std::vector<std::string>& paths) {
    std::map<std::string, std::vector<std::string>> held;
    std::unordered_set<std::string_view> gone(paths.begin(), paths.end());
    for (Playlist& p : lib.playlists) {
        auto keep = std::remove_if(p.paths.begin(), p.paths.end(), [&](const std::string& s) {
            if (!gone.count(s)) return false;
            std::vector<std::string>& names = held[s];
            if (names.empty() || names.back() != p.name) names.push_back(p.name);
            return true;
        });
        p.paths.erase(keep, p.paths.end());
    }
    return held;
}

bool trash_song(TrashState& state, Library& lib, const std::string& path) {
    if (state.path.empty()) state.path = trash_index_file();
    int idx = lib.find_path(path);
    Track t;
    if (idx >= 0) t = lib.tracks[idx];
    else t.path = path;
    std::vector<TrashEntry> taken;
    std::vector<char> moved;
    if (!trash_take_files(state, {t}, taken, moved) || !moved[0]) return false;
    TrashEntry& e = taken[0];
    // The song leaves the library either way, so no playlist keeps it.
    e.playlists = trash_leave_playlists(lib, {path})[path];
    if (idx >= 0) lib.tracks.erase(lib.tracks.begin() + idx);
    if (!e.at.empty()) {
        state.entries.push_back(e);
        trash_save(state);
    } else {
        state.status = "Removed missing song";
    }
    lib.save_catalog();
    return true;
}

std::vector<std::string> trash_recover(TrashState& state, const Library& lib) {
    std::vector<std::string> forget;
    std::unordered_set<std::string_view> listed;
    for (const Track& t : lib.tracks) listed.insert(t.path);
    bool changed = false;
    std::vector<TrashEntry> kept;
    for (TrashEntry& e : state.entries) {
        if (!e.pending) {
            kept.push_back(std::move(e));
            continue;
        }
        if (entry_exists(e.at)) {
            // The move happened: the song is in the trash. The catalog on
            // disk was not saved after it, so it still names the song.
            e.pending = false;
            e.offline = false;
            for (const Playlist& p : lib.playlists)
                if (std::find(p.paths.begin(), p.paths.end(), e.track.path) != p.paths.end() &&
                    std::find(e.playlists.begin(), e.playlists.end(), p.name) == e.playlists.end())
                    e.playlists.push_back(p.name);
            if (listed.count(e.track.path)) forget.push_back(e.track.path);
            kept.push_back(std::move(e));
            changed = true;
        } else if (entry_exists(e.track.path)) {
            changed = true;  // never moved: the song is where it was
        } else {
            kept.push_back(std::move(e));  // neither seen: a drive not connected; decided later
        }
    }
    state.entries = std::move(kept);
    if (changed) trash_save(state);
    return forget;
}

void trash_forget_tracks(Library& lib, const std::vector<std::string>& paths) {
    trash_leave_playlists(lib, paths);
    std::unordered_set<std::string_view> gone(paths.begin(), paths.end());
    std::erase_if(lib.tracks, [&](const Track& t) { return gone.count(t.path) > 0; });
}

namespace {

// Puts entry `index` back without saving anything.
bool restore_entry(TrashState& state, Library& lib, int index) {
    if (index < 0 || index >= static_cast<int>(state.entries.size())) return false;
    TrashEntry e = state.entries[index];
    if (e.offline || e.pending) {
        state.status = "Couldn't restore: \"" + e.track.title + "\" is on a drive that is not connected";
        return false;
    }
    std::string dest = e.track.path;
    std::string folder = path_dir(dest);
    state_mkdirs(folder);
    // Never overwrite a file that took the song's place meanwhile.
    if (entry_exists(dest)) dest = path_unique(folder, path_stem(dest), path_ext(dest));
    if (::rename(e.at.c_str(), dest.c_str()) != 0) {
        state.status = std::string("Couldn't restore: ") + std::strerror(errno);
        return false;
    }
    Track t = e.track;
    t.path = dest;
    lib.tracks.push_back(t);
    for (const std::string& name : e.playlists)
        for (Playlist& p : lib.playlists)
            if (p.name == name) p.add_track(dest);
    state.entries.erase(state.entries.begin() + index);
    state.status = "Restored \"" + e.track.title + "\"";
    return true;
}

// The file is back either way; a list that could not be written is said.
void save_after_restore(TrashState& state, Library& lib, const std::function<bool()>& save) {
    bool listed = trash_save(state), cataloged = save ? save() : lib.save_catalog();
    if (!listed) state.status += " (trash list not saved)";
    if (!cataloged) state.status += " (catalog not saved)";
}

}  // namespace

bool trash_restore(TrashState& state, Library& lib, int index, const std::function<bool()>& save) {
    if (!restore_entry(state, lib, index)) return false;
    save_after_restore(state, lib, save);
    return true;
}

int trash_restore_all(TrashState& state, Library& lib, const std::function<bool()>& save) {
    int total = static_cast<int>(state.entries.size()), done = 0;
    for (int i = total - 1; i >= 0; --i)
        if (restore_entry(state, lib, i)) ++done;
    state.status = "Restored " + std::to_string(done) + " of " + std::to_string(total);
    if (done > 0) save_after_restore(state, lib, save);
    return done;
}

// After an entry's file went to the system Trash its saved original (the
// untrimmed song) follows it: nothing would ever restore it otherwise.
static void drop_original(const std::string& song, IoOriginals& originals) {
    auto it = originals.find(song);
    if (it == originals.end()) return;
    desktop_trash(it->second);
    originals.erase(it);
}

bool trash_to_system(TrashState& state, int index, IoOriginals& originals, const std::string& originals_path) {
    if (index < 0 || index >= static_cast<int>(state.entries.size())) return false;
    TrashEntry e = state.entries[index];
    if (!desktop_trash_as(e.at, e.track.path)) {
        state.status = "Couldn't move to Trash";
        return false;
    }
    if (originals.count(e.track.path)) {
        drop_original(e.track.path, originals);
        io_originals_save(originals, originals_path);
    }
    state.entries.erase(state.entries.begin() + index);
    trash_save(state);
    state.status = "Moved \"" + e.track.title + "\" to Trash";
    return true;
}

void trash_empty(TrashState& state, IoOriginals& originals, const std::string& originals_path) {
    std::vector<TrashEntry> kept;
    for (const TrashEntry& e : state.entries) {
        if (desktop_trash_as(e.at, e.track.path)) drop_original(e.track.path, originals);
        else kept.push_back(e);
    }
    io_originals_save(originals, originals_path);
    size_t failed = kept.size();
    state.entries = std::move(kept);
    trash_save(state);
    state.status = failed == 0 ? "Trash emptied (files are in Trash)" : std::to_string(failed) + " couldn't be moved";
}
