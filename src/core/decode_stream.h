// A file decoded a piece at a time: the whole-file decoder and the player's
// streaming store share it, so both give the same samples.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct DecodeStream;

struct DecodeStreamDeleter {
    void operator()(DecodeStream* s) const;
};
using DecodeStreamPtr = std::unique_ptr<DecodeStream, DecodeStreamDeleter>;

// Opens `path` for decoding to interleaved float at `rate` Hz with `channels`
// channels (1 = mono mix, 2 = stereo). Null when the file cannot be opened,
// has no audio stream or no decoder for it.
DecodeStreamPtr decode_stream_open(const std::string& path, int rate, int channels);
// Appends the samples of the next packet (none for a damaged packet, which is
// skipped); at the end of the file, what the decoder and resampler still hold.
// False once everything has been delivered.
bool decode_stream_next(DecodeStream& s, std::vector<float>& out);
// The stream's own length in seconds when the container states one, else 0.
double decode_stream_length_hint(const DecodeStream& s);
// Restarts output at sample frame `frame` (of the output rate): seeks the
// container to a point at or before it and drops what comes before, placing
// samples by the container's timestamps. A file that cannot seek restarts
// from its start and decodes up to the frame. False when that fails too.
bool decode_stream_seek(DecodeStream& s, uint64_t frame);
