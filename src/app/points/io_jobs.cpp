// Index: preparing and starting jobs; collecting them; the commits of a
// trim and a copy; reloading a changed song.
#include "app/points/points.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/songs/songs.h"
#include "audio/trim.h"
#include "core/tags.h"
#include "audio/trim_commit.h"

namespace {

const Track* current_track(const AppState& s) {
    if (s.playback.index < 0 || size_t(s.playback.index) >= s.library.tracks.size()) return nullptr;
    return &s.library.tracks[size_t(s.playback.index)];
}

// Moves a file into place. `replace` = false never overwrites: a name taken
// meanwhile fails with EEXIST instead (the caller picks another).
bool move_into_place(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The side files the worker wrote, beside `song`. A side file that would
// replace someone else's (a copy landing next to an old sheet) is dropped.
int place_sides(const IoJob& job, const std::string& song, bool replace) {
    int failed = 0;
    for (const IoMove& m : job.moves) {
        if (move_into_place(m.from, io_side_path(m.side, song), replace)) continue;
        ::remove(m.from.c_str());
        if (replace) ++failed;
    }
    return failed;
}

void drop_sides(const IoJob& job) {
    for (const IoMove& m : job.moves) ::remove(m.from.c_str());
}

}  // namespace

// --- preparing and starting ---

std::shared_ptr<IoJob> io_export_prep(AppState& s, IoJobKind kind) {
    if (s.io.job) {
        s.io.message = "Still working on last export";
        return nullptr;
    }
    int32_t index = -1;
    float in = 0, out = 0;
    if (!io_resolve_range(s, index, in, out)) {
        s.io.message = current_track(s) ? "Range is empty" : "Play a song first";
        return nullptr;
    }
    if (ffmpeg_path().empty()) {
        s.io.message = "Needs ffmpeg: sudo apt install ffmpeg";
        return nullptr;
    }
    auto job = std::make_shared<IoJob>();
    job->kind = kind;
    job->src = s.library.tracks[size_t(index)].path;
    job->in = in;
    job->out = out;
    job->fade_in = s.io_in >= 0 ? float(s.io.settings.fade_in_ms) / 1000.0f : 0.0f;
    job->fade_out = s.io_out > 0 ? float(s.io.settings.fade_out_ms) / 1000.0f : 0.0f;
    job->to_out = s.io_out > 0;
    return job;
}

void io_export_replace(AppState& s) {
    io_persist_wait(s);  // the points as they are now, before the trim uses them
    std::shared_ptr<IoJob> job = io_export_prep(s, IoJobKind::Replace);
    if (!job) return;
    job->dst = job->src + ".lumora-trim.part";
    // The first original is kept for good: a second trim saves nothing.
    if (!s.io.originals.count(job->src)) job->backup = io_backup_path(job->src);
    io_job_run(s, job);
}

void io_export_new(AppState& s, const std::string& name) {
    if (name.find_first_not_of(" \t") == std::string::npos) {
        s.io.message = "Type a name first";
        return;
    }
    std::shared_ptr<IoJob> job = io_export_prep(s, IoJobKind::NewCopy);
    if (!job) return;
    job->title = name;
    if (s.io.clip_practice) {
        job->speed_pct = s.playback.player.speed_pct();
        job->semitones = s.playback.player.semitones();
        job->cents = s.playback.player.cents();
        job->focus = s.playback.player.focus();
    }
    // The cut is written under a name no scan takes for a song; it gets its
    // own free name only when it is complete (see io_new_commit).
    job->dst = job->src + ".lumora-copy.part";
    io_job_run(s, job);
}

void io_job_run(AppState& s, const std::shared_ptr<IoJob>& job) {
    s.io.job = job;
    s.io.message = job->kind == IoJobKind::NewCopy   ? "Saving copy..."
                   : job->kind == IoJobKind::Replace ? "Trimming song..."
                                                     : "Restoring original...";
    std::thread([job] {
        // A cut can keep a core busy for seconds: the worker and the ffmpeg it
        // starts (which inherits this thread's priority) yield to the frames
        // and the sound.
        ::setpriority(PRIO_PROCESS, ::gettid(), 10);
        io_job_work(*job);
        app_wake();
    }).detach();
}

// --- collecting ---

void io_job_poll(AppState& s) {
    if (s.io.catalog_failed->exchange(false)) s.io.message += " (catalog not saved)";
    std::shared_ptr<IoJob> job = s.io.job;
    if (!job || !job->done.load(std::memory_order_acquire)) return;
    s.io.job.reset();
    switch (job->kind) {
    case IoJobKind::NewCopy:
        if (job->ok) io_new_commit(s, *job);
        else s.io.message = "Save copy failed";
        break;
    case IoJobKind::Replace:
        if (job->ok) io_replace_commit(s, *job);
        else s.io.message = "Trim failed - song unchanged";
        break;
    case IoJobKind::Restore:
        if (job->ok) io_restore_commit(s, *job);
        else s.io.message = "Restore failed - backup kept";
        break;
    }
}

// --- commits ---

std::string io_clip_stem(const std::string& name) {
    std::string stem = name;
    for (char& c : stem)
        if (c == ':' || c == '/') c = '-';
    return stem;
}

void io_new_commit(AppState& s, const IoJob& job) {
    // The first free name, taken without ever replacing a file that
    // appeared since it was looked up.
    const std::string dir = path_dir(job.src), ext = path_ext(job.src), stem = io_clip_stem(job.title);
    std::string dst;
    for (int tries = 0; tries < 100; ++tries) {
        dst = path_unique(dir, stem, ext);
        if (move_into_place(job.dst, dst, false)) break;
        dst.clear();
        if (errno != EEXIST) break;
    }
    if (dst.empty()) {
        desktop_trash(job.dst);
        drop_sides(job);
        s.io.message = "Save copy failed";
        return;
    }
    place_sides(job, dst, false);
    Track t;
    t.path = dst;
    t.title = path_stem(dst);
    read_song_tags(t);
    t.duration = job.duration;
    s.library.tracks.push_back(t);
    s.views.table_dirty = true;  // the new song takes its place in the table's order
    s.views.focus = int32_t(s.library.tracks.size()) - 1;
    s.views.selection.clear();
    s.views.scroll_to_focus = true;
    s.io.message = "Added \"" + path_stem(dst) + "\" to your library";
    catalog_save_async(s, s.io.catalog_failed);
}

void io_replace_commit(AppState& s, const IoJob& job) {
    IoState& io = s.io;
    // The original is on record before the song is replaced, so a replaced
    // song always has its way back.
    const bool record = !job.backup.empty();
    if (record) {
        io.originals[job.src] = job.backup;
        if (!io_originals_save(io.originals, io.originals_path)) {
            io.originals.erase(job.src);
            desktop_trash(job.dst);
            drop_sides(job);
            io.message = "Trim failed - song unchanged";
            return;
        }
    }
    // The renames and the points' clearing are one step a crash cannot cut:
    // the core journals them first and the next start finishes them.
    TrimCommit commit{job.src, job.dst, {}};
    for (const IoMove& m : job.moves) commit.sides.emplace_back(m.from, io_side_path(m.side, job.src));
    int sides_failed = 0;
    if (!io_trim_commit_begin(commit) || !io_trim_commit_moves(commit, sides_failed)) {
        io_trim_commit_end();
        if (record) {
            io.originals.erase(job.src);
            io_originals_save(io.originals, io.originals_path);
        }
        desktop_trash(job.dst);
        drop_sides(job);
        io.message = "Trim failed - song unchanged";
        return;
    }
    // A loop being practised goes on over the whole trimmed song.
    const bool looping = s.io_loop && io.path == job.src;
    bool cleared = io_clear_song_points(s, job.src);  // the whole file is now the span
    io_trim_commit_end();
    if (cleared && looping) s.io_loop = true;
    // Where the new file lies in the original, for Restore to give the song
    // its points back in the original's time.
    auto had = io.trim_spans.find(job.src);
    io.trim_spans[job.src] =
        io_trimmed_span(record || had == io.trim_spans.end() ? IoSaved{} : had->second, job.in, job.out, job.to_out);
    const bool spans_saved = io_originals_save(io.originals, io.originals_path, &io.trim_spans);
    io_reload_song(s, job.src, job.in, job.duration);
    catalog_save_async(s, s.io.catalog_failed);
    io.message = "Trimmed. Original saved - Restore original to undo";
    if (!cleared) io.message += " (points not cleared)";
    if (sides_failed) io.message += " (chords/lyrics not shifted)";
    if (!spans_saved) io.message += " (originals list not saved)";
}

// --- reloading ---

void io_reload_song(AppState& s, const std::string& path, float shift, uint32_t duration) {
    for (size_t i = 0; i < s.library.tracks.size(); ++i) {
        if (s.library.tracks[i].path != path) continue;
        if (duration != 0) s.library.tracks[i].duration = duration;
        if (int32_t(i) != s.playback.index) continue;
        float t = s.playback.player.position_sec();
        bool was_playing = s.playback.player.playing;
        if (!s.playback.player.load(path)) {
            s.playback.play_error = "Can't play \"" + s.library.tracks[i].title + "\" after the change";
            continue;
        }
        // The waveform shown is the old file's: drawn anew from this one.
        wave_cancel(s.wave);
        s.wave.path.clear();
        // Music the change cut away has no place in the new file: the song
        // goes on from its start rather than ending there.
        float at = std::max(t - shift, 0.0f);
        if (at >= s.playback.player.duration_sec()) at = 0.0f;
        s.playback.player.seek(at);
        if (was_playing) s.playback.player.play();
        io_loop_tick(s);
    }
}
