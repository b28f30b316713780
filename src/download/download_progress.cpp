// Reading spotdl's progress from its output lines. The phrases are found by
// plain scans, linear in the line's length: a backtracking pattern over a
// long digit run could exhaust the reader thread's stack.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "download/download_state.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The end of the digit run starting at `i` (i itself when there is none).
size_t digits_end(std::string_view s, size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// A count of the output; false when it does not fit an int.
bool read_count(std::string_view digits, int& out) {
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

// The first "(n/m)" of the line, as its two digit runs.
bool find_pair(std::string_view s, std::string_view& n, std::string_view& m) {
    for (size_t open = s.find('('); open != std::string_view::npos; open = s.find('(', open + 1)) {
        size_t a = open + 1, a_end = digits_end(s, a);
        if (a_end == a || a_end >= s.size() || s[a_end] != '/') continue;
        size_t b = a_end + 1, b_end = digits_end(s, b);
        if (b_end == b || b_end >= s.size() || s[b_end] != ')') continue;
        n = s.substr(a, a_end - a);
        m = s.substr(b, b_end - b);
        return true;
    }
    return false;
}

// The number of the first "Found <n> song" (or "songs") of the line.
bool find_found(std::string_view s, std::string_view& n) {
    constexpr std::string_view kFound = "Found ", kSong = " song";
    for (size_t at = s.find(kFound); at != std::string_view::npos; at = s.find(kFound, at + 1)) {
        size_t a = at + kFound.size(), a_end = digits_end(s, a);
        if (a_end == a || s.substr(a_end, kSong.size()) != kSong) continue;
        n = s.substr(a, a_end - a);
        return true;
    }
    return false;
}

void set_fraction(SpDownloadState& s) {
    s.progress = s.total > 0 ? std::min(1.0f, float(s.current) / float(s.total)) : 0.0f;
}

}  // namespace

void sp_parse_progress_line(const std::string& line_in, SpDownloadState& s) {
    // Lines come from the reader in bounded pieces; a caller handing a longer
    // one keeps only its start.
    std::string_view line(line_in.data(), std::min(line_in.size(), kSpLineMax));
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.emplace_back(line);
    // Dropped a quarter at a time: one line at a time would move every kept
    // line for each new one.
    if (s.log.size() > kSpLogMax + kSpLogMax / 4)
        s.log.erase(s.log.begin(), s.log.begin() + long(s.log.size() - kSpLogMax));
    std::string_view a, b;
    int n = 0, total = 0;
    // "(n/0)" tells nothing: no total to measure against, so it is only logged.
    if (find_pair(line, a, b)) {
        if (read_count(a, n) && read_count(b, total) && total > 0) {
            s.current = std::min(n, total);
            s.total = total;
            set_fraction(s);
            s.status = "Downloading " + std::to_string(s.current) + "/" + std::to_string(s.total);
        }
        return;
    }
    if (s.total == 0 && find_found(line, a) && read_count(a, total)) s.total = total;
    if (line.find("Skipping") != std::string_view::npos && s.total > 0) {
        s.current = std::min(s.current + 1, s.total);
        set_fraction(s);
        s.status = "Checking " + std::to_string(s.current) + "/" + std::to_string(s.total);
    }
    if (line.find("Finished") != std::string_view::npos) s.finished_seen = true;
}
