// Index: the key and the requests; the delete step; keeping indices on their
// songs; the trash's per-frame step with the player's hooks.
#include "app/trash/trash.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/songs/songs.h"
#include "app/points/points.h"
#include "app/playback/playback.h"
#include "core/trash.h"

namespace {

bool trim_busy_on(const AppState& s, const std::string& path) {
    // Until the job is collected its commit may still write to the song's
    // path, so a finished but uncollected job counts too.
    return s.io.job && s.io.job->src == path;
}

// Whether track i may go now; false (with the reason in the status) when the song stays.
bool may_delete(AppState& s, int32_t i) {
    if (!trim_busy_on(s, s.library.tracks[size_t(i)].path)) return true;
    s.trash.status = "Wait for Trim to finish";
    return false;
}

std::string moved_status(int moved, int missing, const std::string& last_title) {
    if (moved == 1 && missing == 0) return "Moved \"" + last_title + "\" to Trash";
    if (moved == 0)
        return missing == 1 ? "Removed missing song" : "Removed " + std::to_string(missing) + " missing songs";
    std::string out = "Moved " + std::to_string(moved) + " songs to Trash";
    if (missing > 0) out += " (" + std::to_string(missing) + " missing removed)";
    return out;
}

// One save of each file for the whole batch.
void save_after_delete(AppState& s, bool moved) {
    if (moved && !trash_save(s.trash)) s.trash.status += " (trash list not saved)";
    catalog_save_async(s, s.trash_save_failed);
}

int32_t shifted(int32_t x, const std::vector<int32_t>& gone, bool& was_gone) {
    auto it = std::lower_bound(gone.begin(), gone.end(), x);
    was_gone = it != gone.end() && *it == x;
    return x - int32_t(it - gone.begin());
}

}  // namespace

// --- the key and the requests ---

void song_delete_request(AppState& s, const std::vector<std::string>& paths) {
    s.trash.pending_delete.insert(s.trash.pending_delete.end(), paths.begin(), paths.end());
}

// --- the delete step ---

int song_delete_batch(AppState& s, const std::vector<std::string>& paths, double now) {
    if (s.trash.path.empty()) trash_load(s.trash);
    // Paths to rows once for the batch: a search per path would cost a pass
    // over the whole list for each song.
    std::unordered_map<std::string_view, int32_t> where;
    where.reserve(s.library.tracks.size());
    for (size_t i = 0; i < s.library.tracks.size(); ++i) where.emplace(s.library.tracks[i].path, int32_t(i));
    std::vector<int32_t> asked;
    std::vector<Track> tracks;
    int missing = 0, failed = 0;
    std::string failure;
    for (const std::string& p : paths) {
        auto it = where.find(p);
        if (it == where.end()) continue;
        int32_t i = it->second;
        where.erase(it);  // a path asked for twice goes once
        if (!may_delete(s, i)) {
            ++failed;
            failure = s.trash.status;
            continue;
        }
        asked.push_back(i);
        tracks.push_back(s.library.tracks[size_t(i)]);
    }
    // The core writes the records before it moves any file, so a crash in
    // the middle of a long batch loses no song.
    std::vector<TrashEntry> taken;
    std::vector<char> took;
    if (!tracks.empty() && !trash_take_files(s.trash, tracks, taken, took)) took.assign(tracks.size(), 0);
    std::vector<int32_t> gone;
    std::vector<std::string> gone_paths;
    std::vector<TrashEntry> entries;
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (!took[k]) {
            ++failed;
            failure = s.trash.status;
            continue;
        }
        if (asked[k] == s.playback.index) s.playback.player.stop();
        gone.push_back(asked[k]);
        gone_paths.push_back(tracks[k].path);
        if (taken[k].at.empty()) ++missing;
        else entries.push_back(std::move(taken[k]));
    }
    if (gone.empty()) return 0;
    // One pass over each playlist for the whole batch.
    std::map<std::string, std::vector<std::string>> held = trash_leave_playlists(s.library, gone_paths);
    const int moved = int(entries.size());
    const std::string last_title = moved > 0 ? entries.back().track.title : std::string();
    for (TrashEntry& e : entries) {
        auto h = held.find(e.track.path);
        if (h != held.end()) e.playlists = std::move(h->second);
        s.trash.entries.push_back(std::move(e));
    }
    std::sort(gone.begin(), gone.end());
    lib_erase_tracks(s, gone);
    // A refusal or failure matters more than the count of what went well.
    s.trash.status = failed > 0 ? failure : moved_status(moved, missing, last_title);
    s.trash.deleted_at = moved > 0 ? now : -1.0;
    save_after_delete(s, moved > 0);
    playback_changed(s.playback);
    return int(gone.size());
}

bool song_delete(AppState& s, const std::string& path, double now) { return song_delete_batch(s, {path}, now) > 0; }

// --- keeping indices on their songs ---

void lib_erase_tracks(AppState& s, const std::vector<int32_t>& gone) {
    if (gone.empty()) return;
    std::vector<Track>& tracks = s.library.tracks;
    size_t out = size_t(gone.front()), k = 0;
    for (size_t i = out; i < tracks.size(); ++i) {
        if (k < gone.size() && size_t(gone[k]) == i) {
            ++k;
            continue;
        }
        tracks[out++] = std::move(tracks[i]);
    }
    tracks.resize(out);
    const int32_t last = int32_t(tracks.size()) - 1;
    library_rows_moved(s);
    if (s.views.focus >= 0) {
        bool was_gone = false;
        s.views.focus = std::min(shifted(s.views.focus, gone, was_gone), last);  // a removed row's next one
    }
    if (s.views.open_album_first >= 0) {
        bool was_gone = false;
        s.views.open_album_first = shifted(s.views.open_album_first, gone, was_gone);
        if (was_gone) {
            // The album's first song went: the next one of it in the list, if any.
            s.views.open_album_first = -1;
            for (int32_t i = 0; i <= last && s.views.open_album_first < 0; ++i)
                if (album_key(tracks[size_t(i)]) == s.views.open_album_key) s.views.open_album_first = i;
        }
    }
}

void lib_erase_track(AppState& s, int32_t index) {
    if (index < 0 || size_t(index) >= s.library.tracks.size()) return;
    lib_erase_tracks(s, {index});
}

// --- the per-frame step ---

void trash_ui_tick(AppState& s) {
    // Moving on to the system Trash rewrites the originals list: it must be
    // the one on disk, never an empty one not yet read.
    io_load_once(s);
    const double now = ImGui::GetTime();
    TrashHooks hooks;
    hooks.delete_songs = [&s, now](const std::vector<std::string>& paths) {
        song_delete_batch(s, paths, now);
        s.views.selection.clear();
    };
    hooks.save_catalog = [&s] {
        catalog_save_async(s, s.trash_save_failed);
        return true;  // a failure shows on a later frame
    };
    hooks.forget_songs = [&s](const std::vector<std::string>& paths) {
        trash_leave_playlists(s.library, paths);
        std::unordered_map<std::string_view, int> set;
        for (const std::string& p : paths) set.emplace(p, 0);
        std::vector<int32_t> gone;
        for (size_t i = 0; i < s.library.tracks.size(); ++i)
            if (set.count(s.library.tracks[i].path)) gone.push_back(int32_t(i));
        lib_erase_tracks(s, gone);
        s.views.table_dirty = true;
    };
    hooks.restored = [&s] {
        s.views.table_dirty = true;  // the song takes its place in the table's order
        playback_changed(s.playback);
    };
    trash_tick(s.trash, s.library, s.io.originals, s.io.originals_path, now, hooks);
    if (s.trash_save_failed->exchange(false)) s.trash.status += " (catalog not saved)";
}
