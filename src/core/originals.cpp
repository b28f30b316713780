#include "core/originals.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <set>
#include <vector>

#include "core/state.h"
#include "core/system_trash.h"
#include "core/track.h"

std::string io_originals_dir() {
    // Created before returning, so callers can write into it straight away.
    std::string dir = state_home() + "/originals";
    state_mkdirs(dir);
    return dir;
}

std::string io_originals_file() { return state_path("originals.toml"); }

IoOriginals io_originals_load(const std::string& path) {
    IoOriginals map;
    std::string text;
    if (!state_read(path, text)) return map;
    // Keys are paired in order rather than by table: a backup line belongs to
    // the song line before it, and a stray one is ignored.
    std::string pending;
    bool have_song = false;
    for (const std::string& line : state_lines(text)) {
        std::string key = toml_key(line);
        if (key == "song") {
            pending = io_toml_str(line);
            have_song = true;
        } else if (key == "backup" && have_song) {
            std::string backup = io_toml_str(line);
            struct stat st {};
            // A pair whose backup is empty or no longer exists is dropped; a later pair for the
            // same song overwrites an earlier one.
            if (!backup.empty() && ::stat(backup.c_str(), &st) == 0) map[pending] = backup;
            // Reset after pairing, so a second backup line for the same song is ignored.
            have_song = false;
            pending.clear();
        }
    }
    return map;
}

IoTrimSpans io_originals_spans_load(const std::string& path) {
    IoTrimSpans spans;
    std::string text;
    if (!state_read(path, text)) return spans;
    // The span keys sit between a song and its backup, so a reader that
    // knows only those two pairs them as before.
    std::string pending;
    bool have_song = false, have_span = false;
    IoSaved span;
    for (const std::string& line : state_lines(text)) {
        std::string key = toml_key(line);
        if (key == "song") {
            pending = io_toml_str(line);
            have_song = true;
            have_span = false;
            // A new song line discards span keys read for a previous song that no backup closed.
            span = IoSaved{};
        } else if ((key == "trim_in" || key == "trim_out") && have_song) {
            double v = toml_num(toml_value(line));
            // A non-finite value, or one beyond 1e7 seconds, is skipped, and that end keeps its
            // default of -1.
            if (!std::isfinite(v) || std::fabs(v) > 1e7) continue;
            (key == "trim_in" ? span.in : span.out) = float(v);
            have_span = true;
        } else if (key == "backup" && have_song) {
            // Example: song, trim_in = 3, backup gives {in 3, out -1}; without any trim key, no
            // span is recorded.
            if (have_span) spans[pending] = span;
            have_song = have_span = false;
        }
    }
    return spans;
}

bool io_originals_save(const IoOriginals& map, const std::string& path, const IoTrimSpans* spans) {
    if (path.empty()) return false;
    const IoTrimSpans kept = spans ? IoTrimSpans{} : io_originals_spans_load(path);
    const IoTrimSpans& use = spans ? *spans : kept;
    std::string out = "# Lumora Music — replaced songs and their saved originals (Restore Original)\n\n";
    for (const auto& [song, backup] : map) {
        out += "[[original]]\nsong = \"" + io_toml_esc(song) + "\"\n";
        // Spans for songs no longer in the map are not written, so they drop out of the file.
        if (auto it = use.find(song); it != use.end())
            out += "trim_in = " + toml_fmt(it->second.in) + "\ntrim_out = " + toml_fmt(it->second.out) + "\n";
        out += "backup = \"" + io_toml_esc(backup) + "\"\n\n";
    }
    return state_write(path, out);
}

int io_originals_sweep(const std::string& index_path) {
    std::string text;
    // Without a readable index nothing is known to be unrecorded.
    if (!state_read(index_path, text)) return 0;
    const IoOriginals map = io_originals_load(index_path);
    std::set<std::string> kept;
    for (const auto& [song, saved] : map) {
        kept.insert(saved);
        kept.insert(path_without_ext(saved) + ".chords.toml");
        kept.insert(path_without_ext(saved) + ".lrc");
    }
    // The folder is taken beside the given index, not from io_originals_dir.
    const std::string dir = path_dir(index_path) + "/originals";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> stray;
    while (dirent* e = ::readdir(d)) {
        std::string full = dir + "/" + e->d_name;
        struct stat st {};
        // lstat leaves links, "." and "..", and other non-regular entries alone.
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!kept.count(full)) stray.push_back(full);
    }
    ::closedir(d);
    int moved = 0;
    // Files are trashed only after the directory is closed; only successful moves are counted.
    for (const std::string& f : stray) moved += desktop_trash(f) ? 1 : 0;
    return moved;
}
