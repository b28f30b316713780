// CPU time per frame of the chord dock with a 4,000-bar sheet at 1360 x 900:
// the whole ImGui frame (layout, draw lists) without the GPU, with the
// player's fonts and theme, while the song plays through the sheet. The
// tick's per-frame work (current chord and bar) is included; its once-a-second
// file check is not. Prints median, 95th percentile and maximum, and the same
// frame without the dock for comparison. Then the frames' wall time while a
// chord detection of a 6-minute song runs on a worker, against the same
// frames without it.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "support/chord_song_support.h"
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
    ImGui::Begin("##Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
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
    playback_set(s, 0);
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

// Wall time of dock frames at 60 a second for `seconds`, or for as long as a
// detection of `song` runs on a worker (like the player's, below normal
// priority) when one is given.
struct Wall {
    double median = 0, max = 0;
    int over50 = 0, frames = 0;
    double detect_ms = 0;
};

Wall wall_frames(AppState& s, const std::string& song, double seconds) {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{song.empty()};
    std::thread worker;
    auto t_start = Clock::now();
    Wall w;
    if (!song.empty())
        worker = std::thread([&] {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
            chord_detect_run(song);
            w.detect_ms = std::chrono::duration<double, std::milli>(Clock::now() - t_start).count();
            done = true;
        });
    std::vector<double> ms;
    float pos = 100.0f;
    auto next = Clock::now();
    while (song.empty() ? std::chrono::duration<double>(Clock::now() - t_start).count() < seconds : !done.load()) {
        pos += 1.0f / 60.0f;
        follow(s, pos);
        auto t0 = Clock::now();
        frame(s, true);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    if (worker.joinable()) worker.join();
    std::sort(ms.begin(), ms.end());
    w.frames = int(ms.size());
    w.median = ms.empty() ? 0 : ms[ms.size() / 2];
    w.max = ms.empty() ? 0 : ms.back();
    w.over50 = int(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 50; }));
    return w;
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
    s.display.loaded = true;
    s.fonts = load_music_fonts();
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    fill(s);
    std::printf("sheet: %zu chords, %zu bars\n", s.chord_ui.sheet.chords.size(), s.chord_ui.bars.size());
    Stats none = measure(s, false, 600);
    Stats grid = measure(s, true, 1200);
    std::printf("vertices in the last dock frame: %d\n", ImGui::GetDrawData()->TotalVtxCount);
    s.display.settings.show_lane = true;
    s.display.settings.rows = 8;
    Stats all = measure(s, true, 1200);
    report("frame without the dock", none);
    report("dock, bar grid 3 rows + toolbar + Now/Next", grid);
    report("dock, bar grid (rows that fit) + lane + toolbar + Now/Next", all);

    const std::string song = home / "Music/progression.wav";
    tsup::make_chord_song(song, {{0, false}, {5, false}, {9, true}, {2, true}, {7, false}}, 8, 120, 18);
    for (int run = 0; run < 3; ++run) {
        std::remove(chords_path(song).c_str());
        Wall on = wall_frames(s, song, 0);
        Wall off = wall_frames(s, "", on.detect_ms / 1000.0);
        std::printf(
            "frames while detecting a 6-minute song (%.0f ms): %d frames, median %.3f ms, max %.1f ms, "
            "%d over 50 ms; same time without: median %.3f ms, max %.1f ms, %d over 50 ms\n",
            on.detect_ms, on.frames, on.median, on.max, on.over50, off.median, off.max, off.over50);
    }
    ImGui::DestroyContext();
    return 0;
}
