/*
 * Carries out the StateSaver calls: each save takes a sequence number under the saver's mutex,
 * then write_if_newer writes it on a detached worker, or on the caller for saver_write_now. The
 * async calls raise in_flight before their worker starts and lower it when it ends, which is what
 * saver_wait waits on. Each worker holds a copy of the shared_ptr, so the saver outlives callers
 * that drop theirs.
 */
#include "core/state_saver.h"

#include <cstdio>
#include <thread>

#include "core/state.h"

namespace {

// The write runs under the mutex, so saves never overlap. If text 4 for a path lands first,
// written holds 4, and text 3 then returns true without writing.
bool write_if_newer(StateSaver& s, const std::string& path, const std::string& text, uint64_t seq) {
    std::lock_guard<std::mutex> g(s.mu);
    auto it = s.written.find(path);
    if (it != s.written.end() && it->second > seq) return true;  // a newer text is on disk
    if (!state_write(path, text)) return false;
    s.written[path] = seq;
    return true;
}

// The number is taken on the calling thread, so order follows the calls, not when the workers
// finish.
uint64_t take_seq(StateSaver& s, bool async) {
    std::lock_guard<std::mutex> g(s.mu);
    if (async) ++s.in_flight;
    return ++s.next;
}

void done_async(StateSaver& s) {
    std::lock_guard<std::mutex> g(s.mu);
    if (--s.in_flight == 0) s.idle.notify_all();
}

}  // namespace

void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path,
                       std::function<std::string()> make) {
    uint64_t seq = take_seq(*saver, true);
    std::thread([saver, path, make = std::move(make), seq] {
        if (!write_if_newer(*saver, path, make(), seq))
            std::fprintf(stderr, "lumora-music: could not save %s\n", path.c_str());
        // This runs after the fprintf, so a failed save still releases saver_wait.
        done_async(*saver);
    }).detach();
}

void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path, std::string text) {
    saver_write_async(saver, path, [text = std::move(text)] { return text; });
}

void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path, std::string text,
                       std::function<void(bool)> done) {
    uint64_t seq = take_seq(*saver, true);
    std::thread([saver, path, text = std::move(text), done = std::move(done), seq] {
        bool ok = write_if_newer(*saver, path, text, seq);
        if (!ok) std::fprintf(stderr, "lumora-music: could not save %s\n", path.c_str());
        done(ok);
        done_async(*saver);
    }).detach();
}

// The fresh number outranks every earlier async text for this path, so those skip their write when
// they finish.
bool saver_write_now(StateSaver& saver, const std::string& path, const std::string& text) {
    return write_if_newer(saver, path, text, take_seq(saver, false));
}

void saver_wait(StateSaver& saver) {
    std::unique_lock<std::mutex> g(saver.mu);
    saver.idle.wait(g, [&] { return saver.in_flight == 0; });
}
