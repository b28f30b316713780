#include "audio/player_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/practice.h"

using RubberBand::RubberBandStretcher;

namespace {

constexpr size_t kBlock = 1024;  // most frames fed or taken at once

void stretch_mark(StretchState& st, uint64_t song, bool silent) {
    st.marks[st.mark_next] = StretchMark{st.fed, song, silent};
    st.mark_next = (st.mark_next + 1) % st.marks.size();
    st.mark_count = std::min(st.mark_count + 1, st.marks.size());
}

void stretch_apply_ratios(StretchState& st) {
    if (st.applied_speed != st.speed) st.rb->setTimeRatio(1.0 / st.speed);
    if (st.applied_pitch != st.pitch) st.rb->setPitchScale(st.pitch);
    st.applied_speed = st.speed;
    st.applied_pitch = st.pitch;
}

void stretch_feed_raw(StretchState& st, size_t n) {
    const float* chans[2] = {st.in_l.data(), st.in_r.data()};
    st.rb->process(chans, n, false);
}

// Reset, then the silent pad the stretcher wants in front, so that its output
// lines up with its input once the start delay is dropped.
void stretch_prime(StretchState& st) {
    st.rb->reset();
    st.rb->setTimeRatio(1.0 / st.speed);
    st.rb->setPitchScale(st.pitch);
    st.applied_speed = st.speed;
    st.applied_pitch = st.pitch;
    std::fill(st.in_l.begin(), st.in_l.end(), 0.0f);
    std::fill(st.in_r.begin(), st.in_r.end(), 0.0f);
    for (size_t pad = st.rb->getPreferredStartPad(); pad > 0;) {
        size_t n = std::min(pad, kBlock);
        stretch_feed_raw(st, n);
        pad -= n;
    }
    st.discard = st.rb->getStartDelay();
    st.fed = 0;
    st.heard = 0.0;
    st.quiet_from = UINT64_MAX;
    st.mark_count = 0;
    st.mark_next = 0;
    st.primed = true;
}

// One block of song time into the stretcher. A block never crosses the
// span's end, so a loop's seam starts a block and its mark.
void stretch_feed(StretchState& st, MixSound& s) {
    size_t n = st.rb->getSamplesRequired();
    n = std::clamp<size_t>(n, 64, kBlock);
    if (s.running && s.span_out > s.cursor) n = std::min<size_t>(n, s.span_out - s.cursor);
    float* buf = st.mixbuf.data();
    uint64_t first = UINT64_MAX;
    mix_render(s, buf, int(n), &first);
    if (first != UINT64_MAX) {
        stretch_mark(st, first, false);
        st.quiet_from = UINT64_MAX;
    } else {
        stretch_mark(st, s.cursor, true);
        if (st.quiet_from == UINT64_MAX) st.quiet_from = st.fed;
    }
    for (size_t i = 0; i < n; ++i) {
        st.in_l[i] = buf[2 * i];
        st.in_r[i] = buf[2 * i + 1];
    }
    stretch_feed_raw(st, n);
    st.fed += n;
}

// Takes up to n heard frames into out; the number taken.
size_t stretch_take(StretchState& st, float* out, size_t n) {
    int avail = st.rb->available();
    if (avail <= 0) return 0;
    n = std::min({n, size_t(avail), kBlock});
    float* chans[2] = {st.out_l.data(), st.out_r.data()};
    size_t got = st.rb->retrieve(chans, n);
    size_t skip = std::min(got, st.discard);
    st.discard -= skip;
    size_t kept = got - skip;
    for (size_t i = 0; i < kept; ++i) {
        out[2 * i] = st.out_l[skip + i];
        out[2 * i + 1] = st.out_r[skip + i];
    }
    st.heard += double(kept) * st.applied_speed;
    return kept;
}

}  // namespace

StretchState::StretchState() = default;
StretchState::~StretchState() = default;

bool stretch_init(StretchState& st, int rate) {
    if (st.rb) return true;
    st.rb = std::make_unique<RubberBandStretcher>(
        size_t(rate), 2, RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionProcessRealTime);
    st.rb->setMaxProcessSize(kBlock);
    for (auto* v : {&st.in_l, &st.in_r, &st.out_l, &st.out_r}) v->assign(kBlock, 0.0f);
    st.mixbuf.assign(kBlock * 2, 0.0f);
    return true;
}

void stretch_set(StretchState& st, int speed_pct, int semitones, int cents) {
    st.speed = std::clamp(speed_pct, kPracticeSpeedMin, kPracticeSpeedMax) / 100.0;
    st.pitch = practice_pitch_scale(semitones, cents);
    if (!st.engaged && (speed_pct != 100 || semitones != 0 || cents != 0) && st.rb) {
        st.engaged = true;
        st.primed = false;
    }
}

void stretch_restart(StretchState& st) { st.primed = false; }

void stretch_drop(StretchState& st) {
    st.engaged = false;
    st.primed = false;
    st.speed = st.pitch = 1.0;
}

void stretch_render(StretchState& st, MixSound& s, float* out, int frames) {
    size_t done = 0, want = size_t(std::max(frames, 0));
    // Paused or ended and heard out: nothing left to stretch.
    if (st.primed && (!s.running || s.held) && stretch_drained(st)) {
        std::memset(out, 0, sizeof(float) * 2 * want);
        return;
    }
    if (!st.primed) stretch_prime(st);
    stretch_apply_ratios(st);
    // Bounded: a stretcher that neither takes nor gives would otherwise spin.
    for (int guard = 0; done < want && guard < 256; ++guard) {
        size_t got = stretch_take(st, out + 2 * done, want - done);
        done += got;
        if (got == 0) stretch_feed(st, s);
    }
    std::memset(out + 2 * done, 0, sizeof(float) * 2 * (want - done));
}

uint64_t stretch_heard_frame(const StretchState& st, const MixSound& s) {
    if (!st.primed || st.mark_count == 0) return s.cursor;
    const uint64_t heard = st.heard > 0 ? uint64_t(st.heard) : 0;
    // The newest mark at or before the heard input frame.
    for (size_t k = 1; k <= st.mark_count; ++k) {
        const StretchMark& m = st.marks[(st.mark_next + st.marks.size() - k) % st.marks.size()];
        if (m.in > heard) continue;
        return m.silent ? m.song : m.song + (heard - m.in);
    }
    // Older than every mark kept: the oldest is the best we know.
    return st.marks[(st.mark_next + st.marks.size() - st.mark_count) % st.marks.size()].song;
}

bool stretch_drained(const StretchState& st) {
    return st.quiet_from != UINT64_MAX && st.heard >= double(st.quiet_from);
}
