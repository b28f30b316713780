// Ordered background writes of state files: each write runs on a worker,
// and a text handed over later is never overwritten by an earlier one that
// finished after it.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

struct StateSaver {
    std::mutex mu;                            // held while writing
    uint64_t next = 0;                        // sequence of the next text handed over
    std::map<std::string, uint64_t> written;  // path -> sequence of the text on disk
    int in_flight = 0;                        // handed-over texts not written yet
    std::condition_variable idle;             // signalled when in_flight drops to 0
};

// Writes `text` to `path` on a detached worker.
void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path, std::string text);
// The same, with the text made on the worker too (from data moved into `make`).
void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path,
                       std::function<std::string()> make);
// The same, telling `done` on the worker whether the text reached the file
// (true also when a newer text was there first).
void saver_write_async(const std::shared_ptr<StateSaver>& saver, const std::string& path, std::string text,
                       std::function<void(bool)> done);
// Waits until every text handed over has been written (at quit: the
// workers are detached, and a save still in flight would be lost).
void saver_wait(StateSaver& saver);
// Writes now on the calling thread (at quit); false when the write failed.
bool saver_write_now(StateSaver& saver, const std::string& path, const std::string& text);
