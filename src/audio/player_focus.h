// Part focus in the playback engine: a sample source between the decoded
// song and the mixer. Because the song is in memory, the focus reads ahead
// by its own latency and hands the mixer each frame at its song position:
// the cursor, seeks, spans, loops and the stretcher stay exact and nothing
// is added to what the listener waits for. With every part as recorded the
// song passes straight through (the transform is not run at all).
//
// Audio thread, under the engine's lock, like every SampleSource call; the
// FocusState is the engine's and outlives the source.
#pragma once
#include <memory>
#include <vector>

#include "audio/part_focus.h"
#include "audio/player_source.h"

class FocusSource : public SampleSource {
public:
    // Allocates its buffers here (the main thread, at load).
    FocusSource(std::shared_ptr<SampleSource> inner, FocusState* st);

    size_t read(uint64_t frame, float* out, size_t n) override;
    int64_t total() const override { return inner_->total(); }
    bool failed() const override { return inner_->failed(); }
    void want(uint64_t frame) override { inner_->want(frame); }
    void keep(uint64_t from, uint64_t to) override { inner_->keep(from, to); }

    // True while the transform runs (for tests and measurements).
    bool engaged() const { return engaged_; }
    SampleSource& inner() { return *inner_; }

private:
    std::shared_ptr<SampleSource> inner_;
    FocusState* st_;
    bool engaged_ = false;
    int64_t next_in_ = 0;   // song frame fed next (negative: silence before the song)
    int64_t next_out_ = 0;  // song frame the transform gives next
    uint64_t q_from_ = 0;   // song frame of the first queued frame
    size_t q_count_ = 0;
    std::vector<float> q_;  // processed frames [q_from_, q_from_ + q_count_), interleaved
    std::vector<float> in_, out_;

    // Restarts the transform so that its next output is song frame `frame`,
    // warmed on the song before it.
    void prime(uint64_t frame);
    // Runs the transform until `until` is queued; false when the song ahead
    // is not decoded yet.
    bool produce(uint64_t until);
};
