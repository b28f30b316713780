// Case-insensitive matching of typed text against titles, artists and albums
// in any script: Unicode full case folding (utf8proc) of the canonical
// decomposition, so "ΘΆΛΑΣΣΑ" finds "θάλασσα", "STRASSE" finds "Straße" and
// a title whose accents are stored decomposed is found by the same accents
// typed composed. Accents are kept: "cafe" does not find "café".
#pragma once
#include <string>
#include <string_view>

// The folded form of a text: canonically decomposed and case folded, code
// point by code point (Hangul syllables stay whole). Bytes that are not
// valid UTF-8 are kept as they are.
std::string text_fold(std::string_view text);
// True when the folded needle occurs in the folded haystack, neither cutting
// a letter from its accents ("e" is not found in "é"). Both must be folded.
bool text_folded_contains(std::string_view folded_haystack, std::string_view folded_needle);
// text_folded_contains of the folded texts (an empty needle always occurs).
// Safe to call from any thread.
bool text_contains(std::string_view haystack, std::string_view needle);
