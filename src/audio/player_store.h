// The loaded song's decoded samples: 16-bit stereo at the engine rate, in
// blocks, filled by a decode worker while the song already plays. A song of
// ordinary length is held whole, so seeks inside it are instant and exact;
// a long one (a two-hour recording) is held as a window around the play
// position, and a seek outside the window restarts the decoder there.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/player_source.h"

// Frames per block; a block is the unit the window keeps or frees.
constexpr uint64_t kStoreBlock = 1u << 15;
// Songs longer than this (or of unknown length) are held as a window.
constexpr double kStoreWholeMaxSec = 20.0 * 60.0;

// The limits of a windowed store, in frames at the engine rate.
struct StoreWindow {
    uint64_t ahead = UINT64_MAX;   // decode at most this far past the play position
    uint64_t behind = UINT64_MAX;  // keep at most this much before it
};
// The window for a song of `length_sec` (0 = unknown) at `rate`.
StoreWindow store_window_for(double length_sec, int rate);

// Shared by the store (the mixer's side) and its decode worker.
struct StoreShared {
    std::mutex mu;  // guards blocks and base
    std::vector<std::unique_ptr<int16_t[]>> blocks;  // by block number; null = not held
    uint64_t base = 0;                 // first held frame (a block start)
    std::atomic<uint64_t> end{0};      // one past the last decoded frame
    std::atomic<int64_t> total{-1};    // the song's length once its end was decoded
    std::atomic<bool> failed{false};
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> want{0};
    std::condition_variable wake_worker;
    StoreWindow window;
};

class SampleStore : public SampleSource {
public:
    // Starts the decode worker on its own copy of the path. `on_done` runs on
    // the worker when the end (or a failure) is reached.
    SampleStore(const std::string& path, int rate, StoreWindow window, void (*on_done)());
    ~SampleStore() override;  // cancels the worker, which frees what it holds

    size_t read(uint64_t frame, float* out, size_t n) override;
    int64_t total() const override { return shared_->total.load(std::memory_order_acquire); }
    bool failed() const override { return shared_->failed.load(std::memory_order_acquire); }
    void want(uint64_t frame) override;

    // Bytes of samples held now (for measurements).
    size_t held_bytes() const;

private:
    std::shared_ptr<StoreShared> shared_;
};
