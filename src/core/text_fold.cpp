// Folding runs for every song on every frame while a search is typed, so
// the folded forms of the Basic Multilingual Plane are looked up in a table
// filled lazily, 256 code points at a time, instead of asking utf8proc for
// each character.
#include "core/text_fold.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <utf8proc.h>

namespace {

constexpr auto kFold = utf8proc_option_t(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD);

bool is_hangul_syllable(utf8proc_int32_t cp) { return cp >= 0xAC00 && cp <= 0xD7A3; }

void put_utf8(utf8proc_int32_t cp, std::string& out) {
    utf8proc_uint8_t buf[4];
    utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// The folded form of one code point, appended as UTF-8.
void fold_point_slow(utf8proc_int32_t cp, std::string& out) {
    // A syllable stays whole: decomposed into its letters, a typed syllable
    // would be found inside a longer one.
    if (is_hangul_syllable(cp)) {
        put_utf8(cp, out);
        return;
    }
    utf8proc_int32_t points[32];
    int boundclass = UTF8PROC_BOUNDCLASS_START;
    utf8proc_ssize_t n = utf8proc_decompose_char(cp, points, 32, kFold, &boundclass);
    if (n < 0 || n > 32) {
        put_utf8(cp, out);
        return;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) put_utf8(points[i], out);
}

// One block of 256 code points: each one's folded UTF-8 in `bytes`, found by
// offset and length.
struct Block {
    std::string bytes;
    std::array<uint16_t, 257> start{};
};

class FoldTable {
public:
    // The folded bytes of a code point below 0x10000.
    std::string_view get(utf8proc_int32_t cp) {
        size_t b = static_cast<size_t>(cp) >> 8;
        const Block* blk = blocks_[b].load(std::memory_order_acquire);
        if (!blk) blk = fill(b);
        size_t i = static_cast<size_t>(cp) & 0xFF;
        return std::string_view(blk->bytes.data() + blk->start[i],
                                static_cast<size_t>(blk->start[i + 1] - blk->start[i]));
    }

private:
    const Block* fill(size_t b) {
        std::lock_guard<std::mutex> hold(fill_);
        if (const Block* done = blocks_[b].load(std::memory_order_acquire)) return done;
        auto* blk = new Block;
        for (size_t i = 0; i < 256; ++i) {
            blk->start[i] = static_cast<uint16_t>(blk->bytes.size());
            auto cp = static_cast<utf8proc_int32_t>((b << 8) | i);
            // Surrogates never come out of a valid UTF-8 decoding.
            if (cp < 0xD800 || cp > 0xDFFF) fold_point_slow(cp, blk->bytes);
        }
        blk->start[256] = static_cast<uint16_t>(blk->bytes.size());
        blocks_[b].store(blk, std::memory_order_release);
        return blk;
    }

    std::mutex fill_;
    std::array<std::atomic<const Block*>, 256> blocks_{};
};

// Never destroyed: a thread still matching while the program exits must not
// find its blocks gone.
FoldTable& table() {
    static FoldTable* t = new FoldTable;
    return *t;
}

bool all_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

char lower_ascii_byte(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The code point of a well-formed UTF-8 sequence starting at p[0] (a byte
// of 0x80 or more) and its length, or a length of 0.
size_t decode(const unsigned char* p, size_t left, utf8proc_int32_t& cp) {
    auto cont = [&](size_t k) { return k < left && (p[k] & 0xC0) == 0x80; };
    if (p[0] >= 0xC2 && p[0] <= 0xDF && cont(1)) {
        cp = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (p[0] >= 0xE0 && p[0] <= 0xEF && cont(1) && cont(2)) {
        cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        return cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF) ? 3 : 0;
    }
    if (p[0] >= 0xF0 && p[0] <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        cp = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        return cp >= 0x10000 && cp <= 0x10FFFF ? 4 : 0;
    }
    return 0;
}

void fold_into(std::string_view text, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    FoldTable& t = table();
    // Written through a pointer into room for the usual case (a folded
    // character is rarely longer than three times its bytes); grown when not.
    out.resize(n * 3 + 16);
    size_t w = 0;
    auto room = [&](size_t k) {
        if (w + k > out.size()) out.resize((w + k) * 2);
    };
    for (size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            room(1);
            out[w++] = lower_ascii_byte(static_cast<char>(p[i]));
            ++i;
            continue;
        }
        utf8proc_int32_t cp = 0;
        size_t len = decode(p + i, n - i, cp);
        if (len == 0) {
            room(1);
            out[w++] = static_cast<char>(p[i]);  // not UTF-8: kept as it is
            ++i;
            continue;
        }
        std::string_view folded;
        std::string wide;
        if (cp < 0x10000) {
            folded = t.get(cp);
        } else {
            fold_point_slow(cp, wide);
            folded = wide;
        }
        room(folded.size());
        std::memcpy(out.data() + w, folded.data(), folded.size());
        w += folded.size();
        i += len;
    }
    out.resize(w);
}

// True when the text at `at` begins with an accent or other mark that
// belongs to the letter before it.
bool mark_at(std::string_view s, size_t at) {
    if (at >= s.size() || static_cast<unsigned char>(s[at]) < 0x80) return false;
    utf8proc_int32_t cp = -1;
    utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + at),
                     static_cast<utf8proc_ssize_t>(s.size() - at), &cp);
    return cp >= 0 && utf8proc_get_property(cp)->combining_class != 0;
}

bool ascii_contains_folded(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower_ascii_byte(hay[i + k]) == lower_ascii_byte(needle[k])) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// Reused per thread: no allocation per song once they have grown.
struct FoldBuffers {
    std::string hay;
    std::string needle;
    std::string needle_raw;
    bool needle_valid = false;
};

FoldBuffers& buffers() {
    thread_local FoldBuffers b;
    return b;
}

}  // namespace

std::string text_fold(std::string_view text) {
    std::string out;
    fold_into(text, out);
    return out;
}

bool text_folded_contains(std::string_view hay, std::string_view needle) {
    for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1))
        if (!mark_at(hay, at + needle.size())) return true;
    return false;
}

bool text_contains(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return true;
    if (all_ascii(needle) && all_ascii(hay)) return ascii_contains_folded(hay, needle);
    FoldBuffers& b = buffers();
    if (!b.needle_valid || b.needle_raw != needle) {
        b.needle_raw.assign(needle);
        fold_into(needle, b.needle);
        b.needle_valid = true;
    }
    // An ASCII haystack folds to ASCII: it cannot hold a needle that folded
    // to anything beyond it.
    if (all_ascii(hay) && !all_ascii(b.needle)) return false;
    fold_into(hay, b.hay);
    return text_folded_contains(b.hay, b.needle);
}
