#include "core/decode_stream.h"

#include <algorithm>

#include "core/decode_open.h"

namespace {

// Converts decoded frames to interleaved float at the requested rate and
// channel count. Rebuilt whenever a frame's format changes mid-stream
// (chained Ogg streams, some radio rips).
struct Resampler {
    SwrContext* swr = nullptr;
    int in_rate = 0;
    int in_fmt = -1;
    AVChannelLayout in_layout{};
    std::vector<float> scratch;

    ~Resampler() { reset(); }
    void reset() {
        swr_free(&swr);
        av_channel_layout_uninit(&in_layout);
        in_rate = 0;
        in_fmt = -1;
    }
};

// A frame's layout with a defined channel order (decoders of raw streams may
// report only a channel count).
AVChannelLayout frame_layout(const AVFrame* f) {
    AVChannelLayout l{};
    if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&f->ch_layout))
        av_channel_layout_copy(&l, &f->ch_layout);
    else av_channel_layout_default(&l, std::max(1, f->ch_layout.nb_channels));
    return l;
}

bool same_input(const Resampler& r, const AVFrame* f) {
    if (!r.swr || r.in_rate != f->sample_rate || r.in_fmt != f->format) return false;
    AVChannelLayout l = frame_layout(f);
    bool same = av_channel_layout_compare(&l, &r.in_layout) == 0;
    av_channel_layout_uninit(&l);
    return same;
}

// Mono output is the plain average of the input channels, and mono input
// goes to both stereo channels at full level: FFmpeg's default matrix would
// scale both by 1/sqrt(2), making mono songs quieter than stereo ones.
void set_simple_matrix(SwrContext* swr, int in_ch, int out_ch) {
    std::vector<double> m;
    if (out_ch == 1) {
        m.assign(in_ch, 1.0 / in_ch);
    } else if (in_ch == 1) {
        m.assign(out_ch, 1.0);
    } else {
        return;
    }
    swr_set_matrix(swr, m.data(), in_ch);
}

bool resampler_setup(Resampler& r, const AVFrame* f, int rate, int channels) {
    r.reset();
    r.in_layout = frame_layout(f);
    AVChannelLayout out_layout{};
    av_channel_layout_default(&out_layout, channels);
    int rc = swr_alloc_set_opts2(&r.swr, &out_layout, AV_SAMPLE_FMT_FLT, rate, &r.in_layout,
                                 static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0 || !r.swr) return false;
    set_simple_matrix(r.swr, r.in_layout.nb_channels, channels);
    if (swr_init(r.swr) < 0) {
        r.reset();
        return false;
    }
    r.in_rate = f->sample_rate;
    r.in_fmt = f->format;
    return true;
}

// Appends converted samples; with a null frame, drains what the resampler
// holds. Converting into a reused scratch block and appending avoids
// zero-filling the (large) output first.
void resampler_push(Resampler& r, const AVFrame* f, int channels, std::vector<float>& out) {
    int in_n = f ? f->nb_samples : 0;
    int cap = swr_get_out_samples(r.swr, in_n);
    if (cap <= 0) return;
    r.scratch.resize(static_cast<size_t>(cap) * channels);
    auto* dst = reinterpret_cast<uint8_t*>(r.scratch.data());
    int got = swr_convert(r.swr, &dst, cap, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, in_n);
    if (got > 0) out.insert(out.end(), r.scratch.begin(), r.scratch.begin() + static_cast<size_t>(got) * channels);
}

}  // namespace

struct DecodeStream {
    DecodeInput in;
    AVCodecContext* ctx = nullptr;
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    Resampler rs;
    int rate = 0;
    int channels = 0;
    bool drained = false;
    // After a seek: output frames still to drop, and whether the first
    // decoded frame's timestamp must place the output first.
    int64_t drop = 0;
    bool place = false;
    uint64_t target = 0;

    ~DecodeStream() {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
};

void DecodeStreamDeleter::operator()(DecodeStream* s) const { delete s; }

namespace {

// The output frame at which a decoded frame starts, from its timestamp; -1
// when it has none.
int64_t frame_start(const DecodeStream& s, const AVFrame* f) {
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    if (ts == AV_NOPTS_VALUE) return -1;
    const AVStream* st = s.in.stream();
    int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return av_rescale(ts - start, int64_t(st->time_base.num) * s.rate, st->time_base.den);
}

// Drops the samples before a seek's target from what was just appended at
// `from`; a first frame that starts past the target is preceded by silence.
void after_seek(DecodeStream& s, std::vector<float>& out, size_t from, int64_t at) {
    const size_t ch = size_t(s.channels);
    if (s.place) {
        s.place = false;
        if (at >= 0) s.drop = int64_t(s.target) - at;
        if (s.drop < 0) {
            out.insert(out.begin() + long(from), size_t(-s.drop) * ch, 0.0f);
            s.drop = 0;
        }
    }
    if (s.drop <= 0) return;
    size_t have = (out.size() - from) / ch;
    size_t cut = size_t(std::min<int64_t>(s.drop, int64_t(have)));
    out.erase(out.begin() + long(from), out.begin() + long(from + cut * ch));
    s.drop -= int64_t(cut);
}

void take_frames(DecodeStream& s, std::vector<float>& out) {
    while (avcodec_receive_frame(s.ctx, s.frame) >= 0) {
        const AVFrame* f = s.frame;
        if (f->nb_samples > 0 && f->sample_rate > 0) {
            size_t from = out.size();
            int64_t at = s.place ? frame_start(s, f) : -1;
            if (!same_input(s.rs, f)) {
                if (s.rs.swr) resampler_push(s.rs, nullptr, s.channels, out);
                if (!resampler_setup(s.rs, f, s.rate, s.channels)) {
                    av_frame_unref(s.frame);
                    continue;
                }
            }
            resampler_push(s.rs, f, s.channels, out);
            if (s.place || s.drop > 0) after_seek(s, out, from, at);
        }
        av_frame_unref(s.frame);
    }
}

}  // namespace

DecodeStreamPtr decode_stream_open(const std::string& path, int rate, int channels) {
    if (rate <= 0 || channels < 1 || channels > 2) return nullptr;
    DecodeStreamPtr s(new DecodeStream);
    if (!decode_open(path, s->in, false) || s->in.audio < 0) return nullptr;
    s->ctx = decode_codec_open(s->in);
    s->pkt = av_packet_alloc();
    s->frame = av_frame_alloc();
    if (!s->ctx || !s->pkt || !s->frame) return nullptr;
    s->rate = rate;
    s->channels = channels;
    return s;
}

bool decode_stream_next(DecodeStream& s, std::vector<float>& out) {
    if (s.drained) return false;
    while (av_read_frame(s.in.fmt, s.pkt) >= 0) {
        bool mine = s.pkt->stream_index == s.in.audio;
        // A damaged packet is skipped; the rest of the song still plays.
        if (mine && avcodec_send_packet(s.ctx, s.pkt) >= 0) take_frames(s, out);
        av_packet_unref(s.pkt);
        if (mine) return true;
    }
    avcodec_send_packet(s.ctx, nullptr);
    take_frames(s, out);
    if (s.rs.swr) {
        size_t from = out.size();
        resampler_push(s.rs, nullptr, s.channels, out);
        if (s.drop > 0) after_seek(s, out, from, -1);
    }
    s.drained = true;
    return true;
}

double decode_stream_length_hint(const DecodeStream& s) {
    const AVStream* st = s.in.stream();
    if (st->duration > 0 && st->time_base.den > 0)
        return static_cast<double>(st->duration) * st->time_base.num / st->time_base.den;
    if (s.in.fmt->duration > 0) return static_cast<double>(s.in.fmt->duration) / AV_TIME_BASE;
    return 0.0;
}

bool decode_stream_seek(DecodeStream& s, uint64_t frame) {
    const AVStream* st = s.in.stream();
    int64_t ts = av_rescale(int64_t(frame), st->time_base.den, int64_t(st->time_base.num) * s.rate);
    if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
    bool sought = av_seek_frame(s.in.fmt, s.in.audio, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    if (!sought && av_seek_frame(s.in.fmt, s.in.audio, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) < 0) return false;
    avcodec_flush_buffers(s.ctx);
    s.rs.reset();
    s.drained = false;
    s.target = frame;
    s.place = sought;
    s.drop = sought ? 0 : int64_t(frame);
    return true;
}
