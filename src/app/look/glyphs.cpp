// Vector drawings of the symbols. Each takes the centre and the nominal size s
// and keeps within about s x s; strokes scale with s so small and large sizes
// keep their weight.
//
// Index: stroke helpers; navigation symbols; media symbols; the name table.
#include "app/look/look.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

using Fn = void (*)(ImDrawList*, ImU32, ImVec2, float);

// Stroke width is a tenth of the symbol size with a floor of 1.2 px, so tiny symbols stay visible:
// s = 8 gives 1.2, s = 20 gives 2.0.
float stroke(float s) { return std::max(1.2f, s * 0.1f); }

// Single-segment strokes go through here so their width follows the symbol size through stroke().
void line(ImDrawList* l, ImU32 c, ImVec2 a, ImVec2 b, float s) { l->AddLine(a, b, c, stroke(s)); }

void arrowhead(ImDrawList* l, ImU32 c, ImVec2 tip, float ang, float len) {
    const float spread = 0.55f;
    ImVec2 a(tip.x - len * std::cos(ang - spread), tip.y - len * std::sin(ang - spread));
    ImVec2 b(tip.x - len * std::cos(ang + spread), tip.y - len * std::sin(ang + spread));
    l->AddTriangleFilled(tip, a, b, c);
}

// --- navigation symbols ---

void plus(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // The arms reach 0.42 s from the centre, so the cross spans 0.84 s each way.
    float r = s * 0.42f;
    line(l, c, {p.x - r, p.y}, {p.x + r, p.y}, s);
    line(l, c, {p.x, p.y - r}, {p.x, p.y + r}, s);
}

void minus(ImDrawList* l, ImU32 c, ImVec2 p, float s) { line(l, c, {p.x - s * 0.42f, p.y}, {p.x + s * 0.42f, p.y}, s); }

void xmark(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // Each diagonal covers 0.64 s across and 0.64 s down.
    float r = s * 0.32f;
    line(l, c, {p.x - r, p.y - r}, {p.x + r, p.y + r}, s);
    line(l, c, {p.x - r, p.y + r}, {p.x + r, p.y - r}, s);
}

void checkmark(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // The short arm runs from the left middle down to the joint, then the long arm rises to the
    // upper right. As one open polyline (flags 0) the joint is a single join, not two overlapping
    // segments; the width is 1.2 × stroke.
    ImVec2 pts[3] = {{p.x - s * 0.38f, p.y}, {p.x - s * 0.1f, p.y + s * 0.3f}, {p.x + s * 0.4f, p.y - s * 0.32f}};
    l->AddPolyline(pts, 3, c, 0, stroke(s) * 1.2f);
}

void chevron(ImDrawList* l, ImU32 c, ImVec2 p, float s, float dx, float dy) {
    // dx and dy are expected to be a unit axis direction; the four wrappers below pass only ±1 and
    // 0.
    float r = s * 0.3f;
    // dx/dy give the pointing direction; the two arms open away from it.
    ImVec2 tip(p.x + dx * r * 0.6f, p.y + dy * r * 0.6f);
    // For chevron_right (dx = 1, dy = 0) with r = 0.3 s, the tip is at p.x + 0.18 s. Point a lies
    // r left of the tip and 0.48 s below it, and b the same distance above, so the arms fan back
    // from the point.
    ImVec2 a(tip.x - dx * r + dy * r * 1.6f, tip.y - dy * r + dx * r * 1.6f);
    ImVec2 b(tip.x - dx * r - dy * r * 1.6f, tip.y - dy * r - dx * r * 1.6f);
    ImVec2 pts[3] = {a, tip, b};
    l->AddPolyline(pts, 3, c, 0, stroke(s) * 1.3f);
}
// Because screen y grows downward, (0, 1) points down and (0, -1) points up.
void chevron_left(ImDrawList* l, ImU32 c, ImVec2 p, float s) { chevron(l, c, p, s, -1, 0); }
void chevron_right(ImDrawList* l, ImU32 c, ImVec2 p, float s) { chevron(l, c, p, s, 1, 0); }
void chevron_down(ImDrawList* l, ImU32 c, ImVec2 p, float s) { chevron(l, c, p, s, 0, 1); }
void chevron_up(ImDrawList* l, ImU32 c, ImVec2 p, float s) { chevron(l, c, p, s, 0, -1); }

void arrow_clockwise(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float r = s * 0.36f;
    // With y downward, increasing angles run clockwise on screen. This arc spans 5.2 rad from -1.2
    // to 4.0 (4.0 is the same as -2.28), leaving a gap of about 1.08 rad around the top.
    l->PathArcTo(p, r, -1.2f, 4.0f, 20);
    l->PathStroke(c, 0, stroke(s));
    // The head sits at the arc's start angle, nudged 0.08 s right and 0.03 s down, pointing at
    // 0.35 rad.
    ImVec2 tip(p.x + r * std::cos(-1.2f), p.y + r * std::sin(-1.2f));
    arrowhead(l, c, {tip.x + s * 0.08f, tip.y + s * 0.03f}, 0.35f, s * 0.26f);
}

void arrow_counterclockwise(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // The mirror image of arrow.clockwise: the arc opens at the top left.
    float r = s * 0.36f;
    // π - θ mirrors an angle across the vertical axis, so π + 1.2 is the mirror of -1.2. The arc
    // then runs 5.2 rad toward smaller angles, which draws it counter-clockwise with the same gap.
    const float end = 3.1416f + 1.2f;
    l->PathArcTo(p, r, end, end - 5.2f, 20);
    l->PathStroke(c, 0, stroke(s));
    ImVec2 tip(p.x + r * std::cos(end), p.y + r * std::sin(end));
    // The head's offset and direction are mirrored too: -0.08 s instead of +0.08 s, and π - 0.35
    // instead of 0.35.
    arrowhead(l, c, {tip.x - s * 0.08f, tip.y + s * 0.03f}, 3.1416f - 0.35f, s * 0.26f);
}

void questionmark_circle(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    l->AddCircle(p, s * 0.43f, c, 24, stroke(s));
    float r = s * 0.13f;
    ImVec2 hook(p.x, p.y - s * 0.12f);
    // The hook arc runs from 3.4 to 7.58 rad, about 4.18 rad or more than half a turn. PathLineTo
    // then extends the same path down to the stem's end, so curve and stem are one stroke.
    l->PathArcTo(hook, r, 3.4f, 6.28f + 1.3f, 12);
    l->PathLineTo({p.x, p.y + s * 0.1f});
    l->PathStroke(c, 0, stroke(s));
    // The dot radius is floored at 1 px so it does not vanish at small sizes; s = 12 gives 0.72,
    // raised to 1.
    l->AddCircleFilled({p.x, p.y + s * 0.24f}, std::max(1.0f, s * 0.06f), c, 8);
}

void scissors(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // Two rings at the bottom, blades crossing above them.
    float rr = s * 0.12f;
    ImVec2 ring_a(p.x - s * 0.2f, p.y + s * 0.28f), ring_b(p.x + s * 0.2f, p.y + s * 0.28f);
    l->AddCircle(ring_a, rr, c, 14, stroke(s));
    l->AddCircle(ring_b, rr, c, 14, stroke(s));
    // Each blade starts at the upper inner side of its ring and ends at the opposite top corner,
    // so the two blades cross above the centre.
    line(l, c, {ring_a.x + rr * 0.6f, ring_a.y - rr * 0.8f}, {p.x + s * 0.22f, p.y - s * 0.42f}, s);
    line(l, c, {ring_b.x - rr * 0.6f, ring_b.y - rr * 0.8f}, {p.x - s * 0.22f, p.y - s * 0.42f}, s);
}

void square_and_arrow_down(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // An open tray with an arrow coming down into it.
    ImVec2 tray[6] = {{p.x - s * 0.2f, p.y - s * 0.08f},  {p.x - s * 0.38f, p.y - s * 0.08f},
                      {p.x - s * 0.38f, p.y + s * 0.44f}, {p.x + s * 0.38f, p.y + s * 0.44f},
                      {p.x + s * 0.38f, p.y - s * 0.08f}, {p.x + s * 0.2f, p.y - s * 0.08f}};
    // The tray is an open polyline. Its top edge stops at ±0.2 s, leaving a gap for the arrow.
    l->AddPolyline(tray, 6, c, 0, stroke(s));
    line(l, c, {p.x, p.y - s * 0.46f}, {p.x, p.y + s * 0.14f}, s);
    // The head's tip is 0.1 s past the shaft's end and points straight down.
    arrowhead(l, c, {p.x, p.y + s * 0.24f}, 1.5708f, s * 0.2f);
}

void clock(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    l->AddCircle(p, s * 0.43f, c, 24, stroke(s));
    // One hand points straight up 0.26 s from the centre; the other points to the lower right.
    line(l, c, p, {p.x, p.y - s * 0.26f}, s);
    line(l, c, p, {p.x + s * 0.18f, p.y + s * 0.1f}, s);
}

void music_note(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    ImVec2 head(p.x - s * 0.12f, p.y + s * 0.26f);
    // A filled head at the lower left. The stem rises from the head's right side to 0.42 s above
    // the centre, and a filled triangle hangs from the stem's top as the flag.
    l->AddCircleFilled(head, s * 0.16f, c, 16);
    ImVec2 top(head.x + s * 0.14f, p.y - s * 0.42f);
    line(l, c, {top.x, head.y}, top, s);
    l->AddTriangleFilled(top, {top.x + s * 0.28f, top.y + s * 0.16f}, {top.x, top.y + s * 0.3f}, c);
}

void music_note_list(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    for (int i = 0; i < 3; ++i) {
        // The lines sit at y = -0.3 s, -0.06 s and +0.18 s. The last one ends at -0.05 s instead
        // of +0.1 s, which keeps it clear of the note head at x + 0.18 s.
        float y = p.y - s * 0.3f + i * s * 0.24f;
        line(l, c, {p.x - s * 0.45f, y}, {p.x + (i == 2 ? -0.05f : 0.1f) * s, y}, s);
    }
    ImVec2 head(p.x + s * 0.18f, p.y + s * 0.3f);
    l->AddCircleFilled(head, s * 0.12f, c, 12);
    // The stem stands 0.1 s right of the head's centre, inside its 0.12 s radius. The next line is
    // a short flag sloping down from the stem's top.
    line(l, c, {head.x + s * 0.1f, head.y}, {head.x + s * 0.1f, p.y - s * 0.38f}, s);
    line(l, c, {head.x + s * 0.1f, p.y - s * 0.38f}, {head.x + s * 0.3f, p.y - s * 0.3f}, s);
}

void music_mic(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    ImVec2 head(p.x + s * 0.16f, p.y - s * 0.16f);
    l->AddCircle(head, s * 0.22f, c, 16, stroke(s));
    // The handle starts near the lower left of the ring head and runs to the bottom-left corner.
    line(l, c, {head.x - s * 0.16f, head.y + s * 0.16f}, {p.x - s * 0.4f, p.y + s * 0.42f}, s);
}

void square_stack(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float r = s * 0.32f, off = s * 0.1f;
    // The outlined back square is shifted up and right, with a 0.8 × stroke. The filled front
    // square is shifted down and left and drawn second, so it covers the overlap.
    l->AddRect({p.x - r + off, p.y - r - off}, {p.x + r + off, p.y + r - off}, c, s * 0.1f, 0, stroke(s) * 0.8f);
    l->AddRectFilled({p.x - r - off, p.y - r + off}, {p.x + r - off, p.y + r + off}, c, s * 0.1f);
}

void trash(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float top = p.y - s * 0.3f;
    line(l, c, {p.x - s * 0.4f, top}, {p.x + s * 0.4f, top}, s);
    line(l, c, {p.x - s * 0.12f, top - s * 0.12f}, {p.x + s * 0.12f, top - s * 0.12f}, s);
    // The body narrows from ±0.3 s at the lid to ±0.24 s at the bottom. It is left open at the
    // top, where the lid line closes it.
    ImVec2 body[4] = {{p.x - s * 0.3f, top},
                      {p.x - s * 0.24f, p.y + s * 0.44f},
                      {p.x + s * 0.24f, p.y + s * 0.44f},
                      {p.x + s * 0.3f, top}};
    l->AddPolyline(body, 4, c, 0, stroke(s));
}

void arrow_down_circle(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    l->AddCircle(p, s * 0.43f, c, 24, stroke(s));
    line(l, c, {p.x, p.y - s * 0.24f}, {p.x, p.y + s * 0.16f}, s);
    arrowhead(l, c, {p.x, p.y + s * 0.26f}, 1.5708f, s * 0.2f);
}

void arrow_uturn(ImDrawList* l, ImU32 c, ImVec2 p, float s, float dir) {
    // m = +1: arrow points left and the bend is on the right; -1 mirrors it.
    float m = -dir, r = s * 0.22f, ax = p.x + m * s * 0.12f;
    // For m = +1 the arc runs from -π/2 (top) through 0 (right) to π/2 (bottom), around ax = p.x +
    // 0.12 s. For m = -1 it runs from -π/2 to -3π/2, through the left side. PathLineTo then
    // continues the bottom arm from the arc's end.
    l->PathArcTo({ax, p.y}, r, -1.5708f, m > 0 ? 1.5708f : -4.7124f, 14);
    l->PathLineTo({p.x - m * s * 0.2f, p.y + r});
    l->PathStroke(c, 0, stroke(s));
    line(l, c, {ax, p.y - r}, {p.x - m * s * 0.3f, p.y - r}, s);
    // The head sits 0.44 s from the centre on the open side. It points at π (left) when m > 0 and
    // at 0 (right) otherwise.
    arrowhead(l, c, {p.x - m * s * 0.44f, p.y - r}, m > 0 ? 3.1416f : 0.0f, s * 0.22f);
}
// dir = -1 gives m = +1, so this arrow points left with the bend on the right.
void arrow_uturn_backward(ImDrawList* l, ImU32 c, ImVec2 p, float s) { arrow_uturn(l, c, p, s, -1); }
void arrow_uturn_forward(ImDrawList* l, ImU32 c, ImVec2 p, float s) { arrow_uturn(l, c, p, s, 1); }

void magnifier(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    ImVec2 g(p.x - s * 0.08f, p.y - s * 0.08f);
    l->AddCircle(g, s * 0.27f, c, 16, stroke(s));
    // The handle starts 0.2 s down and right of the lens centre, about 0.28 s out and just past
    // the 0.27 s rim, and ends at the lower-right corner.
    line(l, c, {g.x + s * 0.2f, g.y + s * 0.2f}, {p.x + s * 0.42f, p.y + s * 0.42f}, s);
}

void gear(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    for (int i = 0; i < 8; ++i) {
        // Eight teeth at 0.7854 rad (45°) steps, each a radial segment from 0.24 s to 0.44 s.
        // Passing 1.4 s to line() makes the teeth heavier than the ring, whose 0.28 s radius
        // covers their inner ends.
        float a = i * 0.7854f;
        line(l, c, {p.x + std::cos(a) * s * 0.24f, p.y + std::sin(a) * s * 0.24f},
             {p.x + std::cos(a) * s * 0.44f, p.y + std::sin(a) * s * 0.44f}, s * 1.4f);
    }
    l->AddCircle(p, s * 0.28f, c, 16, stroke(s));
}

void folder(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    l->AddRectFilled({p.x - s * 0.44f, p.y - s * 0.3f}, {p.x - s * 0.05f, p.y - s * 0.12f}, c, s * 0.06f);
    // The tab and the body overlap between y = -0.2 s and -0.12 s and share one colour, so they
    // read as a single shape.
    l->AddRectFilled({p.x - s * 0.44f, p.y - s * 0.2f}, {p.x + s * 0.44f, p.y + s * 0.32f}, c, s * 0.08f);
}

void phone(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    l->AddRect({p.x - s * 0.24f, p.y - s * 0.45f}, {p.x + s * 0.24f, p.y + s * 0.45f}, c, s * 0.1f, 0, stroke(s));
    // A short line near the bottom of the outline, drawn with the width of a 0.8 s symbol.
    line(l, c, {p.x - s * 0.06f, p.y + s * 0.34f}, {p.x + s * 0.06f, p.y + s * 0.34f}, s * 0.8f);
}

void wifi(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    // Three arcs over a dot, opening upward from the bottom centre.
    ImVec2 o(p.x, p.y + s * 0.36f);
    l->AddCircleFilled(o, s * 0.08f, c, 10);
    for (int i = 1; i <= 3; ++i) {
        // The arcs have radii 0.2, 0.4 and 0.6 s and span -2.36 to -0.785 rad, a quarter turn
        // centred on straight up. Stroking inside the loop gives each arc its own path; one stroke
        // after the loop would join the arcs with straight segments.
        l->PathArcTo(o, s * 0.2f * float(i), -2.36f, -0.785f, 12);
        l->PathStroke(c, 0, stroke(s));
    }
}

void heart(ImDrawList* l, ImU32 c, ImVec2 p, float s) {
    float r = s * 0.2f;
    l->AddCircleFilled({p.x - r, p.y - s * 0.1f}, r, c, 16);
    l->AddCircleFilled({p.x + r, p.y - s * 0.1f}, r, c, 16);
    // The triangle's top corners sit at the circles' outer edges, slightly below their centres.
    // Its point is 0.4 s below the centre.
    l->AddTriangleFilled({p.x - 2 * r, p.y - s * 0.05f}, {p.x + 2 * r, p.y - s * 0.05f}, {p.x, p.y + s * 0.4f}, c);
}

// --- media symbols: the transport bar's vector icons at the symbol's scale ---

void play_fill(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "play", c, p, s / 0.8f); }
// Dividing enlarges the size handed on: s = 16 becomes 20 for play and pause, and about 25.8 for
// previous and next.
void pause_fill(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "pause", c, p, s / 0.8f); }
void backward_end(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "prev", c, p, s / 0.62f); }
void forward_end(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "next", c, p, s / 0.62f); }
// The shuffle and repeat icons already span about their size.
void shuffle(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "shuf", c, p, s); }
void repeat(ImDrawList* l, ImU32 c, ImVec2 p, float s) { draw_transport_icon(l, "rept", c, p, s); }

const std::map<std::string, Fn>& table() {
    // A function-local static, built on the first call and shared afterwards (C++ makes this
    // initialisation thread-safe). Each name is a key, so a repeated name would keep only one of
    // its drawings.
    static const std::map<std::string, Fn> t = {
        {"plus", plus},
        {"minus", minus},
        {"xmark", xmark},
        {"checkmark", checkmark},
        {"chevron.left", chevron_left},
        {"chevron.right", chevron_right},
        {"chevron.down", chevron_down},
        {"chevron.up", chevron_up},
        {"arrow.clockwise", arrow_clockwise},
        {"arrow.counterclockwise", arrow_counterclockwise},
        {"questionmark.circle", questionmark_circle},
        {"scissors", scissors},
        {"square.and.arrow.down", square_and_arrow_down},
        {"clock", clock},
        {"music.note", music_note},
        {"music.note.list", music_note_list},
        {"music.mic", music_mic},
        {"square.stack", square_stack},
        {"trash", trash},
        {"arrow.down.circle", arrow_down_circle},
        {"arrow.uturn.backward", arrow_uturn_backward},
        {"arrow.uturn.forward", arrow_uturn_forward},
        {"magnifyingglass", magnifier},
        {"gearshape", gear},
        {"folder", folder},
        {"iphone", phone},
        {"wifi", wifi},
        {"heart.fill", heart},
        {"play.fill", play_fill},
        {"pause.fill", pause_fill},
        {"backward.end.fill", backward_end},
        {"forward.end.fill", forward_end},
        {"shuffle", shuffle},
        {"repeat", repeat},
    };
    return t;
}

}  // namespace

// This is an exact lookup: the case and the dots must match a key in the table.
bool sf_known(const std::string& name) { return table().count(name) != 0; }

bool sf_draw(ImDrawList* list, const std::string& name, ImU32 colour, ImVec2 centre, float size) {
    auto it = table().find(name);
    // A null draw list is treated like an unknown name: nothing is drawn and the result is false.
    if (it == table().end() || !list) return false;
    it->second(list, colour, centre, size);
    return true;
}
