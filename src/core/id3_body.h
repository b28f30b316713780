// Loading an ID3v2 tag's header and body; shared by the tag and picture readers.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/tags.h"

// The file's ID3v2 major version and tag body (the bytes after the 10-byte
// header). The body holds what the file really has, at most the declared
// 28-bit size, so a lying size cannot cause a huge allocation. False when the
// file cannot be opened or does not start with "ID3".
bool id3_read_body(const std::string& path, int& version, std::vector<unsigned char>& body);

// One frame of a tag body: its ID (3 characters in version 2.2, 4 later) and payload.
struct Id3Frame {
    const char* id;
    size_t id_len;
    const unsigned char* data;
    size_t size;
    // The frame's ID is `v22` in a version 2.2 tag, `v23` in a later one.
    bool is(const char* v22, const char* v23) const {
        const char* want = id_len == 3 ? v22 : v23;
        return want && std::strlen(want) == id_len && std::memcmp(id, want, id_len) == 0;
    }
};

// Calls fn(frame) for each frame of a tag body until fn returns false, the
// padding starts (a zero ID byte) or a frame would end past the body. Version
// 2.2 frames have 6-byte headers (3-character ID, 24-bit size); later ones
// 10-byte headers sized by apic_frame_sz.
template <class Fn>
void id3_each_frame(const std::vector<unsigned char>& body, int version, Fn&& fn) {
    const size_t head = version == 2 ? 6 : 10;
    const size_t size = body.size();
    for (size_t pos = 0; pos + head <= size && body[pos] != 0;) {
        const unsigned char* f = body.data() + pos;
        uint64_t fsz =
            version == 2 ? (uint64_t(f[3]) << 16 | uint64_t(f[4]) << 8 | f[5]) : apic_frame_sz(f + 4, version);
        if (pos + head + fsz > size) return;
        Id3Frame frame{reinterpret_cast<const char*>(f), head == 6 ? 3u : 4u, f + head, size_t(fsz)};
        if (!fn(frame)) return;
        pos += head + size_t(fsz);
    }
}
