// Index: connection and waker thread; the two interfaces' vtables; metadata.
#include "app/desktop/desktop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/playback/playback.h"

namespace {

// The one object path that carries both interfaces and that every PropertiesChanged and Seeked
// signal is sent from.
constexpr const char* kObject = "/org/mpris/MediaPlayer2";
constexpr const char* kRootIface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerIface = "org.mpris.MediaPlayer2.Player";

// At most one exists, from a successful mpris_start until mpris_stop, reached through g_mpris; the
// bus and slots are used only on the main thread, while the mutex-guarded flags form the handshake
// with the waker.
struct Mpris {
    sd_bus* bus = nullptr;
    sd_bus_slot* root_slot = nullptr;
    sd_bus_slot* player_slot = nullptr;
    // Set by the Quit handler and cleared by mpris_take_quit, so one Quit yields one true.
    bool quit = false;
    // Waker: sleeps on the bus socket, wakes the frame loop, then waits until
    // the loop has drained the socket before watching it again.
    std::thread waker;
    // An eventfd the waker polls beside the bus socket; a write to it ends the waker's poll for
    // shutdown.
    int stop_fd = -1;
    std::mutex mu;
    std::condition_variable drained_cv;
    // Starts true; the waker sets it false before it wakes the frame loop, and mpris_pump sets it
    // back once the socket is read.
    bool drained = true;
    // Set under `mu` by mpris_stop so a waker blocked on the condition variable exits instead of
    // waiting for a pump that never comes.
    bool stopping = false;
    // Replaced by mpris_publish when the shown song changes; p_metadata shows its URL only while
    // its path matches that song.
    std::shared_ptr<MprisArt> art;  // the shown song's cover file
};

// Null while the service is off; handlers, pump, publish and take_quit all test it first.
Mpris* g_mpris = nullptr;

// The state kept for remote commands; every handler checks it for null before touching playback.
AppState* st() { return media_state(); }

// --- waker ------------------------------------------------------------------

void mpris_waker(Mpris* m, int bus_fd) {
    // The bus socket stays readable until the main thread processes it, so each round waits for
    // the pump before polling again; otherwise poll would return at once and wake the loop
    // endlessly.
    for (;;) {
        pollfd fds[2] = {{bus_fd, POLLIN, 0}, {m->stop_fd, POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (poll(fds, 2, -1) < 0) continue;
        // Any event on the stop eventfd ends the thread before the mutex is taken.
        if (fds[1].revents) return;
        std::unique_lock<std::mutex> lk(m->mu);
        // Re-checked under the lock because a stop can land between poll and lock.
        if (m->stopping) return;
        m->drained = false;
        app_wake();
        m->drained_cv.wait(lk, [m] { return m->drained || m->stopping; });
        if (m->stopping) return;
    }
}

// --- methods ----------------------------------------------------------------

int m_raise(sd_bus_message* msg, void*, sd_bus_error*) { return sd_bus_reply_method_return(msg, ""); }

// Only records the request and wakes the loop; the frame loop acts on it through mpris_take_quit.
int m_quit(sd_bus_message* msg, void*, sd_bus_error*) {
    if (g_mpris) g_mpris->quit = true;
    app_wake();
    return sd_bus_reply_method_return(msg, "");
}

// The userdata is the command number from the vtable offset: 0 Previous, 1 PlayPause, 2 Next. Play
// and Pause below also reuse 1 as a toggle.
int m_command(sd_bus_message* msg, void* cmd, sd_bus_error*) {
    media_apply(int(intptr_t(cmd)));
    return sd_bus_reply_method_return(msg, "");
}

// Play never pauses and Pause never resumes, as desktops expect.
int m_play(sd_bus_message* msg, void*, sd_bus_error*) {
    // Command 1 toggles, so it is sent only when the player is not already playing.
    if (st() && !st()->playback.player.playing) media_apply(1);
    return sd_bus_reply_method_return(msg, "");
}

int m_pause(sd_bus_message* msg, void*, sd_bus_error*) {
    // The mirror of Play: the toggle is sent only while the player is playing.
    if (st() && st()->playback.player.playing) media_apply(1);
    return sd_bus_reply_method_return(msg, "");
}

// Stop unloads the song (the next Play starts it afresh), so the status is
// "Stopped", as the desktop expects after it.
int m_stop(sd_bus_message* msg, void*, sd_bus_error*) {
    if (AppState* s = st()) {
        // Marking the playback as changed right after the stop lets a later frame announce the
        // "Stopped" status.
        s->playback.player.stop();
        playback_changed(s->playback);
    }
    return sd_bus_reply_method_return(msg, "");
}

// Reports where the player actually landed, read back after the seek, in microseconds; for
// example, 12.5 s becomes 12500000.
void mpris_seeked() {
    if (!g_mpris || !st()) return;
    int64_t us = int64_t(double(st()->playback.player.position_sec()) * 1e6);
    sd_bus_emit_signal(g_mpris->bus, kObject, kPlayerIface, "Seeked", "x", us);
}

void mpris_seek_to(int64_t us) {
    AppState* s = st();
    if (!s || !s->playback.player.loaded()) return;
    // Microseconds to seconds, with a negative target clamped to the start; for example, -3000000
    // µs seeks to 0 s.
    double sec = double(us) / 1e6;
    if (sec < 0) sec = 0;
    double len = s->playback.player.duration_sec();
    // Nothing is seeked and no Seeked signal is sent when the target is past the end.
    if (sec > len) return;  // past the end: ignored, as MPRIS asks
    s->playback.player.seek(float(sec));
    mpris_seeked();
}

int m_seek(sd_bus_message* msg, void*, sd_bus_error*) {
    int64_t off = 0;
    int r = sd_bus_message_read(msg, "x", &off);
    if (r < 0) return r;
    // The offset is relative: at 30 s, an offset of -10000000 targets 20 s, and a larger negative
    // offset clamps to 0.
    if (st()) mpris_seek_to(int64_t(double(st()->playback.player.position_sec()) * 1e6) + off);
    return sd_bus_reply_method_return(msg, "");
}

int m_set_position(sd_bus_message* msg, void*, sd_bus_error*) {
    const char* id = nullptr;
    int64_t pos = 0;
    // "ox" reads the track's object path and an absolute position in microseconds.
    int r = sd_bus_message_read(msg, "ox", &id, &pos);
    if (r < 0) return r;
    // A stale track id means the song changed meanwhile: ignore the request.
    if (st() && id && mpris_track_id(*st()) == id) mpris_seek_to(pos);
    return sd_bus_reply_method_return(msg, "");
}

// Always an error reply, matching the empty SupportedUriSchemes and SupportedMimeTypes lists.
int m_open_uri(sd_bus_message*, void*, sd_bus_error* err) {
    return sd_bus_error_set(err, SD_BUS_ERROR_NOT_SUPPORTED, "Opening URIs is not supported");
}

// --- properties ---------------------------------------------------------------

int p_bool(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* v, sd_bus_error*) {
    // The answer is the vtable offset itself (0 or 1), passed in as the userdata pointer because
    // the vtables are added with a null base.
    return sd_bus_message_append(reply, "b", int(intptr_t(v)));
}

// The volume heard: the master volume, 0 while muted.
int p_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Full volume (1.0) is reported while no state is set.
    return sd_bus_message_append(reply, "d", st() ? double(playback_volume(*st())) : 1.0);
}

// MPRIS clamps: below 0 is silence, above 1 full level; NaN is no volume
// at all and is refused. A set unmutes; the frame announces the change.
int w_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* err) {
    double v = 1.0;
    int got = sd_bus_message_read(value, "d", &v);
    if (got < 0) return got;
    if (std::isnan(v)) return sd_bus_error_set(err, SD_BUS_ERROR_INVALID_ARGS, "Volume must be a number");
    AppState* s = st();
    if (!s) return sd_bus_error_set(err, SD_BUS_ERROR_FAILED, "The player is not ready");
    // Out-of-range values are clamped rather than refused: 1.7 becomes 1.0 and -0.2 becomes 0.0.
    playback_set_volume(*s, float(std::clamp(v, 0.0, 1.0)));
    return 0;
}

int p_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "Lumora Music");
}

int p_desktop(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "lumora-music");
}

int p_empty_list(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // An "as" array with a count of 0 is an empty list.
    return sd_bus_message_append(reply, "as", 0);
}

int p_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The status is held in a std::string so its c_str stays valid for the append.
    std::string s = st() ? mpris_status(*st()) : "Stopped";
    return sd_bus_message_append(reply, "s", s.c_str());
}

int p_loop(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    int r = st() ? st()->playback.repeat : 0;
    // Repeat mode 2 maps to "Track" and 1 to "Playlist"; any other value, including no state, maps
    // to "None".
    return sd_bus_message_append(reply, "s", r == 2 ? "Track" : r == 1 ? "Playlist" : "None");
}

int p_shuffle(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", st() ? int(st()->playback.shuffle) : 0);
}

int p_can(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // All five Can* properties share this answer: true as soon as the library has any song,
    // whatever is playing.
    return sd_bus_message_append(reply, "b", st() && !st()->library.tracks.empty() ? 1 : 0);
}

// Position is registered without change flags and is never in PropertiesChanged; clients read it
// on demand and follow jumps through the Seeked signal.
int p_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    int64_t us = st() ? int64_t(double(st()->playback.player.position_sec()) * 1e6) : 0;
    return sd_bus_message_append(reply, "x", us);
}

// The playback rate is the practice speed of the playing song.
int p_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Percent to a factor; for example, a speed of 75 % gives a rate of 0.75.
    double r = st() ? st()->playback.player.speed_pct() / 100.0 : 1.0;
    return sd_bus_message_append(reply, "d", r);
}

int p_rate_limit(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* max, sd_bus_error*) {
    // Userdata 1 answers MaximumRate and 0 answers MinimumRate, both taken from the practice-speed
    // limits.
    double lim = (max ? kPracticeSpeedMax : kPracticeSpeedMin) / 100.0;
    return sd_bus_message_append(reply, "d", lim);
}

// A rate outside the player's range is refused, as MPRIS asks; one inside
// it goes to the nearest 5 % step.
int w_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* err) {
    double r = 1.0;
    int got = sd_bus_message_read(value, "d", &r);
    if (got < 0) return got;
    // The 1e-9 slack accepts limits that carry float rounding. Written as a negated range test, it
    // also refuses NaN, since every comparison with NaN is false.
    if (!(r >= kPracticeSpeedMin / 100.0 - 1e-9 && r <= kPracticeSpeedMax / 100.0 + 1e-9))
        return sd_bus_error_set(err, SD_BUS_ERROR_INVALID_ARGS, "Rate must be from 0.5 to 1.5");
    AppState* s = st();
    // An index below 0 means no song is current, so there is nothing to change the speed of.
    if (!s || s->playback.index < 0) return sd_bus_error_set(err, SD_BUS_ERROR_FAILED, "Nothing is playing");
    // The rate becomes a whole percent before it goes to practice_set_speed; for example, 0.874
    // becomes 87.
    practice_set_speed(*s, int(std::lround(r * 100)));  // announces the new rate
    return 0;
}

int p_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Without a state, the default MprisMeta gives the no-track id and the "Lumora Music" title.
    MprisMeta m = st() ? mpris_meta(*st()) : MprisMeta{};
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    // The track id and title are always sent; length, artist, album and art only when a track is
    // shown.
    sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", m.track_id.c_str());
    sd_bus_message_append(reply, "{sv}", "xesam:title", "s", m.title.c_str());
    if (m.has_track) {
        sd_bus_message_append(reply, "{sv}", "mpris:length", "x", m.length_us);
        // The artist goes as a one-element string array.
        sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, m.artist.c_str());
        sd_bus_message_append(reply, "{sv}", "xesam:album", "s", m.album.c_str());
        const MprisArt* art = g_mpris ? g_mpris->art.get() : nullptr;
        // The cover is offered only when it belongs to the shown song, is finished and exists.
        // Reading `url` after `done` is ordered because the worker sets `url` before it stores
        // `done`.
        if (art && art->path == m.path && art->done.load() && !art->url.empty())
            sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", art->url.c_str());
    }
    return sd_bus_message_close_container(reply);
}

// Const properties never change, so clients may cache them; emits-change properties are re-sent
// with their values in PropertiesChanged.
#define CONST_FLAG SD_BUS_VTABLE_PROPERTY_CONST
#define CHANGE_FLAG SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE

// The root interface: Quit is offered, Raise and a track list are not, and the three flags come
// from p_bool offsets.
const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", m_raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", m_quit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", p_bool, (size_t)1, CONST_FLAG),
    SD_BUS_PROPERTY("CanRaise", "b", p_bool, (size_t)0, CONST_FLAG),
    SD_BUS_PROPERTY("HasTrackList", "b", p_bool, (size_t)0, CONST_FLAG),
    SD_BUS_PROPERTY("Identity", "s", p_identity, 0, CONST_FLAG),
    SD_BUS_PROPERTY("DesktopEntry", "s", p_desktop, 0, CONST_FLAG),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", p_empty_list, 0, CONST_FLAG),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", p_empty_list, 0, CONST_FLAG),
    SD_BUS_VTABLE_END,
};

// The userdata of the three plain commands is the command number (the
// vtable offset is added to a null base pointer).
const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD_WITH_OFFSET("Previous", "", "", m_command, 0, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_OFFSET("PlayPause", "", "", m_command, 1, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD_WITH_OFFSET("Next", "", "", m_command, 2, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", m_play, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", m_pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", m_stop, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", m_seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", m_set_position, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", m_open_uri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", p_status, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("LoopStatus", "s", p_loop, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("Shuffle", "b", p_shuffle, 0, CHANGE_FLAG),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", p_rate, w_rate, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("MinimumRate", "d", p_rate_limit, (size_t)0, CONST_FLAG),
    SD_BUS_PROPERTY("MaximumRate", "d", p_rate_limit, (size_t)1, CONST_FLAG),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", p_volume, w_volume, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("Metadata", "a{sv}", p_metadata, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("Position", "x", p_position, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", p_can, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("CanGoPrevious", "b", p_can, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("CanPlay", "b", p_can, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("CanPause", "b", p_can, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("CanSeek", "b", p_can, 0, CHANGE_FLAG),
    SD_BUS_PROPERTY("CanControl", "b", p_bool, (size_t)1, CONST_FLAG),
    SD_BUS_VTABLE_END,
};

// Flags 0 mean no queueing, so the request fails at once when another process owns the plain name.
bool mpris_claim_name(sd_bus* bus) {
    if (sd_bus_request_name(bus, "org.mpris.MediaPlayer2.lumora_music", 0) >= 0) return true;
    // A second player on the same desktop takes the conventional instance name.
    std::string alt = "org.mpris.MediaPlayer2.lumora_music.instance" + std::to_string(getpid());
    // The fallback name ends in the process id; for example, pid 4321 gives
    // "...lumora_music.instance4321".
    return sd_bus_request_name(bus, alt.c_str(), 0) >= 0;
}

}  // namespace

// Calling it again while running changes nothing and returns true.
bool mpris_start(AppState&) {
    if (g_mpris) return true;
    auto* m = new Mpris;
    // Each step runs only if the previous one succeeded; any failure falls through to the same
    // cleanup.
    bool ok = sd_bus_open_user(&m->bus) >= 0 &&
              sd_bus_add_object_vtable(m->bus, &m->root_slot, kObject, kRootIface, kRootTable, nullptr) >= 0 &&
              sd_bus_add_object_vtable(m->bus, &m->player_slot, kObject, kPlayerIface, kPlayerTable, nullptr) >= 0 &&
              mpris_claim_name(m->bus);
    if (ok) m->stop_fd = eventfd(0, EFD_CLOEXEC);
    if (!ok || m->stop_fd < 0) {
        // sd-bus unref calls accept null, so slots and a bus that were never made are released
        // without checks.
        sd_bus_slot_unref(m->player_slot);
        sd_bus_slot_unref(m->root_slot);
        sd_bus_flush_close_unref(m->bus);
        delete m;
        return false;
    }
    // g_mpris is set before the waker starts; the waker is given the bus socket to watch.
    g_mpris = m;
    m->waker = std::thread(mpris_waker, m, sd_bus_get_fd(m->bus));
    return true;
}

void mpris_pump() {
    Mpris* m = g_mpris;
    if (!m) return;
    // A cover that became ready since is announced once.
    if (m->art && m->art->done.load() && !m->art->announced) {
        m->art->announced = true;
        if (!m->art->url.empty()) sd_bus_emit_properties_changed(m->bus, kObject, kPlayerIface, "Metadata", nullptr);
    }
    // Dispatches queued calls until sd_bus_process reports nothing more to do, then flushes the
    // replies.
    while (sd_bus_process(m->bus, nullptr) > 0) {}
    sd_bus_flush(m->bus);
    // Only after the socket is drained may the waker watch it again.
    std::lock_guard<std::mutex> lk(m->mu);
    m->drained = true;
    m->drained_cv.notify_all();
}

static void mpris_publish(const AppState& s) {
    if (!g_mpris) return;
    int32_t shown = media_shown_track(s);
    if (shown >= 0) {
        const std::string& path = s.library.tracks[size_t(shown)].path;
        // A cover load starts only when the shown song differs from the one already held; app_wake
        // makes the next pump announce it.
        if (!g_mpris->art || g_mpris->art->path != path) g_mpris->art = mpris_art_start(path, app_wake);
    }
    // Exactly the properties flagged to emit changes; Position is never among them.
    sd_bus_emit_properties_changed(g_mpris->bus, kObject, kPlayerIface, "PlaybackStatus", "Metadata", "LoopStatus",
                                   "Shuffle", "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "Rate",
                                   "Volume", nullptr);
    // Flushing now sends the signal this frame instead of at the next pump.
    sd_bus_flush(g_mpris->bus);
}

void mpris_stop() {
    Mpris* m = g_mpris;
    if (!m) return;
    // Cleared first so handlers and publishes see the service as off during teardown.
    g_mpris = nullptr;
    uint64_t one = 1;
    // Wakes a waker blocked in poll; the stopping flag below wakes one blocked on the condition
    // variable. Both paths are needed because the thread may be in either wait.
    if (write(m->stop_fd, &one, sizeof one) < 0) {}
    {
        std::lock_guard<std::mutex> lk(m->mu);
        m->stopping = true;
        m->drained_cv.notify_all();
    }
    // Joined before the eventfd is closed and the struct freed, since the waker uses both.
    m->waker.join();
    close(m->stop_fd);
    sd_bus_slot_unref(m->player_slot);
    sd_bus_slot_unref(m->root_slot);
    sd_bus_flush_close_unref(m->bus);
    delete m;
}

bool mpris_take_quit() {
    if (!g_mpris || !g_mpris->quit) return false;
    g_mpris->quit = false;
    return true;
}

void install_media_remote(AppState& s) {
    // Media taps come first, then the bus, which may quietly fail; the change mark makes the first
    // frame publish everything.
    install_media_tap(s);
    mpris_start(s);
    playback_changed(s.playback);
}

void uninstall_media_remote() {
    // The bus is left before the state is forgotten, so no call can reach a handler afterwards.
    mpris_stop();
    media_uninstall();
}

void mpris_publish_changes(AppState& s) {
    Playback& p = s.playback;
    // The engine stops by itself at a song's end or a failed decode; what it
    // did since the last look counts as a change too.
    const bool playing = p.player.playing;
    // A start or stop the engine made on its own is turned into a change here, so the status gets
    // published.
    if (playing != p.published_playing) {
        p.published_playing = playing;
        playback_changed(p);
    }
    // An unchanged revision means nothing has happened since the last publish.
    if (p.revision == p.published) return;
    p.published = p.revision;
    mpris_publish(s);
}
