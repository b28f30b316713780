/*
 * Opens a media file through libavformat into a DecodeInput, takes its first audio stream and
 * builds a decoder for that stream. decode_open points the interrupt callback at the DecodeInput
 * itself, so that object must stay at one address while its input is open. The callback compares
 * decode_bytes_read with read_mark and read_limit. decode_codec_open needs a decode_open that
 * found audio first.
 */
#include "core/decode_open.h"

#include <mutex>

DecodeInput::~DecodeInput() {
    if (fmt) avformat_close_input(&fmt);
}

void decode_quiet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_lib_ok()) av_log_set_level(AV_LOG_QUIET);
    });
}

bool decode_open(const std::string& path, DecodeInput& in, bool stream_info) {
    in.audio = -1;
    if (!av_lib_ok()) return false;
    decode_quiet();
    // Reusing a DecodeInput closes its earlier input and clears the read bound, so a bound left by
    // an earlier count cannot interrupt this open.
    if (in.fmt) avformat_close_input(&in.fmt);
    in.read_mark = 0;
    in.read_limit = 0;
    in.fmt = avformat_alloc_context();
    if (!in.fmt) return false;
    // Checked by libavformat before each read of the file.
    in.fmt->interrupt_callback.callback = [](void* opaque) -> int {
        const DecodeInput& d = *static_cast<const DecodeInput*>(opaque);
        // For example, with read_mark 1000 and read_limit 16 MiB, reads stop once the position
        // passes 1000 + 16 MiB; a limit of 0 never stops them.
        return d.read_limit > 0 && decode_bytes_read(d) - d.read_mark > d.read_limit;
    };
    in.fmt->interrupt_callback.opaque = &in;
    if (avformat_open_input(&in.fmt, path.c_str(), nullptr, nullptr) < 0) {
        // libavformat frees the context when opening fails, so the pointer is cleared to keep the
        // destructor from closing it a second time.
        in.fmt = nullptr;
        return false;
    }
    if (stream_info && avformat_find_stream_info(in.fmt, nullptr) < 0) return false;
    // Cover pictures of MP3/FLAC/M4A are video streams with the attached-pic
    // disposition; the audio is what we want here.
    for (unsigned i = 0; i < in.fmt->nb_streams; ++i) {
        const AVStream* st = in.fmt->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        in.audio = static_cast<int>(i);
        break;
    }
    return true;
}

AVCodecContext* decode_codec_open(const DecodeInput& in) {
    AVStream* st = in.stream();
    if (!st) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
    return ctx;
}

int64_t decode_bytes_read(const DecodeInput& in) { return in.fmt && in.fmt->pb ? in.fmt->pb->pos : 0; }
