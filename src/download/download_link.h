// Which links the downloader takes: a Spotify playlist, album or track on
// the web player's host, optionally under a regional "/intl-xx/" segment.
#pragma once
#include <string>

// The link without the blanks and line ends a paste brings along.
std::string sp_trim_link(const std::string& text);
// True for an accepted link (after sp_trim_link): https, the web player's
// host, then /playlist/, /album/ or /track/ and an id, then nothing, or a
// query, fragment or further path.
bool sp_valid_url(const std::string& text);
