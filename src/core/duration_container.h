// Song lengths that the container states: the demuxer's stream length for
// M4A, Ogg (Vorbis and Opus) and WMA, and a walk over the frame headers of
// raw AAC. No audio is decoded.
#pragma once
#include <cstdint>
#include <string>

#include "core/decode_open.h"
#include "core/duration.h"

// The length the opened container states for its audio stream, less the
// Opus pre-skip the decoder drops. False when it states none, or one that
// cannot be right: zero, or longer than the file could hold at the stream's
// bit rate (the caller then decodes).
bool container_duration_frames(const DecodeInput& in, uint64_t file_bytes, DurationFrames& out);
// The decoded length of a raw AAC (ADTS) stream: the sum of the frames'
// sample counts. An ID3v2 tag before and an ID3v1 or APE tag after the
// frames are allowed; anything else unusual (junk between frames, a cut
// last frame, a change of sample rate) gives false.
bool adts_duration_frames(const std::string& path, DurationFrames& out);
