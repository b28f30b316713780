// Swapping a glyph atlas built on the side into the running player. Its
// pixels go up in strips, one strip a turn of the loop, into a texture of
// their own, so no frame carries the whole upload (tens of megabytes with
// ideographs, slow on software GL); the atlas takes over once all are up.
#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/platform/platform.h"

namespace {

// About 4 MB a turn: a few milliseconds even on software GL.
constexpr size_t kStripBytes = size_t(4) << 20;

struct FontUpload {
    FontAtlasBuild build;  // taken from the worker, not in use yet
    GLuint texture = 0;    // being filled
    int rows = 0;          // rows uploaded so far
};

// The window's one GL context holds these.
FontUpload g_upload;
// The texture in use once the backend's own start-up texture was let go.
GLuint g_owned = 0;

GLuint new_texture(int w, int h) {
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(last));
    return tex;
}

// Uploads the next strip; true once every row is up.
bool upload_strip(FontUpload& u) {
    ImFontAtlas* atlas = u.build.atlas;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&px, &w, &h);
    const int rows = std::max(1, int(kStripBytes / (size_t(w) * 4)));
    const int n = std::min(rows, h - u.rows);
    GLint last = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
    glBindTexture(GL_TEXTURE_2D, u.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, u.rows, w, n, GL_RGBA, GL_UNSIGNED_BYTE, px + size_t(u.rows) * size_t(w) * 4);
    glBindTexture(GL_TEXTURE_2D, GLuint(last));
    u.rows += n;
    return u.rows >= h;
}

}  // namespace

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
    const auto t0 = std::chrono::steady_clock::now();
    FontUpload& u = g_upload;
    if (!u.build.atlas) {
        if (!fonts_build_ready(s, u.build)) return false;
        u.texture = new_texture(u.build.width, u.build.height);
        u.rows = 0;
    }
    const bool done = upload_strip(u);
    if (upload_ms)
        *upload_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!done) {
        app_wake();  // the next strip goes up on the next turn, idle or not
        return false;
    }
    // Every row is up: the frame that drew with the old atlas has been
    // presented, so its texture and glyphs can go.
    if (g_owned) glDeleteTextures(1, &g_owned);
    else ImGui_ImplOpenGL3_DestroyFontsTexture();  // the start-up texture, the backend's
    ImFontAtlas* old = fonts_adopt(s, u.build);
    g_owned = u.texture;
    ImGui::GetIO().Fonts->SetTexID(ImTextureID(intptr_t(g_owned)));
    IM_DELETE(old);
    u = FontUpload();
    return true;
}
