#include "core/duration_container.h"

#include <cstring>

#include "core/chunk_reader.h"

namespace {

// How much longer a stated length may be than the bytes can carry at the
// stated bit rate: the nominal rate of a VBR stream is only a guide (a quiet
// Vorbis song can average an eighth of it).
constexpr double kRateSlack = 32.0;
constexpr double kMaxSeconds = 48.0 * 3600.0;

int64_t stream_frames(const AVStream* st, int rate) {
    if (st->duration <= 0 || st->time_base.num <= 0 || st->time_base.den <= 0) return 0;
    return av_rescale(st->duration, int64_t(st->time_base.num) * rate, st->time_base.den);
}

bool plausible(int64_t frames, int rate, int64_t bit_rate, uint64_t file_bytes) {
    if (frames <= 0 || rate <= 0) return false;
    double secs = double(frames) / rate;
    if (secs > kMaxSeconds) return false;
    if (bit_rate <= 0) return true;
    double carried = double(file_bytes) * 8.0 / double(bit_rate);
    return secs <= carried * kRateSlack + 1.0;
}

// ID3v2 tag length at the start of the file (header, body and footer), or 0.
uint64_t id3v2_skip(ChunkReader& r) {
    const unsigned char* h = r.at(0, 10);
    if (!h || std::memcmp(h, "ID3", 3) != 0) return 0;
    uint64_t body =
        uint64_t(h[6] & 0x7F) << 21 | uint64_t(h[7] & 0x7F) << 14 | uint64_t(h[8] & 0x7F) << 7 | uint64_t(h[9] & 0x7F);
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// The bytes from `pos` to the end are a tag that may follow the audio.
bool trailing_tag(ChunkReader& r, uint64_t pos) {
    uint64_t left = r.size() - pos;
    if (left == 0) return true;
    const unsigned char* p = r.at(pos, left >= 8 ? 8 : size_t(left));
    if (!p) return false;
    if (left == 128 && std::memcmp(p, "TAG", 3) == 0) return true;
    return left >= 32 && std::memcmp(p, "APETAGEX", 8) == 0;
}

}  // namespace

bool container_duration_frames(const DecodeInput& in, uint64_t file_bytes, DurationFrames& out) {
    const AVStream* st = in.stream();
    if (!st) return false;
    int rate = st->codecpar->sample_rate;
    int64_t frames = stream_frames(st, rate);
    // The Ogg granule count includes the samples the Opus decoder skips.
    if (st->codecpar->codec_id == AV_CODEC_ID_OPUS) frames -= st->codecpar->initial_padding;
    if (!plausible(frames, rate, st->codecpar->bit_rate, file_bytes)) return false;
    out = {frames, rate};
    return true;
}

bool adts_duration_frames(const std::string& path, DurationFrames& out) {
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
    ChunkReader r(path);
    uint64_t pos = id3v2_skip(r);
    int64_t total = 0;
    int rate = 0;
    while (pos < r.size()) {
        const unsigned char* h = r.at(pos, 7);
        if (!h || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) break;
        int idx = (h[2] >> 2) & 0x0F;
        size_t len = size_t(h[3] & 0x03) << 11 | size_t(h[4]) << 3 | size_t(h[5] >> 5);
        if (idx >= 13 || len < 7 || (rate != 0 && kRates[idx] != rate)) return false;
        if (r.size() - pos < len) return false;  // a cut last frame: the decoder decides
        rate = kRates[idx];
        total += int64_t((h[6] & 0x03) + 1) * 1024;
        pos += len;
    }
    if (rate == 0 || total == 0 || !trailing_tag(r, pos)) return false;
    out = {total, rate};
    return true;
}
