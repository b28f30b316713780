// The lyric band: the current line large and sung, context lines fading
// above and below, gliding up as the song moves on; its background, the
// splitter above it and the right-click into the Display window.
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"

namespace {

// Out-of-range lines get this empty string, so lyrics_line_at can always return a reference.
const std::string kNoText;

// Context lines are 55% of the main size but never under 13 px: size 40 gives 22 and size 20 gives
// 13.
float ctx_size(const ChordSettings& cs) { return std::max(0.55f * cs.lyr_size, 13.0f); }

// Colour moved toward white by t.
ImVec4 toward_white(ImVec4 c, float t) {
    // The alpha is forced to 1 whatever the input's.
    return ImVec4(c.x + (1 - c.x) * t, c.y + (1 - c.y) * t, c.z + (1 - c.z) * t, 1.0f);
}

void lyric_background(const AppState& s, ImDrawList* l, ImVec2 p0, ImVec2 p1, ImVec4 bg) {
    if (s.display.settings.lyr_bg != 2) {
        l->AddRectFilled(p0, p1, col_u32(bg));
        return;
    }
    const ImU32 top = col_u32(bg), low = col_u32(toward_white(bg, 0.6f));
    l->AddRectFilledMultiColor(p0, p1, top, top, low, low);
}

float line_x(const ChordSettings& cs, ImVec2 p0, ImVec2 p1, float w) {
    return cs.lyr_align == 1 ? p0.x + 56 : p0.x + (p1.x - p0.x - w) / 2;
}

// A note in the band's corner when the current line has characters no
// installed face can draw, instead of leaving the reader with "?" marks.
void missing_font_note(AppState& s, ImDrawList* l, ImVec2 p0, ImVec2 p1, const std::string& text) {
    // An empty line is skipped, and the check uses the face lyric_face_for would draw with.
    if (text.empty() || fonts_can_draw(lyric_face_for(s, text), text)) return;
    const char* note = "Some characters need a font that is not installed (for example fonts-noto-cjk)";
    ImFont* f = chord_face(s.fonts.small);
    l->AddText(f, 12, ImVec2(p0.x + 12, p1.y - 20), kTextMuted, note);
}

void lyric_draw(AppState& s, ImVec2 p0, ImVec2 p1, ImVec4 bg) {
    const ChordSettings& cs = s.display.settings;
    ImDrawList* l = ImGui::GetWindowDrawList();
    lyric_background(s, l, p0, p1, bg);
    const float size = cs.lyr_size, h = ctx_size(cs), step = 1.5f * h;
    // 56 px of margin on each side.
    const float limit = p1.x - p0.x - 112;
    // The current line sits a little above the middle. A glide of 20 moves everything down one
    // context step, so after a line change the band starts a step low and rises as the glide
    // springs back.
    const float y = (p0.y + p1.y) / 2 - 0.6f * size + (s.lyrics_ui.glide / 20.0f) * step;
    const int cur = s.lyrics.cur;
    for (int i = 1; i <= cs.lyr_ctx; ++i) {
        for (int side : {-1, 1}) {
            const std::string& raw = lyrics_line_at(s.lyrics, cur + side * i);
            if (raw.empty()) continue;
            ImFont* f = lyric_face_for(s, raw);
            const std::string text = fit_text(f, h, raw, limit);
            const float w = chord_text_size(f, h, text).x;
            // Lines above stack upward from 6 px over the current line; lines below start 6 px
            // under its 1.2 * size height.
            const float ly = side < 0 ? y - 6 - float(i) * step : y + 1.2f * size + 6 + float(i - 1) * step;
            l->AddText(f, h, ImVec2(line_x(cs, p0, p1, w), ly), col_u32(lyric_ctx_color(s, side * i)), text.c_str());
        }
    }
    const std::string& raw = lyrics_line_at(s.lyrics, cur);
    if (!raw.empty()) {
        ImFont* f = lyric_face_for(s, raw);
        const std::string text = fit_text(f, size, raw, limit);
        const float w = chord_text_size(f, size, text).x;
        lyric_current(s, f, text, size, ImVec2(line_x(cs, p0, p1, w), y));
    }
    // The note is checked even when the current line is empty and then draws nothing.
    missing_font_note(s, l, p0, p1, raw);
    lyric_quick(s, p0, p1);
}

}  // namespace

const std::string& lyrics_line_at(const LrcState& lrc, int i) {
    if (i < 0 || size_t(i) >= lrc.lines.size()) return kNoText;
    return lrc.lines[size_t(i)].text;
}

void lyrics_glide_step(LyricsUi& u, int cur, float dt) {
    // Acts only when the current line changes.
    if (cur != u.glide_last) {
        const int d = cur - u.glide_last;
        // A jump (seeking) or the first line seen of a song does not slide.
        if (std::abs(d) > 3 || u.glide_last < -1) {
            u.glide = 0.0f;
            u.glide_vel = 0.0f;
        } else {
            // Each line moved adds 20, so two quick advances stack up to 40 before springing back.
            u.glide += 20.0f * float(d);
        }
        u.glide_last = cur;
    }
    // Runs every frame, pulling the offset back toward 0.
    spring_step(u.glide, u.glide_vel, 0.0f, 0.4f, dt);
}

void display_open_lyrics(AppState& s) { s.display_ui.open_lyrics = true; }

int lyrics_splitter_lines(int lines, int steps, bool double_click) {
    // A double-click resets to 2 whatever the steps.
    if (double_click) return 2;
    // Four lines dragged three steps gives 5, the maximum.
    return std::clamp(lines + steps, 0, 5);
}

void lyrics_splitter(AppState& s) {
    ChordSettings& cs = s.display.settings;
    bool dbl = false;
    // One drag step is the height of two context lines, one above and one below.
    const int steps = ui_splitter("##lyrsplit", &s.display_ui.lyrics_drag, 2 * 1.5f * ctx_size(cs), &dbl);
    if (!dbl && steps == 0) return;
    const int lines = lyrics_splitter_lines(cs.lyr_ctx, steps, dbl);
    // An unchanged count shows no message, but a double-click always shows one.
    if (lines == cs.lyr_ctx && !dbl) return;
    cs.lyr_ctx = lines;
    char text[48];
    std::snprintf(text, sizeof text, "Lyrics %d line%s each side", lines, lines == 1 ? "" : "s");
    zoom_changed(s, text);
}

void draw_lyrics(AppState& s) {
    if (!s.lyrics.loaded) return;
    const int rows = chord_inline_rows(s);
    // With chord rows the compact layout is 112 px plus 16 per row; otherwise it is the band's own
    // height.
    const float h = rows > 0 ? 112.0f + 16.0f * float(rows) : lyric_band_h(s);
    // Stepped before drawing, every frame lyrics are loaded.
    lyrics_glide_step(s.lyrics_ui, s.lyrics.cur, ImGui::GetIO().DeltaTime);
    const ImVec4 bg = chord_lyrics_bg(s, ImGui::GetIO().DeltaTime);
    // Popped after EndChild, which runs whether or not BeginChild returned true.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, bg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 10));
    if (ImGui::BeginChild("Lyrics", ImVec2(ImGui::GetContentRegionAvail().x, h), false,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        const ImVec2 p0 = ImGui::GetWindowPos();
        const ImVec2 p1(p0.x + ImGui::GetWindowWidth(), p0.y + ImGui::GetWindowHeight());
        if (rows > 0) {
            const ImU32 top = col_u32(bg), low = col_u32(toward_white(bg, 0.55f));
            ImGui::GetWindowDrawList()->AddRectFilledMultiColor(p0, p1, top, top, low, low);
            lyrics_lines(s, rows);
        } else {
            lyric_draw(s, p0, p1, bg);
        }
        // A right-click anywhere in the band, including its child windows, opens the Display
        // window.
        if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            display_open_lyrics(s);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
}

float lyric_band_h(const AppState& s) {
    const ChordSettings& cs = s.display.settings;
    return 1.3f * cs.lyr_size + float(cs.lyr_ctx) * 2 * (std::max(0.55f * cs.lyr_size, 13.0f) * 1.5f) + 32;
}
