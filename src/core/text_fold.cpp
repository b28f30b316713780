#include "core/text_fold.h"

#include <cstdint>
#include <vector>

#include <utf8proc.h>

namespace {

// Canonical composition keeps "é" and "e" + U+0301 one text; CASEFOLD is full
// folding (ß becomes "ss", final ς becomes σ).
constexpr auto kFold = utf8proc_option_t(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

bool all_ascii(std::string_view s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

char lower_ascii_byte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

void lower_ascii_into(std::string_view text, std::string& out)
{
    out.assign(text);
    for (char& c : out) c = lower_ascii_byte(c);
}

// Code points of the decomposition; reused, since the player matches every
// song on every frame while a search is typed.
struct FoldBuffers {
    std::vector<utf8proc_int32_t> points = std::vector<utf8proc_int32_t>(64);
    std::string hay;
    std::string needle;
    std::string needle_raw;
    bool needle_valid = false;
};

FoldBuffers& buffers()
{
    thread_local FoldBuffers b;
    return b;
}

void fold_into(std::string_view text, std::vector<utf8proc_int32_t>& points, std::string& out)
{
    if (all_ascii(text)) {
        lower_ascii_into(text, out);
        return;
    }
    const auto* src = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto len = static_cast<utf8proc_ssize_t>(text.size());
    for (;;) {
        // One spare slot: the encoder writes a terminating zero byte after
        // the text, which can end exactly at the buffer's end.
        auto room = static_cast<utf8proc_ssize_t>(points.size()) - 1;
        utf8proc_ssize_t n = utf8proc_decompose(src, len, points.data(), room, kFold);
        if (n < 0) {
            lower_ascii_into(text, out);
            return;
        }
        if (n > room) {
            points.resize(static_cast<size_t>(n) + 1);
            continue;
        }
        utf8proc_ssize_t bytes = utf8proc_reencode(points.data(), n, kFold);
        if (bytes < 0) {
            lower_ascii_into(text, out);
            return;
        }
        out.assign(reinterpret_cast<const char*>(points.data()), static_cast<size_t>(bytes));
        return;
    }
}

bool ascii_contains_folded(std::string_view hay, std::string_view needle)
{
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() &&
               lower_ascii_byte(hay[i + k]) == lower_ascii_byte(needle[k]))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

}  // namespace

std::string text_fold(std::string_view text)
{
    std::string out;
    fold_into(text, buffers().points, out);
    return out;
}

bool text_contains(std::string_view hay, std::string_view needle)
{
    if (needle.empty()) return true;
    if (all_ascii(needle) && all_ascii(hay)) return ascii_contains_folded(hay, needle);
    FoldBuffers& b = buffers();
    if (!b.needle_valid || b.needle_raw != needle) {
        b.needle_raw.assign(needle);
        fold_into(needle, b.points, b.needle);
        b.needle_valid = true;
    }
    // An ASCII haystack folds to ASCII: it cannot hold a needle that folded
    // to anything beyond it.
    if (all_ascii(hay) && !all_ascii(b.needle)) return false;
    fold_into(hay, b.points, b.hay);
    return b.hay.find(b.needle) != std::string::npos;
}
