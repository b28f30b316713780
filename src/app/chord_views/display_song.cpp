// The Display window's Song page: the loaded song's key, tempo (typed or
// tapped), meter and downbeat, saved to its chord file as they change, and a
// fresh detection on request.
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/app_state.h"
#include "app/look/look.h"
#include "chords/chord_name.h"

namespace {

constexpr float kFieldW = 120;
// The labels here are longer than the other pages' 156-px column allows.
constexpr float kLabelW = 200;

void label(const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(ImGui::GetStyle().WindowPadding.x + kLabelW);
}

void take_fields(const ChordSheet& from, ChordSheet& to) {
    to.key = from.key;
    to.bpm = from.bpm;
    to.meter = from.meter;
    to.downbeat = from.downbeat;
}

// Saves the page's fields under the sheet's lock, without waiting for it (the
// frame goes on; the chord tick tries again). The file is read afresh when
// another program wrote it since the player read it, so its chords stay; only
// this page's fields are the player's. A file the player already holds is
// saved as held, and its new time taken as read, so it is not loaded back.
void song_save(AppState& s) {
    ChordUi& c = s.chord_ui;
    const std::string song = c.song_pending ? c.song_pending_for : c.chords_song;
    if (!c.song_pending) c.song_fields = c.sheet;
    c.song_pending = !song.empty();
    c.song_pending_for = song;
    if (song.empty()) return;
    ChordsLock lock(song, false);
    if (lock.busy) return;
    const std::string path = chords_path(song);
    const bool held = song == c.chords_song && chord_mtime(path) == c.chord_mtime;
    ChordSheet out = held ? c.sheet : ChordSheet{};
    if (!held) chords_load(path, out);
    take_fields(c.song_fields, out);
    c.song_pending = false;
    if (!chords_save(path, out)) {
        s.display_ui.song_error = "Could not save " + path;
        return;
    }
    s.display_ui.song_error.clear();
    if (song != c.chords_song) return;
    if (held) {
        c.chord_mtime = chord_mtime(path);
        c.bars = sheet_bars(c.sheet, c.bars_for);
    } else {
        c.chord_mtime = 0;  // the tick reads the merged file next frame
        c.next_check = 0.0;
    }
}

}  // namespace

void display_song_flush(AppState& s) {
    if (s.chord_ui.song_pending) song_save(s);
}

bool display_song_flush_at_quit(AppState& s, double wait_sec) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_sec);
    if (!s.chord_ui.song_pending) return true;
    for (;;) {
        song_save(s);
        if (!s.chord_ui.song_pending) return s.display_ui.song_error.empty();  // written, or the write failed
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void display_song_overlay(const AppState& s, ChordSheet& sheet) {
    const ChordUi& c = s.chord_ui;
    if (c.song_pending && c.song_pending_for == c.chords_song) take_fields(c.song_fields, sheet);
}

bool display_tap(std::vector<double>& taps, double now, float& bpm) {
    if (!taps.empty() && now - taps.back() > 2.0) taps.clear();
    taps.push_back(now);
    if (taps.size() < 4) return false;
    const double span = taps.back() - taps.front();
    if (span <= 0) return false;
    bpm = float(std::min(double(taps.size() - 1) * 60.0 / span, 300.0));
    return true;
}

void chord_tab_song(AppState& s) {
    ChordUi& c = s.chord_ui;
    ChordSheet& sh = c.sheet;
    bool changed = false;
    // The look's buttons are bare text; here they stand among fields.
    ImGui::PushStyleColor(ImGuiCol_Button, kHover);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kBorder);
    label("Key (e.g. G, Em)");
    char key[16] = {};
    std::snprintf(key, sizeof key, "%s", sh.key.c_str());
    ImGui::SetNextItemWidth(kFieldW);
    if (ImGui::InputText("##key", key, sizeof key)) {
        sh.key = key;
        changed = true;
    }
    label("Tempo (bpm, 0 = none)");
    ImGui::SetNextItemWidth(kFieldW);
    changed |= ImGui::DragFloat("##bpm", &sh.bpm, 0.1f, 0.0f, 300.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp);
    label("Beats per bar");
    ImGui::SetNextItemWidth(kFieldW);
    changed |= ImGui::SliderInt("##meter", &sh.meter, 1, 12, "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::Button("Tap tempo")) changed |= display_tap(c.tap_times, ImGui::GetTime(), sh.bpm);
    ImGui::SameLine();
    ImGui::TextDisabled("%zu taps", c.tap_times.size());
    if (ImGui::Button("Bar starts now")) {
        sh.downbeat = s.playback.player.loaded() ? s.playback.player.position_sec() : 0.0f;
        changed = true;
    }
    ImGui::SameLine();
    if (sh.downbeat < 0) ImGui::TextDisabled("downbeat = first chord");
    else ImGui::TextDisabled("downbeat %.2f s", sh.downbeat);
    ImGui::Separator();
    const bool detecting = c.detect_state->load() == kDetectRunning;
    ImGui::BeginDisabled(detecting);
    if (ImGui::Button("Detect chords again") && s.playback.index >= 0 &&
        size_t(s.playback.index) < s.library.tracks.size())
        chord_detect_start(s, s.library.tracks[size_t(s.playback.index)].path);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextDisabled(detecting ? "detecting..." : "replaces chords below with fresh detection");
    ImGui::PopStyleColor(2);
    if (changed) {
        if (c.song_pending && c.song_pending_for == c.chords_song) take_fields(sh, c.song_fields);
        song_save(s);
    }
    if (!s.display_ui.song_error.empty())
        ImGui::TextColored(ImVec4(0.8f, 0.2f, 0.2f, 1), "%s", s.display_ui.song_error.c_str());
}
