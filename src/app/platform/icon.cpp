// The icon drawing: coverage-based anti-aliased shapes composited "over",
// plus the note glyph rasterised with stb_truetype from a system font.
#include "app/platform/platform.h"

#include <GLFW/glfw3.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/look/look.h"
#include "core/state.h"

namespace {

// Premultiplied RGBA float canvas.
struct Canvas {
    int n;
    std::vector<float> px;
    explicit Canvas(int size) : n(size), px((size_t)size * size * 4, 0.0f) {}
    // Composites straight colour (r,g,b) with coverage a "over" the premultiplied pixel; e.g.
    // white at a = 0.5 over an empty pixel stores (0.5, 0.5, 0.5, 0.5). There is no bounds check:
    // x and y must lie in 0..n-1.
    void over(int x, int y, float r, float g, float b, float a) {
        if (a <= 0) return;
        float* p = &px[((size_t)y * n + x) * 4];
        p[0] = r * a + p[0] * (1 - a);
        p[1] = g * a + p[1] * (1 - a);
        p[2] = b * a + p[2] * (1 - a);
        p[3] = a + p[3] * (1 - a);
    }
};

// Signed distance from a point to a rounded square inset `inset` from the
// edges of an n-pixel canvas (negative inside).
float rrect_dist(float x, float y, float n, float inset, float radius) {
    // q is how far past the inner square, shrunk by the radius, the point lies on each axis.
    // Outside, the length of its positive part counts; inside, the larger negative component.
    // Subtracting the radius rounds the corners. E.g. n = 512, inset 4: centre point gives 0 - 156
    // - 96 = -252, the distance to the edge at x = 4.
    float half = n / 2 - inset, c = n / 2;
    float qx = std::fabs(x - c) - (half - radius), qy = std::fabs(y - c) - (half - radius);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Returns the whole font file's bytes for the first candidate whose face 0 has the glyph; "" when
// none has it.
std::string note_font() {
    // The regular sans face usually has U+266B; fontconfig finds one that does otherwise.
    for (const std::string& f : {fonts_first_system_sans(), fonts_match("sans-serif:charset=266b")}) {
        std::string data;
        if (f.empty() || !state_read(f, data) || data.empty()) continue;
        stbtt_fontinfo info;
        const auto* d = (const unsigned char*)data.data();
        if (stbtt_InitFont(&info, d, stbtt_GetFontOffsetForIndex(d, 0)) && stbtt_FindGlyphIndex(&info, 0x266B))
            return data;
    }
    return "";
}

void draw_note(Canvas& cv, float k) {
    // Static, so the font is looked up and read once per process, for every icon size.
    static const std::string data = note_font();
    if (data.empty()) return;
    const auto* d = (const unsigned char*)data.data();
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, d, stbtt_GetFontOffsetForIndex(d, 0))) return;
    // An em of 260 points, scaled; at size 128, k = 0.25 and the em is 65 pixels.
    float scale = stbtt_ScaleForMappingEmToPixels(&info, 260 * k);
    int w = 0, h = 0, xo = 0, yo = 0;
    unsigned char* bm = stbtt_GetCodepointBitmap(&info, scale, scale, 0x266B, &w, &h, &xo, &yo);
    if (!bm) return;
    // Ink box centred horizontally, 12 points above the vertical centre.
    int x0 = (int)std::lround(cv.n / 2.0f - w / 2.0f);
    int y0 = (int)std::lround(cv.n / 2.0f - 12 * k - h / 2.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int cx = x0 + x, cy = y0 + y;
            // Pixels outside the canvas are dropped; the glyph's coverage is the alpha of white.
            if (cx >= 0 && cy >= 0 && cx < cv.n && cy < cv.n) cv.over(cx, cy, 1, 1, 1, bm[y * w + x] / 255.0f);
        }
    stbtt_FreeBitmap(bm, nullptr);
}

}  // namespace

std::vector<unsigned char> icon_pixels(int size) {
    Canvas cv(size);
    // E.g. size 48 gives k = 0.09375, so the 96-point corner radius becomes 9 pixels.
    float k = size / 512.0f;  // the drawing is drawn on a 512-point square
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            // 0.5 minus the distance gives a one-pixel anti-aliased edge: full cover half a pixel
            // inside, none half a pixel outside, linear between.
            float fill = std::clamp(0.5f - rrect_dist(px, py, (float)size, 4 * k, 96 * k), 0.0f, 1.0f);
            cv.over(x, y, 1.0f, 0.176f, 0.333f, fill);
            float ring = std::fabs(rrect_dist(px, py, (float)size, 2 * k, 97 * k));
            // Full strength where the pixel is within about 2k - 0.5 of the slightly larger
            // outline, fading to nothing at 2k + 0.5: a faint 8% black rim.
            float edge = std::clamp(2 * k + 0.5f - ring, 0.0f, 1.0f);
            cv.over(x, y, 0, 0, 0, 0.08f * edge);
        }
    draw_note(cv, k);
    std::vector<unsigned char> out((size_t)size * size * 4);
    for (size_t i = 0; i < (size_t)size * size; ++i) {
        float a = cv.px[i * 4 + 3];
        for (int c = 0; c < 3; ++c) {
            // Back from premultiplied to straight colour; fully transparent pixels get black.
            float v = a > 0 ? cv.px[i * 4 + c] / a : 0.0f;
            out[i * 4 + c] = (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255);
        }
        out[i * 4 + 3] = (unsigned char)std::lround(std::clamp(a, 0.0f, 1.0f) * 255);
    }
    return out;
}

void set_dock_icon(GLFWwindow* window) {
    GLFWwindow* w = window ? window : glfwGetCurrentContext();
    if (!w) return;
    // Three sizes so the window system can pick the closest; glfwSetWindowIcon copies the pixels
    // before returning.
    std::vector<unsigned char> big = icon_pixels(128), mid = icon_pixels(48), small = icon_pixels(32);
    GLFWimage imgs[3] = {{128, 128, big.data()}, {48, 48, mid.data()}, {32, 32, small.data()}};
    glfwSetWindowIcon(w, 3, imgs);
}
