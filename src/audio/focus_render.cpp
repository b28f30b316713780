/*
 * Renders part focus offline into a stereo 32-bit float WAV file. focus_render_wav decodes the
 * song in chunks from `in` to `out` and feeds them through focus_process with the mix snapped at
 * once, so no gain ramps in. It drops the transform's latency from the start and pushes the tail
 * out with silence. It then seeks back and rewrites the header, first written with zero frames,
 * with the count actually written.
 */
#include "audio/focus_render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/decode_stream.h"

void focus_wav_header(FILE* f, int rate, uint64_t frames) {
    // Eight bytes a frame (two floats), clamped so that the RIFF size 36 + bytes still fits in 32
    // bits.
    const uint32_t bytes = uint32_t(std::min<uint64_t>(frames * 8, 0xFFFFFFFFull - 36));
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(uint32_t(rate));
    // Byte rate is rate × 8, block align 8 bytes, 32 bits a sample.
    u32(uint32_t(rate) * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
}

bool focus_render_wav(const std::string& src, const std::string& wav, double in, double out, const FocusMix& mix,
                      int rate, double* seconds) {
    DecodeStreamPtr ds = decode_stream_open(src, rate, 2);
    if (!ds) return false;
    const uint64_t first = uint64_t(std::max(0.0, in) * rate);
    // With out <= in, `last` is UINT64_MAX, so `last - first` stays huge and only the end of the
    // decode stops the loop.
    const uint64_t last = out > in ? uint64_t(out * rate) : UINT64_MAX;
    if (first > 0 && !decode_stream_seek(*ds, first)) return false;
    FILE* f = std::fopen(wav.c_str(), "wb");
    if (!f) return false;
    focus_wav_header(f, rate, 0);

    FocusState st;
    focus_init(st, rate);
    focus_set(st, mix);
    focus_snap(st);
    const uint64_t lat = uint64_t(focus_latency(st));
    // The transform answers each frame fed with one out, delayed by `lat`. Example: with lat 4096
    // and chunks of 1024, the first four chunks' output is dropped entirely.
    uint64_t fed = 0, written = 0, skip = lat;  // the first `lat` frames out are the silence before
    std::vector<float> chunk, buf;
    bool ok = true;
    auto put = [&](const float* p, size_t frames) {
        buf.resize(2 * frames);
        focus_process(st, p, buf.data(), frames);
        const size_t drop = size_t(std::min<uint64_t>(skip, frames));
        skip -= drop;
        const size_t keep = frames - drop;
        if (keep > 0 && std::fwrite(buf.data() + 2 * drop, sizeof(float), 2 * keep, f) != 2 * keep) ok = false;
        written += keep;
    };
    while (ok && fed < last - first) {
        chunk.clear();
        if (!decode_stream_next(*ds, chunk)) break;
        size_t frames = chunk.size() / 2;
        // Trims the final chunk so no more than `last - first` frames are fed.
        frames = size_t(std::min<uint64_t>(frames, last - first - fed));
        put(chunk.data(), frames);
        fed += frames;
    }
    // Push the last frames out of the transform.
    std::vector<float> silence(2 * 1024, 0.0f);
    while (ok && written < fed) put(silence.data(), size_t(std::min<uint64_t>(1024, fed - written)));
    if (ok) {
        ok = std::fseek(f, 0, SEEK_SET) == 0;
        if (ok) focus_wav_header(f, rate, written);
    }
    // fclose runs even after a failure; an empty result counts as failure too, and the file is
    // removed.
    ok = std::fclose(f) == 0 && ok && written > 0;
    if (!ok) ::unlink(wav.c_str());
    if (ok && seconds) *seconds = double(written) / rate;
    return ok;
}
