#include "app/player_mix.h"

#include <algorithm>
#include <cstring>

int64_t mix_total(const MixSound& s) {
    return s.source ? s.source->total() : -1;
}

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

uint64_t mix_ms_frames(uint32_t ms, int rate) {
    return uint64_t(ms) * uint64_t(rate) / 1000u;
}

namespace {

bool mix_at_end(MixSound& s) {
    int64_t total = mix_total(s);
    if (total < 0 || s.cursor < uint64_t(total)) return false;
    s.at_end = true;
    s.running = false;
    return true;
}

// Applies the level to `n` frames read at the cursor and moves on; false when
// a pause ramp ended inside them (the rest is silenced).
bool mix_apply(MixSound& s, float* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        float level = mix_level(s);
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

void mix_render(MixSound& s, float* out, int frames) {
    const size_t want = size_t(std::max(frames, 0));
    std::memset(out, 0, sizeof(float) * 2 * want);
    if (!s.running || !s.source || s.source->failed()) return;
    size_t done = 0;
    while (done < want && !mix_at_end(s)) {
        size_t got = s.source->read(s.cursor, out + 2 * done, want - done);
        if (got == 0) break;  // not decoded yet: silence, and the cursor waits
        bool go_on = mix_apply(s, out + 2 * done, got);
        done += got;
        if (!go_on) break;
    }
    // A song that ends exactly on a block edge is at its end now, not one
    // callback later.
    if (s.running) mix_at_end(s);
    s.source->want(s.cursor);
}
