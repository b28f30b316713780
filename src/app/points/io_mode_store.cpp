// The points file in step with the player both ways: loading on first use,
// taking over what the command line writes, saving the loaded song's
// changes, clearing songs, and the start-up sweep of interrupted jobs.
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/points/points.h"
#include "audio/trim.h"
#include "audio/trim_commit.h"
#include "chords/chord_sheet.h"
#include "core/state.h"
#include "core/system_trash.h"
#include "lyrics/lrc.h"

namespace {

bool same_points(const IoSaved& a, const IoSaved& b) {
    if (io_points_empty(a) || io_points_empty(b)) return io_points_empty(a) && io_points_empty(b);
    return a.in == b.in && a.out == b.out;
}

IoSaved entry(const IoStore& store, const std::string& path) {
    auto it = store.find(path);
    return it != store.end() ? it->second : IoSaved{};
}

// Wakes an idle frame loop whenever the points file is replaced, so a
// change made by the command line shows at once rather than at the next
// idle timeout. One watcher per process, blocked in read() the rest of the time.
void io_watch_wake_start(const std::string& store_path) {
    const std::string dir = path_dir_of(store_path);
    app_wake_on_change(dir, store_path.substr(dir.size() + 1));
}

// Left-overs of jobs interrupted by a crash or a kill: the cut or copy being
// written and the side files made for it. They go to the Trash, on a worker.
void io_sweep_parts_async(const Library& lib) {
    std::thread([lib] { io_sweep_parts(lib); }).detach();
}

}  // namespace

namespace {
bool take_worker(AppState& s);
}  // namespace

void io_load_once(AppState& s) {
    IoState& io = s.io;
    if (!io.store_path.empty()) return;
    io.store_path = io_store_file();
    io_trim_recover();  // a trim's commit that a crash cut short, before its parts are swept
    // The stamp first: a save landing during the read is seen next frame.
    io.store_stamp = io_file_stamp(io.store_path);
    state_read(io.store_path, io.store_text);
    io.store = io_store_parse(io.store_text);
    io.settings.path = io_settings_file();
    io_settings_load(io.settings);
    io.originals_path = path_dir_of(io.store_path) + "/originals.toml";
    io_originals_sweep(io.originals_path);
    io.originals = io_originals_load(io.originals_path);
    io.trim_spans = io_originals_spans_load(io.originals_path);
    io_sweep_parts_async(s.library);
    io_watch_wake_start(io.store_path);
}

void io_store_watch(AppState& s) {
    IoState& io = s.io;
    // Our own save under way: the file is read once it has ended.
    if (!take_worker(s)) return;
    IoFileStamp now = io_file_stamp(io.store_path);
    // A file that appears after start is a change like any other. During a
    // drag the stamp is left as it was, so the change is taken after it.
    if (now == io.store_stamp || io.dragging) return;
    std::string text;
    if (!state_read(io.store_path, text) && now.size >= 0) return;  // unreadable for now: try again
    io.store_stamp = now;
    IoSaved before = entry(io.store, io.path);
    io.store = io_store_parse(text);
    io.store_text = std::move(text);
    if (io.path.empty()) return;
    IoSaved disk = entry(io.store, io.path);
    // Only a change of this song on disk counts; live points that differ from
    // an unchanged entry are the player's own, not yet saved.
    if (same_points(disk, before) || same_points(disk, IoSaved{s.io_in, s.io_out})) return;
    io_apply(s, disk.in, disk.out);
    io.message = "Points updated from CLI (Ctrl+Z undoes)";
}

namespace {

// A short pause after the last change before the file is written: a held
// nudge key or a run of clicks is many changes, and one save is enough.
constexpr double kPointsSaveDelaySec = 0.15;

double points_now() {
    if (ImGui::GetCurrentContext()) return ImGui::GetTime();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

IoEditRequest points_request(const std::string& path, IoSaved live, bool wait) {
    IoEditRequest req;
    req.songs = {path};
    req.change = [live](const std::string&, IoSaved& p) {
        p = live;
        return IoVerdict::Write;
    };
    req.wait = wait;
    return req;
}

// Takes a save's outcome into the frame's copy of the file. A busy lock
// leaves everything as it was: the next look starts the save again.
void take_result(AppState& s, const std::string& path, const IoSaved& points, IoEditResult& r) {
    IoState& io = s.io;
    if (r.busy) return;
    if (!r.ok) {
        io.failed_path = path;
        io.failed_points = points;
        if (path == io.path) io.message = "Points not saved: " + r.error;
        return;
    }
    if (io.failed_path == path) io.failed_path.clear();
    if (!r.in_place) io.store = std::move(r.store);
    io.store_text = std::move(r.text);
    io.store_stamp = r.stamp;
}

// The worker's outcome, once it has ended; false while it still runs.
bool take_worker(AppState& s) {
    IoPointsSave& w = *s.io.save;
    std::lock_guard<std::mutex> g(w.mu);
    if (w.running) return false;
    if (w.done) {
        w.done = false;
        take_result(s, w.path, w.points, w.result);
    }
    return true;
}

// Whether the loaded song's live points differ from the file's and are not
// a save that already failed.
bool points_to_save(const AppState& s, IoSaved& live) {
    const IoState& io = s.io;
    if (io.path.empty() || io.dragging || io.store_path.empty()) return false;
    live = IoSaved{s.io_in, s.io_out};
    if (same_points(live, entry(io.store, io.path))) return false;
    return !(io.failed_path == io.path && same_points(io.failed_points, live));
}

}  // namespace

void io_persist(AppState& s) {
    IoState& io = s.io;
    if (!take_worker(s)) return;
    IoSaved live;
    if (!points_to_save(s, live)) {
        io.save_at = 0;
        return;
    }
    const double now = points_now();
    if (io.save_at <= 0 || !same_points(live, io.save_points)) {
        io.save_points = live;
        io.save_at = now + kPointsSaveDelaySec;
    }
    if (now < io.save_at) return;
    io.save_at = 0;
    std::shared_ptr<IoPointsSave> w = io.save;
    {
        std::lock_guard<std::mutex> g(w->mu);
        w->running = true;
        w->path = io.path;
        w->points = live;
    }
    std::thread([w, req = points_request(io.path, live, false)] {
        IoEditResult r = io_points_edit(req);
        {
            std::lock_guard<std::mutex> g(w->mu);
            w->result = std::move(r);
            w->running = false;
            w->done = true;
        }
        app_wake();
    }).detach();
}

void io_persist_wait(AppState& s) {
    while (!take_worker(s)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.io.save_at = 0;
    IoSaved live;
    if (!points_to_save(s, live)) return;
    IoEditRequest req = points_request(s.io.path, live, true);
    req.known = &s.io.store;
    req.known_text = &s.io.store_text;
    IoEditResult r = io_points_edit(req);
    take_result(s, s.io.path, live, r);
}

// The live side of a song's points changed wholesale (the file is done by
// the caller): its undo stacks go, since they speak of other points.
static void take_live(AppState& s, const std::string& p, IoSaved points) {
    IoState& io = s.io;
    if (p == io.path) {
        s.io_in = points.in;
        s.io_out = points.out;
        if (!(points.out > 0)) s.io_loop = false;
        io.undo_path.clear();
        io.undo.clear();
        io.redo.clear();
        io_loop_tick(s);
    }
    io.undo_by_song.erase(p);
}

static bool set_in_file(AppState& s, const std::vector<std::string>& paths, IoSaved points, bool checkpoint,
                        const std::string& label, const char* failed) {
    // A change still waiting for its pause goes first, so the history step
    // before this one holds it and a save under way cannot land after it.
    io_persist_wait(s);
    IoEditRequest req;
    req.songs = paths;
    req.change = [points](const std::string&, IoSaved& p) {
        p = points;
        return IoVerdict::Write;
    };
    req.checkpoint = checkpoint;
    req.label = label;
    IoState& io = s.io;
    const bool loaded = !io.store_path.empty();
    if (loaded) {
        req.known = &io.store;
        req.known_text = &io.store_text;
    }
    IoEditResult r = io_points_edit(req);
    if (!r.ok) io.message = std::string(failed) + r.error;
    // Only the history step can fail after the save; the file is as saved then.
    const bool saved = r.ok || r.stamp.size >= 0;
    if (loaded && saved) {
        if (!r.in_place) io.store = std::move(r.store);
        io.store_text = std::move(r.text);
        io.store_stamp = r.stamp;
    }
    if (!r.ok) return false;
    for (const std::string& p : paths) take_live(s, p, points);
    return true;
}

bool io_clear_song_points(AppState& s, const std::string& path) {
    return set_in_file(s, {path}, IoSaved{}, false, "", "Points not cleared: ");
}

bool io_clear_songs_points(AppState& s, const std::vector<std::string>& paths, const std::string& label) {
    return set_in_file(s, paths, IoSaved{}, true, label, "Points not cleared: ");
}

bool io_set_song_points(AppState& s, const std::string& path, IoSaved points, const std::string& label) {
    return set_in_file(s, {path}, points, true, label, "Points not set: ");
}

IoSaved io_restored_points(IoSaved trimmed, IoSaved span) {
    const float shift = std::max(span.in, 0.0f);
    IoSaved p;
    p.in = trimmed.in >= 0 ? trimmed.in + shift : span.in;
    p.out = trimmed.out > 0 ? trimmed.out + shift : span.out;
    // An In at the very start is no In (the rules say it is not needed).
    if (!(p.in > 0)) p.in = -1.0f;
    if (!(p.out > 0) || (p.in >= 0 && p.out <= p.in)) p.out = -1.0f;
    return p;
}

IoSaved io_trimmed_span(IoSaved before, float in, float out, bool to_out) {
    const float shift = std::max(before.in, 0.0f);
    IoSaved span;
    span.in = in > 0 ? shift + in : before.in;
    span.out = to_out ? shift + out : before.out;
    return span;
}
