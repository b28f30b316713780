// What the mixer plays from: stereo frames at the engine rate, read by
// position. The decoded-sample store is one; anything that reshapes the
// sound (a time-stretcher) can sit between it and the mixer.
#pragma once
#include <cstddef>
#include <cstdint>

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Copies up to n interleaved stereo frames from `frame` into out; the
    // number copied, 0 when that frame is not decoded (yet). Audio thread.
    virtual size_t read(uint64_t frame, float* out, size_t n) = 0;
    // The song's length in frames once its end has been decoded, else -1.
    virtual int64_t total() const = 0;
    // The song could not be decoded at all.
    virtual bool failed() const = 0;
    // Where the mixer plays now (after each block and on a seek), so the
    // source can decode around it.
    virtual void want(uint64_t frame) = 0;
    // A stretch to hold on to whatever else is freed (the start of a loop,
    // so that each pass starts without waiting); from == to keeps nothing.
    virtual void keep(uint64_t /*from*/, uint64_t /*to*/) {}
};
