// Reading a song for the catalog with as few opens of the file as it takes:
// for a file without ID3 tags, one open serves its container's tags and,
// where the container states it, its length. Internal to the core.
#pragma once
#include <cstdint>
#include <string>

#include "core/decode_open.h"
#include "core/track.h"

// Title, artist, album, genre, track number and year from the open input's
// container tags; false when none could be read.
bool read_container_tags_open(const DecodeInput& in, Track& track);
// estimate_mp3_duration of `path`, using the open input (which it may read
// on, or reopen) where the header readers decline.
uint32_t estimate_duration_open(const std::string& path, DecodeInput& in);
