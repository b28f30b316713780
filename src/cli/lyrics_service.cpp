#include "cli/lyrics_service.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "cli/json.h"
#include "core/child.h"
#include "core/state.h"
#include "lyrics/lyrics_lookup.h"

namespace {
constexpr const char* kCurl = "/usr/bin/curl";
}  // namespace

std::string cli_lyrics_api()
{
    return lyrics_api_root();
}

std::string cli_http_get(const std::string& url, const CliParams& params)
{
    std::vector<std::string> argv = {kCurl, "-sfL", "--max-time", "20",
                                     "-A", "LumoraMusic (offline player)", "-G"};
    for (const auto& [k, v] : params) {
        argv.push_back("--data-urlencode");
        argv.push_back(k + "=" + v);
    }
    argv.push_back(url);
    // curl stops at a size it is told up front; a reply that does not say
    // its size is cut off here, as it arrives.
    argv.insert(argv.begin() + 1, {"--max-filesize", std::to_string(kLyricsReplyMax)});
    ChildCommand cmd;
    cmd.argv = argv;
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Null;
    cmd.out_max = kLyricsReplyMax + 1;
    Child c;
    if (!child_start(cmd, c)) return "";
    while (!child_poll(c)) {
        if (c.out.size() > kLyricsReplyMax) {
            child_kill(c, SIGKILL);
            child_wait(c);
            return "";
        }
        pollfd p{c.out_fd, POLLIN, 0};
        if (c.out_fd < 0 || ::poll(&p, 1, 100) < 0) ::usleep(20000);
    }
    return c.code == 0 && c.out.size() <= kLyricsReplyMax ? c.out : "";
}

std::string cli_lyric_query(const std::string& text, bool is_artist)
{
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == '(' || c == '[') {
            ++depth;
            continue;
        }
        if (c == ')' || c == ']') {
            if (depth > 0) --depth;
            continue;
        }
        if (depth > 0) continue;
        if (is_artist && (c == ',' || c == '/')) break;
        out += c == '_' ? ' ' : c;
    }
    size_t end = out.find_last_not_of(' ');
    out.erase(end == std::string::npos ? 0 : end + 1);
    size_t lead = out.find_first_not_of(' ');
    return lead == std::string::npos ? "" : out.substr(lead);
}

static const std::string* synced_of(const JVal& v)
{
    const JVal* s = v.get("syncedLyrics");
    return s && s->is_str() && !s->str.empty() ? &s->str : nullptr;
}

std::string cli_lrclib(const Track& track, std::string& source)
{
    std::string api = cli_lyrics_api();
    JVal exact = json_parse(cli_http_get(api + "get", {{"artist_name", track.artist},
                                                       {"track_name", track.title},
                                                       {"album_name", track.album},
                                                       {"duration", std::to_string(track.duration)}}));
    if (const std::string* s = synced_of(exact)) {
        source = "lrclib";
        return *s;
    }
    JVal found = json_parse(cli_http_get(api + "search",
                                         {{"artist_name", cli_lyric_query(track.artist, true)},
                                          {"track_name", cli_lyric_query(track.title, false)}}));
    const std::string* best = nullptr;
    double best_diff = 0;
    for (const JVal& c : found.items) {
        const std::string* s = synced_of(c);
        const JVal* d = c.get("duration");
        if (!s || !d) continue;
        double diff = std::fabs(d->num - static_cast<double>(track.duration));
        // The margin keeps 205.01 vs 200 (5.0099999... in binary) out, as 5.01 s must be.
        if (diff < 5.01 - 1e-9 && (!best || diff < best_diff)) {
            best = s;
            best_diff = diff;
        }
    }
    if (!best) return "";
    source = "lrclib-search";
    return *best;
}
