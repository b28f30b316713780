// An LRC text moved along with its song when the song is cut.
#include <cstdlib>
#include <optional>

#include "core/state.h"
#include "lyrics/lrc.h"

namespace {

struct Stamp {
    size_t end;  // index after the closing bracket
    float t;
};

// A time stamp "[m:s]" or "[m:s.f]" at `pos` (tags such as "[ar:...]" are not).
std::optional<Stamp> stamp_at(const std::string& line, size_t pos) {
    if (pos >= line.size() || line[pos] != '[') return std::nullopt;
    size_t close = line.find(']', pos);
    if (close == std::string::npos) return std::nullopt;
    std::string body = line.substr(pos + 1, close - pos - 1);
    size_t colon = body.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= body.size()) return std::nullopt;
    for (size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        bool ok = (c >= '0' && c <= '9') || (i == colon) || (c == '.' && i > colon + 1);
        if (!ok) return std::nullopt;
    }
    float t = float(std::atof(body.c_str()) * 60.0 + std::atof(body.c_str() + colon + 1));
    return Stamp{close + 1, t};
}

// The stamps leading a line and the text after them.
std::vector<float> line_stamps(const std::string& line, size_t& text_at) {
    std::vector<float> out;
    text_at = 0;
    while (auto s = stamp_at(line, text_at)) {
        out.push_back(s->t);
        text_at = s->end;
    }
    return out;
}

// Calls fn(line, end) for each line of `text` with the end it had, so a
// CRLF (or CR-only) file keeps its line ends; a last line without one gets
// a line feed.
template <class Fn>
void each_raw_line(const std::string& text, Fn&& fn) {
    StateLineSplit split(text);
    std::string_view line, eol;
    while (split.next(line, eol)) fn(line, eol.empty() ? std::string_view("\n") : eol);
}

}  // namespace

std::string lrc_shift_text(const std::string& text, float start, float length) {
    // The line sung at `start` (the last one stamped before it) opens the
    // cut song at 0:00.
    float sounding = -1.0f;
    bool at_start = false;
    each_raw_line(text, [&](std::string_view v, std::string_view) {
        size_t at = 0;
        for (float t : line_stamps(std::string(v), at)) {
            if (t < start && t > sounding) sounding = t;
            if (t >= start && t - start < 0.005f) at_start = true;
        }
    });
    if (at_start) sounding = -1.0f;
    std::string out;
    each_raw_line(text, [&](std::string_view v, std::string_view eol) {
        std::string line(v);
        size_t at = 0;
        std::vector<float> stamps = line_stamps(line, at);
        if (stamps.empty()) {
            out += line + std::string(eol);  // tags, comments, blank lines stay as they are
            return;
        }
        std::string head;
        for (float t : stamps) {
            if (t >= start && (length <= 0 || t - start < length)) {
                head += lrc_stamp(t - start);
            } else if (sounding >= 0 && t == sounding) {
                head += lrc_stamp(0.0f);
                sounding = -1.0f;  // once
            }
        }
        if (!head.empty()) out += head + line.substr(at) + std::string(eol);
    });
    return out;
}
