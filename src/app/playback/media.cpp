/*
 * Routes previous, play/pause and next to the player of one installed AppState, from per-frame
 * keys and platform callbacks alike. Each command first passes its own 0.12 s debounce in
 * media_apply_at. It then steps through the queue when queue_step finds one, or else by table row
 * with wrap-around, and bumps the Now Playing revision. install_media_tap must run first; until
 * then every command is dropped.
 */
#include "app/playback/playback.h"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>

#include "app/app_state.h"

namespace {
AppState* media_ctx = nullptr;
// Per command (0 previous, 1 play/pause, 2 next): when it last acted, and whether it has acted
// since install.
double media_last[3] = {0.0, 0.0, 0.0};
bool media_seen[3] = {false, false, false};
}  // namespace

void media_toggle(AppState& s) {
    if (s.playback.player.playing) {
        s.playback.player.pause();
    } else if (s.playback.player.loaded()) {
        s.playback.player.play();
    } else {
        // Nothing loaded: start from the playback row, else the focused row, else row 0, skipping
        // forward past unplayable tracks; a row past the end returns without a revision bump.
        int32_t i = s.playback.index >= 0 ? s.playback.index : s.views.focus;
        if (i < 0) i = 0;
        if (size_t(i) >= s.library.tracks.size()) return;
        track_start(s, i, +1);
    }
    playback_changed(s.playback);
}

void media_next(AppState& s) {
    const int32_t n = int32_t(s.library.tracks.size());
    if (n == 0) return;
    int32_t r = queue_step(s, s.playback.index, +1, true);
    if (r >= 0) {
        track_start(s, r, 0);
    } else {
        // No queue: the row after the current one, wrapping past the end to 0; if nothing from
        // there onward starts, try again from row 0.
        int32_t i = s.playback.index >= 0 ? s.playback.index + 1 : (s.views.focus < 0 ? 0 : s.views.focus);
        if (i >= n) i = 0;
        if (track_start(s, i, +1) < 0) track_start(s, 0, +1);
    }
    playback_changed(s.playback);
}

void media_prev(AppState& s) {
    const int32_t n = int32_t(s.library.tracks.size());
    if (n == 0) return;
    int32_t r = queue_step(s, s.playback.index, -1, true);
    if (r >= 0) {
        track_start(s, r, 0);
    } else {
        int32_t i;
        // Nothing playing starts at the focused row; row 0 wraps back to the last row; a focus
        // past the end is pulled back to the last row.
        if (s.playback.index < 0) i = s.views.focus < 0 ? 0 : s.views.focus;
        else if (s.playback.index > 0) i = s.playback.index - 1;
        else i = n - 1;
        if (i >= n) i = n - 1;
        if (track_start(s, i, -1) < 0) track_start(s, n - 1, -1);
    }
    playback_changed(s.playback);
}

void media_apply_at(int command, double now) {
    if (command < 0 || command > 2 || !media_ctx) return;
    // Only a command that already acted is throttled, and a dropped one does not move its time:
    // toggles at 10.00, 10.05 and 10.20 act, drop, act.
    if (media_seen[command] && now - media_last[command] < 0.12) return;
    media_seen[command] = true;
    media_last[command] = now;
    if (command == 0) media_prev(*media_ctx);
    else if (command == 1) media_toggle(*media_ctx);
    else media_next(*media_ctx);
}

// A monotonic clock of its own, so the debounce works before (and without)
// a window.
void media_apply(int command) {
    using namespace std::chrono;
    media_apply_at(command, duration<double>(steady_clock::now().time_since_epoch()).count());
}

void handle_space_key(AppState&) {
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
    if (ImGui::IsKeyPressed(GLFW_KEY_SPACE, false)) media_apply(1);
}

void handle_media_keys(AppState&) {
    if (ImGui::IsKeyPressed(GLFW_KEY_F7, false)) media_apply(0);
    if (ImGui::IsKeyPressed(GLFW_KEY_F8, false)) media_apply(1);
    if (ImGui::IsKeyPressed(GLFW_KEY_F9, false)) media_apply(2);
}

void install_media_tap(AppState& s) { media_ctx = &s; }

void media_uninstall() {
    media_ctx = nullptr;
    // Cleared so that after a later install, the first press of each command acts.
    for (int i = 0; i < 3; ++i) media_seen[i] = false;
}

AppState* media_state() { return media_ctx; }
