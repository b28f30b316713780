// CPU time per frame of the song table with 20,000 tracks while scrolling by
// the mouse wheel: the whole ImGui frame (layout, clipping, draw lists) without
// the GPU, with the player's fonts and theme. Prints median and 95th percentile.
#include <time.h>

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/library_views/library_views.h"
#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "support/support.h"

namespace {

// Process CPU time across all threads, in milliseconds, so time spent waiting on anything outside
// the process is not counted.
double cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One full-screen window with no title bar, no resizing, no scroll bar and no wheel scrolling of
// its own; Render builds the draw data, and nothing draws it because there is no backend.
void frame(AppState& s, void (*screen)(AppState&)) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    screen(s);
    draw_transport(s);
    ImGui::End();
    ImGui::Render();
}

// Album numbers change every 12 tracks to match track numbers 1 to 12, and every third track (i %
// 3 == 0) is Jazz.
void fill(AppState& s, int n) {
    for (int i = 0; i < n; ++i) {
        Track t;
        t.path = "/music/artist" + std::to_string(i % 400) + "/album" + std::to_string(i / 12) + "/" +
                 std::to_string(i) + ".mp3";
        t.title = "Song number " + std::to_string(i) + " with a longer title";
        t.artist = "Artist " + std::to_string(i % 400);
        t.album = "Album " + std::to_string(i / 12);
        t.genre = i % 3 ? "Rock" : "Jazz";
        t.duration = 120 + i % 300;
        t.track_num = i % 12 + 1;
        s.library.tracks.push_back(t);
    }
}

struct Stats {
    double median, p95, max;
};

// snprintf copies the search text, truncating it to the size of the view's buffer.
Stats measure(AppState& s, void (*screen)(AppState&), const char* search, int frames) {
    std::snprintf(s.views.search, sizeof s.views.search, "%s", search);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(600, 400);
    // Five unmeasured frames run before timing begins.
    for (int i = 0; i < 5; ++i) frame(s, screen);  // first sort and cover misses settle
    std::vector<double> ms;
    float dir = -1;
    for (int f = 0; f < frames; ++f) {
        io.MouseWheel = dir * 2;  // a steady scroll, turning at each end
        // The flip comes after frame 299's wheel is set, so frames 0 to 299 scroll by -2, 300 to
        // 599 by +2 and 600 to 899 by -2 again.
        if (f % 300 == 299) dir = -dir;
        double t0 = cpu_ms();
        frame(s, screen);
        ms.push_back(cpu_ms() - t0);
    }
    std::sort(ms.begin(), ms.end());
    // The 95th percentile is index size*95/100: 855 of 900 frames, or 285 of 300, and the maximum
    // is the last sorted value.
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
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
    // Building the font atlas here is required before ImGui::NewFrame will run; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    fill(s, 20000);
    playback_set(s, 5000);
    Stats plain = measure(s, draw_tracklist, "", 900);
    Stats search = measure(s, draw_tracklist, "song number 1", 300);
    {
        std::vector<AlbumTile> tiles;
        double t0 = cpu_ms();
        // The 20 calls are averaged so a single call's time is not lost in timer resolution.
        for (int i = 0; i < 20; ++i) collect_albums(s, tiles);
        std::printf("collect_albums: %.3f ms (%zu tiles)\n", (cpu_ms() - t0) / 20, tiles.size());
        // The draw data is still from the last frame of the search measurement.
        std::printf("vertices in the last table frame: %d\n", ImGui::GetDrawData()->TotalVtxCount);
    }
    // Switches the view before timing the album grid.
    s.views.view = View::Albums;
    Stats albums = measure(s, draw_album_grid, "", 300);
    std::printf("song table, 20000 tracks, scrolling: median %.3f ms, p95 %.3f ms, max %.3f ms CPU per frame\n",
                plain.median, plain.p95, plain.max);
    std::printf("song table, 20000 tracks, scrolling with a search: median %.3f ms, p95 %.3f ms, max %.3f ms\n",
                search.median, search.p95, search.max);
    std::printf("album grid, %d tracks: median %.3f ms, p95 %.3f ms, max %.3f ms\n", 20000, albums.median, albums.p95,
                albums.max);
    ImGui::DestroyContext();
    return 0;
}
