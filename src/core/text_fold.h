// Case-insensitive matching of typed text against titles, artists and albums
// in any script: Unicode case folding (utf8proc) of the canonical composed
// form, so "ΘΆΛΑΣΣΑ" finds "θάλασσα", "STRASSE" finds "Straße" and a title
// whose accents are stored decomposed is found by the same accents typed.
// Accents are kept: "cafe" does not find "café".
#pragma once
#include <string>
#include <string_view>

// The folded form of a text. Bytes that are not valid UTF-8 make the whole
// text fall back to lower-casing ASCII letters only, byte by byte.
std::string text_fold(std::string_view text);
// True when the folded needle occurs in the folded haystack (an empty needle
// always does). Safe to call from any thread.
bool text_contains(std::string_view haystack, std::string_view needle);
