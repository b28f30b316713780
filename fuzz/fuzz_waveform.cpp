// libFuzzer entry for the waveform cache reader. Not part of the CMake build;
// build and run by hand:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//     fuzz/fuzz_waveform.cpp src/audio/waveform_peaks.cpp -o fuzz_waveform
//   ./fuzz_waveform -max_total_time=60 -max_len=4096
//
// A reader that only ever saw a wrong checksum would test little: the input
// gets a correct one appended, and the song and stamp the reader is asked
// for are the ones the input names, so the fuzzer reaches the fields behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/waveform_peaks.h"

namespace {

uint32_t fnv32(const std::string& b) {
    uint32_t h = 2166136261u;
    for (unsigned char c : b) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes = std::string("LMWAVE2\n") + std::string(reinterpret_cast<const char*>(data), size);
    const uint32_t sum = fnv32(bytes);
    bytes.append(reinterpret_cast<const char*>(&sum), 4);
    FileStamp stamp;
    std::string song;
    uint32_t path_len = 0;
    if (size >= 20) {
        std::memcpy(&stamp.size, data, 8);
        std::memcpy(&stamp.mtime_ns, data + 8, 8);
        std::memcpy(&path_len, data + 16, 4);
        if (path_len <= size - 20) song.assign(reinterpret_cast<const char*>(data + 20), path_len);
    }
    WavePeaks peaks;
    const bool ok = wave_decode(bytes, song, stamp, peaks);
    if (ok) {
        if (peaks.per_sec <= 0 || peaks.mm.size() % 2 != 0) std::abort();
        for (int8_t v : peaks.mm)
            if (v < -127) std::abort();
        float lo = 0, hi = 0;
        wave_range(peaks, 0, peaks.length_sec + 1, lo, hi);
        if (lo < -1 || hi > 1) std::abort();
    } else if (!peaks.empty()) {
        std::abort();
    }
    // Damaged as found on disk: never trusted.
    bytes[bytes.size() - 1] ^= 1;
    if (wave_decode(bytes, song, stamp, peaks)) std::abort();
    return 0;
}
