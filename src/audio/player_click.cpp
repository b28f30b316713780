/*
 * Makes the tones of the click track and the count-in and adds them over a block of heard sound.
 * ClickState carries a single voice, so starting a click cuts off one still ringing.
 * click_countin_start must reset the state before click_countin_render spaces the plan's beats
 * evenly over the count-in frames. click_track_render maps song beats within a block's song-frame
 * range to frames of that block.
 */
#include "audio/player_click.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kClickSec = 0.025;  // long enough to hear, short next to a beat
constexpr double kPi = 3.14159265358979323846;

// Starts a click at frame `at` of the block (the voice then runs on).
void click_start(ClickState& c, int64_t at, bool accent) {
    // A negative voice counts up silently and reaches 0 exactly at block frame `at`.
    c.voice = -at;
    c.voice_accent = accent;
}

// Adds the sounding voice to n frames.
void click_voice_render(ClickState& c, float* out, size_t n) {
    if (c.voice == INT64_MIN) return;
    // At 48000 Hz a click lasts 1200 frames.
    const int64_t len = int64_t(kClickSec * c.rate);
    const double freq = c.voice_accent ? 1760.0 : 1100.0;
    const double gain = c.plan.volume * (c.voice_accent ? 1.0 : 0.7);
    for (size_t i = 0; i < n; ++i, ++c.voice) {
        if (c.voice < 0) continue;
        if (c.voice >= len) break;
        double t = double(c.voice) / c.rate;
        // A decay constant of 5 ms leaves about e^-5 of the peak by the click's end.
        float v = float(gain * std::sin(2 * kPi * freq * t) * std::exp(-t / (kClickSec / 5)));
        out[2 * i] += v;
        out[2 * i + 1] += v;
    }
}

double click_beat_sec(const ClickPlan& p) {
    // A tempo outside 20..400 BPM falls back to 120, giving 0.5 s a beat.
    double bpm = p.bpm > 20 && p.bpm < 400 ? p.bpm : 120.0;
    return 60.0 / bpm;
}

// Beats in song frames [lo, hi) heard at block frames [at, at + (hi - lo) / step).
void click_beats_between(ClickState& c, uint64_t lo, uint64_t hi, double at, double step) {
    const auto& beats = c.plan.beats;
    double lo_s = double(lo) / c.rate;
    auto it = std::lower_bound(beats.begin(), beats.end(), lo_s);
    for (; it != beats.end() && *it * c.rate < double(hi); ++it) {
        size_t k = size_t(it - beats.begin());
        // `step` is song frames per heard frame: a beat at song frame 1100 with lo 1000 and step 2
        // lands 50 frames after `at`.
        double off = at + (*it * c.rate - double(lo)) / step;
        click_start(c, int64_t(std::llround(off)), k < c.plan.downbeat.size() && c.plan.downbeat[k]);
    }
}

}  // namespace

int click_meter(const ClickPlan& plan) { return plan.meter >= 1 && plan.meter <= 16 ? plan.meter : 4; }

int click_bars(const ClickPlan& plan) { return plan.count_in_bars >= 2 ? 2 : 1; }

uint64_t click_countin_frames(const ClickPlan& plan, double speed, int rate) {
    // For example, one bar of 4 at 120 BPM, speed 0.5 and 48000 Hz gives 4 × 0.5 / 0.5 × 48000 =
    // 192000 frames.
    return uint64_t(std::llround(click_bars(plan) * click_meter(plan) * click_beat_sec(plan) / speed * rate));
}

void click_countin_start(ClickState& c, double speed) {
    c.countin_len = click_countin_frames(c.plan, speed, c.rate);
    c.countin_done = 0;
    c.counting = c.countin_len > 0;
    c.countin_next = 0;
    c.voice = INT64_MIN;
}

size_t click_countin_render(ClickState& c, float* out, size_t n) {
    if (!c.counting) return 0;
    const size_t take = size_t(std::min<uint64_t>(n, c.countin_len - c.countin_done));
    const int meter = click_meter(c.plan), beats = meter * click_bars(c.plan);
    // Spacing comes from the rounded total, so the beats split the count-in evenly: 192000 / 4 =
    // 48000 frames.
    const double beat = double(c.countin_len) / beats;
    size_t pos = 0;
    while (pos < take) {
        size_t upto = take;
        if (c.countin_next < beats) {
            uint64_t at = uint64_t(std::llround(c.countin_next * beat));
            // A beat already due (at <= countin_done) fires at the current position.
            if (at < c.countin_done + take) upto = at > c.countin_done ? size_t(at - c.countin_done) : 0;
        }
        upto = std::max(upto, pos);
        click_voice_render(c, out + 2 * pos, upto - pos);
        pos = upto;
        if (pos < take) {
            // Every meter-th beat is accented, so each bar's first beat is a downbeat.
            click_start(c, 0, c.countin_next % meter == 0);
            ++c.countin_next;
        }
    }
    c.countin_done += take;
    if (c.countin_done >= c.countin_len) c.counting = false;
    return take;
}

void click_track_render(ClickState& c, float* out, size_t n, uint64_t from, uint64_t to, uint64_t seam_in) {
    if (c.plan.click && !c.plan.beats.empty() && n > 0 && to != from) {
        if (to > from) {
            click_beats_between(c, from, to, 0.0, double(to - from) / double(n));
        } else if (to >= seam_in) {
            // The pass restarted inside the block: the seam sits (to - seam_in)
            // song frames before its end, heard at the same pace.
            double step = 1.0;
            // With n = 512 and to = seam_in + 100, clicks after the seam start at block frame 412.
            double seam_at = std::max(0.0, double(n) - double(to - seam_in) / step);
            click_beats_between(c, seam_in, to, seam_at, step);
        }
    }
    // Runs even without new beats, so a click begun near the end of the previous block rings on.
    click_voice_render(c, out, n);
}
