// The online synced-lyrics service, reached through the system's curl.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/track.h"

using CliParams = std::vector<std::pair<std::string, std::string>>;

// The service's API root (ends in "/api/"); $LUMORA_LYRICS_API overrides it.
std::string cli_lyrics_api();
// Body of a GET of url with the parameters URL-encoded; "" on any failure.
std::string cli_http_get(const std::string& url, const CliParams& params);
// The same GET, with the HTTP client's exit status (0 on success, -1 when it
// could not be started); `body` holds what it wrote.
int cli_http_fetch(const std::string& url, const CliParams& params, std::string& body);
// Says why a request ended with this exit status of the HTTP client.
std::string cli_http_why(int status);
// Cleans an artist or title for the search request.
std::string cli_lyric_query(const std::string& text, bool is_artist);
// Why each request of cli_lrclib gave nothing, as "source: reason" lines.
using CliWhy = std::vector<std::string>;
// Synced lyrics of a song by exact lookup, then search; sets source to
// "lrclib" or "lrclib-search". "" when the service has none; then `why`,
// when given, says what each request got.
std::string cli_lrclib(const Track& track, std::string& source, CliWhy* why = nullptr);
