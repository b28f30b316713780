/*
 * Starts songs from the library by index and steps through the play queue. playback_set stores
 * both the index and the song's path, and playback_track returns a track only while the path at
 * that index still matches. track_start calls track_try, which loads the file, moves the focus,
 * applies practice settings, honours an In point and plays; on failure it moves by `skip` and
 * tries again, or stops playback. The queue is an album key or a playlist index set by the play
 * entry points, and play_queue rebuilds it from the library on every queue_step.
 */
#include "app/playback/playback.h"

#include <sys/stat.h>

#include <random>
#include <unordered_map>

#include "app/app_state.h"
#include "app/points/points.h"

static bool track_valid(const AppState& s, int32_t i) { return i >= 0 && size_t(i) < s.library.tracks.size(); }

const Track* playback_track(const AppState& s) {
    const Playback& p = s.playback;
    if (p.index < 0 || size_t(p.index) >= s.library.tracks.size()) return nullptr;
    const Track& t = s.library.tracks[size_t(p.index)];
    // The path check means that when the library's list shifts under a stale index, this returns
    // null rather than a different song.
    return t.path == p.path ? &t : nullptr;
}

// Shares the const lookup; the pointer it returns points into the non-const `s` passed here.
Track* playback_track(AppState& s) { return const_cast<Track*>(playback_track(static_cast<const AppState&>(s))); }

void playback_set(AppState& s, int32_t index) {
    Playback& p = s.playback;
    // An out-of-range index clears playback: index -1 and an empty path.
    p.index = track_valid(s, index) ? index : -1;
    p.path = p.index >= 0 ? s.library.tracks[size_t(p.index)].path : std::string();
    playback_changed(p);
}

static std::string track_fail_reason(const std::string& path) {
    struct stat st {};
    // If stat finds the file, the failed load is put down to its format.
    return ::stat(path.c_str(), &st) == 0 ? "format not supported" : "file missing";
}

// One attempt: load, move the cursor along, honour an In point, play.
static bool track_try(AppState& s, int32_t index) {
    const Track& t = s.library.tracks[size_t(index)];
    if (!s.playback.player.load(t.path)) {
        s.playback.play_error = "Can't play \"" + t.title + "\": " + track_fail_reason(t.path);
        return false;
    }
    // Focus follows playback only with no selection and a focus that is unset or on the previous
    // song; playback.index is still the old song here, because playback_set comes next.
    if (s.views.selection.empty() && (s.views.focus < 0 || s.views.focus == s.playback.index)) s.views.focus = index;
    playback_set(s, index);
    practice_apply(s);  // slowed or transposed from its first frame
    float at = io_start_at(s, t.path);
    // With an In point the song fades in from silence at that point; count_in follows the seek so
    // it counts from there.
    if (at > 0.0f) {
        s.playback.player.fade(0.0f, 1.0f, io_fade_in_ms(s));
        s.playback.player.seek(at);
        s.playback.player.count_in();  // only when the count-in is on
    }
    s.playback.player.play();
    s.playback.play_error.clear();
    return true;
}

int32_t track_start(AppState& s, int32_t index, int32_t skip) {
    size_t tries = s.library.tracks.size();
    // At most one try per library track, and the walk stops at either end of the list; e.g. skip 1
    // from index 8 of 10 tries 8 and 9 only.
    for (size_t n = 0; n < tries && track_valid(s, index); ++n) {
        if (track_try(s, index)) return index;
        if (skip == 0) break;
        index += skip;
    }
    // Every try failed: playback stops and clears, while play_error keeps the last attempt's
    // message.
    s.playback.player.stop();
    playback_set(s, -1);
    return -1;
}

void tracklist_play_idx(AppState& s, int32_t index) {
    if (!track_valid(s, index)) return;
    // The queue comes from the view: the open album in Albums, the selected playlist in Playlist,
    // otherwise neither, which leaves play_queue empty.
    s.playback.queue_album = s.views.view == View::Albums ? s.views.open_album_key : std::string();
    s.playback.queue_playlist = s.views.view == View::Playlist ? s.views.playlist_sel : -1;
    track_start(s, index, 0);
}

void play_album_track(AppState& s, int32_t index) {
    if (!track_valid(s, index)) return;
    s.views.focus = index;
    s.playback.queue_album = album_key(s.library.tracks[size_t(index)]);
    s.playback.queue_playlist = -1;
    track_start(s, index, 0);
}

std::vector<int32_t> play_queue(const AppState& s) {
    std::vector<int32_t> q;
    const auto& tracks = s.library.tracks;
    if (!s.playback.queue_album.empty()) {
        for (size_t i = 0; i < tracks.size(); ++i)
            if (album_key(tracks[i]) == s.playback.queue_album) q.push_back(int32_t(i));
        return q;
    }
    // A playlist index out of range gives an empty queue.
    if (s.playback.queue_playlist < 0 || size_t(s.playback.queue_playlist) >= s.library.playlists.size()) return q;
    std::unordered_map<std::string, int32_t> index_of;
    // Paths map to library indices, a repeated path keeping its last index; playlist entries
    // missing from the library are skipped.
    for (size_t i = 0; i < tracks.size(); ++i) index_of[tracks[i].path] = int32_t(i);
    for (const auto& path : s.library.playlists[size_t(s.playback.queue_playlist)].paths) {
        auto it = index_of.find(path);
        if (it != index_of.end()) q.push_back(it->second);
    }
    return q;
}

uint32_t queue_random() {
    // Seeded once, on the first call, and shared by every later call.
    static std::mt19937 rng{std::random_device{}()};
    return rng();
}

// Returns a track index, -1 for an empty queue, or -2 when a step runs past an end with wrap off;
// step 0 asks for a random entry.
int32_t queue_step(const AppState& s, int32_t from, int32_t step, bool wrap) {
    std::vector<int32_t> q = play_queue(s);
    const int64_t n = int64_t(q.size());
    if (n == 0) return -1;
    int64_t p = -1;
    for (int64_t i = 0; i < n; ++i)
        if (q[size_t(i)] == from) p = i;
    if (step != 0) {
        if (p < 0) return step > 0 ? q.front() : q.back();
        int64_t i = p + step;
        if (i >= 0 && i < n) return q[size_t(i)];
        if (!wrap) return -2;
        // Wraps both ways; e.g. n 5, p 4, step 1 gives i 5 and entry 0; p 0, step -1 gives ((-1 %
        // 5) + 5) % 5 = 4.
        return q[size_t(((i % n) + n) % n)];
    }
    if (n == 1) return q[0];
    int64_t base = p < 0 ? 0 : p;
    // The offset runs 1 to n-1 from base, so the current entry is never picked; e.g. n 4, p 2
    // yields entries 3, 0 or 1. When `from` is not queued, base is 0 and entry 0 is never picked.
    return q[size_t((base + 1 + int64_t(queue_random() % uint32_t(n - 1))) % n)];
}

std::string repeat_list_name(const AppState& s) {
    // Uses the same validity test as play_queue for the playlist index.
    if (!s.playback.queue_album.empty()) return "Album";
    if (s.playback.queue_playlist >= 0 && size_t(s.playback.queue_playlist) < s.library.playlists.size())
        return "Playlist";
    return "All Songs";
}
