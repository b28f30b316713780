// Transfers to a device: one job per file, uploaded by per-device workers
// (at most two uploads at a time per device) in 64 KiB blocks, into /Music on
// the media partition or into an app's documents. A job may first cut the song
// to its practice span (phone cuts).
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "audio/phone_cut.h"
#include "device/device.h"

// Shared between the main thread and the worker that runs it. The worker
// writes `local`, `remote` and `error` before it sets `done`; the main thread
// reads those strings only once `done` is set. `sent`, `total`, `started`,
// `done` and `failed` may be read at any time.
struct TransferJob {
    std::string local;   // file to upload; becomes the phone-cut file when one is made
    std::string remote;  // device path ("/Music/<name>"), or the bare name in an app's documents;
                         // the worker may add " 2" before the extension to avoid another song's file
    std::string udid;
    std::string extra;   // ledger hash for "Send New" jobs, else empty
    std::string app;     // app bundle identifier; empty for the media partition
    std::string source;  // the song's own path (fixed)
    std::string name;    // the song's file name, for the list (fixed)
    std::atomic<uint64_t> total{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    std::string error;
    PhoneCut cut;          // its dir is empty when no cut is wanted
    bool counted = false;  // main thread only: its end was handled by the manager's tick
};

using JobPtr = std::shared_ptr<TransferJob>;

// A new job for one song (not yet queued).
JobPtr transfer_job(const std::string& udid, const std::string& app, const PhoneCut& cut,
                    const std::string& extra = "");

// The upload queue of all devices, shared with its worker threads.
class TransferQueue : public std::enable_shared_from_this<TransferQueue> {
public:
    explicit TransferQueue(std::shared_ptr<DeviceLayer> layer, int per_device = 2)
        : layer_(std::move(layer)), per_device_(per_device) {}
    // Called (from a worker) when a job starts, ends or moved on; throttled to
    // about ten calls a second per worker while bytes flow.
    std::function<void()> on_change;

    // Queues a job and starts a worker for its device when fewer than
    // `per_device` run. False (job not queued) when the same song is already
    // waiting or uploading to the same place.
    bool enqueue(const JobPtr& job);
    // Jobs queued or uploading.
    size_t active();
    // Stops handing out queued jobs (jobs already uploading finish).
    void shut();

private:
    void worker(std::string udid);
    JobPtr take(const std::string& udid);
    void finish(const JobPtr& job);
    bool reserve(const JobPtr& job, const std::string& remote);
    void release(const JobPtr& job);
    void run_job(const JobPtr& job, std::unique_ptr<DeviceConn>& conn, std::string& conn_app);
    bool choose_remote(const JobPtr& job, DeviceConn& conn);

    std::shared_ptr<DeviceLayer> layer_;
    int per_device_;
    std::mutex mu_;
    bool shut_ = false;
    std::deque<JobPtr> pending_;
    std::map<std::string, int> running_;               // workers per udid
    std::set<std::string> songs_;                      // udid|app|source of queued and running jobs
    std::map<std::string, const TransferJob*> names_;  // udid|app|remote path -> job using it
};

// Makes the phone cut when the job asks for one: `local` becomes the cut and
// `total` its size. False (job marked failed and done) when the cut fails.
bool transfer_phone_prep(TransferJob& job);
// Copies `local` into an open device file in 64 KiB blocks, adding to `sent`
// after each block. False with `error` set ("cannot open local file", "write
// failed mid-transfer").
bool afc_push_loop(DeviceWriter& out, TransferJob& job);
// "name.mp3" with n = 2 -> "name 2.mp3"; n < 2 gives the name unchanged.
std::string transfer_numbered(const std::string& path, int n);
