#include "audio/player_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

#include "core/decode_stream.h"

namespace {

// A seek this far past what is decoded restarts the decoder there instead of
// decoding the way to it (windowed songs only).
constexpr double kJumpSec = 30.0;
constexpr double kAheadSec = 30.0;
constexpr double kBehindSec = 60.0;

constexpr size_t kBlockBytes = kStoreBlock * 2 * sizeof(int16_t);

StoreBlock new_block() {
    void* p = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return StoreBlock(static_cast<int16_t*>(p));
}

uint64_t add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

int16_t to_s16(float v) {
    float s = std::nearbyint(v * 32768.0f);
    return int16_t(std::clamp(s, -32768.0f, 32767.0f));
}

// The end of the decoded stretch from `frame` on (`frame` itself when that
// frame is not held). Under the store's lock.
uint64_t held_to_locked(const StoreShared& sh, uint64_t frame) {
    for (;;) {
        uint64_t bi = frame / kStoreBlock, off = frame % kStoreBlock;
        if (bi >= sh.blocks.size() || !sh.blocks[bi] || sh.filled[bi] <= off) return frame;
        frame = bi * kStoreBlock + sh.filled[bi];
        if (sh.filled[bi] < kStoreBlock) return frame;
    }
}

// The decode worker's own state; it shares only StoreShared with the store.
struct StoreWorker {
    std::shared_ptr<StoreShared> sh;
    int rate = 0;
    uint64_t jump = 0;
    uint64_t pos = 0;  // the frame the decoder gives next
    uint64_t low = 0;  // no block below this one is held, kept ones aside
    uint64_t keep_gen = 0;
    bool eof = false;
    bool windowed() const { return sh->window.ahead != UINT64_MAX; }

    bool kept_locked(uint64_t bi) const {
        uint64_t at = bi * kStoreBlock;
        return at >= sh->keep_from && at < sh->keep_to;
    }

    // The block to write frames [off, off + n) of block bi into, and how many
    // it holds already; null when they are not to be stored: behind the
    // window (the decoder passing through on its way to the play position)
    // or past a gap (follow() restarts the decoder at the gap).
    int16_t* block_for(uint64_t bi, uint64_t off, uint64_t& have) {
        std::lock_guard<std::mutex> g(sh->mu);
        if (bi < low && !kept_locked(bi)) return nullptr;
        if (sh->blocks.size() <= bi) {
            sh->blocks.resize(bi + 1);
            sh->filled.resize(bi + 1, 0);
        }
        have = sh->blocks[bi] ? sh->filled[bi] : 0;
        if (off > have) return nullptr;
        if (!sh->blocks[bi]) sh->blocks[bi] = new_block();
        return sh->blocks[bi].get();
    }

    // Writes decoded frames at pos. Frames a block already holds (a kept
    // loop start decoded again) are left as they are: the mixer may be
    // reading them, and they are the same samples.
    void write(const std::vector<float>& buf) {
        size_t frames = buf.size() / 2, i = 0;
        while (i < frames) {
            uint64_t bi = pos / kStoreBlock, off = pos % kStoreBlock, have = 0;
            size_t n = size_t(std::min<uint64_t>(kStoreBlock - off, frames - i));
            int16_t* b = block_for(bi, off, have);
            if (b && off + n > have) {
                for (uint64_t k = 2 * have; k < 2 * (off + n); ++k) b[k] = to_s16(buf[2 * i + (k - 2 * off)]);
                std::lock_guard<std::mutex> g(sh->mu);
                sh->filled[bi] = uint32_t(off + n);
            }
            i += n;
            pos += n;
        }
    }

    // Frees the blocks numbered [from, to) that are not kept, outside the lock.
    void free_blocks(uint64_t from, uint64_t to) {
        std::vector<StoreBlock> gone;
        std::lock_guard<std::mutex> g(sh->mu);
        for (uint64_t bi = from; bi < to && bi < sh->blocks.size(); ++bi) {
            if (!sh->blocks[bi] || kept_locked(bi)) continue;
            gone.push_back(std::move(sh->blocks[bi]));
            sh->filled[bi] = 0;
        }
    }

    // Windowed songs: restart the decoder where the stretch held from the
    // play position ends when the decoder is not about to fill it, and free
    // what lies too far behind the play position.
    bool follow(DecodeStream& ds, uint64_t w) {
        int64_t total = sh->total.load();
        uint64_t h;
        {
            std::lock_guard<std::mutex> g(sh->mu);
            h = held_to_locked(*sh, w);
            if (sh->keep_gen != keep_gen) {  // blocks kept before may go now
                keep_gen = sh->keep_gen;
                low = 0;
            }
        }
        bool past_end = total >= 0 && h >= uint64_t(total);
        if (!past_end && (h < pos || h > add_sat(pos, jump))) {
            uint64_t b = h - h % kStoreBlock;
            // What lies past the held stretch came from an earlier decode.
            free_blocks(b / kStoreBlock + 1, UINT64_MAX);
            if (!decode_stream_seek(ds, b)) return false;
            pos = b;
            low = std::min(low, b / kStoreBlock);
            eof = false;
        }
        if (w > sh->window.behind) {
            uint64_t cut = (w - sh->window.behind) / kStoreBlock;
            if (cut > low) {
                free_blocks(low, cut);
                low = cut;
            }
        }
        return true;
    }

    bool far_enough(uint64_t w) const { return eof || pos >= add_sat(w, sh->window.ahead); }

    // The song's end was decoded `frames` in. A decoder restarted by a seek
    // might end a frame short of the counting pass; the shorter length wins
    // so that the end is always reached.
    void reach_end(uint64_t frames, void (*on_done)()) {
        int64_t was = sh->total.load();
        if (was >= 0 && uint64_t(was) <= frames) return;
        if (frames == 0) sh->failed.store(true, std::memory_order_release);
        sh->total.store(int64_t(frames), std::memory_order_release);
        if (was < 0 && on_done && !sh->cancel.load()) on_done();
    }
};

// Windowed songs decode a second time, frames only counted, while the
// window is full: the exact length is known about as soon as a whole decode
// would give it (lyrics and chords wait for it).
struct LengthCount {
    DecodeStreamPtr ds;
    uint64_t frames = 0;
    // One packet; false once done (the end reached or nothing to count).
    bool step(StoreWorker& w, std::vector<float>& buf, void (*on_done)()) {
        if (!ds) return false;
        if (w.sh->total.load() >= 0) {
            ds.reset();
            return false;
        }
        buf.clear();
        if (decode_stream_next(*ds, buf)) {
            frames += buf.size() / 2;
            return true;
        }
        w.reach_end(frames, on_done);
        ds.reset();
        return false;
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
    LengthCount count;
    if (w.windowed()) count.ds = decode_stream_open(path, rate, 2);
    std::vector<float> buf;
    while (!sh->cancel.load(std::memory_order_relaxed)) {
        if (w.windowed()) {
            uint64_t want = sh->want.load(std::memory_order_relaxed);
            if (!w.follow(*ds, want)) break;
            if (w.far_enough(want)) {
                if (count.step(w, buf, on_done)) continue;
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
        w.reach_end(w.pos, on_done);
        if (!w.windowed()) break;
    }
}

}  // namespace

void StoreBlockFree::operator()(int16_t* p) const { ::munmap(p, kBlockBytes); }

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
    size_t done = 0;
    while (done < n) {
        uint64_t at = frame + done, bi = at / kStoreBlock, off = at % kStoreBlock;
        if (bi >= sh.blocks.size() || !sh.blocks[bi] || sh.filled[bi] <= off) break;
        const int16_t* b = sh.blocks[bi].get();
        size_t k = size_t(std::min<uint64_t>(sh.filled[bi] - off, n - done));
        for (size_t j = 0; j < 2 * k; ++j) out[2 * done + j] = float(b[2 * off + j]) * (1.0f / 32768.0f);
        done += k;
        if (sh.filled[bi] < kStoreBlock) break;
    }
    return done;
}

void SampleStore::keep(uint64_t from, uint64_t to) {
    std::lock_guard<std::mutex> g(shared_->mu);
    from -= from % kStoreBlock;
    to = to > from ? add_sat(to, kStoreBlock - 1) / kStoreBlock * kStoreBlock : from;
    if (from == shared_->keep_from && to == shared_->keep_to) return;
    shared_->keep_from = from;
    shared_->keep_to = to;
    ++shared_->keep_gen;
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
        if (b) n += kBlockBytes;
    return n;
}
