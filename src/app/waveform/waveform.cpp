// Index: the loaded song's peaks (cache, worker, collection); its beats.
#include "app/waveform/waveform.h"

#include <cmath>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"

namespace {

// The worker: a decode of its own at low priority, so the song's sound and
// the frames never wait for it; the overview is cached for the next time.
void wave_run(const std::shared_ptr<WaveJob>& job) {
    // The thread is detached and owns a copy of the shared_ptr, so the job outlives wave_cancel or
    // a change of song; the frame learns of the end only through `done`.
    std::thread([job] {
        wave_worker_nice();
        job->ok =
            wave_compute(job->path, job->overview, &job->detail, &job->cancel, wave_parts_default(), &job->cpu_sec);
        // Only the overview is cached, never the detail, and only when the job was given a cache
        // directory.
        if (job->ok && !job->cache_dir.empty()) wave_cache_save(job->cache_dir, job->path, job->stamp, job->overview);
        // Stored after ok, overview and detail are written, so a frame that reads done as true
        // finds them complete.
        job->done.store(true);
        app_wake();
    }).detach();
}

void wave_start(WaveUi& w, const std::string& path, const FileStamp& stamp, bool cache) {
    auto job = std::make_shared<WaveJob>();
    job->path = path;
    job->stamp = stamp;
    if (cache) job->cache_dir = wave_cache_dir();
    w.job = job;
    ++w.decodes;
    wave_run(job);
}

}  // namespace

void wave_cancel(WaveUi& w) {
    if (w.job) w.job->cancel.store(true);
    w.job.reset();
}

void wave_follow(AppState& s) {
    WaveUi& w = s.wave;
    const std::string& path = s.playback.player.loaded() ? s.playback.path : std::string();
    // Any change of song, unloading included (path becomes empty), drops the old job and peaks
    // before anything is looked up.
    if (path != w.path) {
        wave_cancel(w);
        w.path = path;
        w.overview = {};
        w.detail = {};
        w.failed = false;
        w.zoom_side = -1;
        FileStamp stamp;
        // With nothing loaded or no stamp, everything stays cleared with no job; path now equals
        // w.path, so later frames do not try again.
        if (path.empty() || !file_stamp(path, stamp)) return;
        if (wave_cache_load(wave_cache_dir(), path, stamp, w.overview)) {
            ++w.cache_hits;
            app_trace_mark("waveform from cache");
        } else {
            wave_start(w, path, stamp, true);
        }
        return;
    }
    if (!w.job || !w.job->done.load()) return;
    // Moving out empties w.job, so a finished job is collected once.
    std::shared_ptr<WaveJob> job = std::move(w.job);
    if (!job->ok) {
        w.failed = true;  // a song that failed once is not decoded again and again
        return;
    }
    // When the overview came from the cache and this job ran for the detail, the cached overview
    // is kept and only the detail is taken.
    if (w.overview.empty()) {
        w.overview = std::move(job->overview);
        app_trace_mark("waveform decoded");
    }
    w.detail = std::move(job->detail);
}

void wave_want_detail(AppState& s) {
    WaveUi& w = s.wave;
    // At most one job at a time, none after a failure, and none once the detail exists.
    if (w.path.empty() || !w.detail.empty() || w.job || w.failed) return;
    FileStamp stamp;
    // The cache is written only when no overview exists yet.
    if (file_stamp(w.path, stamp)) wave_start(w, w.path, stamp, w.overview.empty());
}

bool wave_beats(const AppState& s, double& beat, double& origin) {
    const ChordUi& c = s.chord_ui;
    if (!c.loaded || c.chords_song != s.playback.path || s.playback.path.empty()) return false;
    const ChordSheet& sh = c.sheet;
    // Rejects zero, negative, NaN (it fails > 0) and infinite tempos.
    if (!(sh.bpm > 0) || !std::isfinite(sh.bpm)) return false;
    if (sh.downbeat >= 0) origin = sh.downbeat;
    else if (!sh.chords.empty()) origin = sh.chords.front().t;
    else return false;
    beat = 60.0 / sh.bpm;
    // Example: 120 bpm gives 0.5 s a beat; the floor rejects tempos of 6000 bpm and above.
    return beat > 0.01;
}
