// A local-folder device for the transfer tests, wrapped so tests can see how
// many uploads run at once, how big each write is, and make writes fail.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device.h"
#include "device/device_manager.h"
#include "support/support.h"

struct WatchedLayer : DeviceLayer {
    std::shared_ptr<DeviceLayer> inner;
    std::atomic<int> open_writers{0};
    std::atomic<int> max_writers{0};
    std::mutex mu;
    std::vector<size_t> write_sizes;
    std::string fail_name;  // writes to a file whose path ends with this fail...
    size_t fail_after = 0;  // ...once this many bytes went in
    int write_delay_us = 0;

    explicit WatchedLayer(std::shared_ptr<DeviceLayer> l) : inner(std::move(l)) {}
    std::vector<std::string> list() override { return inner->list(); }
    bool info(const std::string& u, DeviceInfo& o) override { return inner->info(u, o); }
    std::unique_ptr<DeviceConn> connect(const std::string& u, const std::string& app, std::string& e) override;
};

struct WatchedWriter : DeviceWriter {
    std::unique_ptr<DeviceWriter> inner;
    WatchedLayer& layer;
    bool fail;
    size_t written = 0;
    WatchedWriter(std::unique_ptr<DeviceWriter> w, WatchedLayer& l, bool f) : inner(std::move(w)), layer(l), fail(f) {
        int n = ++layer.open_writers;
        int m = layer.max_writers.load();
        while (n > m && !layer.max_writers.compare_exchange_weak(m, n)) {}
    }
    ~WatchedWriter() override { --layer.open_writers; }
    bool write(const char* d, size_t n) override {
        {
            std::lock_guard<std::mutex> lock(layer.mu);
            layer.write_sizes.push_back(n);
        }
        if (layer.write_delay_us) std::this_thread::sleep_for(std::chrono::microseconds(layer.write_delay_us));
        if (fail && written >= layer.fail_after) return false;
        written += n;
        return inner->write(d, n);
    }
    bool close() override { return inner->close(); }
};

struct WatchedConn : DeviceConn {
    std::unique_ptr<DeviceConn> inner;
    WatchedLayer& layer;
    WatchedConn(std::unique_ptr<DeviceConn> c, WatchedLayer& l) : inner(std::move(c)), layer(l) {}
    bool read_dir(const std::string& f, std::vector<DeviceFile>& o) override { return inner->read_dir(f, o); }
    bool file_size(const std::string& p, uint64_t& s) override { return inner->file_size(p, s); }
    bool make_dir(const std::string& p) override { return inner->make_dir(p); }
    bool remove(const std::string& p) override { return inner->remove(p); }
    std::unique_ptr<DeviceWriter> create(const std::string& p) override {
        auto w = inner->create(p);
        if (!w) return nullptr;
        bool fail = !layer.fail_name.empty() && p.size() >= layer.fail_name.size() &&
                    p.compare(p.size() - layer.fail_name.size(), std::string::npos, layer.fail_name) == 0;
        return std::make_unique<WatchedWriter>(std::move(w), layer, fail);
    }
};

inline std::unique_ptr<DeviceConn> WatchedLayer::connect(const std::string& u, const std::string& app, std::string& e) {
    auto c = inner->connect(u, app, e);
    if (!c) return nullptr;
    return std::make_unique<WatchedConn>(std::move(c), *this);
}

// Calls the manager's tick until `done` holds or `seconds` pass.
inline bool tick_until(DeviceManager& m, const std::function<bool()>& done, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        m.tick();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Every job of the manager has ended (and successful ones were taken off the list).
inline bool all_ended(DeviceManager& m) {
    if (m.planning()) return false;
    // A job that ended after the last tick has not been recorded yet.
    for (const JobPtr& j : m.jobs)
        if (!j->done.load() || !j->counted) return false;
    return true;
}
