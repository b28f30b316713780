// Playlists: [[playlist]] tables after the tracks of library.toml.
#include <algorithm>
#include <string_view>

#include "core/library.h"
#include "core/playlist.h"
#include "core/state.h"

bool Playlist::add_track(const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return false;
    paths.push_back(path);
    return true;
}

bool Playlist::remove_track(const std::string& path) {
    auto it = std::find(paths.begin(), paths.end(), path);
    if (it == paths.end()) return false;
    paths.erase(it);
    return true;
}

// Names and paths are kept verbatim, backslashes included ("AC\DC"); only a
// double quote needs care, since the reader pairs quotes. It is written with a
// backslash before it, and so that a backslash can still end a value or come
// before a quote, a run of backslashes right before a double quote or the
// closing quote is doubled. Everything else is written as it is, except a
// line feed, which the line format cannot hold: it becomes a blank.
std::string catalog_esc(const std::string& s) {
    std::string out;
    size_t run = 0;  // backslashes just written
    for (char c : s) {
        if (c == '\n' || c == '\r') c = ' ';
        if (c == '"') {
            out.append(run, '\\');
            out += "\\\"";
            run = 0;
            continue;
        }
        run = c == '\\' ? run + 1 : 0;
        out += c;
    }
    out.append(run, '\\');
    return out;
}

// Reads one value written by catalog_esc from the opening quote at `open`; sets
// `end` to the index after its closing quote. False when it never closes.
bool catalog_read_quoted(std::string_view v, size_t open, std::string& out, size_t& end) {
    out.clear();
    for (size_t j = open + 1; j < v.size();) {
        if (v[j] == '"') {
            end = j + 1;
            return true;
        }
        if (v[j] != '\\') {
            out += v[j++];
            continue;
        }
        size_t k = j;
        while (k < v.size() && v[k] == '\\') ++k;
        size_t run = k - j;
        if (k < v.size() && v[k] == '"') {
            // Halved before a quote; an odd run makes the quote part of the value.
            out.append(run / 2, '\\');
            if (run % 2 == 1) {
                out += '"';
                ++k;
            }
        } else {
            out.append(run, '\\');
        }
        j = k;
    }
    return false;
}

namespace {

// The quoted paths from the first '[' on; "]" inside a value does not end it.
std::vector<std::string> read_paths(std::string_view v) {
    std::vector<std::string> out;
    size_t i = v.find('[');
    if (i == std::string_view::npos) return out;
    std::string cur;
    for (;;) {
        size_t open = v.find('"', i);
        if (open == std::string_view::npos || !catalog_read_quoted(v, open, cur, i)) break;
        out.push_back(cur);
    }
    return out;
}

// The quoted name; a hand-written name without quotes is taken trimmed.
std::string read_name(std::string_view v) {
    size_t open = v.find('"');
    if (open == std::string_view::npos) return std::string(catalog_trim(v));
    std::string name;
    size_t end = 0;
    if (!catalog_read_quoted(v, open, name, end)) return std::string(catalog_trim(v));
    return name;
}

}  // namespace

void load_playlists_text(Library& library, const std::string& text) {
    library.playlists.clear();
    bool in_pl = false;
    Playlist cur;
    state_each_line(text, [&](std::string_view line) {
        if (state_is_header(line, "[[playlist]]")) {
            if (in_pl && !cur.name.empty()) library.playlists.push_back(std::move(cur));
            cur = Playlist{};
            in_pl = true;
            return;
        }
        if (!in_pl) return;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view key = catalog_trim(line.substr(0, eq));
        if (key == "name") {
            cur.name = read_name(line.substr(eq + 1));
        } else if (key == "paths") {
            cur.paths = read_paths(line.substr(eq + 1));
        }
    });
    if (in_pl && !cur.name.empty()) library.playlists.push_back(std::move(cur));
}

void save_playlists(const Library& library, std::string& out) {
    for (const Playlist& p : library.playlists) {
        out += "[[playlist]]\nname = \"" + catalog_esc(p.name) + "\"\npaths = [";
        for (size_t i = 0; i < p.paths.size(); ++i) {
            if (i) out += ", ";
            out += '"' + catalog_esc(p.paths[i]) + '"';
        }
        out += "]\n\n";
    }
}
