// Part focus rendered offline, for copies that carry it (exports, saved
// copies, phone cuts): the song decoded a piece at a time, run through the
// same transform as playback, and written as a 32-bit float WAV file for
// ffmpeg to encode.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/part_focus.h"

// Renders src from `in` to `out` seconds (out <= in: to the end) at `rate`
// into `wav`; `seconds` gets the length written. False when the song cannot
// be decoded or the file written (a partial `wav` is removed).
bool focus_render_wav(const std::string& src, const std::string& wav, double in, double out, const FocusMix& mix,
                      int rate = 44100, double* seconds = nullptr);
// The header of a stereo 32-bit float WAV file of `frames` frames at `rate`.
void focus_wav_header(FILE* f, int rate, uint64_t frames);
