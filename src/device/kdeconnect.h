// Sharing songs to a phone through KDE Connect: `kdeconnect-cli
// --list-available` tells which paired phones are reachable (asked on a worker
// every few seconds while the device view shows), and `kdeconnect-cli --share
// FILE -d DEVICE` hands the files over one by one. A share counts as sent when
// the daemon accepts it; whether the phone then stores it is out of our sight.
// "Share New" records what it shared in the sent ledger under "airdrop".
#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/phone_cut.h"
#include "device/hash_cache.h"
#include "device/sent_ledger.h"

struct KdeDevice {
    std::string id;
    std::string name;
};

// Shared with the listing and sharing workers; lists and strings under `mu`.
struct KdeShared {
    std::mutex mu;
    std::vector<KdeDevice> devices;  // reachable paired devices from the last listing
    bool tool_found = true;          // kdeconnect-cli could be started
    bool listed = false;             // a listing has finished at least once
    std::string message;             // outcome of the last share ("Shared 3 songs", a failure)
    std::vector<SentRecord> shared;  // "Share New" hand-offs not yet in the ledger
    std::atomic<bool> listing{false};
    std::atomic<bool> busy{false};  // a share is being cut and handed over
    std::atomic<int> done{0};       // songs handed over (or failed) in the running share
    std::atomic<int> total{0};
};

class KdeConnect {
public:
    KdeConnect() = default;
    KdeConnect(const KdeConnect&) = delete;
    KdeConnect& operator=(const KdeConnect&) = delete;

    std::shared_ptr<KdeShared> st = std::make_shared<KdeShared>();
    std::string chosen;          // id of the device the user picked; main thread
    std::function<void()> wake;  // called from workers when they have news

    // While the device view shows, once a frame: starts a listing every 5 s
    // (every 30 s while kdeconnect-cli is missing). Main thread.
    void poll();
    // The chosen device when it is still reachable, else the first one; "" when none.
    std::string target();
    // Shares the songs; with `record_new`, songs whose content the ledger holds
    // under "airdrop" are skipped and the rest are recorded when handed over.
    // False (nothing started) while another share runs or no device is reachable.
    bool share(const std::vector<PhoneCut>& cuts, bool record_new, const SentLedger& ledger,
               const std::shared_ptr<HashCache>& hashes);
    // Moves finished "Share New" hand-offs into the ledger (loaded first). Main thread.
    void tick(SentLedger& ledger);

private:
    std::chrono::steady_clock::time_point next_list_{};
};

// Devices from `kdeconnect-cli --list-available --id-name-only` output.
std::vector<KdeDevice> kde_parse_devices(const std::string& output);
