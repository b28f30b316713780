// The device watcher: a thread that lists the connected devices, reads each
// new one's information and publishes the list. Shared with the thread; the
// owner only sets `stop` and reads `devices` under `mu`.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device/device.h"

struct DeviceWatch {
    std::shared_ptr<DeviceLayer> layer;
    std::function<void()> wake;  // set before the thread starts
    std::chrono::milliseconds interval{1000};
    std::mutex mu;  // guards everything below
    std::condition_variable cv;
    bool stop = false;
    std::vector<DeviceInfo> devices;      // in the order they appeared
    std::set<std::string> refresh;        // udids to read again
    std::atomic<uint64_t> generation{0};  // bumped on every change of `devices`
};

// The watcher's loop; returns when `stop` is set.
void device_watch_run(std::shared_ptr<DeviceWatch> watch);
