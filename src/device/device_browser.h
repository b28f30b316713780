// The device panel's file browser: one folder of a device's media partition,
// listed on a worker (AFC calls can be slow) and taken in by tick().
// Main thread only; the worker writes only the shared result.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/device.h"

struct BrowseResult;  // shared with the listing worker

struct DeviceBrowser {
    std::string udid;
    std::string folder = "/";
    std::vector<DeviceFile> listing;
    bool needs_refresh = false;
    bool loading = false;
    std::string error;  // "Cannot read <folder>" after a failed listing
    std::function<void()> wake;

    // Points the browser at a device and folder and marks it for refresh.
    void open(const std::string& device, const std::string& path);
    // Starts listing the current folder (the old listing stays until the new
    // one arrives) and clears the needs-refresh flag.
    void refresh(const std::shared_ptr<DeviceLayer>& layer);
    // Takes in a finished listing; true when one arrived.
    bool tick();

private:
    std::shared_ptr<BrowseResult> pending_;
};
