// The chords command: song selection, the per-song load / edit / save / list
// cycle, and "--missing", which detects songs on all cores.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "cli/cmd_chords.h"
#include "cli/commands.h"
#include "core/state.h"

namespace {

bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// "--basic" alone edits nothing: it only chooses the detector of "--detect".
bool is_edit_flag(const std::string& a) { return a.rfind("--", 0) == 0 && a != "--artist" && a != "--basic"; }

}  // namespace

size_t cli_chords_workers() {
    // The cores this process may run on (a container or taskset may allow
    // fewer than the machine has), and never under two: a song being read
    // from disk leaves its core to the other's analysis.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                              : static_cast<int>(std::thread::hardware_concurrency());
    return static_cast<size_t>(std::max(cores, 2));
}

namespace {

// Detections running ahead of the song loop on worker threads, so that
// "--missing" keeps every core busy while results are still saved and
// printed in catalog order.
class DetectAhead {
public:
    DetectAhead(const std::vector<Track>& songs, DetMethod method)
        : songs_(songs), method_(method), results_(songs.size()) {
        for (Result& r : results_) r.future = r.promise.get_future();
        size_t n = std::min<size_t>(cli_chords_workers(), songs.size());
        for (size_t i = 0; i < n; ++i) workers_.emplace_back([this] { run(); });
    }
    ~DetectAhead() {
        stop_ = true;
        for (std::thread& t : workers_) t.join();
    }
    DetectAhead(const DetectAhead&) = delete;
    DetectAhead& operator=(const DetectAhead&) = delete;

    // Waits for song i; true when chords were found (then `sheet` holds them).
    bool take(size_t i, ChordSheet& sheet) {
        Result& r = results_[i];
        bool ok = r.future.get();
        sheet = std::move(r.sheet);
        return ok;
    }

private:
    struct Result {
        std::promise<bool> promise;
        std::future<bool> future;
        ChordSheet sheet;
    };

    void run() {
        for (size_t i = next_++; i < songs_.size() && !stop_; i = next_++) {
            bool ok = chords_detect(songs_[i].path, results_[i].sheet, method_);
            results_[i].promise.set_value(ok);
        }
    }

    const std::vector<Track>& songs_;
    DetMethod method_;
    std::vector<Result> results_;
    std::vector<std::thread> workers_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
};

// "--missing" on a terminal: one line on standard error, rewritten as songs
// finish, and cleared before any other message so the two never mix.
class Progress {
public:
    explicit Progress(size_t total) : total_(total), on_(::isatty(STDERR_FILENO) == 1) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void show(size_t done, const std::string& title) {
        if (!on_) return;
        std::fputs(cli_chords_progress(done, total_, title).c_str(), stderr);
        std::fflush(stderr);
        shown_ = true;
    }
    void clear() {
        if (!on_ || !shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        shown_ = false;
    }

private:
    size_t total_;
    bool on_;
    bool shown_ = false;
};

std::vector<Track> songs_without_sheet() {
    std::vector<Track> out;
    for (const Track& t : cli_library().tracks)
        if (!file_exists(chords_path(t.path))) out.push_back(t);
    return out;
}

// A path as one shell word the user can paste back.
std::string shell_word(const std::string& path) {
    std::string p = !path.empty() && path[0] == '-' ? "./" + path : path;
    const char* plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,:@%=";
    if (!p.empty() && p.find_first_not_of(plain) == std::string::npos) return p;
    std::string out = "'";
    for (char c : p) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A listing of a song without a sheet shows an empty sheet; say how to get one.
void say_how_to_detect(const std::vector<Track>& bare) {
    if (bare.empty()) return;
    std::fflush(stdout);
    if (bare.size() == 1)
        std::fprintf(stderr,
                     "%s has no chord sheet yet; detect one with:\n"
                     "  lumora-music-cli chords %s --detect\n",
                     bare[0].title.c_str(), shell_word(bare[0].path).c_str());
    else
        std::fprintf(stderr,
                     "%zu of these songs have no chord sheet yet; detect one with "
                     "`lumora-music-cli chords SONG --detect`, or every missing one with "
                     "`lumora-music-cli chords --missing`\n",
                     bare.size());
}

void append_ev(std::string& out, const char* prefix, const char* fmt, const ChordEv& e) {
    char buf[128];  // room for the largest float printed in full
    std::snprintf(buf, sizeof buf, fmt, prefix, static_cast<double>(e.t));
    out += buf + io_toml_esc(e.name) + "\"}";
}

}  // namespace

std::string cli_chords_progress(size_t done, size_t total, const std::string& title) {
    // One terminal line: long titles are cut (on a UTF-8 character boundary).
    std::string t = title;
    if (t.size() > 50) {
        size_t cut = 50;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
        t = t.substr(0, cut) + "...";
    }
    for (char& c : t)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    char buf[64];
    std::snprintf(buf, sizeof buf, "\r\033[Kdetecting chords %zu/%zu", done, total);
    return std::string(buf) + (t.empty() ? "" : ": " + t);
}

std::string cli_chords_listing(const Track& track, const std::string& sheet_path, const ChordSheet& sheet) {
    std::string out = "[[song]]\ntitle = \"" + io_toml_esc(track.title) + "\"\nfile = \"" + io_toml_esc(sheet_path) +
                      "\"\nkey = \"" + io_toml_esc(sheet.key) + "\"\n";
    char buf[192];
    std::snprintf(buf, sizeof buf, "bpm = %.2f\nmeter = %d\ndownbeat = %.3f\nsections = [",
                  static_cast<double>(sheet.bpm), sheet.meter, static_cast<double>(sheet.downbeat));
    out += buf;
    for (size_t i = 0; i < sheet.sections.size(); ++i)
        append_ev(out, i ? ", " : "", "%s{t = %.3f, name = \"", sheet.sections[i]);
    out += "]\nchords = [";
    for (size_t i = 0; i < sheet.chords.size(); ++i)
        append_ev(out, i ? "," : "", "%s\n  {t = %.3f, name = \"", sheet.chords[i]);
    out += sheet.chords.empty() ? "]\n\n" : "\n]\n\n";
    return out;
}

int cmd_chords(const CliArgs& args) {
    bool missing = std::find(args.begin(), args.end(), "--missing") != args.end();
    std::vector<Track> songs = missing ? songs_without_sheet() : cli_resolve(args);
    if (songs.empty()) {
        std::fputs(missing ? "every song has chords\n" : "no matching songs\n", stderr);
        return missing ? 0 : 1;
    }
    bool editing = std::any_of(args.begin(), args.end(), is_edit_flag);
    if (!missing && editing && songs.size() != 1) {
        std::fprintf(stderr, "edit flags need exactly 1 song (%zu matched)\n", songs.size());
        return 1;
    }
    const CliArgs flags = missing ? CliArgs{"--detect"} : args;
    std::unique_ptr<DetectAhead> ahead;
    std::unique_ptr<Progress> progress;
    if (missing) {
        ahead = std::make_unique<DetectAhead>(songs, cli_chords_method(args));
        progress = std::make_unique<Progress>(songs.size());
    }
    std::vector<Track> bare;  // listed without a sheet file
    for (size_t i = 0; i < songs.size(); ++i) {
        const Track& song = songs[i];
        std::string path = chords_path(song.path);
        if (!editing && !file_exists(path)) bare.push_back(song);
        ChordSheet sheet, detected;
        if (progress) progress->show(i, song.title);
        bool found = missing && ahead->take(i, detected);  // waited for outside the lock
        if (progress) progress->clear();
        // An edit is one load-change-save under the song's lock, so that a
        // concurrent edit of the same sheet is never lost.
        std::unique_ptr<ChordsLock> lock;
        if (editing) lock = std::make_unique<ChordsLock>(song.path);
        chords_load(path, sheet);  // no file: an empty sheet
        if (editing) {
            bool ok = missing ? cli_chords_detect_report(song, found, detected, sheet)
                              : cli_chords_edit(song, flags, sheet) >= 0;
            if (!ok) {
                std::fflush(stdout);
                if (missing) continue;
                return 1;
            }
            if (!chords_save(path, sheet)) {
                std::fflush(stdout);
                if (progress) progress->clear();
                std::fprintf(stderr, "can't write %s\n", path.c_str());
                return 1;
            }
        }
        lock.reset();
        std::fputs(cli_chords_listing(song, path, sheet).c_str(), stdout);
        std::fflush(stdout);
    }
    say_how_to_detect(bare);
    return 0;
}
