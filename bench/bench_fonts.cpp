// The glyph atlas rebuilt for new characters, in the real window on a
// private X server (software OpenGL): 1,000 songs with Greek, Cyrillic and
// Japanese titles come into a library of 20,000 Latin ones while frames
// keep coming. Reported: the worker's build (median of the runs), the
// main thread's cost of the swap (the longest strip of the texture upload,
// with glFinish), the catalog read on
// the frame that sees the import, and the longest frame of each run; the
// start-up atlas build is the floor, built the same way.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/platform/platform.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

std::string utf8(unsigned c) {
    std::string s;
    if (c < 0x80) s += char(c);
    else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// A third Greek, a third Cyrillic, a third Japanese (kana and ideographs
// drawn from the 2,000 after U+4E00, about 1,500 distinct in all).
std::vector<Track> new_script_songs(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Track> out;
    for (int i = 0; i < n; ++i) {
        std::string title;
        for (int k = 0; k < 8; ++k) {
            unsigned c = 0;
            switch (i % 3) {
            case 0: c = 0x3B1 + rng() % 25; break;
            case 1: c = 0x430 + rng() % 32; break;
            default: c = (k % 3 == 2) ? 0x3042 + rng() % 80 : 0x4E00 + rng() % 2000; break;
            }
            title += utf8(c);
        }
        Track t;
        t.path = "/m/new/" + std::to_string(i) + ".mp3";
        t.title = title;
        t.artist = i % 3 == 2 ? utf8(0x4E00 + rng() % 2000) + utf8(0x4E00 + rng() % 2000) : "Artist";
        t.album = "Album";
        out.push_back(t);
    }
    return out;
}

std::vector<Track> latin_songs(int n) {
    std::vector<Track> out;
    for (int i = 0; i < n; ++i) {
        Track t;
        t.path = "/m/old/" + std::to_string(i) + ".mp3";
        t.title = "Song number " + std::to_string(i);
        t.artist = "Band " + std::to_string(i % 300);
        t.album = "Record " + std::to_string(i % 1500);
        out.push_back(t);
    }
    return out;
}

// A frame as the player makes one: a table's worth of titles in the body face.
double frame(GLFWwindow* w, AppState& s, double* swap_ms, bool* swapped) {
    const auto t0 = std::chrono::steady_clock::now();
    *swap_ms = 0;
    *swapped = app_fonts_swap(s, swap_ms);
    if (*swap_ms > 0) glFinish();  // the strip's upload done, not only queued
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::Begin("table");
    const size_t n = s.library.tracks.size();
    for (size_t i = 0; i < 30 && i < n; ++i) ImGui::TextUnformatted(s.library.tracks[n - 1 - i].title.c_str());
    ImGui::End();
    app_loop_present(w);
    glFinish();
    return ms_since(t0);
}

// The context's atlas replaced by a fresh start-up build, as at launch.
double startup_build(AppState& s) {
    ImGuiIO& io = ImGui::GetIO();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts->Locked = false;
    IM_DELETE(io.Fonts);
    io.Fonts = IM_NEW(ImFontAtlas)();
    const auto t0 = std::chrono::steady_clock::now();
    s.fonts = load_music_fonts();
    io.Fonts->Build();
    unsigned char* px = nullptr;
    int tw = 0, th = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &tw, &th);
    const double ms = ms_since(t0);
    ImGui_ImplOpenGL3_CreateFontsTexture();
    return ms;
}

}  // namespace

int main() {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    tsup::XServer x;
    if (x.display().empty()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    tsup::ScopedEnv display("DISPLAY", x.display());
    GLFWwindow* w = create_music_window();
    if (!w) return 1;
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    std::printf("renderer: %s, largest texture side %d\n", (const char*)glGetString(GL_RENDERER), max_side);
    std::printf("CJK face: %s\n", fonts_cjk_face().empty() ? "none" : fonts_cjk_face().c_str());

    const int runs = 5;
    std::vector<double> floor_ms, build_ms, swap_ms, scan_ms, worst_ms, floor_worker_ms, swap_frame_ms, idle_worst_ms;
    std::vector<double> frame_counts;
    double sw_idle = 0;
    int tex_w = 0, tex_h = 0;
    for (int run = 0; run < runs; ++run) {
        AppState s;
        floor_ms.push_back(startup_build(s));
        s.library.tracks = latin_songs(20000);
        double sw = 0;
        bool swapped = false;
        for (int i = 0; i < 3; ++i) frame(w, s, &sw, &swapped);  // the Latin catalog read; no build
        if (fonts_building(s)) std::printf("a build started for Latin titles!\n");

        // The same fixed faces built on a worker's path, nothing in use: the floor.
        FontPlan plan = s.fonts.glyphs->live;
        const auto f0 = std::chrono::steady_clock::now();
        FontAtlasBuild fb = fonts_build_atlas(plan);
        floor_worker_ms.push_back(ms_since(f0));
        IM_DELETE(fb.atlas);

        std::vector<Track> fresh = new_script_songs(1000, unsigned(run + 1));
        s.library.tracks.insert(s.library.tracks.end(), fresh.begin(), fresh.end());
        const auto t0 = std::chrono::steady_clock::now();
        fonts_glyphs_tick(s, 1e9);  // the frame that sees the import reads the catalog
        scan_ms.push_back(ms_since(t0));
        double worst = 0, swap_frame = 0, strip_worst = 0;
        int frames = 0, strips = 0;
        swapped = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!swapped && std::chrono::steady_clock::now() < until) {
            const double f = frame(w, s, &sw, &swapped);
            strip_worst = std::max(strip_worst, sw);
            strips += sw > 0;
            if (swapped) swap_frame = f;
            else worst = std::max(worst, f);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!swapped) {
            std::printf("run %d: no atlas was swapped in\n", run);
            continue;
        }
        // The peer: as many frames again with no build running.
        double idle_worst = 0;
        for (int i = 0; i < frames; ++i) {
            idle_worst = std::max(idle_worst, frame(w, s, &sw_idle, &swapped));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        swap_frame_ms.push_back(swap_frame);
        idle_worst_ms.push_back(idle_worst);
        bool drawable = true;
        for (const Track& t : fresh) drawable = drawable && fonts_can_draw(s.fonts.body, t.title);
        build_ms.push_back(s.fonts.glyphs->last_build_ms);
        swap_ms.push_back(strip_worst);
        worst_ms.push_back(worst);
        frame_counts.push_back(frames);
        tex_w = ImGui::GetIO().Fonts->TexWidth;
        tex_h = ImGui::GetIO().Fonts->TexHeight;
        std::printf(
            "run %d: %zu new codepoints, build %.0f ms, %d strips, longest %.1f ms (the last frame %.1f ms), longest "
            "of %d "
            "frames while building %.1f ms, of as many after %.1f ms, %s\n",
            run, s.fonts.glyphs->live.in_use.count, s.fonts.glyphs->last_build_ms, strips, strip_worst, swap_frame,
            frames, worst, idle_worst, drawable ? "every new title drawable" : "SOME TITLES NOT DRAWABLE");
    }
    std::printf("\nmedians of %d runs:\n", runs);
    std::printf("  start-up atlas build (floor, main thread at launch): %8.1f ms\n", median(floor_ms));
    std::printf("  the same faces on the worker's path, nothing in use:  %8.1f ms\n", median(floor_worker_ms));
    std::printf("  worker build after the import of 1,000 songs:        %8.1f ms  (%.2f x the floor)\n",
                median(build_ms), median(build_ms) / median(floor_worker_ms));
    std::printf("  main thread: catalog read of 21,000 songs:           %8.2f ms\n", median(scan_ms));
    std::printf("  main thread: longest strip of the upload (%d x %d):  %8.1f ms\n", tex_w, tex_h, median(swap_ms));
    std::printf("  the frame that swaps (last strip, glFinish, drawing): %8.1f ms\n", median(swap_frame_ms));
    std::printf("  longest frame while the worker builds:                %8.1f ms (median of runs; %.0f frames)\n",
                median(worst_ms), median(frame_counts));
    std::printf("  longest of as many frames with no build (peer):       %8.1f ms\n", median(idle_worst_ms));
    destroy_music_window(w);
    return 0;
}
