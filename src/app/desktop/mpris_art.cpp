/*
 * Gets a song's cover ready for the desktop's Now Playing off the main thread. mpris_art_start
 * hands back a shared MprisArt at once and lets a detached worker read the embedded cover, store
 * it with mpris_art_store and only then set `done` and call `ready`. The main thread polls `done`
 * before it reads `url`. Stored files are named by the hash of their bytes, so songs sharing a
 * cover share one file.
 */
#include "app/desktop/desktop.h"

#include <sys/stat.h>

#include <cstdlib>
#include <thread>

#include "core/file_names.h"
#include "core/state.h"
#include "core/tags.h"

namespace {

// The extension for a picture's leading bytes; "" for anything else.
std::string picture_ext(const std::vector<unsigned char>& b) {
    // JPEG starts FF D8 FF and PNG starts 89 'P' 'N' 'G'; the size checks keep every index read in
    // range, and anything else gets no extension and is not stored.
    if (b.size() > 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ".jpg";
    if (b.size() > 8 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return ".png";
    return "";
}

}  // namespace

std::string mpris_art_dir() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored and the home fallback is used, as the XDG rules ask.
    if (cache && cache[0] == '/') return std::string(cache) + "/lumora-music/covers";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.cache/lumora-music/covers";
}

std::string mpris_art_store(const std::vector<unsigned char>& bytes) {
    std::string ext = picture_ext(bytes);
    if (ext.empty()) return "";
    std::string data(bytes.begin(), bytes.end());
    std::string file = mpris_art_dir() + "/" + name_hash_hex(data) + ext;
    struct stat st {};
    // The same cover (every song of an album) is written only once.
    bool have = ::stat(file.c_str(), &st) == 0 && size_t(st.st_size) == data.size();
    if (!have && !state_write(file, data)) return "";
    return "file://" + url_escape(file, true);
}

std::shared_ptr<MprisArt> mpris_art_start(const std::string& song_path, void (*ready)()) {
    auto art = std::make_shared<MprisArt>();
    art->path = song_path;
    // The lambda holds its own shared_ptr, so the MprisArt stays alive even after the main thread
    // has replaced it with another song's.
    std::thread([art, ready] {
        std::vector<unsigned char> bytes;
        if (song_cover_bytes(art->path, bytes)) art->url = mpris_art_store(bytes);
        art->done.store(true);
        if (ready) ready();
    }).detach();
    return art;
}
