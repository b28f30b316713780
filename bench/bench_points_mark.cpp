// What the In/Out mark costs the song table: CPU time per frame with 20,000
// songs scrolling by the mouse wheel, with no song having points and with
// every song having them (the most marks a screen can show), measured in
// alternating blocks so both see the same machine. Prints medians and the
// ratio.
#include <time.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/library_views/library_views.h"
#include "app/look/look.h"
#include "support/support.h"

namespace {

double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void frame(AppState& s) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    draw_tracklist(s);
    ImGui::End();
    ImGui::Render();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    tsup::TempDir home;  // view.toml and the display settings go here
    tsup::ScopedEnv env("HOME", home.path());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 900);
    io.DeltaTime = 1.0f / 60;
    apply_music_theme();
    AppState s;
    s.fonts = load_music_fonts();
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    IoStore all;
    for (int i = 0; i < 20000; ++i) {
        Track t;
        t.path = "/music/artist" + std::to_string(i % 400) + "/album" + std::to_string(i / 12) + "/" +
                 std::to_string(i) + ".mp3";
        t.title = "Song number " + std::to_string(i);
        t.artist = "Artist " + std::to_string(i % 400);
        t.album = "Album " + std::to_string(i / 12);
        t.duration = 120 + i % 300;
        s.library.tracks.push_back(t);
        all[t.path] = IoSaved{float(i % 20), float(100 + i % 50)};
    }
    io.MousePos = ImVec2(600, 400);
    for (int i = 0; i < 5; ++i) frame(s);
    std::vector<double> none, marked;
    float dir = -1;
    int f = 0;
    for (int block = 0; block < 40; ++block) {
        // Alternate: even blocks without points, odd blocks with them.
        if (block % 2) s.io.store = all;
        else s.io.store.clear();
        std::vector<double>& out = block % 2 ? marked : none;
        for (int k = 0; k < 30; ++k, ++f) {
            io.MouseWheel = dir * 2;
            if (f % 300 == 299) dir = -dir;
            double t0 = cpu_ms();
            frame(s);
            out.push_back(cpu_ms() - t0);
        }
    }
    const int marked_vertices = ImGui::GetDrawData()->TotalVtxCount;
    s.io.store.clear();
    frame(s);
    std::printf("vertices in a frame: %d without points, %d with\n", ImGui::GetDrawData()->TotalVtxCount,
                marked_vertices);
    const double a = median(none), b = median(marked);
    std::printf(
        "song table, 20000 songs, scrolling: no points median %.3f ms, every song with points median %.3f ms "
        "CPU per frame; ratio %.3f (%zu frames each)\n",
        a, b, b / a, none.size());
    ImGui::DestroyContext();
    return 0;
}
