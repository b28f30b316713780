// Cover pictures: the ID3v2 APIC frame (front cover preferred), the attached
// picture of other containers, and an image file in the song's folder. Only
// bytes are returned; the album grid decodes them.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "core/id3_body.h"
#include "core/tags.h"
#include "core/track.h"

namespace {

// Folder images under 8 bytes or over 8 MiB are passed over unread, so an empty placeholder or a
// huge image never fills memory.
constexpr off_t kFolderCoverMin = 8;
constexpr off_t kFolderCoverMax = 8 * 1024 * 1024;

// A short read, such as a file that shrank since its stat, clears `out` and gives false, so the
// next name is tried instead of a truncated picture.
bool read_whole(const std::string& path, size_t size, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.resize(size);
    size_t got = std::fread(out.data(), 1, size, f);
    std::fclose(f);
    if (got == size) return true;
    out.clear();
    return false;
}

}  // namespace

uint32_t apic_syncsafe(const unsigned char* p) {
    return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F);
}

// Version 4 sizes are syncsafe (seven bits per byte), earlier ones plain big-endian: bytes 00 00
// 02 01 are 257 in 2.4 but 513 in 2.3.
uint32_t apic_frame_sz(const unsigned char* p, int version) {
    if (version >= 4) return apic_syncsafe(p);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool looks_img(const unsigned char* p, size_t n) {
    if (n < 4) return false;
    return (p[0] == 0xFF && p[1] == 0xD8) || (p[0] == 0x89 && p[1] == 0x50);
}

// Gives the position after the description's terminator: a zero pair at even steps for encodings 1
// and 2, one zero byte otherwise; with none it gives n, which sends picture_from to scanning.
size_t skip_desc(const unsigned char* p, size_t n, size_t pos, int encoding) {
    if (encoding == 1 || encoding == 2) {
        for (; pos + 1 < n; pos += 2)
            if (p[pos] == 0 && p[pos + 1] == 0) return pos + 2;
        return n;
    }
    for (; pos < n; ++pos)
        if (p[pos] == 0) return pos + 1;
    return n;
}

namespace {

// The picture data from `pos`, or, when the description before it was not
// terminated as its encoding says, from the first image signature in the frame.
bool picture_from(const unsigned char* frame, size_t n, size_t pos, std::vector<unsigned char>& out) {
    if (!looks_img(frame + pos, n - pos)) {
        for (pos = 0; pos < n && !looks_img(frame + pos, n - pos); ++pos) {}
        if (pos >= n) return false;
    }
    out.assign(frame + pos, frame + n);
    return true;
}

// A version 2.2 "PIC" frame: encoding, a 3-letter image format, picture
// type, description, data.
bool pic_payload(const unsigned char* frame, size_t n, std::vector<unsigned char>& out, int& type) {
    if (n <= 5) return false;
    type = frame[4];
    return picture_from(frame, n, skip_desc(frame, n, 5, frame[0]), out);
}

}  // namespace

bool apic_payload(const unsigned char* frame, size_t n, std::vector<unsigned char>& out, int& type) {
    if (n <= 3) return false;
    size_t mime_end = 1;
    while (mime_end < n && frame[mime_end] != 0) ++mime_end;
    // The type byte must lie inside the frame: with n = 10 and the MIME terminator at 9 there is
    // no type.
    if (mime_end + 1 >= n) return false;
    type = frame[mime_end + 1];
    return picture_from(frame, n, skip_desc(frame, n, mime_end + 2, frame[0]), out);
}

bool apic_bytes(const std::string& path, std::vector<unsigned char>& out) {
    out.clear();
    int version = 0;
    std::vector<unsigned char> body;
    if (!id3_read_body(path, version, body) || body.size() <= 10) return false;
    bool found = false, front = false;
    std::vector<unsigned char> pic;
    id3_each_frame(body, version, [&](const Id3Frame& f) {
        if (f.size == 0) return false;
        int type = -1;
        // Payloads land in the scratch `pic` and reach `out` only when chosen, so a later picture
        // that is not a front cover never replaces the first one.
        bool got = f.id_len == 3 ? f.is("PIC", nullptr) && pic_payload(f.data, f.size, pic, type)
                                 : f.is(nullptr, "APIC") && apic_payload(f.data, f.size, pic, type);
        // For example, a back cover (type 4) then a front cover (type 3): the first is kept as
        // nothing was found yet, the second replaces it and makes the callback return false.
        if (got && (!found || type == 3)) {
            out.swap(pic);
            found = true;
            front = type == 3;
        }
        return !front;
    });
    return found;
}

bool folder_cover_bytes(const std::string& song_path, std::vector<unsigned char>& out) {
    out.clear();
    const std::string dir = path_dir(song_path);
    // Tried in this order; the first regular file within the size bounds that reads whole is used.
    for (const char* name :
         {"folder.jpg", "Folder.jpg", "cover.jpg", "Cover.jpg", "folder.png", "cover.png", "Folder.png", "Cover.png"}) {
        std::string path = dir + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (st.st_size < kFolderCoverMin || st.st_size > kFolderCoverMax) continue;
        if (read_whole(path, static_cast<size_t>(st.st_size), out)) return true;
    }
    return false;
}

bool song_cover_bytes(const std::string& path, std::vector<unsigned char>& out) {
    return apic_bytes(path, out) || container_cover_bytes(path, out) || folder_cover_bytes(path, out);
}
