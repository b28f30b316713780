#include "core/track.h"

#include "core/duration.h"
#include "core/file_names.h"
#include "core/song_read.h"
#include "core/tags.h"

namespace {

// Index of the extension's dot in the file name, or npos. A leading dot
// (".hidden") names the file, it is not an extension.
size_t ext_dot(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name) return std::string::npos;
    return dot;
}

}  // namespace

bool is_audio_ext(const std::string& path) {
    std::string ext = path_ext_lower(path);
    for (const char* e : {".mp3", ".flac", ".m4a", ".wav", ".ogg", ".aac", ".wma", ".opus"})
        if (ext == e) return true;
    return false;
}

std::string path_stem(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = ext_dot(path);
    return path.substr(name, dot == std::string::npos ? std::string::npos : dot - name);
}

std::string path_without_ext(const std::string& path) {
    size_t dot = ext_dot(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string path_dir(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Track track_from_file(const std::string& path) {
    Track t;
    t.path = path;
    t.title = path_stem(path);
    // read_id3_tags is true exactly when the file has an ID3v2 header or an
    // ID3v1 trailer; only files with neither use the container's tags.
    if (read_id3_tags(t)) {
        t.duration = estimate_mp3_duration(path);
        return t;
    }
    DecodeInput in;
    if (!decode_open(path, in, false)) {
        t.duration = estimate_mp3_duration(path);  // a header reader may still know it
        return t;
    }
    read_container_tags_open(in, t);
    t.duration = estimate_duration_open(path, in);
    return t;
}

std::string album_key(const Track& t) {
    std::string key = t.album.empty() ? "Unknown Album" : t.album;
    key += '\n';
    key += t.artist.empty() ? "Unknown Artist" : t.artist;
    return key;
}

std::string url_escape(const std::string& text, bool keep_slash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || (keep_slash && c == '/');
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
