#include "audio/player_mix.h"

#include <algorithm>
#include <cstring>

int64_t mix_total(const MixSound& s) { return s.source ? s.source->total() : -1; }

float mix_level(const MixSound& s) {
    if (s.fade_pos >= s.fade_len) return s.fade_to;
    float t = float(s.fade_pos) / float(s.fade_len);
    return s.fade_from + (s.fade_to - s.fade_from) * t;
}

void mix_set_fade(MixSound& s, float from, float to, uint64_t frames) {
    float start = from < 0.0f ? mix_level(s) : from;
    s.fade_from = std::clamp(start, 0.0f, 1.0f);
    s.fade_to = std::clamp(to, 0.0f, 1.0f);
    s.fade_len = frames;
    s.fade_pos = 0;
}

uint64_t mix_ms_frames(uint32_t ms, int rate) { return uint64_t(ms) * uint64_t(rate) / 1000u; }

float mix_span_gain(const MixSound& s) {
    if (s.span_out == 0 || s.span_fade_out == 0 || s.cursor >= s.span_out) return 1.0f;
    uint64_t left = s.span_out - s.cursor;
    return left >= s.span_fade_out ? 1.0f : float(left) / float(s.span_fade_out);
}

namespace {

bool mix_at_end(MixSound& s) {
    int64_t total = mix_total(s);
    if (total < 0 || s.cursor < uint64_t(total)) return false;
    s.at_end = true;
    s.running = false;
    return true;
}

// Playing into the span's end: jump back to its start, or end the song
// there. Only a cursor that reaches span_out by playing counts, so a seek
// past it plays on. False when the song ended (or a pause ramp that was
// running stops it at the span's start).
bool mix_span_turn(MixSound& s) {
    if (s.span_out == 0 || s.cursor != s.span_out) return true;
    if (!s.span_loop) {
        s.at_end = true;
        s.running = false;
        return false;
    }
    s.cursor = s.span_in;
    ++s.turns;
    if (s.stop_after_fade) {
        s.stop_after_fade = false;
        s.running = false;
        return false;
    }
    mix_set_fade(s, 0.0f, 1.0f, s.span_fade_in);
    if (s.span_hold) {
        s.held = true;  // the engine counts in, then lets the pass start
        return false;
    }
    return true;
}

// Applies the level (the ramp and the span's fade-out) to `n` frames read at
// the cursor and moves on; false when a pause ramp ended inside them (the
// rest is silenced).
bool mix_apply(MixSound& s, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        float level = mix_level(s) * mix_span_gain(s);
        out[2 * i] *= level;
        out[2 * i + 1] *= level;
        ++s.cursor;
        if (s.fade_pos < s.fade_len) ++s.fade_pos;
        if (s.stop_after_fade && s.fade_pos >= s.fade_len) {
            std::memset(out + 2 * (i + 1), 0, sizeof(float) * 2 * (n - i - 1));
            s.stop_after_fade = false;
            s.running = false;
            return false;
        }
    }
    return true;
}

}  // namespace

void mix_render(MixSound& s, float* out, int frames, uint64_t* first) {
    const size_t want = size_t(std::max(frames, 0));
    std::memset(out, 0, sizeof(float) * 2 * want);
    if (!s.running || s.held || !s.source || s.source->failed()) return;
    size_t done = 0;
    while (done < want && mix_span_turn(s) && !mix_at_end(s)) {
        // A read never crosses the span's end, so the seam falls on its frame.
        size_t room = want - done;
        if (s.span_out > s.cursor) room = std::min<size_t>(room, s.span_out - s.cursor);
        if (first && done == 0) *first = s.cursor;
        size_t got = s.source->read(s.cursor, out + 2 * done, room);
        if (got == 0) break;  // not decoded yet: silence, and the cursor waits
        bool go_on = mix_apply(s, out + 2 * done, got);
        done += got;
        if (!go_on) break;
    }
    // A song (or span) that ends exactly on a block edge is at its end now,
    // not one callback later; a loop's start is asked for ahead.
    if (s.running && !s.held && mix_span_turn(s)) mix_at_end(s);
    s.source->want(s.cursor);
}
