// The lyrics tick: which song's lyrics are held, loading them when the song
// changes or a lookup brings some, starting at most one lookup per song, and
// the current line.
#include <imgui.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/lyrics_views/lyrics_views.h"
#include "lyrics/lrc.h"

namespace {

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

int64_t file_mtime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Reads the song's lyrics; the .lrc's time is taken first, so a rewrite
// landing meanwhile is noticed by the next check.
void lyrics_read(AppState& s, const std::string& song, double now) {
    s.lyrics_ui.lrc_mtime = file_mtime(lrc_path(song));
    s.lyrics_ui.lrc_next_check = now + 1.0;
    s.lyrics.load(song);
}

// A new song (or none): its lyrics, and any answer still on its way for the
// song before is to be dropped.
void lyrics_switch(AppState& s, const std::string& song, double now) {
    LyricsUi& u = s.lyrics_ui;
    // The old song's answer will be dropped, so it may be asked for again
    // when the song comes back.
    if (u.lookup->busy.load() && u.lrclib_path == u.lyrics_song) u.lrclib_path.clear();
    u.lookup->request.fetch_add(1);
    u.lyrics_song = song;
    u.glide_last = -2;  // the new song's first line does not slide in
    u.glide = u.glide_vel = 0.0f;
    if (song.empty()) s.lyrics.clear();
    else lyrics_read(s, song, now);
    app_wake();
}

// Through the command-line tool when it is beside the player, else directly.
void lyrics_lookup_start(AppState& s, const Track& t, double now) {
    LyricsUi& u = s.lyrics_ui;
    if (!u.cli_known) {
        u.cli = lyrics_cli_beside_exe();
        u.cli_known = true;
    }
    if (!u.lookup->on_done) u.lookup->on_done = app_wake;
    const uint64_t request = u.lookup->request.fetch_add(1) + 1;
    if (lyrics_fetch_cli(u.cli, t.path, *u.lookup, u.cli_run)) {
        u.cli_request = request;
        u.cli_started = now;
        app_trace_mark("lyrics lookup started (command line)");
        return;
    }
    LyricsQuery q;
    q.path = t.path;
    q.artist = t.artist;
    q.title = t.title;
    q.album = t.album;
    q.duration = t.duration;
    if (lrclib_fetch_async(q, u.lookup, request)) app_trace_mark("lyrics lookup started (direct)");
}

}  // namespace

void lyrics_cli_poll(AppState& s, double now) {
    LyricsUi& u = s.lyrics_ui;
    Child& c = u.cli_run;
    if (c.pid < 0) return;
    // Past the limit the tool is asked to stop, and made to a little later.
    const double over = now - u.cli_started - kLyricsCliLimit;
    if (over > 0 && !c.exited) child_kill(c, over > 5.0 ? SIGKILL : SIGTERM);
    if (!child_poll(c)) return;
    lyrics_cli_done(*u.lookup, u.cli_request);
    c = Child();
    app_trace_mark("lyrics lookup finished (command line)");
}

void update_app_lyrics(AppState& s) {
    LyricsUi& u = s.lyrics_ui;
    const double now = ImGui::GetTime();
    lyrics_cli_poll(s, now);
    const Track* track = playback_track(s);
    const bool valid = track != nullptr;
    const std::string song = valid ? track->path : std::string();
    const float pos = valid && s.playback.player.loaded() ? s.playback.player.position_sec() : 0.0f;
    if (!valid && u.lyrics_song.empty()) {
        u.lookup->ready.exchange(false);
        s.lyrics.update(pos);
        return;
    }
    if (song != u.lyrics_song) lyrics_switch(s, song, now);
    // One lookup per song (until another song is looked up), once the song is
    // decoded so the first sound is not kept waiting, and never over an .lrc
    // the reader could not use: that file is the user's.
    if (valid && !s.lyrics.loaded && !u.lookup->busy.load() && u.lrclib_path != song && s.playback.player.ready()) {
        u.lrclib_path = song;
        // A file that appeared since the song was loaded (a lookup whose
        // answer came after the user had left the song) is read instead.
        if (file_exists(lrc_path(song))) lyrics_read(s, song, now);
        else lyrics_lookup_start(s, *track, now);
    }
    const bool found = u.lookup->ready.exchange(false) && valid;
    const bool edited = valid && now >= u.lrc_next_check && file_mtime(lrc_path(song)) != u.lrc_mtime;
    if (valid && now >= u.lrc_next_check) u.lrc_next_check = now + 1.0;
    if (found || edited) {
        lyrics_read(s, song, now);
        app_wake();
    }
    s.lyrics.update(pos);
}

bool lyrics_view_moving(const AppState& s) {
    const LyricsUi& u = s.lyrics_ui;
    return s.lyrics.loaded && (std::fabs(u.glide) > 0.05f || std::fabs(u.glide_vel) > 0.05f);
}
