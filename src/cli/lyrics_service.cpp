/*
 * Fetches synced lyrics for a track from an online lyrics service by running curl as a child
 * process. cli_http_fetch builds the curl command, collects its output under a size cap and
 * returns curl's exit status, which cli_http_why turns into a reason. cli_lrclib tries the exact
 * get request first, then a search with names cleaned by cli_lyric_query, and picks the entry
 * closest in duration; on failure it adds one reason line per request to `why`.
 */
#include "cli/lyrics_service.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/json.h"
#include "core/child.h"
#include "core/state.h"
#include "lyrics/lyrics_lookup.h"

namespace {
constexpr const char* kCurl = "/usr/bin/curl";
}  // namespace

std::string cli_lyrics_api() { return lyrics_api_root(); }

// curl's own exit status for a reply over --max-filesize.
constexpr int kCurlTooLarge = 63;

int cli_http_fetch(const std::string& url, const CliParams& params, std::string& body) {
    ChildCommand cmd;
    // -G turns each --data-urlencode pair into the query string of a GET, and -f makes an HTTP
    // error status end curl with a nonzero exit instead of handing back the error page as the
    // body.
    cmd.argv = {kCurl, "-sfL", "--max-time", "20", "-A", "LumoraMusic (offline player)", "-G"};
    for (const auto& [k, v] : params) {
        cmd.argv.push_back("--data-urlencode");
        cmd.argv.push_back(k + "=" + v);
    }
    cmd.argv.push_back(url);
    // curl stops at a size it is told up front; a reply that does not say
    // its size is cut off here, as it arrives.
    cmd.argv.insert(cmd.argv.begin() + 1, {"--max-filesize", std::to_string(kLyricsReplyMax)});
    cmd.out = ChildOut::Pipe;
    cmd.err = ChildOut::Null;
    // One byte past the limit is allowed so the checks below, which test for more than
    // kLyricsReplyMax, can detect an oversized reply.
    cmd.out_max = kLyricsReplyMax + 1;
    Child c;
    if (!child_start(cmd, c)) return -1;
    // The output is checked on every pass, so an endless reply is killed as soon as it passes the
    // limit rather than when curl gives up.
    while (!child_poll(c)) {
        if (c.out.size() > kLyricsReplyMax) {
            child_kill(c, SIGKILL);
            child_wait(c);
            return kCurlTooLarge;
        }
        pollfd p{c.out_fd, POLLIN, 0};
        // Waits up to 100 ms for more output; with no pipe or a failed poll it sleeps 20 ms
        // instead, so the loop does not spin.
        if (c.out_fd < 0 || ::poll(&p, 1, 100) < 0) ::usleep(20000);
    }
    if (c.code == 0 && c.out.size() > kLyricsReplyMax) return kCurlTooLarge;
    body = std::move(c.out);
    return c.code;
}

std::string cli_http_get(const std::string& url, const CliParams& params) {
    std::string body;
    return cli_http_fetch(url, params, body) == 0 ? body : "";
}

std::string cli_http_why(int status) {
    // curl's documented exit codes for what a user can act on.
    switch (status) {
    case -1: return std::string("the HTTP client ") + kCurl + " could not be started";
    case 0: return "answered";
    case 5:
    case 6: return "the service's host could not be found (offline?)";
    case 7: return "could not connect to the service";
    case 22: return "the service answered with an HTTP error status";
    case 28: return "no answer within 20 s";
    case kCurlTooLarge: return "the answer was larger than any lyrics (over 1 MB)";
    case 35:
    case 51:
    case 58:
    case 60:
    case 77: return "the secure connection failed (curl exit " + std::to_string(status) + ")";
    default: return "the request failed (curl exit " + std::to_string(status) + ")";
    }
}

// Drops text inside round or square brackets, counting nesting, so "a (b [c]) d" keeps "a  d"; a
// stray closer is skipped, while an unclosed opener drops the rest. For an artist, reading stops
// at the first comma or slash outside brackets, so "A_B, C" gives "A B".
std::string cli_lyric_query(const std::string& text, bool is_artist) {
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

// Points into v's own string, so the result is valid only while v lives.
static const std::string* synced_of(const JVal& v) {
    const JVal* s = v.get("syncedLyrics");
    return s && s->is_str() && !s->str.empty() ? &s->str : nullptr;
}

namespace {

// Why an exact answer held no synced lyrics.
std::string exact_why(int status, const std::string& body) {
    if (status != 0) return cli_http_why(status);
    JVal v = json_parse(body);
    if (v.kind != JVal::Obj) return "the answer was not a song record";
    const JVal* inst = v.get("instrumental");
    if (inst && inst->kind == JVal::Bool && inst->num != 0) return "the song is marked instrumental";
    const JVal* plain = v.get("plainLyrics");
    if (plain && plain->is_str() && !plain->str.empty()) return "found, but only with unsynced lyrics";
    return "found, but without synced lyrics";
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", s);
    return buf;
}

}  // namespace

std::string cli_lrclib(const Track& track, std::string& source, CliWhy* why) {
    std::string api = cli_lyrics_api();
    std::string body;
    int status = cli_http_fetch(api + "get",
                                {{"artist_name", track.artist},
                                 {"track_name", track.title},
                                 {"album_name", track.album},
                                 {"duration", std::to_string(track.duration)}},
                                body);
    JVal exact = json_parse(status == 0 ? body : "");
    if (const std::string* s = synced_of(exact)) {
        source = "lrclib";
        return *s;
    }
    if (why) why->push_back("lrclib: " + exact_why(status, body));
    std::string artist = cli_lyric_query(track.artist, true);
    std::string title = cli_lyric_query(track.title, false);
    // body is reused; a failed fetch returns before assigning it, so it may still hold the first
    // reply, and only a zero status lets it be parsed.
    status = cli_http_fetch(api + "search", {{"artist_name", artist}, {"track_name", title}}, body);
    JVal found = json_parse(status == 0 ? body : "");
    const std::string* best = nullptr;
    double best_diff = 0, nearest = -1;
    size_t synced = 0;
    // Of the entries with synced lyrics and a duration, the smallest gap under 5.01 s wins, the
    // earliest on ties. For a 200 s song, entries at 203, 198 and 207 s give gaps 3, 2 and 7, so
    // the 198 s entry is taken and nearest is 2.
    for (const JVal& c : found.items) {
        const std::string* s = synced_of(c);
        const JVal* d = c.get("duration");
        if (!s || !d) continue;
        ++synced;
        double diff = std::fabs(d->num - static_cast<double>(track.duration));
        if (nearest < 0 || diff < nearest) nearest = diff;
        // The margin keeps 205.01 vs 200 (5.0099999... in binary) out, as 5.01 s must be.
        if (diff < 5.01 - 1e-9 && (!best || diff < best_diff)) {
            best = s;
            best_diff = diff;
        }
    }
    if (best) {
        source = "lrclib-search";
        return *best;
    }
    if (why) {
        std::string searched = "\"" + title + "\" by \"" + artist + "\"";
        std::string r;
        if (status != 0) r = cli_http_why(status);
        else if (!found.is_arr()) r = "the answer was not a list";
        else if (found.items.empty()) r = "nothing found for " + searched;
        else if (synced == 0)
            r = std::to_string(found.items.size()) + " found for " + searched + ", none with synced lyrics";
        else
            r = std::to_string(synced) + " with synced lyrics for " + searched + ", none within 5 s of the song's " +
                std::to_string(track.duration) + " s (the nearest is " + seconds_text(nearest) + " off)";
        why->push_back("lrclib-search: " + r);
    }
    return "";
}
