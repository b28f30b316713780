// Device detection off the frame: the daemon's list every interval, the
// information of new devices (a lockdown handshake can take seconds), an
// untrusted device asked again until the user taps Trust, and the bridge
// script now and then while the library sees nothing.
#include "device/device_watch.h"

#include <algorithm>
#include <map>

#include "device/bridge/run_script.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kBridgeEvery = std::chrono::seconds(30);
constexpr auto kUntrustedEvery = std::chrono::seconds(3);

bool same_devices(const std::vector<DeviceInfo>& a, const std::vector<DeviceInfo>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const DeviceInfo &x = a[i], &y = b[i];
        if (x.udid != y.udid || x.name != y.name || x.paired != y.paired || x.free_bytes != y.free_bytes ||
            x.total_bytes != y.total_bytes || x.product_type != y.product_type || x.ios_version != y.ios_version)
            return false;
    }
    return true;
}

struct WatchPass {
    explicit WatchPass(DeviceWatch& watch) : w(watch) {}
    DeviceWatch& w;
    Clock::time_point next_bridge = Clock::now();
    std::vector<DeviceInfo> bridged;
    std::map<std::string, Clock::time_point> untrusted_retry;
    std::set<std::string> again;  // udids asked to be read again this pass

    // Publishes a new list when it differs from the one shown.
    void publish(const std::vector<DeviceInfo>& list) {
        {
            std::lock_guard<std::mutex> lock(w.mu);
            if (same_devices(w.devices, list)) return;
            w.devices = list;
            w.generation.fetch_add(1);
        }
        if (w.wake) w.wake();
    }

    bool stopping() {
        std::lock_guard<std::mutex> lock(w.mu);
        return w.stop;
    }

    bool wants_query(const std::string& udid, const std::vector<DeviceInfo>& cur) {
        auto it = std::find_if(cur.begin(), cur.end(), [&](const DeviceInfo& d) { return d.udid == udid; });
        if (it == cur.end()) return true;
        if (again.count(udid)) return true;
        if (it->paired) return false;
        auto r = untrusted_retry.find(udid);
        return r == untrusted_retry.end() || Clock::now() >= r->second;
    }

    void step() {
        std::vector<std::string> ids = w.layer->list();
        std::vector<DeviceInfo> cur;
        {
            std::lock_guard<std::mutex> lock(w.mu);
            cur = w.devices;
            again.swap(w.refresh);
            w.refresh.clear();
        }
        if (ids.empty()) {
            // With no device known to the library, the bridge script decides.
            if (Clock::now() >= next_bridge) {
                bridged = bridge_list_devices();
                next_bridge = Clock::now() + kBridgeEvery;
            }
            untrusted_retry.clear();
            publish(bridged);
            return;
        }
        next_bridge = Clock::now();
        std::vector<DeviceInfo> list;
        for (const DeviceInfo& d : cur)
            if (std::find(ids.begin(), ids.end(), d.udid) != ids.end()) list.push_back(d);
        publish(list);  // an unplugged device goes at once, before slow queries
        for (const std::string& udid : ids) {
            if (stopping()) return;
            if (!wants_query(udid, list)) continue;
            DeviceInfo info;
            bool ok = w.layer->info(udid, info);
            auto at = std::find_if(list.begin(), list.end(), [&](const DeviceInfo& d) { return d.udid == udid; });
            if (!ok) {
                if (at != list.end()) list.erase(at);
            } else if (at != list.end()) {
                *at = info;
            } else {
                list.push_back(info);
            }
            if (ok && !info.paired) untrusted_retry[udid] = Clock::now() + kUntrustedEvery;
            else untrusted_retry.erase(udid);
            publish(list);
        }
    }
};

}  // namespace

void device_watch_run(std::shared_ptr<DeviceWatch> watch) {
    WatchPass pass(*watch);
    for (;;) {
        pass.step();
        std::unique_lock<std::mutex> lock(watch->mu);
        watch->cv.wait_for(lock, watch->interval, [&] { return watch->stop || !watch->refresh.empty(); });
        if (watch->stop) return;
    }
}
