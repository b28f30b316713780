// The request the direct lookup sends and the part of the answer it reads.
#include <cstdlib>

#include "core/track.h"
#include "lyrics/lyrics_lookup.h"

namespace {

constexpr const char* kLyricsApi = "https://lrclib.net/api/";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at s[i..i+4), or -1.
long hex4(const std::string& s, size_t i) {
    if (i + 4 > s.size()) return -1;
    long v = 0;
    for (size_t k = i; k < i + 4; ++k) {
        int h = hex_value(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

void put_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A \uXXXX escape starting at raw[i] (the 'u'), with a following low
// surrogate when it is a high one; returns the index after it, or i when the
// digits are not there (the 'u' is then kept as a plain letter).
size_t unicode_escape(const std::string& raw, size_t i, std::string& out) {
    long cp = hex4(raw, i + 1);
    if (cp < 0) return i;
    size_t next = i + 5;
    if (cp >= 0xD800 && cp <= 0xDBFF && next + 1 < raw.size() && raw[next] == '\\' && raw[next + 1] == 'u') {
        long lo = hex4(raw, next + 2);
        if (lo >= 0xDC00 && lo <= 0xDFFF) {
            put_utf8(out, 0x10000 + ((static_cast<unsigned long>(cp) - 0xD800) << 10) +
                              (static_cast<unsigned long>(lo) - 0xDC00));
            return next + 6;
        }
    }
    // A lone surrogate cannot be written as UTF-8: the replacement character.
    put_utf8(out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : static_cast<unsigned long>(cp));
    return next;
}

std::string json_unescape(const std::string& raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 >= raw.size()) {
            out += raw[i];
            continue;
        }
        char c = raw[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            size_t after = unicode_escape(raw, i, out);
            if (after == i) out += 'u';
            else i = after - 1;
            break;
        }
        default: out += c; break;
        }
    }
    return out;
}

}  // namespace

std::string lyrics_api_root() {
    const char* v = std::getenv("LUMORA_LYRICS_API");
    return v && *v ? v : kLyricsApi;
}

std::string lrclib_url(const std::string& api_root, const LyricsQuery& q) {
    return api_root + "get?artist_name=" + url_escape(q.artist, false) + "&track_name=" + url_escape(q.title, false) +
           "&album_name=" + url_escape(q.album, false) + "&duration=" + std::to_string(q.duration);
}

bool extract_synced_lrc(const std::string& json, std::string& out) {
    out.clear();
    size_t k = json.find("\"syncedLyrics\"");
    if (k == std::string::npos) return false;
    size_t colon = json.find(':', k);
    if (colon == std::string::npos) return false;
    size_t v = colon + 1;
    while (v < json.size() && (json[v] == ' ' || json[v] == '\t' || json[v] == '\n' || json[v] == '\r')) ++v;
    if (v >= json.size() || json[v] != '"') return false;  // null, a number, missing
    size_t end = v + 1;
    while (end < json.size() && json[end] != '"') end += json[end] == '\\' ? 2 : 1;
    if (end >= json.size()) return false;  // cut off: not a whole answer
    out = json_unescape(json.substr(v + 1, end - v - 1));
    return !out.empty();
}
