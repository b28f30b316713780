#include "audio/player_focus.h"

#include <algorithm>
#include <cstring>

namespace {

// The most frames the mixer asks for at once is a block of the stretcher or
// the device; the queue holds that and one hop of overshoot, with room.
constexpr size_t kQueueFrames = 8192;

}  // namespace

FocusSource::FocusSource(std::shared_ptr<SampleSource> inner, FocusState* st) : inner_(std::move(inner)), st_(st) {
    q_.assign(2 * kQueueFrames, 0.0f);
    in_.assign(2 * size_t(st_->hop), 0.0f);
    out_.assign(2 * size_t(st_->hop), 0.0f);
}

void FocusSource::prime(uint64_t frame) {
    focus_reset(*st_);
    const int64_t lat = focus_latency(*st_);
    // Enough song before the frame to fill the medians' and the coherence's
    // history, so the first frame heard is masked as in the middle of a song.
    const int64_t warm = int64_t(st_->behind + 1) * st_->hop + st_->n;
    // On the song's own grid of hops, so that a seek or each pass of a loop
    // sounds exactly as the song played through does.
    const int64_t hop = st_->hop;
    const int64_t start = int64_t(frame) - lat - warm;
    next_in_ = (start >= 0 ? start / hop : -((-start + hop - 1) / hop)) * hop;
    next_out_ = next_in_ - lat;
    q_from_ = frame;
    q_count_ = 0;
}

bool FocusSource::produce(uint64_t until) {
    const size_t hop = size_t(st_->hop);
    const int64_t total = inner_->total();
    while (q_from_ + q_count_ < until && q_count_ + hop <= kQueueFrames) {
        size_t m = hop;
        size_t got = 0;
        if (next_in_ < 0) {
            m = std::min<size_t>(m, size_t(-next_in_));
        } else if (total < 0 || next_in_ < total) {
            if (total >= 0) m = std::min<size_t>(m, size_t(total - next_in_));
            got = inner_->read(uint64_t(next_in_), in_.data(), m);
            if (got == 0 && next_in_ >= int64_t(q_from_)) return false;  // not decoded yet: wait
            // History that is no longer (or not yet) held counts as silence.
            if (got > 0) m = got;
        }
        if (got == 0) std::fill(in_.begin(), in_.begin() + long(2 * m), 0.0f);
        // The frame this chunk completes reaches back `ahead` hops; when it
        // ends before the first frame kept, only its analysis matters.
        st_->analyse_only = next_in_ + int64_t(m) - int64_t(st_->ahead) * st_->hop <= int64_t(q_from_);
        focus_process(*st_, in_.data(), out_.data(), m);
        st_->analyse_only = false;
        next_in_ += int64_t(m);
        // Keep what falls at or after the queue's end; the warm-up is dropped.
        for (size_t i = 0; i < m; ++i, ++next_out_) {
            if (next_out_ < int64_t(q_from_ + q_count_)) continue;
            q_[2 * q_count_] = out_[2 * i];
            q_[2 * q_count_ + 1] = out_[2 * i + 1];
            ++q_count_;
        }
    }
    return q_from_ + q_count_ >= until;
}

size_t FocusSource::read(uint64_t frame, float* out, size_t n) {
    const int64_t total = inner_->total();
    if (total >= 0 && frame >= uint64_t(total)) return 0;
    const bool queued = frame >= q_from_ && frame <= q_from_ + q_count_;
    if (engaged_ && !focus_busy(*st_) && queued) {
        // Back at unity and settled: the transform gives the song itself now,
        // so stepping out of it is seamless.
        engaged_ = false;
    }
    if (!engaged_) {
        if (!focus_busy(*st_)) {
            const size_t got = inner_->read(frame, out, n);
            focus_channels(*st_, out, got);
            return got;
        }
        engaged_ = true;
        prime(frame);
    } else if (!queued) {
        prime(frame);  // a seek or a loop's turn
    }
    // What lies before the frame asked for is done with.
    const size_t drop = size_t(frame - q_from_);
    if (drop > 0) {
        std::memmove(q_.data(), q_.data() + 2 * drop, 2 * (q_count_ - drop) * sizeof(float));
        q_count_ -= drop;
        q_from_ = frame;
    }
    n = std::min(n, kQueueFrames - size_t(st_->hop));
    if (total >= 0) n = std::min<size_t>(n, size_t(total) - frame);
    produce(frame + n);
    const size_t have = std::min(n, q_count_);
    std::memcpy(out, q_.data(), 2 * have * sizeof(float));
    return have;
}
