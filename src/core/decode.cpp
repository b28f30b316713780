#include "core/decode.h"

#include "core/decode_open.h"
#include "core/decode_stream.h"

namespace {

// Room for the whole song up front, so a long file is not copied while it
// grows. The stream's own length is known without probing for most types.
void reserve_for(const DecodeStream& s, int rate, int channels, std::vector<float>& out) {
    double secs = decode_stream_length_hint(s);
    if (secs <= 0 || secs > 4 * 3600) return;
    out.reserve(static_cast<size_t>((secs * 1.01 + 1) * rate) * channels);
}

}  // namespace

bool decode_audio(const std::string& path, int rate, int channels, std::vector<float>& out,
                  const std::atomic<bool>* cancel) {
    out.clear();
    DecodeStreamPtr s = decode_stream_open(path, rate, channels);
    if (!s) return false;
    reserve_for(*s, rate, channels, out);
    bool ok = true;
    while (ok && decode_stream_next(*s, out))
        if (cancel && cancel->load(std::memory_order_relaxed)) ok = false;
    // A file that opens but yields no samples (a stray header, zeros) has no audio.
    if (!ok || out.empty()) {
        out.clear();
        return false;
    }
    return true;
}

bool decode_probe(const std::string& path, float& estimate_sec) {
    estimate_sec = 0.0f;
    DecodeInput in;
    if (!decode_open(path, in, true) || in.audio < 0) return false;
    if (!avcodec_find_decoder(in.stream()->codecpar->codec_id)) return false;
    if (in.fmt->duration > 0) estimate_sec = float(double(in.fmt->duration) / AV_TIME_BASE);
    return true;
}
