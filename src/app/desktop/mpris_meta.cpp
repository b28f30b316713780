/*
 * Works out what the desktop's Now Playing shows, straight from AppState on every call.
 * media_shown_track picks the index, and mpris_track_id, mpris_meta and mpris_status all build on
 * that pick. Nothing is cached here, so each answer reflects the state at the moment of the bus
 * call.
 */
#include "app/desktop/desktop.h"

#include "app/app_state.h"
#include "core/file_names.h"

int32_t media_shown_track(const AppState& s) {
    if (s.library.tracks.empty()) return -1;
    int32_t i = s.playback.index >= 0 ? s.playback.index : s.views.focus;
    // A focus left out of range falls back to the first song; for example, focus 7 with 5 tracks
    // shows track 0.
    if (i < 0 || size_t(i) >= s.library.tracks.size()) i = 0;
    return i;
}

std::string mpris_track_id(const AppState& s) {
    int32_t i = media_shown_track(s);
    if (i < 0) return MprisMeta{}.track_id;
    return "/org/lumora_music/track/" + name_hash_hex(s.library.tracks[size_t(i)].path);
}

MprisMeta mpris_meta(const AppState& s) {
    MprisMeta m;
    int32_t i = media_shown_track(s);
    if (i < 0) return m;
    const Track& t = s.library.tracks[size_t(i)];
    m.has_track = true;
    m.path = t.path;
    m.track_id = mpris_track_id(s);
    m.title = t.title;
    m.artist = t.artist;
    m.album = t.album;
    double len = t.duration;
    // A catalog length of 0 or less falls back to the decoder's duration, but only for the song
    // that is loaded.
    if (len <= 0 && i == s.playback.index) len = s.playback.player.duration_sec();
    m.length_us = int64_t(len * 1e6);
    return m;
}

std::string mpris_status(const AppState& s) {
    int32_t i = media_shown_track(s);
    if (i >= 0 && i == s.playback.index && s.playback.player.playing) return "Playing";
    return s.playback.player.loaded() ? "Paused" : "Stopped";
}
