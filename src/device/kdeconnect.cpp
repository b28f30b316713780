// KDE Connect through its command-line client, on workers.
#include "device/kdeconnect.h"

#include <thread>
#include <unordered_set>

#include "core/child.h"
#include "core/track.h"

namespace {

// Runs on a worker and stores the reachable devices in the shared state. It wakes the frame only
// when the list, or whether the tool was found, has changed.
void kde_list_run(std::shared_ptr<KdeShared> st, std::function<void()> wake) {
    ChildCommand cmd;
    cmd.argv = {"kdeconnect-cli", "--list-available", "--id-name-only"};
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Null;
    Child c;
    // found means only that the program started. A nonzero exit leaves the list empty while found
    // stays true.
    bool found = child_start(cmd, c);
    std::vector<KdeDevice> devices;
    if (found && child_wait(c) == 0) devices = kde_parse_devices(c.out);
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(st->mu);
        // The first listing always counts as a change, so the panel hears of it even when no
        // device appears.
        changed = !st->listed || st->tool_found != found || devices.size() != st->devices.size();
        // Compares id and name in order, so the same devices listed in another order count as a
        // change.
        for (size_t i = 0; !changed && i < devices.size(); ++i)
            changed = devices[i].id != st->devices[i].id || devices[i].name != st->devices[i].name;
        st->devices = std::move(devices);
        st->tool_found = found;
        st->listed = true;
    }
    // Cleared after the state is written, so poll() may start the next listing.
    st->listing.store(false);
    if (changed && wake) wake();
}

// Moved whole onto the worker. known begins with the hashes already sent to "airdrop" and grows as
// songs go, so the same content in one batch is shared once.
struct ShareJob {
    std::shared_ptr<KdeShared> st;
    std::string device;
    std::vector<PhoneCut> cuts;
    bool record_new = false;
    std::unordered_set<std::string> known;
    std::shared_ptr<HashCache> hashes;
    std::function<void()> wake;
};

void kde_share_run(ShareJob job) {
    int shared = 0, failed = 0;
    for (const PhoneCut& cut : job.cuts) {
        std::string hash;
        if (job.record_new) {
            hash = job.hashes->hash(cut.src);
            // A skipped song still counts toward done, so progress reaches total.
            if (hash.empty() || !job.known.insert(hash).second) {
                job.st->done.fetch_add(1);
                continue;
            }
        }
        // A cut that cannot be made sends the whole song rather than nothing.
        std::string file = phone_cut_file(cut);
        if (file.empty()) file = cut.src;
        bool ok = child_run({"kdeconnect-cli", "--share", file, "-d", job.device}, nullptr, true);
        if (ok) {
            ++shared;
            if (job.record_new) {
                std::lock_guard<std::mutex> lock(job.st->mu);
                // Only "Send New" shares are recorded, under the "airdrop" key with hash and file
                // stem; tick() later moves them into the ledger.
                job.st->shared.push_back({"airdrop", hash, path_stem(cut.src)});
            }
        } else {
            ++failed;
        }
        job.st->done.fetch_add(1);
        if (job.wake) job.wake();
    }
    {
        std::lock_guard<std::mutex> lock(job.st->mu);
        // For example, with 2 refusals among 10 songs tried the message reads "KDE Connect refused
        // 2 of 10 songs". Skipped songs are not in that total.
        if (failed)
            job.st->message =
                "KDE Connect refused " + std::to_string(failed) + " of " + std::to_string(shared + failed) + " songs";
        else if (shared == 0) job.st->message = "Nothing new to share";
        else job.st->message = "Shared " + std::to_string(shared) + (shared == 1 ? " song" : " songs");
    }
    // Cleared only after the message is set, so share() accepts the next batch only once this one
    // is fully reported.
    job.st->busy.store(false);
    if (job.wake) job.wake();
}

}  // namespace

// Each line is "id name", with trailing CR and spaces trimmed and blank lines skipped. For example
// "abc123 Phone\r" gives id "abc123" and name "Phone", and a line with no space uses the id as the
// name.
std::vector<KdeDevice> kde_parse_devices(const std::string& output) {
    std::vector<KdeDevice> out;
    size_t pos = 0;
    while (pos < output.size()) {
        size_t nl = output.find('\n', pos);
        if (nl == std::string::npos) nl = output.size();
        std::string line = output.substr(pos, nl - pos);
        pos = nl + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        size_t sp = line.find(' ');
        if (line.empty()) continue;
        KdeDevice d;
        d.id = line.substr(0, sp);
        d.name = sp == std::string::npos ? d.id : line.substr(sp + 1);
        out.push_back(std::move(d));
    }
    return out;
}

void KdeConnect::poll() {
    auto now = std::chrono::steady_clock::now();
    // listing.exchange lets only one listing run at a time; a call during one changes nothing, not
    // even the timer.
    if (now < next_list_ || st->listing.exchange(true)) return;
    bool found;
    {
        std::lock_guard<std::mutex> lock(st->mu);
        found = st->tool_found;
    }
    // Lists again after 5 s while the tool was found, 30 s otherwise, judged by the previous
    // listing.
    next_list_ = now + std::chrono::seconds(found ? 5 : 30);
    std::thread(kde_list_run, st, wake).detach();
}

std::string KdeConnect::target() {
    std::lock_guard<std::mutex> lock(st->mu);
    for (const KdeDevice& d : st->devices)
        if (d.id == chosen) return d.id;
    // Falls back to the first listed device when the chosen one is not listed, and to "" when none
    // is.
    return st->devices.empty() ? "" : st->devices.front().id;
}

bool KdeConnect::share(const std::vector<PhoneCut>& cuts, bool record_new, const SentLedger& ledger,
                       const std::shared_ptr<HashCache>& hashes) {
    std::string device = target();
    // busy is tested last, so an empty device or empty cuts return false without claiming it. When
    // busy was already set it stays set for the running job.
    if (device.empty() || cuts.empty() || st->busy.exchange(true)) return false;
    ShareJob job;
    job.st = st;
    job.device = device;
    job.cuts = cuts;
    job.record_new = record_new;
    job.hashes = hashes;
    job.wake = wake;
    if (record_new) {
        // Known content is the ledger's "airdrop" set plus shares still waiting for tick() to
        // commit them.
        if (auto it = ledger.hashes.find("airdrop"); it != ledger.hashes.end()) job.known = it->second;
        std::lock_guard<std::mutex> lock(st->mu);
        for (const SentRecord& r : st->shared) job.known.insert(r.hash);
    }
    // Progress is reset before the worker starts, so the panel never shows the previous batch's
    // counts.
    st->done.store(0);
    st->total.store(int(cuts.size()));
    {
        std::lock_guard<std::mutex> lock(st->mu);
        st->message.clear();
    }
    std::thread(kde_share_run, std::move(job)).detach();
    return true;
}

void KdeConnect::tick(SentLedger& ledger) {
    std::vector<SentRecord> waiting;
    {
        std::lock_guard<std::mutex> lock(st->mu);
        if (st->shared.empty()) return;
        // Swapped out under the lock, so the worker can keep appending while the ledger is
        // written.
        waiting.swap(st->shared);
    }
    ledger_commit(ledger, waiting);
    // Whatever is left in waiting after the commit was not saved; an empty vector means everything
    // was.
    if (waiting.empty()) return;
    // Not saved: keep them for the next frame.
    std::lock_guard<std::mutex> lock(st->mu);
    // Put back at the front, ahead of records added in the meantime, so their order is kept.
    st->shared.insert(st->shared.begin(), waiting.begin(), waiting.end());
}
