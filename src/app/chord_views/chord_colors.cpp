// The colour model of the chord views, the spring the lens and glides use,
// and the gradient fill.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/look/look.h"

namespace {

// Hue in degrees for each pitch class 0 to 11, read through note_hue.
const float kDeg[12] = {0, 15, 30, 45, 58, 85, 125, 170, 195, 220, 250, 280};

// Always 0..11, also for negative input: -1 gives 11.
int mod12(int x) { return ((x % 12) + 12) % 12; }

ImVec4 hsv(float h, float s, float v) {
    ImVec4 c(0, 0, 0, 1);
    ImGui::ColorConvertHSVtoRGB(h, s, v, c.x, c.y, c.z);
    return c;
}

bool chord_in_range(const AppState& st, int i) { return i >= 0 && size_t(i) < st.chord_ui.sheet.chords.size(); }

}  // namespace

float note_hue(int pc) { return kDeg[mod12(pc)] / 360.0f; }
ImVec4 note_color(int pc) { return hsv(note_hue(pc), 0.85f, 0.68f); }
ImVec4 note_bg(int pc) { return hsv(note_hue(pc), 0.2f, 1.0f); }

// Takes the root from the cached roots when that index exists there, else by parsing the chord
// name. It is then shifted by the heard transpose and lowered by the capo. Returns -1 when the
// index is out of range or no root is known.
int chord_pc(const AppState& st, int i) {
    if (!chord_in_range(st, i)) return -1;
    const ChordUi& c = st.chord_ui;
    int root = size_t(i) < c.roots.size() ? c.roots[size_t(i)] : -1;
    if (size_t(i) >= c.roots.size()) {
        ChordName n;
        if (chord_parse(c.sheet.chords[size_t(i)].name, n)) root = n.root;
    }
    if (root < 0) return -1;
    return mod12(root + chord_heard_transpose(st) - st.display.settings.capo);
}

// Colour mode 1 tints by the chord's harmonic function in the sheet's key, and mode 2 by the root
// note's colour. chord_heard_settings folds the player's pitch shift into the transpose used here.
// Any other mode, or an unparsed name, gives the text colour.
ImVec4 chord_tint(const AppState& st, const std::string& name) {
    const ChordSettings cs = chord_heard_settings(st);
    if (cs.color == 1) {
        switch (chord_function(name, st.chord_ui.sheet.key)) {
        case 1: return col_vec(kFnTonicC);
        case 2: return col_vec(kFnSubC);
        case 3: return col_vec(kFnDomC);
        default: return col_vec(kText);
        }
    }
    ChordName n;
    if (cs.color == 2 && chord_parse(name, n)) return note_color(n.root + cs.transpose - cs.capo);
    return col_vec(kText);
}

// amount 0 gives white and 1 the full pale note background, by linear mixing. With no pitch class,
// the result is a faint grey with a little more blue: amount 0.4 gives about 0.980, 0.980, 0.987.
ImVec4 chord_soft(const AppState& st, int i, float amount) {
    int pc = chord_pc(st, i);
    if (pc < 0) {
        float a = 1 - 13.0f / 255.0f * amount, b = 1 - 8.0f / 255.0f * amount;
        return ImVec4(a, a, b, 1);
    }
    ImVec4 bg = note_bg(pc);
    return ImVec4(1 + (bg.x - 1) * amount, 1 + (bg.y - 1) * amount, 1 + (bg.z - 1) * amount, 1);
}

ImVec4 chord_strong(const AppState& st, int i) {
    int pc = chord_pc(st, i);
    return pc < 0 ? col_vec(kTextMuted) : note_color(pc);
}

ImVec4 col_lerp(ImVec4 a, ImVec4 b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, 1);
}

// Smoothstep from 0 to 1 as the position nears the next chord's start, over a window of
// blend_beats beats capped at 60% of the current chord's length. Example: 120 bpm and blend_beats
// 2 give 1 s, and a 4 s chord keeps min(2.4, 1) = 1 s; 0.5 s before the change, d is 0.5 and the
// result 0.5. It is 0 for the last chord and with no current chord.
float chord_blend(const AppState& st) {
    const ChordUi& c = st.chord_ui;
    int cur = c.cur_chord;
    if (!c.loaded || cur < 0 || size_t(cur) + 1 >= c.sheet.chords.size()) return 0.0f;
    // With no tempo, a beat counts as 0.5 s.
    float beat = c.sheet.bpm > 0 ? 60.0f / c.sheet.bpm : 0.5f;
    float now_t = c.sheet.chords[size_t(cur)].t, next_t = c.sheet.chords[size_t(cur) + 1].t;
    float window = std::min((next_t - now_t) * 0.6f, st.display.settings.blend_beats * beat);
    if (st.display.settings.blend_beats <= 0 || window <= 0) return 0.0f;
    float d = std::clamp(1 - (next_t - c.pos) / window, 0.0f, 1.0f);
    return d * d * (3 - 2 * d);
}

// Both now colours mix the current and next chord by chord_blend, so they drift toward the next
// chord just before it starts.
ImVec4 chord_now_soft(const AppState& st, float amount) {
    int cur = st.chord_ui.cur_chord;
    return col_lerp(chord_soft(st, cur, amount), chord_soft(st, cur + 1, amount), chord_blend(st));
}

ImVec4 chord_now_strong(const AppState& st) {
    int cur = st.chord_ui.cur_chord;
    return col_lerp(chord_strong(st, cur), chord_strong(st, cur + 1), chord_blend(st));
}

// Restarts whenever the current chord changes, then rises from 0 to 1 over 0.28 s with a cubic
// ease-out; the start time lives in chord_anim.
float chord_now_rise(AppState& st, double now) {
    ChordAnim& a = st.chord_anim;
    if (st.chord_ui.cur_chord != a.rise_chord) {
        a.rise_chord = st.chord_ui.cur_chord;
        a.rise_time = now;
    }
    float u = std::clamp(float(now - a.rise_time) / 0.28f, 0.0f, 1.0f);
    return 1 - (1 - u) * (1 - u) * (1 - u);
}

// Eases the stored lyric background toward the current chord's soft colour, or white when there is
// none or lyr_bg is off. The factor 1 - exp(-dt / 0.05) makes the speed the same at any frame
// rate, and a negative dt leaves the colour unchanged.
ImVec4 chord_lyrics_bg(AppState& st, float dt) {
    const ChordUi& c = st.chord_ui;
    ImVec4 target(1, 1, 1, 1);
    if (c.loaded && st.display.settings.lyr_bg > 0 && c.cur_chord >= 0) target = chord_now_soft(st, 1);
    float k = 1 - std::exp(-std::max(dt, 0.0f) / 0.05f);
    float* bg = st.chord_anim.lyric_bg;
    bg[0] += (target.x - bg[0]) * k;
    bg[1] += (target.y - bg[1]) * k;
    bg[2] += (target.z - bg[2]) * k;
    return ImVec4(bg[0], bg[1], bg[2], 1);
}

// A critically damped spring (damping 2w) with the given period, stepped by semi-implicit Euler in
// steps of at most 4 ms. dt is capped at 0.1 s so a long stalled frame neither overshoots nor runs
// for long; the period is floored at 0.01 s.
void spring_step(float& pos, float& vel, float target, float period, float dt) {
    if (dt <= 0) return;
    dt = std::min(dt, 0.1f);
    const float w = 2 * float(M_PI) / std::max(period, 0.01f);
    while (dt > 0) {
        float h = std::min(dt, 0.004f);
        vel += (-w * w * (pos - target) - 2 * w * vel) * h;
        pos += vel * h;
        dt -= h;
    }
}

// Draws a white rounded rectangle, then recolours just the vertices it added from a at the left
// edge to b at the right, keeping their alpha.
void round_gradient(ImDrawList* list, ImU32 a, ImU32 b, ImVec2 p0, ImVec2 p1, float rounding) {
    int start = list->VtxBuffer.Size;
    list->AddRectFilled(p0, p1, IM_COL32_WHITE, rounding);
    ImGui::ShadeVertsLinearColorGradientKeepAlpha(list, start, list->VtxBuffer.Size, p0, ImVec2(p1.x, p0.y), a, b);
}

ImVec2 chord_text_size(ImFont* font, float size, const std::string& text) {
    return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str(), text.c_str() + text.size());
}

std::string chord_label(const AppState& st, const std::string& name) {
    return chord_format(name, st.chord_ui.sheet.key, chord_heard_settings(st));
}

// The pitch heard is the display transpose plus the player's pitch shift in semitones.
int chord_heard_transpose(const AppState& st) { return st.display.settings.transpose + st.playback.player.semitones(); }

ChordSettings chord_heard_settings(const AppState& st) {
    ChordSettings cs = st.display.settings;
    cs.transpose = chord_heard_transpose(st);
    return cs;
}
