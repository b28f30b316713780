// The direct lookup at the synced-lyrics service: one GET with libcurl on a
// detached worker, bounded in time, that writes the answer beside the song.
#include <curl/curl.h>

#include <mutex>
#include <thread>

#include "core/write_new.h"
#include "lyrics/lrc.h"
#include "lyrics/lyrics_lookup.h"

namespace {

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t bytes = size * n;
    if (body->size() + bytes > kLyricsReplyMax) return 0;  // makes curl stop with an error
    body->append(data, bytes);
    return bytes;
}

void curl_init_once() {
    // Not safe to run while another thread uses curl: the frame loop runs it
    // before the first worker starts.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool lyrics_http_get(const std::string& url, std::string& body) {
    curl_init_once();
    body.clear();
    CURL* h = curl_easy_init();
    if (!h) return false;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // No signals: a timeout must not deliver SIGALRM to the player's threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kLyricsHttpTimeout);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kLyricsConnectTimeout);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "LumoraMusic (offline player)");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    // A reply that says its size up front is refused before its body comes.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(kLyricsReplyMax));
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(h);
    // Error pages are no answer, as for the command-line tool.
    return rc == CURLE_OK && status >= 200 && status < 300;
}

bool lrclib_fetch(const LyricsQuery& q, const std::string& api_root, LyricsLookup& shared, uint64_t request) {
    std::string body, lrc;
    if (!lyrics_http_get(lrclib_url(api_root, q), body)) return false;
    // The user has moved on to another song: the answer is dropped.
    if (shared.request.load() != request) return false;
    if (!extract_synced_lrc(body, lrc)) return false;
    if (!state_write_new(lrc_path(q.path), lrc)) return false;
    if (shared.request.load() == request) shared.ready.store(true);
    return true;
}

bool lrclib_fetch_async(const LyricsQuery& q, std::shared_ptr<LyricsLookup> shared, uint64_t request) {
    if (shared->busy.exchange(true)) return false;
    curl_init_once();
    std::string api = lyrics_api_root();
    try {
        std::thread([q, api, shared, request] {
            lrclib_fetch(q, api, *shared, request);
            shared->busy.store(false);
            if (shared->on_done) shared->on_done();
        }).detach();
    } catch (const std::system_error&) {
        shared->busy.store(false);
        return false;
    }
    return true;
}
