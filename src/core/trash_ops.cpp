// Moving songs into the app trash, back out of it, and on to the system Trash.
#include <algorithm>
#include <cerrno>
#include <cstring>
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

static bool entry_exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool trash_take_file(TrashState& state, const Track& track, TrashEntry& entry)
{
    entry = TrashEntry{};
    entry.track = track;
    entry.when = static_cast<int64_t>(std::time(nullptr));
    const std::string& path = track.path;
    if (!entry_exists(path)) return true;
    std::string at = trash_target(path);
    if (::rename(path.c_str(), at.c_str()) != 0) {
        state.status = std::string("Couldn't delete: ") + std::strerror(errno);
        return false;
    }
    entry.at = at;
    return true;
}

std::map<std::string, std::vector<std::string>> trash_leave_playlists(Library& lib,
                                                                      const std::vector<std::string>& paths)
{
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

bool trash_song(TrashState& state, Library& lib, const std::string& path)
{
    if (state.path.empty()) state.path = trash_index_file();
    int idx = lib.find_path(path);
    Track t;
    if (idx >= 0) t = lib.tracks[idx];
    else t.path = path;
    TrashEntry e;
    if (!trash_take_file(state, t, e)) return false;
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

namespace {

// Puts entry `index` back without saving anything.
bool restore_entry(TrashState& state, Library& lib, int index)
{
    if (index < 0 || index >= static_cast<int>(state.entries.size())) return false;
    TrashEntry e = state.entries[index];
    std::string dest = e.track.path;
    std::string folder = path_dir(dest);
    state_mkdirs(folder);
    // Never overwrite a file that took the song's place meanwhile.
    if (entry_exists(dest)) dest = io_unique_path(folder, path_stem(dest), io_file_ext(dest));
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
void save_after_restore(TrashState& state, Library& lib, const std::function<bool()>& save)
{
    bool listed = trash_save(state), cataloged = save ? save() : lib.save_catalog();
    if (!listed) state.status += " (trash list not saved)";
    if (!cataloged) state.status += " (catalog not saved)";
}

}  // namespace

bool trash_restore(TrashState& state, Library& lib, int index, const std::function<bool()>& save)
{
    if (!restore_entry(state, lib, index)) return false;
    save_after_restore(state, lib, save);
    return true;
}

int trash_restore_all(TrashState& state, Library& lib, const std::function<bool()>& save)
{
    int total = static_cast<int>(state.entries.size()), done = 0;
    for (int i = total - 1; i >= 0; --i)
        if (restore_entry(state, lib, i)) ++done;
    state.status = "Restored " + std::to_string(done) + " of " + std::to_string(total);
    if (done > 0) save_after_restore(state, lib, save);
    return done;
}

// After an entry's file went to the system Trash its saved original (the
// untrimmed song) follows it: nothing would ever restore it otherwise.
static void drop_original(const std::string& song, IoOriginals& originals)
{
    auto it = originals.find(song);
    if (it == originals.end()) return;
    io_trash_file(it->second);
    originals.erase(it);
}

bool trash_to_system(TrashState& state, int index, IoOriginals& originals, const std::string& originals_path)
{
    if (index < 0 || index >= static_cast<int>(state.entries.size())) return false;
    TrashEntry e = state.entries[index];
    if (!io_trash_file_as(e.at, e.track.path)) {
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

void trash_empty(TrashState& state, IoOriginals& originals, const std::string& originals_path)
{
    std::vector<TrashEntry> kept;
    for (const TrashEntry& e : state.entries) {
        if (io_trash_file_as(e.at, e.track.path)) drop_original(e.track.path, originals);
        else kept.push_back(e);
    }
    io_originals_save(originals, originals_path);
    size_t failed = kept.size();
    state.entries = std::move(kept);
    trash_save(state);
    state.status = failed == 0 ? "Trash emptied (files are in Trash)"
                               : std::to_string(failed) + " couldn't be moved";
}
