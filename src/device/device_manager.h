// The player's devices: a watcher thread that keeps the list of connected
// devices, the transfer jobs and their queue, the "Send New" planner, the sent
// ledger and the phone-cut provider. Owned by the player's state; every
// member function runs on the main thread unless its comment says otherwise.
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/phone_cut.h"
#include "device/device.h"
#include "device/hash_cache.h"
#include "device/sent_ledger.h"
#include "device/transfer.h"

struct DeviceWatch;  // shared with the watcher thread (device_watch.cpp)

// A "Send New" being decided on a worker: the songs are hashed (through the
// hash cache) and the ones the device has not received come back in `chosen`.
struct SendNewPlan {
    std::string udid;
    std::vector<PhoneCut> cuts;      // one per candidate song, in order
    std::vector<std::string> known;  // hashes the ledger holds for the device
    std::atomic<size_t> checked{0};  // songs looked at so far
    std::atomic<bool> done{false};
    std::vector<std::pair<size_t, std::string>> chosen;  // (index into cuts, hash); read once done
};

class DeviceManager {
public:
    // Null layer: the default one (libimobiledevice, or LUMORA_DEVICE_DIR).
    explicit DeviceManager(std::shared_ptr<DeviceLayer> layer = nullptr);
    ~DeviceManager();
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // Called every frame: starts the watcher thread on first use. The watcher
    // looks for devices every `interval` and reads a new device's information
    // on its own thread, so this never waits for a device.
    void poll();
    std::chrono::milliseconds interval{1000};
    // A copy of the connected devices, in the order they appeared.
    std::vector<DeviceInfo> devices_copy() const;
    // Bumped whenever the list changed (any thread may read it).
    uint64_t generation() const;
    // Asks the watcher to read a device's information again (free space after sends).
    void refresh(const std::string& udid);

    // Sends into /Music; each song cut for the phone when the provider says so.
    void send_tracks(const std::string& udid, const std::vector<std::string>& paths);
    // Sends only songs whose content the ledger does not hold for the device;
    // the hashing runs on a worker (see planning()).
    void send_new_tracks(const std::string& udid, const std::vector<std::string>& paths);
    // Sends into an app's documents.
    void send_to_app(const std::string& udid, const std::string& bundle_id, const std::vector<std::string>& paths);

    // Per-frame tick: starts the jobs a finished plan chose, records finished
    // "Send New" jobs in the ledger (loaded first) and saves it, and drops
    // finished jobs. Failed jobs stay listed until dismissed. True when
    // anything changed.
    bool tick();
    // Removes a failed job from the list.
    void dismiss(const JobPtr& job);
    // The running "Send New" plan, or null.
    const std::shared_ptr<SendNewPlan>& planning() const { return plan_; }
    // What "Send New" found to do last time, for the panel ("Nothing new to send").
    std::string plan_note;

    // The listed jobs: queued, running, and failed ones not yet dismissed.
    std::vector<JobPtr> jobs;
    SentLedger ledger;
    // Maps songs to their phone-cut requests (the player installs one that
    // reads the phone-cut settings and the songs' points); without it every
    // song is sent whole.
    std::function<std::vector<PhoneCut>(const std::vector<std::string>&)> phone_cut;
    // Wakes the frame loop when the watcher or a transfer has news; the
    // function is called from worker threads. Set it before the first poll
    // or send.
    void set_wake(std::function<void()> wake);
    // Hashes for "Send New", kept for the whole run.
    std::shared_ptr<HashCache> hashes = std::make_shared<HashCache>();

    std::shared_ptr<DeviceLayer> layer() const { return layer_; }

private:
    std::vector<PhoneCut> cuts_for(const std::vector<std::string>& paths) const;
    void start_jobs(const std::string& udid, const std::string& app, const std::vector<PhoneCut>& cuts,
                    const std::vector<std::string>& hashes);
    void record_finished(const std::vector<JobPtr>& finished);

    std::shared_ptr<DeviceLayer> layer_;
    std::shared_ptr<DeviceWatch> watch_;
    std::shared_ptr<TransferQueue> queue_;
    std::shared_ptr<SendNewPlan> plan_;
    bool watch_started_ = false;
    // Finished "Send New" jobs not yet in a saved ledger.
    std::vector<SentRecord> pending_;
};
