#include "core/duration.h"
#include "core/length_cache.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <sys/stat.h>

#include "core/decode_open.h"
#include "core/duration_container.h"
#include "core/duration_lossless.h"
#include "core/duration_mp3.h"
#include "core/song_read.h"
#include "core/file_names.h"

namespace {

std::atomic<uint64_t> g_measured{0};
std::atomic<uint64_t> g_decoded{0};

// How much a length count reads without finding a packet before it gives
// up on the rest of the file: far beyond any gap in a real song, far below a
// preallocated file that a download never filled.
constexpr int64_t kNoPacketBytes = int64_t(16) << 20;

void guard_reads(DecodeInput& in) {
    in.read_mark = decode_bytes_read(in);
    in.read_limit = kNoPacketBytes;
}

// Formats whose packets map one-to-one onto decoded frames of exactly the
// packet's duration, so counting packets equals decoding them.
bool packets_are_exact(const DecodeInput& in) {
    const char* name = in.fmt->iformat->name;
    AVCodecID id = in.stream()->codecpar->codec_id;
    if (std::strcmp(name, "mp3") == 0) return id == AV_CODEC_ID_MP3;
    if (std::strcmp(name, "flac") == 0) return id == AV_CODEC_ID_FLAC;
    if (std::strcmp(name, "wav") == 0) {
        const AVCodecDescriptor* d = avcodec_descriptor_get(id);
        return d && std::strncmp(d->name, "pcm_", 4) == 0;
    }
    return false;
}

// Mirrors what the decoder does with the skip-samples side data: a start
// skip that may span several packets, and padding cut from one packet's end.
struct SkipState {
    int64_t pending = 0;
};

int64_t kept_samples(const AVPacket* pkt, int64_t n, SkipState& skip) {
    size_t size = 0;
    const uint8_t* side = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
    int64_t pad = 0;
    if (side && size >= 10) {
        skip.pending = AV_RL32(side);
        pad = AV_RL32(side + 4);
    }
    if (skip.pending > 0) {
        if (n <= skip.pending) {
            skip.pending -= n;
            return 0;
        }
        n -= skip.pending;
        skip.pending = 0;
    }
    if (pad > 0 && pad <= n) n -= pad;
    return n;
}

// Sums packet durations; false when a packet lacks one (caller decodes instead).
bool count_packets(DecodeInput& in, DurationFrames& out) {
    AVStream* st = in.stream();
    int rate = st->codecpar->sample_rate;
    if (rate <= 0) return false;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return false;
    SkipState skip;
    int64_t total = 0;
    bool ok = true;
    guard_reads(in);
    while (ok && av_read_frame(in.fmt, pkt) >= 0) {
        if (pkt->stream_index == in.audio) {
            in.read_mark = decode_bytes_read(in);
            if (pkt->duration <= 0 || (pkt->flags & AV_PKT_FLAG_DISCARD) || st->codecpar->sample_rate != rate)
                ok = false;
            else
                total += kept_samples(
                    pkt, av_rescale(pkt->duration, int64_t(st->time_base.num) * rate, st->time_base.den), skip);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok) out = {total, rate};
    return ok;
}

void count_frames(AVCodecContext* ctx, AVFrame* frame, DurationFrames& out) {
    while (avcodec_receive_frame(ctx, frame) >= 0) {
        if (frame->sample_rate > 0 && frame->nb_samples > 0) {
            if (out.rate == 0) out.rate = frame->sample_rate;
            // A rate change mid-stream is counted at the first rate.
            out.frames += av_rescale(frame->nb_samples, out.rate, frame->sample_rate);
        }
        av_frame_unref(frame);
    }
}

bool count_decoded(DecodeInput& in, DurationFrames& out) {
    g_decoded.fetch_add(1, std::memory_order_relaxed);
    AVCodecContext* ctx = decode_codec_open(in);
    if (!ctx) return false;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    out = {};
    guard_reads(in);
    while (pkt && frame && av_read_frame(in.fmt, pkt) >= 0) {
        if (pkt->stream_index == in.audio) in.read_mark = decode_bytes_read(in);
        if (pkt->stream_index == in.audio && avcodec_send_packet(ctx, pkt) >= 0) count_frames(ctx, frame, out);
        av_packet_unref(pkt);
    }
    if (pkt && frame) {
        avcodec_send_packet(ctx, nullptr);
        count_frames(ctx, frame, out);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return out.rate > 0;
}

// The header-only readers, for the types that have one; each declines
// anything it is not sure of.
bool header_frames(const std::string& path, DurationFrames& out) {
    std::string ext = path_ext_lower(path);
    if (ext == ".mp3") return mp3_duration_frames(path, out);
    if (ext == ".flac") return flac_duration_frames(path, out);
    if (ext == ".wav") return wav_duration_frames(path, out);
    if (ext == ".aac") return adts_duration_frames(path, out);
    return false;
}

// Containers whose header states the stream's length exactly: MP4 (the
// media header, edit lists applied), Ogg (the last page's granule) and ASF.
bool states_length(const DecodeInput& in) {
    const char* name = in.fmt->iformat->name;
    return std::strncmp(name, "mov,", 4) == 0 || std::strcmp(name, "ogg") == 0 || std::strcmp(name, "asf") == 0;
}

uint64_t file_bytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

}  // namespace

bool duration_frames_decoded(const std::string& path, DurationFrames& out) {
    DecodeInput in;
    out = {};
    if (!decode_open(path, in, false) || in.audio < 0) return false;
    return count_decoded(in, out);
}

namespace {

// The length from an input already open, once the header readers declined.
bool frames_from_input(const std::string& path, DecodeInput& in, DurationFrames& out) {
    out = {};
    if (in.audio < 0) return false;
    if (states_length(in) && container_duration_frames(in, file_bytes(path), out)) return true;
    out = {};
    if (packets_are_exact(in)) {
        if (count_packets(in, out)) return true;
        // Rewinding is not reliable for every damaged file: reopen instead.
        if (!decode_open(path, in, false) || in.audio < 0) return false;
    }
    return count_decoded(in, out);
}

uint32_t rounded_seconds(bool ok, const DurationFrames& d) {
    if (!ok || d.rate <= 0 || d.frames <= 0) return 0;
    int64_t secs = (d.frames + d.rate / 2) / d.rate;
    return secs > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(secs);
}

// An .mp3 without a frame near its start (a preallocated, zero-filled
// download) is not handed to the decoder, which would read all of it in its
// search for one.
bool no_mp3_frames(const std::string& path) { return path_ext_lower(path) == ".mp3" && !mp3_frames_near_start(path); }

// A length no file of this size can have (a damaged header claiming
// billions of frames) counts as not measured.
uint32_t plausible_or_zero(const std::string& path, uint32_t secs) {
    return secs == 0 || length_plausible(file_bytes(path), secs) ? secs : 0;
}

}  // namespace

bool duration_frames(const std::string& path, DurationFrames& out) {
    g_measured.fetch_add(1, std::memory_order_relaxed);
    out = {};
    if (header_frames(path, out)) return true;
    if (no_mp3_frames(path)) return false;
    DecodeInput in;
    if (!decode_open(path, in, false)) return false;
    return frames_from_input(path, in, out);
}

uint32_t estimate_duration_open(const std::string& path, DecodeInput& in) {
    g_measured.fetch_add(1, std::memory_order_relaxed);
    DurationFrames d;
    if (header_frames(path, d)) return plausible_or_zero(path, rounded_seconds(true, d));
    if (no_mp3_frames(path)) return 0;
    return plausible_or_zero(path, rounded_seconds(frames_from_input(path, in, d), d));
}

uint32_t estimate_mp3_duration(const std::string& path) {
    DurationFrames d;
    bool ok = duration_frames(path, d);
    return plausible_or_zero(path, rounded_seconds(ok, d));
}

uint64_t duration_measure_count() { return g_measured.load(std::memory_order_relaxed); }

uint64_t duration_decode_count() { return g_decoded.load(std::memory_order_relaxed); }
