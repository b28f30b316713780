// The loaded song's decoded samples: 16-bit stereo at the engine rate, in
// blocks, filled by a decode worker while the song already plays. A short
// song is held whole; a longer one is held as a window around the play
// position (a minute behind it, half a minute ahead), so a six-minute song
// costs 16 MB instead of 63 and a two-hour recording the same. A seek outside
// the window restarts the decoder there, exactly. The first seconds of a
// loop are kept wherever the window is, so a loop longer than the window
// still turns without a gap; a second decode that only counts frames gives
// the exact length early.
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
// Songs longer than this (or of unknown length) are held as a window; a
// window holds about as much, so shorter songs are simply held whole.
constexpr double kStoreWholeMaxSec = 90.0;
// How much of a loop's start is kept (SampleSource::keep).
constexpr double kStoreLoopLeadSec = 10.0;

// The limits of a windowed store, in frames at the engine rate.
struct StoreWindow {
    uint64_t ahead = UINT64_MAX;   // decode at most this far past the play position
    uint64_t behind = UINT64_MAX;  // keep at most this much before it
};
// The window for a song of `length_sec` (0 = unknown) at `rate`.
StoreWindow store_window_for(double length_sec, int rate);

// A block's samples live in their own pages, so a freed block goes back to
// the system at once instead of waiting in a thread's malloc arena.
struct StoreBlockFree {
    void operator()(int16_t* p) const;
};
using StoreBlock = std::unique_ptr<int16_t[], StoreBlockFree>;

// Shared by the store (the mixer's side) and its decode worker.
struct StoreShared {
    std::mutex mu;                        // guards blocks, filled and the kept range
    std::vector<StoreBlock> blocks;       // by block number; null = not held
    std::vector<uint32_t> filled;         // frames decoded from each block's start
    uint64_t keep_from = 0, keep_to = 0;  // frames never freed (block-aligned)
    uint64_t keep_gen = 0;                // bumped when the kept range moves
    std::atomic<int64_t> total{-1};       // the song's length once known exactly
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
    void keep(uint64_t from, uint64_t to) override;

    // Bytes of samples held now (for measurements).
    size_t held_bytes() const;

private:
    std::shared_ptr<StoreShared> shared_;
};
