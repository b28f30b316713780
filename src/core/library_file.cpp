// Reading and writing library.toml: the scan root, one [[track]] table per
// song, then the playlists.
#include <sys/stat.h>

#include <string_view>

#include "core/library.h"
#include "core/state.h"

namespace {

// Digits from the start (after an optional sign when `is_signed`), stopping at
// the first non-digit; no digits at all reads as 0.
long long leading_int(std::string_view s, bool is_signed) {
    bool neg = false;
    size_t i = 0;
    if (is_signed && i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v < (1LL << 40)) v = v * 10 + (s[i] - '0');
    }
    return neg ? -v : v;
}

uint32_t to_u32(long long v) { return v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

int32_t to_i32(long long v) {
    if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
    if (v < -0x7FFFFFFFLL) return -0x7FFFFFFF;
    return static_cast<int32_t>(v);
}

// Index of a string key in TrackView::decoded, or -1.
int str_key(std::string_view key) {
    static constexpr std::string_view kKeys[] = {"path", "title", "artist", "album", "genre"};
    for (int i = 0; i < 5; ++i)
        if (key == kKeys[i]) return i;
    return -1;
}

void set_track_key(TrackView& t, std::string_view key, std::string_view raw, std::string_view val) {
    if (int k = str_key(key); k >= 0) {
        std::string_view* fields[] = {&t.path, &t.title, &t.artist, &t.album, &t.genre};
        std::string decoded;
        std::string_view plain;
        if (!catalog_str(raw, decoded, plain)) {
            *fields[k] = plain;
            return;
        }
        // Rare (a quote in a tag or path): the few decoded values get storage
        // of their own, shared by the copies of this view.
        if (!t.decoded) t.decoded = std::make_shared<std::array<std::string, 5>>();
        (*t.decoded)[size_t(k)] = std::move(decoded);
        *fields[k] = (*t.decoded)[size_t(k)];
        return;
    }
    if (key == "duration") t.duration = to_u32(leading_int(val, false));
    else if (key == "plays") t.plays = to_u32(leading_int(val, false));
    else if (key == "fav") t.fav = val == "true";
    else if (key == "track_num") t.track_num = to_i32(leading_int(val, true));
    else if (key == "year") t.year = to_i32(leading_int(val, true));
    else if (key == "disc") t.disc = to_i32(leading_int(val, true));
}

// The line format cannot hold a line break (readers end lines at a line
// feed or a carriage return), so a tag text with one is kept on a single
// line: each becomes a blank. Quotes and backslashes are written as the
// playlists write them, so a title written "Heroes" (quotes included) reads
// back as written.
void append_value(std::string& out, const std::string& v) { out += catalog_esc(v); }

void append_str(std::string& out, const char* key, const std::string& v) {
    out += key;
    out += " = \"";
    append_value(out, v);
    out += "\"\n";
}

void append_num(std::string& out, const char* key, long long v) {
    out += key;
    out += " = ";
    out += std::to_string(v);
    out += '\n';
}

}  // namespace

std::string_view catalog_trim(std::string_view s) {
    auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    while (!s.empty() && trimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && trimmed(s.back())) s.remove_suffix(1);
    return s;
}

bool catalog_str(std::string_view raw, std::string& out, std::string_view& plain) {
    plain = catalog_trim(raw);
    // Only a value written with escapes holds a backslash right before a
    // double quote; anything else reads as it always has.
    if (raw.find("\\\"") == std::string_view::npos) return false;
    size_t open = raw.find('"');
    size_t end = 0;
    if (open == std::string_view::npos || !catalog_read_quoted(raw, open, out, end)) return false;
    // Blanks at the ends go, as they always have in plain values: a value
    // then reads the same whichever way it is written next time.
    size_t a = out.find_first_not_of(" \t"), b = out.find_last_not_of(" \t");
    out = a == std::string::npos ? std::string() : out.substr(a, b - a + 1);
    return true;
}

std::string default_catalog() { return state_home() + "/library.toml"; }

namespace {

// Text that yields no track, playlist or scan root is still a catalog when it
// holds nothing but blanks and comments (a fresh or emptied catalog);
// anything else in it means it is not one.
bool only_comments(const std::string& text) {
    bool only = true;
    state_each_line(text, [&](std::string_view line) {
        size_t i = line.find_first_not_of(" \t");
        if (i != std::string_view::npos && line[i] != '#') only = false;
    });
    return only;
}

}  // namespace

bool Library::load_catalog() {
    catalog_unreadable = false;
    std::string text;
    if (!state_read(catalog_path, text)) {
        struct stat st {};
        catalog_unreadable = ::lstat(catalog_path.c_str(), &st) == 0;
        return false;
    }
    bool any = load_catalog_text(text);
    if (!any && playlists.empty() && text.find("scan_root") == std::string::npos && !only_comments(text))
        catalog_unreadable = true;
    return any;
}

std::vector<TrackView> catalog_views(std::string_view text, std::string* scan_root) {
    std::vector<TrackView> views;
    views.reserve(text.size() / 200);  // a written track takes about 230 bytes
    bool in_track = false;
    TrackView cur;
    state_each_line(text, [&](std::string_view line) {
        if (state_is_header(line, "[[track]]")) {
            if (in_track) views.push_back(cur);
            cur = TrackView{};
            in_track = true;
            return;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        std::string_view key = catalog_trim(line.substr(0, eq));
        std::string_view raw = line.substr(eq + 1);
        if (!in_track) {
            if (key == "scan_root" && scan_root) {
                std::string decoded;
                std::string_view plain;
                *scan_root = catalog_str(raw, decoded, plain) ? decoded : std::string(plain);
            }
            return;
        }
        set_track_key(cur, key, raw, catalog_trim(raw));
    });
    if (in_track) views.push_back(cur);
    return views;
}

Track track_of(const TrackView& v) {
    Track t;
    t.path = v.path;
    t.title = v.title;
    t.artist = v.artist;
    t.album = v.album;
    t.genre = v.genre;
    t.duration = v.duration;
    t.plays = v.plays;
    t.fav = v.fav;
    t.track_num = v.track_num;
    t.year = v.year;
    t.disc = v.disc;
    return t;
}

bool Library::load_catalog_text(const std::string& text) {
    std::vector<TrackView> views = catalog_views(text, &scan_root);
    tracks.clear();
    tracks.reserve(views.size());
    for (const TrackView& v : views) tracks.push_back(track_of(v));
    load_playlists_text(*this, text);
    return !tracks.empty();
}

std::string Library::catalog_text() const {
    std::string out;
    out.reserve(tracks.size() * 200 + 256);
    out += "# Lumora Music library catalog\n\n";
    if (!scan_root.empty()) {
        append_str(out, "scan_root", scan_root);
        out += '\n';
    }
    for (const Track& t : tracks) {
        out += "[[track]]\n";
        append_str(out, "path", t.path);
        append_str(out, "title", t.title);
        append_str(out, "artist", t.artist);
        append_str(out, "album", t.album);
        append_str(out, "genre", t.genre);
        append_num(out, "duration", t.duration);
        append_num(out, "plays", t.plays);
        out += t.fav ? "fav = true\n" : "fav = false\n";
        append_num(out, "track_num", t.track_num);
        append_num(out, "year", t.year);
        // Only sets of several discs carry the key (older readers skip it).
        if (t.disc != 0) append_num(out, "disc", t.disc);
        out += '\n';
    }
    save_playlists(*this, out);
    return out;
}

bool Library::save_catalog() const {
    if (catalog_path.empty() || catalog_unreadable) return false;
    return state_write(catalog_path, catalog_text());
}
