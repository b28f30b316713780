// Index: the tick; undo stacks; setting, nudging and clearing points;
// looping and the mode; where songs start; small helpers.
#include "app/points/points.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"

void io_tick(AppState& s) {
    io_load_once(s);
    io_switch_track(s);
    io_job_poll(s);
    io_store_watch(s);
    io_persist(s);
    io_loop_tick(s);
}

static IoSaved stored_points(const AppState& s, const std::string& path) {
    auto it = s.io.store.find(path);
    return it != s.io.store.end() ? it->second : IoSaved{};
}

void io_switch_track(AppState& s) {
    const bool valid = s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size();
    std::string p = valid ? s.library.tracks[size_t(s.playback.index)].path : std::string();
    if (p == s.io.path) return;
    // A change made in the frame the song changed is saved before it goes.
    io_persist_wait(s);
    s.io.path = p;
    io_undo_swap(s, p);
    IoSaved pts = stored_points(s, p);
    s.io_in = pts.in;
    s.io_out = pts.out;
    s.io_loop = false;
    s.io.message.clear();
    s.io.dragging = false;
}

// --- undo stacks ---

void io_undo_swap(AppState& s, const std::string& p) {
    IoState& io = s.io;
    if (!io.undo_path.empty())
        io.undo_by_song[io.undo_path] = IoUndoState{io.undo_path, std::move(io.undo), std::move(io.redo)};
    io.undo_path.clear();
    io.undo.clear();
    io.redo.clear();
    auto it = io.undo_by_song.find(p);
    if (it == io.undo_by_song.end()) return;
    io.undo_path = p;
    io.undo = std::move(it->second.undo);
    io.redo = std::move(it->second.redo);
    io.undo_by_song.erase(it);
}

void io_apply(AppState& s, float in, float out) {
    IoState& io = s.io;
    if (io.undo_path != io.path) {
        io.undo_path = io.path;
        io.undo.clear();
        io.redo.clear();
    }
    if (s.io_in == in && s.io_out == out) return;
    io.undo.push_back(IoEdit{s.io_in, s.io_out, in, out});
    io.redo.clear();
    s.io_in = in;
    s.io_out = out;
    io_loop_tick(s);  // the engine keeps to the new points from this frame on
}

// Pops an edit from one stack onto the other and takes its old (undo) or
// new (redo) points.
static bool io_step(AppState& s, std::vector<IoEdit>& from, std::vector<IoEdit>& to, bool back) {
    if (s.io.undo_path != s.io.path || from.empty()) return false;
    IoEdit e = from.back();
    from.pop_back();
    to.push_back(e);
    s.io_in = back ? e.old_in : e.new_in;
    s.io_out = back ? e.old_out : e.new_out;
    if (!(s.io_out > 0)) s.io_loop = false;
    io_loop_tick(s);
    return true;
}

void io_undo(AppState& s) { s.io.message = io_step(s, s.io.undo, s.io.redo, true) ? "Undo" : "Nothing to undo"; }

void io_redo(AppState& s) { s.io.message = io_step(s, s.io.redo, s.io.undo, false) ? "Redo" : "Nothing to redo"; }

// --- setting, nudging and clearing ---

const char* io_note_text(IoRuleNote note) {
    switch (note) {
    case IoRuleNote::AtStart: return "At song start - In not needed";
    case IoRuleNote::TooEarly: return "Too early for Out";
    case IoRuleNote::OutCleared: return "Out cleared (was before In)";
    case IoRuleNote::InCleared: return "In cleared (was after Out)";
    case IoRuleNote::NeedIn: return "Set In (I) first";
    case IoRuleNote::NeedOut: return "Set Out (O) first";
    case IoRuleNote::None: break;
    }
    return "";
}

static bool need_song(AppState& s) {
    if (!s.io.path.empty()) return true;
    s.io.message = "Play a song first";
    return false;
}

static void rule_apply(AppState& s, const IoRuleResult& r) {
    s.io.message = io_note_text(r.note);
    if (r.changed) io_apply(s, r.points.in, r.points.out);
}

static IoSaved live_points(const AppState& s) { return IoSaved{s.io_in, s.io_out}; }

void io_set_in(AppState& s) {
    if (need_song(s)) rule_apply(s, io_rule_set_in(live_points(s), s.playback.player.position_sec()));
}

void io_set_out(AppState& s) {
    if (need_song(s)) rule_apply(s, io_rule_set_out(live_points(s), s.playback.player.position_sec()));
}

void io_nudge(AppState& s, bool out_side, float delta) {
    if (need_song(s)) rule_apply(s, io_rule_nudge(live_points(s), out_side, delta, io_song_length(s)));
}

void io_clear(AppState& s) {
    io_apply(s, -1.0f, -1.0f);
    s.io_loop = false;
    io_loop_tick(s);
    s.io.message = "Cleared (Ctrl+Z to undo)";
}

// --- looping and the mode ---

void io_toggle_loop(AppState& s) {
    if (s.io_loop) {
        s.io_loop = false;
    } else if (!(s.io_out > 0)) {
        s.io.message = "Set Out (O) to loop";
        return;
    } else {
        s.io_loop = true;
        float start = std::max(s.io_in, 0.0f), t = s.playback.player.position_sec();
        if (!(t >= start && t < s.io_out)) {
            s.playback.player.fade(0.0f, 1.0f, uint32_t(s.io.settings.fade_in_ms));
            s.playback.player.seek(start);
        }
    }
    io_loop_tick(s);
}

void io_set_mode(AppState& s, bool on) {
    s.io.active = on;
    if (!on) {
        s.io_loop = false;
        s.io.message.clear();
    }
    io_loop_tick(s);
}

PlaySpan io_play_span(const AppState& s) {
    PlaySpan span;
    if (s.io.path.empty() || s.io.dragging || !s.playback.player.loaded()) return span;
    float out = s.io_out;
    // A loop kept without Out (a trimmed song is its own span) turns at the
    // song's end, once that is known to the frame; a hair early, so float
    // rounding never puts the turn past the last frame.
    if (!(out > 0) && s.io_loop && s.playback.player.ready()) out = s.playback.player.duration_sec() - 0.002f;
    if (!(out > 0)) return span;
    if (s.io.active && !s.io_loop) return span;  // editing: play on past Out to hear around it
    span.out = out;
    span.fade_out_ms = uint32_t(std::max(0, s.io.settings.fade_out_ms));
    if (s.io_loop) {
        span.loop = true;
        span.in = std::max(s.io_in, 0.0f);
        span.fade_in_ms = uint32_t(std::max(0, s.io.settings.fade_in_ms));
    }
    return span;
}

void io_loop_tick(AppState& s) {
    // A seek past Out while looping (the seek bar, the arrow keys, the media
    // keys) turns the loop off, visibly: the engine only turns at Out when it
    // plays into it, so a loop left lit there would never come back. A seek
    // before In keeps the loop: playing on reaches Out and turns as usual.
    // The margin keeps the seam itself (the playhead at Out for an instant)
    // from counting as a seek.
    if (s.io_loop && !s.io.dragging && s.io_out > 0 && s.playback.player.loaded() &&
        s.playback.player.position_sec() > s.io_out + kIoPastOutSec) {
        s.io_loop = false;
        s.io.message = "Loop off (played past Out)";
    }
    PlaySpan want = io_play_span(s);
    if (!(s.playback.player.span() == want)) s.playback.player.set_span(want);
}

// --- where songs start (asked by track start) ---

float io_start_at(AppState& s, const std::string& path) {
    io_load_once(s);
    io_store_watch(s);  // a song started before the next frame still gets points set just now
    IoSaved p = stored_points(s, path);
    return p.in > 0 ? p.in : 0.0f;
}

uint32_t io_fade_in_ms(const AppState& s) { return uint32_t(std::max(0, s.io.settings.fade_in_ms)); }

// --- small helpers ---

float io_song_length(const AppState& s) {
    float d = s.playback.player.loaded() ? s.playback.player.duration_sec() : 0.0f;
    if (d <= 0 && s.playback.index >= 0 && size_t(s.playback.index) < s.library.tracks.size())
        d = float(s.library.tracks[size_t(s.playback.index)].duration);
    return d;
}

bool io_resolve_range(const AppState& s, int32_t& index, float& in, float& out) {
    index = s.playback.index;
    if (index < 0 || size_t(index) >= s.library.tracks.size()) return false;
    in = std::max(s.io_in, 0.0f);
    out = s.io_out > 0 ? s.io_out : io_song_length(s);
    return out > in;
}

std::string io_fmt_time(float t) {
    if (t < 0) return "--";
    // Tenths first, so 59.97 s reads 1:00.0 rather than 0:60.0.
    long tenths = std::lround(double(t) * 10.0);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%04.1f", tenths / 600, double(tenths % 600) / 10.0);
    return buf;
}
