// Index: the peaks as columns; the seek bar; the zoomed detail.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/waveform/waveform.h"

void wave_draw_peaks(ImDrawList* l, const WavePeaks& peaks, float x0, float y0, float x1, float y1, double t0,
                     double t1, double split, ImU32 played, ImU32 colour) {
    // One column per whole pixel. Example: 300.7 px spanning 0..240 s gives 300 columns of 0.8 s
    // each.
    const int n = int(x1 - x0);
    if (n <= 0 || !(t1 > t0)) return;
    const float cy = (y0 + y1) * 0.5f, half = (y1 - y0) * 0.5f;
    const double step = (t1 - t0) / n;
    for (int i = 0; i < n; ++i) {
        const double ta = t0 + step * i, tb = ta + step;
        // Columns before zero or past the song's length are left blank, as at the zoom's edges
        // near the song's start or end.
        if (tb <= 0 || ta >= peaks.length_sec) continue;
        float lo = 0, hi = 0;
        wave_range(peaks, ta, tb, lo, hi);
        // Screen y grows downward, so the high peak gives the top and the low one the bottom, both
        // scaled by half the height about the centre line.
        float top = cy - hi * half, bottom = cy - lo * half;
        // Silence still shows as a hairline, so the song's extent reads.
        if (bottom - top < 1.0f) {
            top = cy - 0.5f;
            bottom = cy + 0.5f;
        }
        // A column counts as played only if it ends at or before `split`; the zoom passes -1, so
        // all its columns take `colour`.
        l->AddRectFilled(ImVec2(x0 + float(i), top), ImVec2(x0 + float(i + 1), bottom), tb <= split ? played : colour);
    }
}

bool wave_seek_bar(AppState& s, double& value, double max, float x, float y, float w, float h) {
    const ImVec2 win = ImGui::GetWindowPos(), p(win.x + x, win.y + y);
    ImGui::SetCursorScreenPos(p);
    ImGui::PushID("##seek");
    // The width is kept at least 1 so the button never has zero size.
    ImGui::InvisibleButton("##sk", ImVec2(std::max(1.0f, w), h));
    const bool held = ImGui::IsItemActive(), hov = ImGui::IsItemHovered();
    ImGui::PopID();
    // A length of zero or less is treated as 1 so the divisions below stay finite.
    const double m = max > 0 ? max : 1;
    // Example: w 200, pointer 50 px right of the bar's start, max 180: value becomes 45.
    if (held && w > 0) value = m * std::clamp(double(ImGui::GetIO().MousePos.x - p.x) / w, 0.0, 1.0);
    ImDrawList* l = ImGui::GetWindowDrawList();
    const float cy = p.y + h * 0.5f;
    const float fx = p.x + w * float(std::clamp(value / m, 0.0, 1.0));
    const WavePeaks& pk = s.wave.overview;
    // Peaks only once the overview is ready and the length is known; otherwise a 4-px track with
    // the played part filled.
    if (!pk.empty() && max > 0) {
        wave_draw_peaks(l, pk, p.x, p.y + 1, p.x + w, p.y + h - 1, 0, m, value, kAccent, col_alpha(kTextMuted, 0.7f));
        l->AddRectFilled(ImVec2(fx - 1, p.y - 1), ImVec2(fx + 1, p.y + h + 1), kAccent);
    } else {
        l->AddRectFilled(ImVec2(p.x, cy - 2), ImVec2(p.x + w, cy + 2), kSlider, 2);
        if (fx - p.x >= 1) l->AddRectFilled(ImVec2(p.x, cy - 2), ImVec2(fx, cy + 2), kAccent, 2);
    }
    // The knob shows only while hovered or held, larger while held.
    if (held || hov) l->AddCircleFilled(ImVec2(fx, cy), held ? 7.0f : 5.0f, kAccent, 16);
    return held;
}

void draw_wave_zoom(AppState& s, float x, float y, float w, int hover_side) {
    WaveUi& wv = s.wave;
    // Super counts as Ctrl, so Cmd works on macOS.
    const bool ctrl = ImGui::GetIO().KeyCtrl || ImGui::GetIO().KeySuper;
    // Ctrl+wheel over a handle opens the detail and sets its span; the Ctrl
    // wheel is taken before the frame (zoom_grab_wheel), so read it there.
    if (ctrl && s.zoom.wheel != 0 && (hover_side >= 0 || s.io.dragging)) {
        // During a drag the side is taken from the drag itself, so zoom_side is left alone.
        if (!s.io.dragging) wv.zoom_side = hover_side;
        // Each notch scales the span by 0.8: from 4 s one notch up gives 3.2 s, one down 5 s,
        // always within 0.5..30 s. The wheel is then zeroed so it is used once.
        wv.zoom_span = std::clamp(wv.zoom_span * std::pow(0.8f, s.zoom.wheel), 0.5f, 30.0f);
        s.zoom.wheel = 0;
    }
    // A Ctrl+wheel zoom closes as soon as the pointer leaves its handle, unless a drag holds it.
    if (wv.zoom_side >= 0 && !s.io.dragging && hover_side != wv.zoom_side) wv.zoom_side = -1;
    const int side = s.io.dragging ? (s.io.drag_out ? 1 : 0) : wv.zoom_side;
    if (side < 0 || !s.io.active) return;
    const float t = side ? s.io_out : s.io_in;
    // In may sit at 0, the song's start; Out must be above 0. Below that the point counts as
    // unset.
    if (side ? !(t > 0) : !(t >= 0)) return;
    wave_want_detail(s);
    // The overview stands in, coarser, until the detail's worker finishes.
    const WavePeaks& pk = !wv.detail.empty() ? wv.detail : wv.overview;
    const double span = wv.zoom_span, t0 = t - span / 2, t1 = t + span / 2;

    const ImVec2 win = ImGui::GetWindowPos();
    // A panel 84 px tall whose bottom sits 10 px above the bar.
    const float ph = 84, x0 = win.x + x, x1 = x0 + w, y1 = win.y + y - 10, y0 = y1 - ph;
    // The foreground list so the panel is not clipped to the window.
    ImDrawList* l = ImGui::GetForegroundDrawList();
    ui_soft_shadow(l, ImVec2(x0, y0), ImVec2(x1, y1), 8, 0.6f, IM_COL32(0, 0, 0, 255));
    l->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kContentBg, 8);
    l->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), kBorder, 8);
    const float wy0 = y0 + 20, wy1 = y1 - 6;
    auto tx = [&](double at) { return float(x0 + (at - t0) / span * (x1 - x0)); };
    // The In..Out span, then beats (downbeats taller), then the peaks.
    const float a = s.io_in >= 0 ? std::max(tx(s.io_in), x0) : x0;
    const float b = s.io_out > 0 ? std::min(tx(s.io_out), x1) : x1;
    if (b > a) l->AddRectFilled(ImVec2(a, wy0), ImVec2(b, wy1), col_alpha(kAccent, 38 / 255.0f));
    double beat = 0, origin = 0;
    // Beat lines only while fewer than 400 beats fit in the span.
    if (wave_beats(s, beat, origin) && span / beat < 400) {
        const int meter = std::max(1, s.chord_ui.sheet.meter);
        // k starts at the first beat at or after t0. Example: origin 1.0, beat 0.5, t0 2.2: k =
        // ceil(2.4) = 3, a line at 2.5 s.
        for (long k = long(std::ceil((t0 - origin) / beat)); origin + k * beat <= t1; ++k) {
            const float bx = tx(origin + k * beat);
            // The double modulo keeps negative k (beats before the origin) in 0..meter-1, so k =
            // -4 with meter 4 is still a downbeat.
            const bool down = ((k % meter) + meter) % meter == 0;
            l->AddLine(ImVec2(bx, down ? wy0 : wy1 - 8), ImVec2(bx, wy1), down ? kTextMuted : kSlider, 1);
        }
    }
    if (!pk.empty()) wave_draw_peaks(l, pk, x0 + 1, wy0, x1 - 1, wy1, t0, t1, -1, kAccent, col_alpha(kText, 0.75f));
    const double pos = s.playback.player.position_sec();
    if (pos >= t0 && pos <= t1) l->AddLine(ImVec2(tx(pos), wy0), ImVec2(tx(pos), wy1), col_alpha(kText, 0.5f), 1);
    l->AddRectFilled(ImVec2(tx(t) - 1, y0 + 16), ImVec2(tx(t) + 1, y1 - 2), kAccent);
    ImFont* small = s.fonts.small ? s.fonts.small : ImGui::GetFont();
    const float fs = s.fonts.small ? small->FontSize : ImGui::GetFontSize();
    char label[64];
    // Example: In at 83.25 s reads "In 1:23.250".
    std::snprintf(label, sizeof label, "%s %d:%06.3f", side ? "Out" : "In", int(t) / 60, std::fmod(double(t), 60.0));
    l->AddText(small, fs, ImVec2(x0 + 8, y0 + 3), kText, label);
    std::snprintf(label, sizeof label, "%.1f s  (Ctrl+wheel zooms)", span);
    // Measured so the span's label ends 8 px from the right edge.
    const float lw = small->CalcTextSizeA(fs, 1e9f, 0, label).x;
    l->AddText(small, fs, ImVec2(x1 - 8 - lw, y0 + 3), kTextMuted, label);
}
