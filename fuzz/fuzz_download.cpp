// libFuzzer entry for the downloader's readers of spotdl output and of
// pasted links. Not part of the CMake build; build and run by hand:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//     fuzz/fuzz_download.cpp src/download/download_progress.cpp src/download/download_link.cpp \
//     -o fuzz_download
//   ./fuzz_download -max_total_time=60 -max_len=2048
//
// Each input is split at line ends and fed as spotdl's output; the progress
// must stay a fraction and the count within the total.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "download/download_link.h"
#include "download/download_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)sp_valid_url(text);
    SpDownloadState s;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n') continue;
        sp_parse_progress_line(text.substr(start, i - start), s);
        start = i + 1;
        std::lock_guard<std::mutex> lock(s.mu);
        if (!(s.progress >= 0.0f && s.progress <= 1.0f)) std::abort();
        if (s.current < 0 || s.total < 0 || (s.total > 0 && s.current > s.total)) std::abort();
    }
    return 0;
}
