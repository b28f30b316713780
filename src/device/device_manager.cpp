// The device manager: the watcher's list, sends and their bookkeeping.
//
// Index: life and detection; sends; the "Send New" planner; the per-frame tick.
#include "device/device_manager.h"

#include <algorithm>
#include <thread>
#include <unordered_set>

#include "core/track.h"
#include "device/device_watch.h"

// --- life and detection ---

DeviceManager::DeviceManager(std::shared_ptr<DeviceLayer> layer)
    : layer_(layer ? std::move(layer) : device_default_layer()),
      watch_(std::make_shared<DeviceWatch>()),
      queue_(std::make_shared<TransferQueue>(layer_)) {
    watch_->layer = layer_;
}

DeviceManager::~DeviceManager() {
    // Threads are not waited for: the watcher may be inside a handshake. They
    // hold their own references to what they use and end on their own.
    {
        std::lock_guard<std::mutex> lock(watch_->mu);
        watch_->stop = true;
    }
    watch_->cv.notify_all();
    queue_->shut();
}

void DeviceManager::set_wake(std::function<void()> wake) {
    watch_->wake = wake;
    queue_->on_change = wake;
}

void DeviceManager::poll() {
    if (watch_started_) return;
    watch_started_ = true;
    watch_->interval = interval;
    std::thread(device_watch_run, watch_).detach();
}

std::vector<DeviceInfo> DeviceManager::devices_copy() const {
    std::lock_guard<std::mutex> lock(watch_->mu);
    return watch_->devices;
}

uint64_t DeviceManager::generation() const { return watch_->generation.load(); }

void DeviceManager::refresh(const std::string& udid) {
    {
        std::lock_guard<std::mutex> lock(watch_->mu);
        watch_->refresh.insert(udid);
    }
    watch_->cv.notify_all();
}

// --- sends ---

std::vector<PhoneCut> DeviceManager::cuts_for(const std::vector<std::string>& paths) const {
    if (phone_cut) return phone_cut(paths);
    std::vector<PhoneCut> cuts(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) cuts[i].src = paths[i];
    return cuts;
}

void DeviceManager::start_jobs(const std::string& udid, const std::string& app, const std::vector<PhoneCut>& cuts,
                               const std::vector<std::string>& hashes) {
    for (size_t i = 0; i < cuts.size(); ++i) {
        JobPtr job = transfer_job(udid, app, cuts[i], i < hashes.size() ? hashes[i] : "");
        // A send that ended since the last frame is still this click's batch;
        // the queue only knows the ones still waiting or running.
        bool ended_unseen = std::any_of(jobs.begin(), jobs.end(), [&](const JobPtr& j) {
            return !j->counted && j->done.load() && j->udid == udid && j->app == app && j->source == job->source;
        });
        if (!ended_unseen && queue_->enqueue(job)) jobs.push_back(job);
    }
}

void DeviceManager::send_tracks(const std::string& udid, const std::vector<std::string>& paths) {
    start_jobs(udid, "", cuts_for(paths), {});
}

void DeviceManager::send_to_app(const std::string& udid, const std::string& bundle_id,
                                const std::vector<std::string>& paths) {
    if (bundle_id.empty()) return;
    start_jobs(udid, bundle_id, cuts_for(paths), {});
}

// --- the "Send New" planner ---

namespace {

void send_new_plan_run(std::shared_ptr<SendNewPlan> plan, std::shared_ptr<HashCache> cache,
                       std::function<void()> wake) {
    std::unordered_set<std::string> known(plan->known.begin(), plan->known.end());
    std::vector<std::pair<size_t, std::string>> chosen;
    for (size_t i = 0; i < plan->cuts.size(); ++i) {
        std::string h = cache->hash(plan->cuts[i].src);
        // Unreadable files are skipped; a second copy of the same content goes once.
        if (!h.empty() && known.insert(h).second) chosen.emplace_back(i, std::move(h));
        plan->checked.store(i + 1);
    }
    plan->chosen = std::move(chosen);
    plan->done.store(true);
    if (wake) wake();
}

}  // namespace

void DeviceManager::send_new_tracks(const std::string& udid, const std::vector<std::string>& paths) {
    if (plan_) return;  // one plan at a time; the button shows its progress
    plan_note.clear();
    ledger.load();
    auto plan = std::make_shared<SendNewPlan>();
    plan->udid = udid;
    plan->cuts = cuts_for(paths);
    if (auto it = ledger.hashes.find(udid); it != ledger.hashes.end())
        plan->known.assign(it->second.begin(), it->second.end());
    // Songs sent but not yet in a saved ledger, or still on their way, count as known.
    for (const SentRecord& r : pending_)
        if (r.udid == udid) plan->known.push_back(r.hash);
    for (const JobPtr& j : jobs)
        if (j->udid == udid && j->app.empty() && !j->extra.empty() && !j->failed.load())
            plan->known.push_back(j->extra);
    plan_ = plan;
    std::thread(send_new_plan_run, plan, hashes, queue_->on_change).detach();
}

// --- the per-frame tick ---

void DeviceManager::record_finished(const std::vector<JobPtr>& finished) {
    for (const JobPtr& j : finished) {
        // Only "Send New" uploads into /Music are recorded; app sends are not.
        if (j->failed.load() || !j->app.empty() || j->extra.empty()) continue;
        pending_.push_back({j->udid, j->extra, path_stem(j->source)});
    }
    ledger_commit(ledger, pending_);
}

bool DeviceManager::tick() {
    bool changed = false;
    if (plan_ && plan_->done.load()) {
        std::vector<PhoneCut> cuts;
        std::vector<std::string> hashes_of;
        for (const auto& [i, h] : plan_->chosen) {
            cuts.push_back(plan_->cuts[i]);
            hashes_of.push_back(h);
        }
        plan_note = cuts.empty() ? "Nothing new to send" : "";
        start_jobs(plan_->udid, "", cuts, hashes_of);
        plan_.reset();
        changed = true;
    }
    // One look at the workers' flags: a job that ends while this runs waits
    // for the next frame, so it is never dropped from the list unrecorded.
    std::vector<JobPtr> finished;
    std::vector<std::string> ended_on;
    for (const JobPtr& j : jobs)
        if (j->done.load() && !j->counted) {
            j->counted = true;
            finished.push_back(j);
            ended_on.push_back(j->udid);
        }
    if (ended_on.empty()) return changed;
    record_finished(finished);
    jobs.erase(
        std::remove_if(jobs.begin(), jobs.end(), [](const JobPtr& j) { return j->counted && !j->failed.load(); }),
        jobs.end());
    // Free space changed on a device whose sends have all ended.
    std::sort(ended_on.begin(), ended_on.end());
    ended_on.erase(std::unique(ended_on.begin(), ended_on.end()), ended_on.end());
    for (const std::string& udid : ended_on) {
        bool busy =
            std::any_of(jobs.begin(), jobs.end(), [&](const JobPtr& j) { return j->udid == udid && !j->done.load(); });
        if (!busy) refresh(udid);
    }
    return true;
}

void DeviceManager::dismiss(const JobPtr& job) { jobs.erase(std::remove(jobs.begin(), jobs.end(), job), jobs.end()); }
