// Song length from the audio itself.
#pragma once
#include <cstdint>
#include <string>

// Decoded length of any catalog audio file, rounded to the nearest second;
// 0 when the file cannot be opened or holds no audio. (The name is historical:
// it serves every type the decoder opens.)
uint32_t estimate_mp3_duration(const std::string& path);

// A length in sample frames at the stream's own sample rate.
struct DurationFrames {
    int64_t frames = 0;
    int rate = 0;
};

// The length, read without decoding wherever the file states it. MP3 (a walk
// over the frame headers), FLAC, PCM WAV (their headers) and raw AAC (a walk
// over the ADTS headers) give the decoder's own count. M4A, Ogg, Opus and
// WMA give their container's stated length, which may differ from the
// decoded count by a codec frame or two. Any file those readers decline is
// decoded (FLAC and WAV by counting demuxed packets). False when unopenable
// or without audio.
bool duration_frames(const std::string& path, DurationFrames& out);
// The same length, always by decoding every packet.
bool duration_frames_decoded(const std::string& path, DurationFrames& out);

// Since the program started: lengths measured (duration_frames calls), and
// how many of them had to decode the whole file. Read by the trace and tests.
uint64_t duration_measure_count();
uint64_t duration_decode_count();
