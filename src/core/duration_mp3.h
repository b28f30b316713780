// Fast MP3 length: walks the frame headers instead of decoding.
#pragma once
#include <string>

#include "core/duration.h"

// The decoded length of a plain MP3 (one ID3v2 tag or none, then Layer III
// frames of one sample rate back to back, optionally an ID3v1 tag), counting
// frames and applying the LAME encoder delay and padding the way the decoder
// trims them. False for anything unusual (junk between frames, a cut last
// frame, free format, rate changes): the caller then decodes the file.
bool mp3_duration_frames(const std::string& path, DurationFrames& out);

// How far a search for the first frame goes before a file is taken to hold
// none: far beyond any junk a real MP3 carries, far below a preallocated file
// that a download never filled.
constexpr uint64_t kMp3SyncSearchBytes = uint64_t(4) << 20;
// Whether two frames follow each other within the first `limit` bytes after
// the ID3v2 tag. False for a zero-filled file after reading only `limit`.
bool mp3_frames_near_start(const std::string& path, uint64_t limit = kMp3SyncSearchBytes);
