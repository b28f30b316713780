// Reading spotdl's progress from its output lines.
#include <algorithm>
#include <charconv>
#include <regex>

#include "download/download_state.h"

namespace {

const std::regex& count_pattern() {
    static const std::regex re(R"(\((\d+)/(\d+)\))", std::regex::optimize);
    return re;
}

const std::regex& found_pattern() {
    static const std::regex re(R"(Found (\d+) songs?)", std::regex::optimize);
    return re;
}

// A count of the output; false when it does not fit an int.
bool read_count(const std::ssub_match& m, int& out) {
    const char* b = &*m.first;
    const char* e = b + m.length();
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

void set_fraction(SpDownloadState& s) {
    s.progress = s.total > 0 ? std::min(1.0f, float(s.current) / float(s.total)) : 0.0f;
}

}  // namespace

void sp_parse_progress_line(const std::string& line, SpDownloadState& s) {
    std::lock_guard<std::mutex> lock(s.mu);
    s.log.push_back(line);
    if (s.log.size() > kSpLogMax) s.log.erase(s.log.begin(), s.log.begin() + long(s.log.size() - kSpLogMax));
    std::smatch m;
    int n = 0, total = 0;
    // "(n/0)" tells nothing: no total to measure against, so it is only logged.
    if (std::regex_search(line, m, count_pattern())) {
        if (read_count(m[1], n) && read_count(m[2], total) && total > 0) {
            s.current = std::min(n, total);
            s.total = total;
            set_fraction(s);
            s.status = "Downloading " + std::to_string(s.current) + "/" + std::to_string(s.total);
        }
        return;
    }
    if (s.total == 0 && std::regex_search(line, m, found_pattern()) && read_count(m[1], total))
        s.total = total;
    if (line.find("Skipping") != std::string::npos && s.total > 0) {
        s.current = std::min(s.current + 1, s.total);
        set_fraction(s);
        s.status = "Checking " + std::to_string(s.current) + "/" + std::to_string(s.total);
    }
    if (line.find("Finished") != std::string::npos) s.finished_seen = true;
}
