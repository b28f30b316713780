// CPU time per frame of the chord dock with a 4,000-bar sheet at 1360 x 900:
// the whole ImGui frame (layout, draw lists) without the GPU, with the
// player's fonts and theme, while the song plays through the sheet. The
// tick's per-frame work (current chord and bar) is included; its once-a-second
// file check is not. Prints median, 95th percentile and maximum, and the same
// frame without the dock for comparison.
#include <time.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/chord_views.h"
#include "app/dock.h"
#include "app/fonts.h"
#include "app/theme.h"
#include "app/transport.h"
#include "support/support.h"

namespace {

double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// What the chord tick does every frame for a playing song.
void follow(AppState& s, float pos) {
    ChordUi& c = s.chord_ui;
    c.pos = pos;
    c.cur_chord = chord_at(c.sheet.chords, pos);
    c.cur_bar = sheet_bar_at(c.bars, pos);
}

void frame(AppState& s, bool dock) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##Main", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::Dummy(ImVec2(200, 1));
    ImGui::SameLine(0, 1);
    ImGui::BeginGroup();
    if (dock) dock_rows_fit(s);
    float below = dock ? under_content_h(s) : transport_h(s);
    ImGui::BeginChild("Content", ImVec2(0, ImGui::GetContentRegionAvail().y - below));
    ImGui::EndChild();
    if (dock) draw_dock(s);
    draw_transport(s);
    ImGui::EndGroup();
    ImGui::End();
    ImGui::Render();
}

// A 4,000-bar song: 120 BPM in 4/4, a chord each bar and a second one in
// every third bar, a section every 16 bars.
void fill(AppState& s) {
    Track t;
    t.path = "/music/long.wav";
    t.title = "Long";
    s.library.tracks.push_back(t);
    s.current = 0;
    ChordSheet& sh = s.chord_ui.sheet;
    sh.key = "C";
    sh.bpm = 120;
    sh.downbeat = 0;
    const char* names[] = {"C", "Am7", "Fmaj7", "G7", "Em", "Dm7/G", "Bb", "E7sus4"};
    for (int bar = 0; bar < 4000; ++bar) {
        sh.chords.push_back({2.0f * float(bar), names[bar % 8]});
        if (bar % 3 == 0) sh.chords.push_back({2.0f * float(bar) + 1.0f, names[(bar + 3) % 8]});
        if (bar % 16 == 0) sh.sections.push_back({2.0f * float(bar), bar % 32 ? "Chorus" : "Verse"});
    }
    s.chord_ui.loaded = true;
    s.chord_ui.bars = sheet_bars(sh, 8000.0f);
    s.chord_ui.bars_for = 8000.0f;
    s.chord_ui.roots.clear();
    for (const ChordEv& c : sh.chords) {
        ChordName n;
        s.chord_ui.roots.push_back(chord_parse(c.name, n) ? n.root : -1);
    }
}

struct Stats {
    double median, p95, max;
};

Stats measure(AppState& s, bool dock, int frames) {
    for (int i = 0; i < 5; ++i) frame(s, dock);
    std::vector<double> ms;
    float pos = 100.0f;
    for (int f = 0; f < frames; ++f) {
        // Playback at about four times speed, so the lens, rows and lane keep moving.
        pos += 4.0f / 60.0f;
        follow(s, pos);
        double t0 = cpu_ms();
        frame(s, dock);
        ms.push_back(cpu_ms() - t0);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

void report(const char* what, const Stats& st) {
    std::printf("%s: median %.3f ms, p95 %.3f ms, max %.3f ms CPU per frame\n", what, st.median, st.p95, st.max);
}

}  // namespace

int main() {
    tsup::TempDir home;  // the display settings go here
    tsup::ScopedEnv env("HOME", home.path());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 900);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(700, 650);
    apply_music_theme();
    AppState s;
    s.chord_settings_loaded = true;
    s.fonts = load_music_fonts();
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    fill(s);
    std::printf("sheet: %zu chords, %zu bars\n", s.chord_ui.sheet.chords.size(), s.chord_ui.bars.size());
    Stats none = measure(s, false, 600);
    Stats grid = measure(s, true, 1200);
    std::printf("vertices in the last dock frame: %d\n", ImGui::GetDrawData()->TotalVtxCount);
    s.chord_settings.show_lane = true;
    s.chord_settings.rows = 8;
    Stats all = measure(s, true, 1200);
    report("frame without the dock", none);
    report("dock, bar grid 3 rows + toolbar + Now/Next", grid);
    report("dock, bar grid (rows that fit) + lane + toolbar + Now/Next", all);
    ImGui::DestroyContext();
    return 0;
}
