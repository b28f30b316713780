// The chord tick: which song's chords are held, reloading them when the song
// changes, the file changes on disk or a detection finishes, and the current
// chord and bar.
#include <imgui.h>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

void chord_roots(ChordUi& c) {
    c.roots.assign(c.sheet.chords.size(), -1);
    for (size_t i = 0; i < c.sheet.chords.size(); ++i) {
        ChordName n;
        if (chord_parse(c.sheet.chords[i].name, n)) c.roots[i] = n.root;
    }
}

void chord_reload(AppState& s, const std::string& song) {
    ChordUi& c = s.chord_ui;
    c.chords_song = song;
    c.chord_path = song.empty() ? std::string() : chords_path(song);
    c.loaded = false;
    if (!song.empty()) {
        // The time is taken before reading, so an edit landing in between is
        // noticed by the next check.
        c.chord_mtime = chord_mtime(c.chord_path);
        c.loaded = chords_load(c.chord_path, c.sheet);
        display_song_overlay(s, c.sheet);
    }
    if (!c.loaded) c.sheet = ChordSheet{};
    chord_roots(c);
    // An idle loop draws the change at once instead of at its next redraw.
    app_wake();
}

// Whether the held sheet must be read again this frame.
bool chord_needs_reload(AppState& s, const std::string& song, double now) {
    ChordUi& c = s.chord_ui;
    int expected = kDetectSaved;
    if (c.detect_state->compare_exchange_strong(expected, kDetectIdle)) return true;
    if (song != c.chords_song) return true;
    if (song.empty() || now < c.next_check) return false;
    c.next_check = now + 1.0;
    return chord_mtime(c.chord_path) != c.chord_mtime;
}

}  // namespace

void update_app_chords(AppState& s) {
    display_settings(s);
    ChordUi& c = s.chord_ui;
    const std::string song = s.playback.path;
    const double now = ImGui::GetTime();
    display_song_flush(s);
    const bool reload = chord_needs_reload(s, song, now);
    if (reload) {
        chord_reload(s, song);
        c.next_check = now + 1.0;
    }
    // Each song is detected at most once per run on its own, one at a time,
    // and only once it is decoded, so the first sound is not kept waiting.
    if (!song.empty() && !c.loaded && c.detect_state->load() != kDetectRunning && c.detect_path != song &&
        s.playback.player.ready())
        chord_detect_start(s, song);
    const bool has_song = s.playback.player.loaded() && !song.empty();
    const float duration = has_song ? s.playback.player.duration_sec() : 0.0f;
    if (reload || duration != c.bars_for) {
        c.bars = sheet_bars(c.sheet, duration);
        c.bars_for = duration;
    }
    c.pos = has_song ? s.playback.player.position_sec() : 0.0f;
    c.cur_chord = c.loaded ? chord_at(c.sheet.chords, c.pos) : -1;
    c.cur_bar = c.loaded ? sheet_bar_at(c.bars, c.pos) : -1;
    // The change is noted here, before anything draws, so the Now card of
    // this very frame still holds the old chord while the new one rises.
    ChordAnim& a = s.chord_anim;
    if (c.cur_chord != a.rise_chord) {
        a.fall_chord = a.rise_chord;
        a.rise_chord = c.cur_chord;
        a.rise_time = now;
    }
    if (reload) a.fall_chord = -1;  // an index into the sheet just replaced
}

bool chord_views_moving(const AppState& s, double now) {
    const ChordAnim& a = s.chord_anim;
    return a.lens_moving || now - a.rise_time < 0.3;
}
