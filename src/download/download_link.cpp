#include "download/download_link.h"

#include <regex>

namespace {

const std::regex& link_pattern() {
    // The id ends the link or is followed by a query, a fragment or a slash,
    // so "track/abc.example.net" is not taken for track "abc".
    static const std::regex re(
        R"(^https://open\.spotify\.com/(intl-[a-zA-Z]{2}(-[a-zA-Z]{2,4})?/)?(playlist|album|track)/[a-zA-Z0-9]+([?#/].*)?$)",
        std::regex::ECMAScript | std::regex::optimize);
    return re;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string sp_trim_link(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

bool sp_valid_url(const std::string& text) {
    std::string link = sp_trim_link(text);
    // Inside a link nothing may break the line: it reaches spotdl as one argument.
    for (char c : link)
        if (blank(c) || static_cast<unsigned char>(c) < 0x20) return false;
    return std::regex_match(link, link_pattern());
}
