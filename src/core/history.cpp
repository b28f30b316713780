#include "core/history.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/history_locked.h"
#include "core/points.h"
#include "core/practice.h"
#include "core/state.h"

static std::string pos_file() { return state_home() + "/history/pos.toml"; }

int hist_lock() {
    std::string dir = state_home() + "/history";
    state_mkdirs(dir);
    int fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) break;  // go on unlocked rather than hang
    }
    return fd;
}

std::string hist_entry(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", n);
    return state_home() + "/history/" + buf;
}

// A damaged pos.toml must not drive the cursor below zero or to the edge of
// int, where cur + 1 would overflow.
static int pos_value(const std::string& line) {
    long long v = toml_int(toml_value(line));
    if (v < 0) return 0;
    return v > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(v);
}

HistPos hist_pos_load() {
    HistPos pos;
    std::string text;
    if (!state_read(pos_file(), text)) return pos;
    for (const std::string& line : state_lines(text)) {
        if (line.find('=') == std::string::npos) continue;
        if (line.rfind("cur", 0) == 0) pos.cur = pos_value(line);
        else if (line.rfind("top", 0) == 0) pos.top = pos_value(line);
    }
    return pos;
}

bool hist_pos_save(const HistPos& pos) {
    return state_write(pos_file(), "# Lumora Music undo position\ncur = " + std::to_string(pos.cur) +
                                       "\ntop = " + std::to_string(pos.top) + "\n");
}

// A step holds the points file and, since practice settings joined the
// history, practice.toml ("" when there is none). Steps made before that hold
// only the points, and leave the practice settings alone when restored.
struct HistFiles {
    std::string points;
    std::string practice;
    bool has_practice = true;
};

static HistFiles live_files() {
    HistFiles f;
    state_read(io_store_file(), f.points);
    state_read(practice_file(), f.practice);
    return f;
}

static bool snap_files(int n, HistFiles& f) {
    if (!state_read(hist_entry(n) + "/io_points.toml", f.points)) return false;
    f.has_practice = state_read(hist_entry(n) + "/practice.toml", f.practice);
    return true;
}

// Makes the live files what step `n` holds; false when it cannot be read or
// a file cannot be written.
static bool restore_files(int n) {
    HistFiles snap, live = live_files();
    if (!snap_files(n, snap)) return false;
    if (snap.points != live.points && !state_write(io_store_file(), snap.points)) return false;
    if (snap.has_practice && snap.practice != live.practice) return state_write(practice_file(), snap.practice);
    return true;
}

// Appends `live` (the files as just read) as a new snapshot; the caller
// holds the lock and saves `pos`. False, with `pos` unchanged, when any file
// of the snapshot could not be written.
static bool hist_push(HistPos& pos, const HistFiles& live, const std::string& label) {
    std::string dir = hist_entry(pos.cur + 1);
    if (!state_write(dir + "/io_points.toml", live.points) || !state_write(dir + "/practice.toml", live.practice) ||
        !state_write(dir + "/meta.toml", state_meta(label)))
        return false;
    pos.cur += 1;
    pos.top = pos.cur;
    return true;
}

// True when snapshot `cur` exists and holds exactly the live files' bytes.
static bool live_matches(int cur, const HistFiles& live) {
    if (cur <= 0) return false;
    HistFiles snap;
    if (!snap_files(cur, snap) || snap.points != live.points) return false;
    return !snap.has_practice || snap.practice == live.practice;
}

// Snapshots the live files unless snapshot cur already holds them. Without a
// label the step is "Start" (the first snapshot) or "Edits".
static bool record_locked(const std::string* label) {
    HistPos pos = hist_pos_load();
    HistFiles live = live_files();
    if (live_matches(pos.cur, live)) return true;
    return hist_push(pos, live, label ? *label : pos.cur == 0 ? "Start" : "Edits") && hist_pos_save(pos);
}

bool hist_checkpoint_locked() { return record_locked(nullptr); }

bool hist_commit_locked(const std::string& label) { return record_locked(&label); }

HistLock::HistLock() : fd(hist_lock()) {}

HistLock::HistLock(bool wait) : fd(-1) {
    if (wait) {
        fd = hist_lock();
        return;
    }
    std::string dir = state_home() + "/history";
    state_mkdirs(dir);
    fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        busy = errno == EWOULDBLOCK;
        ::close(fd);
        fd = -1;  // an flock that fails otherwise goes on unlocked, as hist_lock does
    }
}

HistLock::~HistLock() {
    if (fd >= 0) ::close(fd);
}

bool hist_checkpoint() {
    HistLock lock;
    return hist_checkpoint_locked();
}

bool hist_commit(const std::string& label) {
    HistLock lock;
    return hist_commit_locked(label);
}

int hist_last_existing(int top) {
    // One listing of the folder, however large `top` claims to be.
    int last = 0;
    DIR* d = ::opendir((state_home() + "/history").c_str());
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        char* end = nullptr;
        long n = std::strtol(name, &end, 10);
        if (name[0] < '0' || name[0] > '9' || *end != '\0' || n <= last || n > top) continue;
        struct stat st {};
        if (::stat((hist_entry(static_cast<int>(n)) + "/meta.toml").c_str(), &st) == 0) last = static_cast<int>(n);
    }
    ::closedir(d);
    return last;
}

static std::string undo_locked() {
    // Unsaved edits that could not be kept as a step must not be overwritten.
    if (!hist_checkpoint_locked()) return "";
    HistPos pos = hist_pos_load();
    if (pos.cur <= 1) return "";
    std::string label = state_meta_label(hist_entry(pos.cur));
    if (!restore_files(pos.cur - 1)) return "";
    pos.cur -= 1;
    hist_pos_save(pos);
    return label;
}

static std::string redo_locked() {
    HistPos pos = hist_pos_load();
    if (!live_matches(pos.cur, live_files()) || pos.cur >= pos.top) return "";
    std::string label = state_meta_label(hist_entry(pos.cur + 1));
    if (!restore_files(pos.cur + 1)) return "";
    pos.cur += 1;
    hist_pos_save(pos);
    return label;
}

std::string hist_undo() {
    HistLock lock;
    return undo_locked();
}

std::string hist_redo() {
    HistLock lock;
    return redo_locked();
}

std::string hist_undo_try(bool& busy) {
    HistLock lock(false);
    busy = lock.busy;
    return busy ? std::string() : undo_locked();
}

std::string hist_redo_try(bool& busy) {
    HistLock lock(false);
    busy = lock.busy;
    return busy ? std::string() : redo_locked();
}

std::string hist_undo_label() {
    HistPos pos = hist_pos_load();
    if (pos.cur <= 0) return "";
    HistFiles snap;
    if (snap_files(pos.cur, snap) && !live_matches(pos.cur, live_files())) return "Edits";
    return pos.cur == 1 ? "" : state_meta_label(hist_entry(pos.cur));
}

std::string hist_redo_label() {
    HistPos pos = hist_pos_load();
    if (pos.cur < pos.top && live_matches(pos.cur, live_files())) return state_meta_label(hist_entry(pos.cur + 1));
    return "";
}

HistStep hist_write_step_locked(const std::string& path, const std::string& new_text, const std::string& old_text,
                                bool had_file, bool checkpoint, const std::string& label) {
    if (checkpoint && !hist_checkpoint_locked()) return HistStep::StepFailed;
    if (!state_write(path, new_text)) return HistStep::WriteFailed;
    if (label.empty() || hist_commit_locked(label)) return HistStep::Done;
    if (had_file) state_write(path, old_text);
    else ::unlink(path.c_str());
    return HistStep::StepFailed;
}
