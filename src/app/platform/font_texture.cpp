// Swapping a glyph atlas built on the side into the running player.
#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <chrono>
#include <cstdio>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/platform/platform.h"

bool app_fonts_swap(AppState& s, double* upload_ms) {
    FontGlyphs* g = s.fonts.glyphs.get();
    if (!g) return false;
    if (g->live.max_texture == 0) {
        GLint side = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
        // Every GL 3 implementation takes at least 1024.
        g->live.max_texture = side >= 1024 ? side : 1024;
        g->wake = app_wake;
    }
    fonts_glyphs_tick(s, std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
    FontAtlasBuild build;
    if (!fonts_build_ready(s, build)) return false;
    const auto t0 = std::chrono::steady_clock::now();
    // The backend frees the texture of the atlas in use, then uploads the
    // new atlas's pixels (made RGBA on the worker).
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImFontAtlas* old = fonts_adopt(s, build);
    const bool uploaded = ImGui_ImplOpenGL3_CreateFontsTexture();
    IM_DELETE(old);
    if (!uploaded) std::fprintf(stderr, "lumora-music: could not upload the glyph texture\n");
    if (upload_ms)
        *upload_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return true;
}
