// Index: test hooks; waiting when idle; the frame; the interface pass; the
// end-of-song advance.
#include "app/app_loop.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/platform/platform.h"
#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/devices/devices.h"
#include "app/dock/dock.h"
#include "app/downloads/downloads.h"
#include "app/look/look.h"
#include "app/history/history.h"
#include "app/songs/songs.h"
#include "app/points/points.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/playback/playback.h"
#include "app/desktop/desktop.h"
#include "app/library_views/library_views.h"
#include "app/sidebar.h"
#include "app/trash/trash.h"

namespace {

// Test hooks: LUMORA_QUIT_AFTER_FRAMES=N closes the window after N frames
// (a normal close: the catalog is saved); LUMORA_SCREENSHOT=PATH writes that
// last frame as a PNG; LUMORA_SCREENSHOT_REQUEST=PATH writes the next frame
// as PATH whenever PATH.request exists, then removes PATH.request;
// LUMORA_TEST_FRAME_MS=N makes every frame take N ms longer, as on a loaded
// machine; LUMORA_QUIT_WHEN_LOADED=1 closes the window once the start-up
// scan and length check have ended, LUMORA_QUIT_AFTER_SONGS=N once the
// library holds N songs (frames then pace as usual).
struct LoopHooks {
    long quit_after = 0;  // 0 = never
    std::string screenshot;
    std::string request;  // PATH.request, or empty
    std::string request_shot;
    long frame_ms = 0;
    bool quit_loaded = false;
    size_t quit_songs = 0;  // 0 = never

    bool requested() const { return !request.empty() && ::access(request.c_str(), F_OK) == 0; }
};

LoopHooks loop_hooks_from_env() {
    LoopHooks h;
    if (const char* n = std::getenv("LUMORA_QUIT_AFTER_FRAMES")) h.quit_after = std::atol(n);
    if (h.quit_after < 0) h.quit_after = 0;
    if (const char* n = std::getenv("LUMORA_TEST_FRAME_MS")) h.frame_ms = std::atol(n);
    if (const char* p = std::getenv("LUMORA_SCREENSHOT")) h.screenshot = p;
    if (const char* q = std::getenv("LUMORA_QUIT_WHEN_LOADED")) h.quit_loaded = *q && *q != '0';
    if (const char* n = std::getenv("LUMORA_QUIT_AFTER_SONGS")) h.quit_songs = size_t(std::max(0L, std::atol(n)));
    if (h.quit_after == 0 && !h.screenshot.empty() && !h.quit_loaded && h.quit_songs == 0) h.quit_after = 1;
    if (const char* p = std::getenv("LUMORA_SCREENSHOT_REQUEST")) {
        h.request_shot = p;
        h.request = h.request_shot + ".request";
    }
    return h;
}

constexpr double kFrameSec = 1.0 / 60.0;
constexpr double kIdleWaitSec = 0.5;
constexpr int kQuietRedraw = 10;  // idle timeouts between safety redraws

struct LoopPace {
    double last_frame = 0.0;
    int quiet = 0;            // idle timeouts in a row without drawing
    unsigned long wakes = 0;  // app_wake_count() when the last wait ended
};

// Any chord view is on screen: the Now/Next card in the toolbar, the bar
// grid, the lane or chords over the lyrics.
bool app_chord_views_shown(const AppState& s) {
    const ChordSettings& cs = s.display.settings;
    return s.chord_ui.loaded && (cs.show_sheet || cs.show_lane || cs.show_inline || cs.show_next);
}

// A playing song whose views follow the music every frame: the lyrics
// (their wipe and glide), a chord view, or a count-in counted on screen.
// With all of them closed only the transport moves.
bool app_follows_music(const AppState& s) {
    const Player& p = s.playback.player;
    if (!p.playing) return false;
    const bool chord_views = app_chord_views_shown(s);
    // The waveform's zoomed detail spans a few seconds: its playhead runs.
    return s.lyrics.loaded || chord_views || p.counting_in() || s.wave.zoom_side >= 0;
}

// Something on screen moves every frame: the views follow a playing song,
// the user just did something (hover and press states settle over a few
// frames), the zoom indicator is fading, or a chord view is still settling.
// A song playing with none of its views open only moves the playhead and
// the time, which app_still_sec paces.
bool app_animating(const AppState& s, double now) {
    return app_follows_music(s) || now - app_last_input_time() < 1.0 || now - s.zoom.hud_time < 2.0 ||
           (app_chord_views_shown(s) && chord_views_moving(s, ImGui::GetTime())) || lyrics_view_moving(s);
}

// How long the playing song's picture stays still (see app_still_sec).
// Before the seek bar is first drawn it is taken as wide as the window,
// which errs towards drawing too often.
double app_playing_still_sec(const AppState& s) {
    const Player& p = s.playback.player;
    const double speed = std::max(p.speed_pct(), 1) / 100.0;
    const double out = s.io.active && s.io_out > 0 ? double(s.io_out) : -1.0;
    const float bar = s.playback.bar_px > 0 ? s.playback.bar_px : ImGui::GetMainViewport()->Size.x;
    return app_still_sec(p.position_sec(), p.duration_sec(), out, speed, bar);
}

// Polls while something moves (at most one frame per display refresh even if
// the swap is not paced); otherwise sleeps until input, a wake from a worker
// or the D-Bus service, or the idle timeout, so a paused player costs next to
// nothing. Under the frame-count test hook frames never wait, so a count
// means the same time on every run. Returns whether the frame must be drawn:
// a timeout with nothing new still runs the ticks but keeps the picture
// (redrawn every few seconds all the same, in case a tick changed it).
bool app_loop_wait(const AppState& s, LoopPace& pace, bool hooked) {
    double now = glfwGetTime();
    if (hooked || app_animating(s, now)) {
        double left = pace.last_frame + kFrameSec - now;
        app_wait_events(left > 0.001 ? left : 0.0);
        pace.last_frame = glfwGetTime();
        pace.quiet = 0;
        pace.wakes = app_wake_count();
        return true;
    }
    if (s.playback.player.playing) {
        // Drawn when the playhead or the time text next changes, at most at
        // the display's pace; input or a wake ends the wait sooner.
        const double still = std::min(app_playing_still_sec(s), kIdleWaitSec);
        app_wait_events(std::max(still, pace.last_frame + kFrameSec - now));
        pace.last_frame = glfwGetTime();
        pace.quiet = 0;
        pace.wakes = app_wake_count();
        return true;
    }
    const double input = app_last_input_time();
    app_wait_events(kIdleWaitSec);
    pace.last_frame = glfwGetTime();
    // Wakes are counted from the end of the last wait, not from the start of
    // this one: a worker's wake that came while the last frame was built
    // (the points file or the history changing under it) must draw too.
    const unsigned long wakes = app_wake_count();
    bool woken = app_last_input_time() != input || wakes != pace.wakes;
    pace.wakes = wakes;
    if (woken || ++pace.quiet >= kQuietRedraw) {
        pace.quiet = 0;
        return true;
    }
    return false;
}

}  // namespace

double app_still_sec(double pos, double end, double out, double speed, double bar_px) {
    if (!(speed > 0)) return 0.0;
    double song = 1e9;  // song seconds until something changes
    if (end > 0 && bar_px >= 1) song = std::min(song, end / bar_px - std::fmod(std::max(pos, 0.0), end / bar_px));
    song = std::min(song, std::floor(pos) + 1.0 - pos);
    for (double mark : {out, end})
        if (mark > 0 && mark > pos) song = std::min(song, mark - pos);
    if (end > 0 && pos >= end) song = 0.0;
    return std::max(song, 0.0) / speed;
}

int app_main_loop(GLFWwindow* window, AppState& state) {
    LoopHooks hooks = loop_hooks_from_env();
    long frames = 0;
    LoopPace pace;
    InputQueue& input = app_input_queue(window);
    while (!glfwWindowShouldClose(window)) {
        const bool waited_draw = app_loop_wait(state, pace, hooks.quit_after > 0 || input_queue_pending(input));
        const bool shot = hooks.requested();
        const bool draw = waited_draw || shot;
        const double work_start = glfwGetTime();
        const double cpu_start = app_trace_thread_cpu();
        mpris_pump();
        if (mpris_take_quit() || app_signal_close()) glfwSetWindowShouldClose(window, GLFW_TRUE);
        library_job_tick(state, work_start);
        library_rows_moved(state);
        if (hooks.frame_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(hooks.frame_ms));
        // New characters (an import, a lyric, a typed letter) get an atlas
        // built on the side; it is swapped in here, between two frames.
        app_fonts_swap(state);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        input_queue_feed(input, ImGui::GetIO());
        zoom_grab_wheel(window, state.zoom);
        ImGui::NewFrame();
        app_loop_ui(state);
        bool last = (hooks.quit_after > 0 && ++frames >= hooks.quit_after) ||
                    (hooks.quit_loaded && state.library_job_started && !state.library_job) ||
                    (hooks.quit_songs > 0 && state.library.tracks.size() >= hooks.quit_songs);
        // The last frame is always drawn, so its screenshot shows it.
        if (draw || last) app_loop_present(window, last ? hooks.screenshot : shot ? hooks.request_shot : std::string());
        else ImGui::EndFrame();
        if (shot) ::unlink(hooks.request.c_str());
        app_loop_advance(state);
        mpris_publish_changes(state);
        app_trace_frame(glfwGetTime() - work_start, app_trace_thread_cpu() - cpu_start);
        // Start-up library work begins once the window shows something.
        if (draw) {
            library_job_begin(state);
            download_tools_begin(state);
        }
        if (last) glfwSetWindowShouldClose(window, GLFW_TRUE);
    }
    app_trace_report();
    return 0;
}

void app_loop_ui(AppState& state) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                             ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##Main", nullptr, flags);
    // Who an Esc press belongs to is decided before anything opens or closes.
    esc_frame(state);
    draw_sidebar(state);
    ImGui::SameLine(0, 0);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x, p.y + vp->Size.y), kBorder, 1.0f);
    ImGui::SameLine(0, 1);
    update_app_lyrics(state);
    update_app_chords(state);
    new_songs_watch(state, ImGui::GetTime());
    memory_trim_tick(state);
    import_tick(state, ImGui::GetTime());
    device_tick(state);
    trash_ui_tick(state);
    session_tick(state, ImGui::GetTime());  // the last song comes back before the points follow it
    io_tick(state);
    practice_tick(state);
    display_settings_tick(state);
    // Keyboard handlers, in their fixed order; quiet while the help is open.
    if (!state.help_open) {
        handle_io_keys(state);
        hist_ui_keys(state);
        handle_practice_keys(state);
        handle_media_keys(state);
        handle_space_key(state);
        if (!state.io.export_open) {
            handle_list_keys(state);
            handle_select_all(state);
            handle_delete_key(state);
        }
    }
    draw_app_content(state);
    draw_help_window(state);
    draw_chord_settings_window(state);
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void draw_app_content(AppState& state) {
    handle_view_keys(state);
    ImGui::BeginGroup();
    dock_rows_fit(state);
    ImVec2 top = ImGui::GetCursorScreenPos();
    int area = 1;
    switch (state.views.view) {
    case View::Albums:
        draw_album_grid(state);
        area = state.views.open_album_key.empty() ? 2 : 1;
        break;
    case View::Device:
        draw_device_panel(state);
        area = 0;
        break;
    case View::Download:
        draw_download_view(state);
        area = 0;
        break;
    case View::Trash:
        draw_trash_panel(state);
        area = 0;
        break;
    default: draw_tracklist(state); break;
    }
    ImVec2 bottom = ImGui::GetItemRectMax();
    if (area != 0 && ImGui::IsMouseHoveringRect(top, bottom, false)) state.zoom.area = area;
    draw_dock(state);
    draw_transport(state);
    ImGui::EndGroup();
    zoom_apply(state);
}

int app_next_index(const AppState& s, int queued, unsigned random) {
    const int n = int(s.library.tracks.size());
    if (s.playback.repeat == 2) return s.playback.index;
    if (queued >= 0) return queued;
    if (queued == -2) return -1;
    if (s.playback.shuffle && n > 1)
        return int((unsigned(s.playback.index) + 1u + random % unsigned(n - 1)) % unsigned(n));
    int next = s.playback.index + 1;
    if (next >= n) next = s.playback.repeat == 1 ? 0 : -1;
    return next;
}

void app_loop_advance(AppState& s) {
    const Track* playing = playback_track(s);
    // A file that probed well but failed to decode: report it and stop, rather
    // than count a play or retry it forever under repeat-one.
    if (playing && s.playback.player.decode_failed()) {
        s.playback.play_error = "Can't play \"" + playing->title + "\": format not supported";
        s.playback.player.stop();
        playback_set(s, -1);
        return;
    }
    if (!playing || !s.playback.player.finished()) return;
    s.library.tracks[size_t(s.playback.index)].plays += 1;
    int queued = queue_step(s, s.playback.index, s.playback.shuffle ? 0 : 1, s.playback.repeat == 1);
    int next = app_next_index(s, queued, queue_random());
    if (next >= 0 && size_t(next) < s.library.tracks.size()) {
        track_start(s, next, s.playback.repeat == 2 ? 0 : +1);
    } else {
        s.playback.player.stop();
        playback_set(s, -1);
    }
}
