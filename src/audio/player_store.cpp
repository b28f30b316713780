#include "audio/player_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/decode_stream.h"

namespace {

// A seek this far past what is decoded restarts the decoder there instead of
// decoding the way to it (windowed songs only).
constexpr double kJumpSec = 30.0;
constexpr double kAheadSec = 4.0 * 60.0;
constexpr double kBehindSec = 60.0;

uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

int16_t to_s16(float v) {
    float s = std::nearbyint(v * 32768.0f);
    return int16_t(std::clamp(s, -32768.0f, 32767.0f));
}

// The decode worker's own state; it shares only StoreShared with the store.
struct StoreWorker {
    std::shared_ptr<StoreShared> sh;
    int rate = 0;
    uint64_t jump = 0;
    uint64_t pos = 0;  // next frame to write
    bool eof = false;
    bool windowed() const { return sh->window.ahead != UINT64_MAX; }

    int16_t* block_for(uint64_t bi) {
        std::lock_guard<std::mutex> g(sh->mu);
        if (sh->blocks.size() <= bi) sh->blocks.resize(bi + 1);
        if (!sh->blocks[bi]) sh->blocks[bi].reset(new int16_t[kStoreBlock * 2]);
        return sh->blocks[bi].get();
    }

    void write(const std::vector<float>& buf) {
        size_t frames = buf.size() / 2, i = 0;
        while (i < frames) {
            uint64_t bi = pos / kStoreBlock, off = pos % kStoreBlock;
            int16_t* b = block_for(bi);
            size_t n = size_t(std::min<uint64_t>(kStoreBlock - off, frames - i));
            for (size_t k = 0; k < 2 * n; ++k) b[2 * off + k] = to_s16(buf[2 * i + k]);
            i += n;
            pos += n;
            sh->end.store(pos, std::memory_order_release);
        }
    }

    // Frees blocks, outside the lock, from [from, to) block numbers.
    void free_blocks(uint64_t from, uint64_t to, uint64_t new_base, bool reset_end) {
        std::vector<std::unique_ptr<int16_t[]>> gone;
        {
            std::lock_guard<std::mutex> g(sh->mu);
            for (uint64_t bi = from; bi < to && bi < sh->blocks.size(); ++bi)
                if (sh->blocks[bi]) gone.push_back(std::move(sh->blocks[bi]));
            sh->base = new_base;
            if (reset_end) sh->end.store(new_base, std::memory_order_release);
        }
    }

    // Windowed songs: restart the decoder at the wanted block when the play
    // position left what is held, and free what lies too far behind it.
    bool follow(DecodeStream& ds, uint64_t w) {
        int64_t total = sh->total.load();
        bool past_end = total >= 0 && w >= uint64_t(total);
        uint64_t base;
        {
            std::lock_guard<std::mutex> g(sh->mu);
            base = sh->base;
        }
        if (!past_end && (w < base || w > add_sat(pos, jump))) {
            uint64_t b = w - w % kStoreBlock;
            free_blocks(0, UINT64_MAX, b, true);
            if (!decode_stream_seek(ds, b)) return false;
            pos = b;
            eof = false;
            return true;
        }
        if (w > sh->window.behind) {
            uint64_t cut = w - sh->window.behind;
            cut -= cut % kStoreBlock;
            if (cut > base) free_blocks(base / kStoreBlock, cut / kStoreBlock, cut, false);
        }
        return true;
    }

    bool far_enough(uint64_t w) const {
        return eof || pos >= add_sat(w, sh->window.ahead);
    }
};

void store_run(std::shared_ptr<StoreShared> sh, std::string path, int rate, void (*on_done)()) {
    DecodeStreamPtr ds = decode_stream_open(path, rate, 2);
    if (!ds) {
        sh->failed.store(true, std::memory_order_release);
        if (on_done && !sh->cancel.load()) on_done();
        return;
    }
    StoreWorker w{sh, rate, uint64_t(kJumpSec * rate)};
    std::vector<float> buf;
    while (!sh->cancel.load(std::memory_order_relaxed)) {
        if (w.windowed()) {
            uint64_t want = sh->want.load(std::memory_order_relaxed);
            if (!w.follow(*ds, want)) break;
            if (w.far_enough(want)) {
                std::unique_lock<std::mutex> lk(sh->mu);
                sh->wake_worker.wait_for(lk, std::chrono::milliseconds(100));
                continue;
            }
        }
        buf.clear();
        if (decode_stream_next(*ds, buf)) {
            w.write(buf);
            continue;
        }
        w.eof = true;
        if (sh->total.load() < 0) {
            if (w.pos == 0) sh->failed.store(true, std::memory_order_release);
            sh->total.store(int64_t(w.pos), std::memory_order_release);
            if (on_done && !sh->cancel.load()) on_done();
        }
        if (!w.windowed()) break;
    }
}

}  // namespace

StoreWindow store_window_for(double length_sec, int rate) {
    if (length_sec > 0.0 && length_sec <= kStoreWholeMaxSec) return {};
    return {uint64_t(kAheadSec * rate), uint64_t(kBehindSec * rate)};
}

SampleStore::SampleStore(const std::string& path, int rate, StoreWindow window, void (*on_done)())
    : shared_(std::make_shared<StoreShared>()) {
    shared_->window = window;
    std::thread(store_run, shared_, path, rate, on_done).detach();
}

SampleStore::~SampleStore() {
    shared_->cancel.store(true);
    shared_->wake_worker.notify_all();
}

size_t SampleStore::read(uint64_t frame, float* out, size_t n) {
    StoreShared& sh = *shared_;
    std::lock_guard<std::mutex> g(sh.mu);
    uint64_t end = sh.end.load(std::memory_order_acquire);
    if (frame < sh.base || frame >= end) return 0;
    n = size_t(std::min<uint64_t>(n, end - frame));
    size_t done = 0;
    while (done < n) {
        uint64_t at = frame + done, bi = at / kStoreBlock, off = at % kStoreBlock;
        const int16_t* b = bi < sh.blocks.size() ? sh.blocks[bi].get() : nullptr;
        if (!b) break;
        size_t k = size_t(std::min<uint64_t>(kStoreBlock - off, n - done));
        for (size_t j = 0; j < 2 * k; ++j) out[2 * done + j] = float(b[2 * off + j]) * (1.0f / 32768.0f);
        done += k;
    }
    return done;
}

void SampleStore::want(uint64_t frame) {
    uint64_t old = shared_->want.exchange(frame, std::memory_order_relaxed);
    if (shared_->window.ahead != UINT64_MAX && old / kStoreBlock != frame / kStoreBlock)
        shared_->wake_worker.notify_all();
}

size_t SampleStore::held_bytes() const {
    std::lock_guard<std::mutex> g(shared_->mu);
    size_t n = 0;
    for (const auto& b : shared_->blocks)
        if (b) n += kStoreBlock * 2 * sizeof(int16_t);
    return n;
}
