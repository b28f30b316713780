// Upload workers: per device at most `per_device` at once, each holding one
// device connection for the jobs it takes in turn.
//
// Index: jobs and helpers; the queue; one job from cut to closed file.
#include "device/transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "core/file_names.h"

namespace {

// Upload block size: 64 KiB; afc_push_loop sends whole blocks of this size until the file's last
// one.
constexpr size_t kBlock = 65536;

// Identifies a song by device, app and source path; enqueue refuses a job whose key is already in
// songs_, and finish removes it.
std::string song_key(const TransferJob& j) { return j.udid + "\n" + j.app + "\n" + j.source; }
// The same with the device path in place of the source: the key of names_, which records which job
// holds that name.
std::string name_key(const TransferJob& j, const std::string& remote) { return j.udid + "\n" + j.app + "\n" + remote; }

void fail(TransferJob& job, const std::string& error) {
    job.error = error;
    job.failed.store(true);
}

// Rate limit for progress wake-ups: at most one per 100 ms.
struct Throttle {
    std::chrono::steady_clock::time_point last{};
    bool due() {
        auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(100)) return false;
        last = now;
        return true;
    }
};

}  // namespace

JobPtr transfer_job(const std::string& udid, const std::string& app, const PhoneCut& cut, const std::string& extra) {
    auto job = std::make_shared<TransferJob>();
    job->udid = udid;
    job->app = app;
    job->cut = cut;
    job->extra = extra;
    job->source = cut.src;
    job->local = cut.src;
    job->name = path_name(cut.src);
    // Media-partition files go under /Music; in an app's documents the bare file name is the path.
    job->remote = app.empty() ? "/Music/" + job->name : job->name;
    struct stat st {};
    // Size of the source; it stays 0 when stat fails, and transfer_phone_prep replaces it when a
    // cut is made.
    if (::stat(cut.src.c_str(), &st) == 0) job->total.store(static_cast<uint64_t>(st.st_size));
    return job;
}

std::string transfer_numbered(const std::string& path, int n) {
    if (n < 2) return path;
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot counts only in the last path part and not as its first character: "/Music/a.mp3" with
    // n = 3 gives "/Music/a 3.mp3", and "/Music/.x" gives "/Music/.x 3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) dot = path.size();
    return path.substr(0, dot) + " " + std::to_string(n) + path.substr(dot);
}

bool transfer_phone_prep(TransferJob& job) {
    if (job.cut.dir.empty()) return true;
    std::string file = phone_cut_file(job.cut);
    if (file.empty()) {
        fail(job, "I/O cut failed (ffmpeg missing?)");
        job.done.store(true);
        return false;
    }
    struct stat st {};
    job.local = file;
    // total follows the cut file, so progress is measured against what is actually sent; 0 when
    // the cut cannot be stat'ed.
    job.total.store(::stat(file.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);
    return true;
}

bool afc_push_loop(DeviceWriter& out, TransferJob& job) {
    int fd = ::open(job.local.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(job, "cannot open local file");
        return false;
    }
    std::vector<char> buf(kBlock);
    bool ok = true;
    for (;;) {
        // Full blocks, so progress moves in 64 KiB steps whatever read() returns.
        size_t have = 0;
        // read() may return less than asked; the block is filled before writing and ends early
        // only at end of file or on an error.
        while (have < kBlock) {
            ssize_t n = ::read(fd, buf.data() + have, kBlock - have);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) ok = false;
                break;
            }
            have += static_cast<size_t>(n);
        }
        if (!ok) {
            fail(job, "cannot read local file");
            break;
        }
        // An empty file, or one whose size is a whole number of blocks, ends here after its last
        // full block.
        if (have == 0) break;
        if (!out.write(buf.data(), have)) {
            fail(job, "write failed mid-transfer");
            ok = false;
            break;
        }
        job.sent.fetch_add(have);
        // A short block means end of file was reached, so no further read is made.
        if (have < kBlock) break;
    }
    ::close(fd);
    return ok;
}

// --- the queue ---

bool TransferQueue::enqueue(const JobPtr& job) {
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Refused when the queue is shut or the same song is already queued or uploading to the
        // same device and app.
        if (shut_ || !songs_.insert(song_key(*job)).second) return false;
        // Names are taken in the order songs were queued, so of two songs
        // called x.mp3 the first sent keeps the name, whichever upload
        // starts first.
        const std::string wanted = job->remote;
        // Reserves the first free numbered name under the lock; if 1 to 9999 are all held, remote
        // stays as it was.
        for (int n = 1; n < 10000; ++n) {
            std::string candidate = transfer_numbered(wanted, n);
            if (names_.emplace(name_key(*job, candidate), job.get()).second) {
                job->remote = candidate;
                break;
            }
        }
        pending_.push_back(job);
        // The worker count is raised under the lock before the thread starts, so no more than
        // per_device_ workers run per device.
        int& n = running_[job->udid];
        if (n < per_device_) {
            ++n;
            start = true;
        }
    }
    if (start) std::thread(&TransferQueue::worker, shared_from_this(), job->udid).detach();
    return true;
}

size_t TransferQueue::active() {
    std::lock_guard<std::mutex> lock(mu_);
    return songs_.size();
}

void TransferQueue::shut() {
    std::lock_guard<std::mutex> lock(mu_);
    shut_ = true;
}

JobPtr TransferQueue::take(const std::string& udid) {
    std::lock_guard<std::mutex> lock(mu_);
    // Jobs for this device are handed out in the order queued; after shut() none are handed out.
    for (auto it = pending_.begin(); !shut_ && it != pending_.end(); ++it) {
        if ((*it)->udid != udid) continue;
        JobPtr job = *it;
        pending_.erase(it);
        return job;
    }
    // The count drops under the same lock that found no job, so an enqueue after this starts a new
    // worker rather than leaving its job unserved.
    --running_[udid];
    return nullptr;
}

void TransferQueue::finish(const JobPtr& job) {
    // Name and song key are freed before done is set, so once done is seen the same song can be
    // queued again.
    release(job);
    {
        std::lock_guard<std::mutex> lock(mu_);
        songs_.erase(song_key(*job));
    }
    job->done.store(true);
    if (on_change) on_change();
}

bool TransferQueue::reserve(const JobPtr& job, const std::string& remote) {
    std::lock_guard<std::mutex> lock(mu_);
    auto [it, fresh] = names_.emplace(name_key(*job, remote), job.get());
    // Also true when this job already holds the name, as it may from enqueue.
    return fresh || it->second == job.get();
}

void TransferQueue::release(const JobPtr& job) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = names_.find(name_key(*job, job->remote));
    if (it != names_.end() && it->second == job.get()) names_.erase(it);
}

void TransferQueue::worker(std::string udid) {
    std::unique_ptr<DeviceConn> conn;
    std::string conn_app;
    while (JobPtr job = take(udid)) {
        job->started.store(true);
        if (on_change) on_change();
        run_job(job, conn, conn_app);
        finish(job);
        // A connection that failed a job may be broken; the next job opens a fresh one.
        if (job->failed.load()) conn.reset();
    }
}

// --- one job ---

// The first of name, "name 2", "name 3" ... that no other queued song uses and
// that is free on the device, or holds a file of exactly this size (the same
// song sent before: it is replaced rather than doubled).
bool TransferQueue::choose_remote(const JobPtr& job, DeviceConn& conn) {
    // Starts from the plain name again, now checking the device as well as other queued songs.
    const std::string wanted = job->app.empty() ? "/Music/" + job->name : job->name;
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = transfer_numbered(wanted, n);
        if (!reserve(job, candidate)) continue;
        uint64_t size = 0;
        // A name is taken when file_size fails or when the device's file has this job's size,
        // which is then overwritten.
        if (!conn.file_size(candidate, size) || size == job->total.load()) {
            job->remote = candidate;
            return true;
        }
        std::lock_guard<std::mutex> lock(mu_);
        // The device holds a different file under this name; the reservation is dropped and the
        // next number tried.
        names_.erase(name_key(*job, candidate));
    }
    return false;
}

void TransferQueue::run_job(const JobPtr& job, std::unique_ptr<DeviceConn>& conn, std::string& conn_app) {
    if (!transfer_phone_prep(*job)) return;
    if (::access(job->local.c_str(), R_OK) != 0) {
        fail(*job, "cannot open local file");
        return;
    }
    // A connection is reused only for the same app; switching between media partition and app
    // documents opens a new one.
    if (!conn || conn_app != job->app) {
        std::string error;
        conn = layer_->connect(job->udid, job->app, error);
        conn_app = job->app;
        if (!conn) {
            fail(*job, error);
            return;
        }
        if (job->app.empty()) conn->make_dir("/Music");
    }
    if (!choose_remote(job, *conn)) {
        fail(*job, job->app.empty() ? "cannot create file on device" : "cannot create file in app container");
        return;
    }
    std::unique_ptr<DeviceWriter> out = conn->create(job->remote);
    if (!out) {
        fail(*job, job->app.empty() ? "cannot create file on device" : "cannot create file in app container");
        return;
    }
    struct ThrottledWriter : DeviceWriter {
        DeviceWriter& inner;
        TransferQueue& q;
        Throttle t;
        ThrottledWriter(DeviceWriter& i, TransferQueue& qq) : inner(i), q(qq) {}
        bool write(const char* d, size_t n) override {
            bool ok = inner.write(d, n);
            // At most one progress call per 100 ms for this writer, however fast blocks arrive.
            if (q.on_change && t.due()) q.on_change();
            return ok;
        }
        bool close() override { return inner.close(); }
    } writer(*out, *this);
    bool ok = afc_push_loop(writer, *job);
    // A close failure counts only when the copy itself succeeded, so the first error message is
    // kept.
    if (!out->close() && ok) {
        fail(*job, "write failed mid-transfer");
        ok = false;
    }
    out.reset();
    // A partial file would look like a song to the phone's player.
    if (!ok) conn->remove(job->remote);
}
