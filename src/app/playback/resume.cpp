// The session kept between runs: the master volume, the click's level and
// where playback stood, so the next start opens the last song paused at its
// place, with its loop and I/O mode as they were.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/app_state.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "core/state.h"
#include "core/state_saver.h"

namespace {

// While playing the position is written this often; a crash loses at most this much.
constexpr double kPlayingEverySec = 4.0;
// A slider drag or a run of wheel steps is one write, this long after the last.
constexpr double kSettleSec = 0.4;
// Position changes smaller than this are not worth a write.
constexpr double kPositionSlack = 0.05;

// Lenient number: the text after "=", or `fallback` when it holds none or a
// value that is not finite.
double number_of(const std::string& value, double fallback) {
    const char* p = value.c_str();
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p || !std::isfinite(v)) return fallback;
    return v;
}

bool flag_of(const std::string& value) { return value.find("true") != std::string::npos; }

SessionRecord session_now(const AppState& s) {
    SessionRecord r;
    r.volume = s.playback.volume;
    r.muted = s.playback.muted;
    r.click_volume = s.practice.click_volume;
    if (const Track* t = playback_track(s)) {
        r.song = t->path;
        r.position = s.playback.player.loaded() ? double(s.playback.player.position_sec()) : 0.0;
        r.loop = s.io_loop;
        r.io_mode = s.io.active;
    }
    return r;
}

// What to write: until the start's song is settled, the record read at start
// keeps its place (a quit during the first scan must not forget it).
SessionRecord session_to_write(const AppState& s) {
    SessionRecord r = session_now(s);
    const SessionUi& u = s.playback.session;
    if (!u.resumed && r.song.empty()) {
        r.song = u.start.song;
        r.position = u.start.position;
        r.loop = u.start.loop;
        r.io_mode = u.start.io_mode;
    }
    return r;
}

void session_write(AppState& s, const SessionRecord& r, double now) {
    SessionUi& u = s.playback.session;
    u.written = r;
    u.written_at = now;
    u.written_playing = s.playback.player.playing;
    u.settle_at = 0.0;
    saver_write_async(s.saver, session_file(), session_text(r));
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens the start's song paused at its place; true once settled either way.
bool session_resume(AppState& s) {
    const SessionRecord& r = s.playback.session.start;
    // Something started already (a media key, a double-click): that wins.
    if (r.song.empty() || s.playback.index >= 0) return true;
    const int i = s.library.find_path(r.song);
    if (i < 0) {
        // The first scan or the new-songs pass may still bring it in.
        const bool loading = !s.library_job_started || s.library_job != nullptr;
        return !loading;
    }
    if (!file_exists(r.song) || !s.playback.player.load(r.song)) return true;
    playback_set(s, i);
    s.views.focus = i;
    s.views.scroll_to_focus = true;
    practice_apply(s);
    const float length = s.playback.player.duration_sec();
    const float at = float(r.position);
    s.playback.player.seek(length > 0.0f && at < length ? at : 0.0f);
    // The points and the mode belong to this song from here on.
    io_load_once(s);
    io_switch_track(s);
    if (r.io_mode) io_set_mode(s, true);
    if (r.loop && s.io_out > 0) s.io_loop = true;
    io_loop_tick(s);
    return true;
}

}  // namespace

std::string session_file() { return state_path("session.toml"); }

std::string session_text(const SessionRecord& r) {
    char num[64];
    std::string out = "# Lumora Music session: volume, click level and where playback stood\n";
    std::snprintf(num, sizeof num, "%.4f", double(r.volume));
    out += "volume = " + std::string(num) + "\n";
    out += std::string("muted = ") + (r.muted ? "true" : "false") + "\n";
    out += "click_volume = " + std::to_string(r.click_volume) + "\n";
    if (!r.song.empty()) {
        out += "song = \"" + io_toml_esc(r.song) + "\"\n";
        std::snprintf(num, sizeof num, "%.3f", r.position);
        out += "position = " + std::string(num) + "\n";
        out += std::string("loop = ") + (r.loop ? "true" : "false") + "\n";
        out += std::string("io_mode = ") + (r.io_mode ? "true" : "false") + "\n";
    }
    return out;
}

SessionRecord session_parse(const std::string& text) {
    SessionRecord r;
    bool position_ok = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, line.find_first_of(" =\t"));
        const std::string value = line.substr(eq + 1);
        if (key == "volume") {
            double v = number_of(value, 1.0);
            r.volume = v >= 0.0 && v <= 1.0 ? float(v) : 1.0f;
        } else if (key == "muted") {
            r.muted = flag_of(value);
        } else if (key == "click_volume") {
            double v = number_of(value, 60.0);
            r.click_volume = v >= 0.0 && v <= 100.0 ? int(std::lround(v)) : 60;
        } else if (key == "song") {
            r.song = io_toml_str(line);
        } else if (key == "position") {
            double v = number_of(value, -1.0);
            position_ok = v >= 0.0 && v < 1e7;
            r.position = position_ok ? v : 0.0;
        } else if (key == "loop") {
            r.loop = flag_of(value);
        } else if (key == "io_mode") {
            r.io_mode = flag_of(value);
        }
    }
    // A song must be an absolute path with a time to open at; anything else
    // is a damaged record, and the start is simply empty.
    if (r.song.empty() || r.song[0] != '/' || !position_ok) {
        r.song.clear();
        r.position = 0.0;
        r.loop = false;
        r.io_mode = false;
    }
    return r;
}

void session_load(AppState& s) {
    std::string text;
    SessionRecord r = state_read(session_file(), text) ? session_parse(text) : SessionRecord{};
    SessionUi& u = s.playback.session;
    u.start = r;
    u.resumed = r.song.empty();
    s.playback.volume = r.volume;
    s.playback.muted = r.muted;
    s.practice.click_volume = r.click_volume;
    s.playback.player.set_volume(playback_volume(s));
    // What is on disk already needs no write.
    u.written = r;
    u.written_playing = false;
}

void session_tick(AppState& s, double now) {
    SessionUi& u = s.playback.session;
    if (!u.resumed) {
        u.resumed = session_resume(s);
        if (!u.resumed) return;
    }
    const SessionRecord r = session_to_write(s);
    const bool playing = s.playback.player.playing;
    const SessionRecord& w = u.written;
    if (r == w && playing == u.written_playing) {
        u.settle_at = 0.0;
        return;
    }
    // The song, its loop, the mode, a play or a pause: written at once.
    const bool moment = r.song != w.song || r.loop != w.loop || r.io_mode != w.io_mode || playing != u.written_playing;
    if (moment) return session_write(s, r, now);
    const bool moved = std::fabs(r.position - w.position) > kPositionSlack;
    if (playing && moved && now - u.written_at >= kPlayingEverySec) return session_write(s, r, now);
    const bool settles =
        r.volume != w.volume || r.muted != w.muted || r.click_volume != w.click_volume || (!playing && moved);
    if (!settles) return;
    if (u.settle_at <= 0.0) u.settle_at = now + kSettleSec;
    if (now >= u.settle_at) session_write(s, r, now);
}

bool session_flush(AppState& s) {
    const SessionRecord r = session_to_write(s);
    s.playback.session.written = r;
    return saver_write_now(*s.saver, session_file(), session_text(r));
}

float playback_volume(const AppState& s) { return s.playback.muted ? 0.0f : s.playback.volume; }

void playback_set_volume(AppState& s, float volume) {
    if (std::isnan(volume)) return;
    const float v = volume < 0.0f ? 0.0f : volume > 1.0f ? 1.0f : volume;
    if (v == s.playback.volume && !s.playback.muted) return;
    s.playback.volume = v;
    s.playback.muted = false;
    s.playback.player.set_volume(playback_volume(s));
    playback_changed(s.playback);
}

void playback_set_muted(AppState& s, bool muted) {
    if (muted == s.playback.muted) return;
    s.playback.muted = muted;
    s.playback.player.set_volume(playback_volume(s));
    playback_changed(s.playback);
}
