// Putting a trimmed song's saved original back: the copy runs on the
// worker, the swap on the main thread.
#include <algorithm>
#include <cstdio>

#include "app/app_state.h"
#include "app/songs/songs.h"
#include "app/points/points.h"
#include "audio/trim.h"

void io_restore_original(AppState& s, const std::string& p) {
    io_persist_wait(s);  // the points as they are now, before the job changes them
    auto it = s.io.originals.find(p);
    if (it == s.io.originals.end()) {
        s.io.message = "No saved original for this song";
        return;
    }
    if (s.io.job) {
        s.io.message = "Still working on last export";
        return;
    }
    auto job = std::make_shared<IoJob>();
    job->kind = IoJobKind::Restore;
    job->src = p;
    job->backup = it->second;
    job->dst = p + ".lumora-restore.part";
    io_job_run(s, job);
}

void io_restore_commit(AppState& s, const IoJob& job) {
    IoState& io = s.io;
    if (std::rename(job.dst.c_str(), job.src.c_str()) != 0) {
        desktop_trash(job.dst);
        for (const IoMove& m : job.moves) std::remove(m.from.c_str());
        io.message = "Restore failed - backup kept";
        return;
    }
    bool sides_ok = true;
    for (const IoMove& m : job.moves) {
        if (std::rename(m.from.c_str(), io_side_path(m.side, job.src).c_str()) == 0) continue;
        std::remove(m.from.c_str());
        sides_ok = false;
    }
    // The trimmed file's points, moved into the original's time.
    IoSaved trimmed;
    if (job.src == io.path) trimmed = IoSaved{s.io_in, s.io_out};
    else if (auto it = io.store.find(job.src); it != io.store.end()) trimmed = it->second;
    auto span_at = io.trim_spans.find(job.src);
    const IoSaved span = span_at != io.trim_spans.end() ? span_at->second : IoSaved{};
    const IoSaved back = io_restored_points(trimmed, span);
    io.originals.erase(job.src);
    io.trim_spans.erase(job.src);
    bool recorded = io_originals_save(io.originals, io.originals_path, &io.trim_spans);
    bool pointed = io_set_song_points(s, job.src, back, "Restore original (1 song)");
    // The playhead moves on by the trim's In: the same music keeps playing.
    io_reload_song(s, job.src, -std::max(span.in, 0.0f), job.duration);
    catalog_save_async(s, s.io.catalog_failed);
    io.message = "Original restored";
    if (!sides_ok) io.message += " (chords/lyrics not restored)";
    if (!recorded) io.message += " (originals list not saved)";
    if (!pointed) io.message += " (points not set)";
}
