/*
 * Lists one device folder on a detached thread and hands the result back in a later tick().
 * refresh() copies udid and folder into a fresh BrowseResult held in pending_. The worker fills
 * that result, sets done and calls wake. tick() takes the listing only if the browser still points
 * at the same device and folder. A newer refresh() replaces pending_, so tick() never reads an
 * older job's result.
 */
#include "device/device_browser.h"

#include <atomic>
#include <thread>

struct BrowseResult {
    std::string udid, folder;
    std::vector<DeviceFile> listing;
    bool ok = false;
    std::atomic<bool> done{false};
};

void DeviceBrowser::open(const std::string& device, const std::string& path) {
    udid = device;
    folder = path.empty() ? "/" : path;
    needs_refresh = true;
}

void DeviceBrowser::refresh(const std::shared_ptr<DeviceLayer>& layer) {
    needs_refresh = false;
    if (udid.empty() || !layer) return;
    auto job = std::make_shared<BrowseResult>();
    job->udid = udid;
    job->folder = folder;
    pending_ = job;
    loading = true;
    std::function<void()> w = wake;
    std::thread([job, layer, w] {
        job->ok = browse_device_path(*layer, job->udid, job->folder, job->listing);
        // done is stored only after listing and ok are filled, so once tick() sees it true both
        // are complete.
        job->done.store(true);
        if (w) w();
    }).detach();
}

bool DeviceBrowser::tick() {
    if (!pending_ || !pending_->done.load()) return false;
    std::shared_ptr<BrowseResult> r = std::move(pending_);
    loading = false;
    // A listing for a folder the user has already left is dropped.
    if (r->udid != udid || r->folder != folder) return true;
    listing = std::move(r->listing);
    error = r->ok ? "" : "Cannot read " + folder;
    return true;
}
