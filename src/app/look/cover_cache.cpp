// The cover cache and its texture upload.
#include "app/look/look.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <stb_image.h>
#include <stb_image_resize.h>

#include <algorithm>

#include "core/tags.h"
#include "core/track.h"

// Covers are shown at most a few hundred pixels wide; a large embedded
// picture is scaled down before upload so a big library's textures stay small.
constexpr int kCoverMaxSide = 512;

// Textures are found by key, but failures are remembered by path. The per-frame load count
// restarts whenever a new frame number comes in. Only kCoverLoadsPerFrame reads happen per frame,
// and each later request gets 0 for now.
unsigned cover_cache_get(CoverCache& c, const std::string& key, const std::string& path, int frame) {
    if (frame != c.frame) {
        c.frame = frame;
        c.loads = 0;
    }
    auto it = c.tex.find(key);
    if (it != c.tex.end()) return it->second;
    // A path that failed once returns 0 for the rest of the run, even when asked for under another
    // key.
    if (c.missing.count(path)) return 0;
    // Over the budget nothing is recorded, so a later frame asks again and loads it then.
    if (c.loads >= kCoverLoadsPerFrame) return 0;
    ++c.loads;
    std::vector<unsigned char> bytes;
    if (!c.read || !c.read(path, bytes) || bytes.empty()) {
        c.missing.insert(path);
        return 0;
    }
    unsigned t = c.upload ? c.upload(bytes.data(), bytes.size()) : 0;
    if (!t) {
        c.missing.insert(path);
        return 0;
    }
    c.tex[key] = t;
    return t;
}

// Rejects null input, 7 bytes or fewer, and sizes that do not fit an int. Output is always four
// channels.
bool art_decode(const unsigned char* bytes, size_t n, int max_side, int& w, int& h, std::vector<unsigned char>& rgba) {
    if (!bytes || n <= 7 || n > (size_t)INT32_MAX) return false;
    int iw = 0, ih = 0, comp = 0;
    unsigned char* px = stbi_load_from_memory(bytes, (int)n, &iw, &ih, &comp, 4);
    if (!px) return false;
    if (iw <= 0 || ih <= 0) {
        stbi_image_free(px);
        return false;
    }
    int big = std::max(iw, ih);
    // The longer side is scaled to max_side and the other keeps the ratio. For example, 1200x800
    // with 512 gives big=1200, w=512, h=800*512/1200=341.
    if (max_side > 0 && big > max_side) {
        w = std::max(1, iw * max_side / big);
        h = std::max(1, ih * max_side / big);
        rgba.resize((size_t)w * h * 4);
        stbir_resize_uint8(px, iw, ih, 0, rgba.data(), w, h, 0, 4);
    } else {
        w = iw;
        h = ih;
        rgba.assign(px, px + (size_t)iw * ih * 4);
    }
    stbi_image_free(px);
    return true;
}

unsigned art_upload(const unsigned char* bytes, size_t n) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    // Returns 0 when decoding fails or GL gives no texture name, and the cache then marks the path
    // as missing.
    if (!art_decode(bytes, n, kCoverMaxSide, w, h, rgba)) return 0;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    if (!tex) return 0;
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return tex;
}

unsigned album_tex(const std::string& key, const std::string& path) {
    // One cache for the whole run: textures live until exit.
    static CoverCache cache{{}, {}, -1, 0, song_cover_bytes, art_upload};
    // Read before the call, since the call resets and bumps the count. It is true only when this
    // frame's budget was already spent.
    bool at_limit = cache.frame == ImGui::GetFrameCount() && cache.loads >= kCoverLoadsPerFrame;
    unsigned t = cover_cache_get(cache, key, path, ImGui::GetFrameCount());
    // A cover put off to a later frame: wake an idle loop so that frame comes.
    if (!t && at_limit && glfwGetCurrentContext()) glfwPostEmptyEvent();
    return t;
}

namespace {
ImTextureID thumb_tex_id(unsigned t) { return (ImTextureID)(intptr_t)t; }
}  // namespace

void draw_row_thumb(const Track& t, float size) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 q(p.x + size, p.y + size);
    ImDrawList* l = ImGui::GetWindowDrawList();
    unsigned tex = album_tex(album_key(t), t.path);
    // Without a texture, a rounded placeholder of the same size keeps rows aligned.
    if (tex) l->AddImageRounded(thumb_tex_id(tex), p, q, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, 4);
    else l->AddRectFilled(p, q, kHover, 4);
    l->AddRect(p, q, IM_COL32(0, 0, 0, 28), 4, 0, 1.0f);
    // Advances the layout cursor past the square, since the draw list calls do not move it.
    ImGui::Dummy(ImVec2(size, size));
}
