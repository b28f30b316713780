// The transport glyphs: play, pause, previous, next, shuffle and repeat as
// vector shapes.
#include <cmath>
#include <cstring>

#include "app/look/look.h"

namespace {

// Draws a filled triangle whose point is at `tip` and faces along `ang` (radians, screen y down).
// The two back corners lie `len` behind the tip, 0.6 rad either side of the reverse direction.
// With ang 0 and len 10, they sit about 8.25 px left of the tip and 5.65 px above and below it.
void arrowhead(ImDrawList* l, ImU32 c, ImVec2 tip, float ang, float len) {
    ImVec2 a(tip.x - len * std::cos(ang - 0.6f), tip.y - len * std::sin(ang - 0.6f));
    ImVec2 b(tip.x - len * std::cos(ang + 0.6f), tip.y - len * std::sin(ang + 0.6f));
    l->AddTriangleFilled(tip, a, b, c);
}

// All sizes are fractions of `s` around the centre `p`. The strokes run from x0 (-0.42 s) to x1
// (+0.34 s), and h (0.28 s) is the half gap between their flat ends.
void shuffle_icon(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float x0 = p.x - 0.42f * s, x1 = p.x + 0.34f * s, h = 0.28f * s;
    // Two strokes crossing in the middle, each bending into its arrow.
    ImVec2 a[4] = {{x0, p.y + h}, {p.x - 0.12f * s, p.y + h}, {p.x + 0.12f * s, p.y - h}, {x1, p.y - h}};
    ImVec2 b[4] = {{x0, p.y - h}, {p.x - 0.12f * s, p.y - h}, {p.x + 0.12f * s, p.y + h}, {x1, p.y + h}};
    l->AddPolyline(a, 4, c, 0, 1.5f);
    l->AddPolyline(b, 4, c, 0, 1.5f);
    // Both heads point right, with their tips 0.46 s from the centre. With length 0.2 s, their
    // back corners reach back over the stroke ends at 0.34 s.
    arrowhead(l, c, {p.x + 0.46f * s, p.y - h}, 0.0f, 0.2f * s);
    arrowhead(l, c, {p.x + 0.46f * s, p.y + h}, 0.0f, 0.2f * s);
}

// The arc runs from 0.45 to 5.75 rad, leaving a gap of about 0.98 rad around angle 0 on the right.
// That gap is where the arrowhead sits. The arc is drawn with 28 segments.
void repeat_icon(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float r = 0.52f * s;
    l->PathArcTo(p, r, 0.45f, 5.75f, 28);
    l->PathStroke(c, 0, 1.6f);
    // This is the point where the arc stroke stops, at angle 5.75 on the circle of radius r.
    ImVec2 end(p.x + r * std::cos(5.75f), p.y + r * std::sin(5.75f));
    // Tangent direction at the end of a counter-clockwise-increasing arc.
    float tangent = 5.75f + 1.5708f;
    // The tip is pushed 0.12 s along the tangent, so the head starts past the end of the stroke.
    arrowhead(l, c, {end.x + 0.12f * s * std::cos(tangent), end.y + 0.12f * s * std::sin(tangent)}, tangent, 0.28f * s);
}

}  // namespace

// Picks the shape by exact string comparison. A name other than "play", "pause", "prev", "next",
// "shuf" or "rept" draws nothing. `p` is the glyph's centre, and every shape spans about plus or
// minus 0.45 s around it.
void draw_transport_icon(ImDrawList* l, const char* g, ImU32 c, ImVec2 p, float s) {
    float cx = p.x, cy = p.y;
    if (!std::strcmp(g, "play")) {
        // The triangle's back edge is at -0.17 s and its point at +0.45 s. Its vertical extent,
        // -0.43 s to +0.37 s, puts the point 0.03 s above the centre.
        l->AddTriangleFilled({cx - 0.17f * s, cy - 0.43f * s}, {cx - 0.17f * s, cy + 0.37f * s},
                             {cx + 0.45f * s, cy - 0.03f * s}, c);
    } else if (!std::strcmp(g, "pause")) {
        // Two bars, each 0.17 s wide, leave a gap of 0.26 s between them. Both have 2 px rounding.
        l->AddRectFilled({cx - 0.30f * s, cy - 0.4f * s}, {cx - 0.13f * s, cy + 0.4f * s}, c, 2);
        l->AddRectFilled({cx + 0.13f * s, cy - 0.4f * s}, {cx + 0.30f * s, cy + 0.4f * s}, c, 2);
    } else if (!std::strcmp(g, "prev")) {
        // The bar is at the far left, and the triangle points left with its tip at -0.19 s. This
        // leaves 0.11 s between the tip and the bar. "next" mirrors this shape.
        l->AddRectFilled({cx - 0.41f * s, cy - 0.37f * s}, {cx - 0.30f * s, cy + 0.37f * s}, c, 1);
        l->AddTriangleFilled({cx + 0.29f * s, cy - 0.37f * s}, {cx + 0.29f * s, cy + 0.37f * s}, {cx - 0.19f * s, cy},
                             c);
    } else if (!std::strcmp(g, "next")) {
        l->AddTriangleFilled({cx - 0.29f * s, cy - 0.37f * s}, {cx - 0.29f * s, cy + 0.37f * s}, {cx + 0.19f * s, cy},
                             c);
        l->AddRectFilled({cx + 0.30f * s, cy - 0.37f * s}, {cx + 0.41f * s, cy + 0.37f * s}, c, 1);
    } else if (!std::strcmp(g, "shuf")) {
        shuffle_icon(l, c, p, s);
    } else if (!std::strcmp(g, "rept")) {
        repeat_icon(l, c, p, s);
    }
}

// Only "play" is shifted, by 0.06 s to the right (1.2 px when s is 20). Every other name passes
// through unchanged.
void draw_transport_glyph(ImDrawList* l, const char* g, ImU32 c, ImVec2 p, float s) {
    // The triangle's weight sits left of its box, so it is nudged right to look centred.
    ImVec2 at = p;
    if (!std::strcmp(g, "play")) at.x += 0.06f * s;
    draw_transport_icon(l, g, c, at, s);
}
