#include "audio/player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "audio/player_store.h"
#include "core/decode.h"

namespace {

constexpr uint32_t kRampMs = 12;

SDL_AudioDeviceID player_open_device(int& rate, void* self, SDL_AudioCallback cb) {
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = cb;
    want.userdata = self;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev != 0) rate = have.freq;
    return dev;
}

}  // namespace

Player::Player() = default;

Player::~Player() { shutdown(); }

void Player::callback(void* self, uint8_t* stream, int len) {
    auto* p = static_cast<Player*>(self);
    int frames = len / int(sizeof(float) * 2);
    bool ended = false;
    {
        std::lock_guard<std::mutex> g(p->mu_);
        if (p->mix_) {
            bool was = p->mix_->at_end;
            mix_render(*p->mix_, reinterpret_cast<float*>(stream), frames);
            ended = !was && p->mix_->at_end;
        } else {
            SDL_memset(stream, 0, size_t(len));
        }
    }
    // The next song should not wait for an idle loop's timeout.
    if (ended && p->on_ready) p->on_ready();
}

bool Player::init() {
    if (started_) return true;
    // The audio subsystem may fail for want of any driver; the dummy driver
    // always exists and keeps real-time pacing, so playback logic still runs.
    bool sys = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (sys) device_ = player_open_device(rate_, this, &Player::callback);
    if (device_ == 0) {
        std::string why = SDL_GetError();
        if (sys) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (SDL_AudioInit("dummy") != 0) return false;
        dummy_ = true;
        device_ = player_open_device(rate_, this, &Player::callback);
        if (device_ == 0) {
            SDL_AudioQuit();
            dummy_ = false;
            return false;
        }
        note_ = "No audio device: playing silently";
        std::fprintf(stderr, "lumora-music: no audio device (%s); using the dummy driver\n",
                     why.c_str());
    }
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
    return true;
}

bool Player::init_manual(int rate) {
    if (started_ || rate <= 0) return false;
    rate_ = rate;
    started_ = true;
    return true;
}

void Player::shutdown() {
    stop();
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        if (dummy_) SDL_AudioQuit();
        else SDL_QuitSubSystem(SDL_INIT_AUDIO);
        dummy_ = false;
    }
    started_ = false;
}

bool Player::load(const std::string& path) {
    stop();
    if (!started_) return false;
    float estimate = 0.0f;
    if (!decode_probe(path, estimate)) return false;
    auto sound = std::make_shared<MixSound>();
    sound->estimate_sec = estimate;
    sound->rate = rate_;
    // The store decodes on its own worker; the song sounds as soon as its
    // first packet is decoded. A song replaced mid-decode is cancelled and
    // freed by the worker itself.
    sound->source = std::make_shared<SampleStore>(path, rate_, store_window_for(estimate, rate_), on_ready);
    std::lock_guard<std::mutex> g(mu_);
    mix_ = std::move(sound);
    return true;
}

void Player::stop() {
    std::shared_ptr<MixSound> old;
    {
        std::lock_guard<std::mutex> g(mu_);
        old.swap(mix_);
    }
    playing = false;
    span_ = PlaySpan{};
}

void Player::play() {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_) return;
    mix_->stop_after_fade = false;
    mix_set_fade(*mix_, -1.0f, 1.0f, mix_ms_frames(kRampMs, rate_));
    mix_->running = true;
    playing = true;
}

void Player::pause() {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_) return;
    float probe[2];
    if (mix_->running && mix_->source->read(mix_->cursor, probe, 1) == 0) {
        mix_->running = false;  // nothing to sound at the cursor yet: no ramp needed
    } else if (mix_->running) {
        mix_set_fade(*mix_, -1.0f, 0.0f, mix_ms_frames(kRampMs, rate_));
        mix_->stop_after_fade = true;
    }
    playing = false;
}

void Player::seek(float seconds) {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_) return;
    float f = seconds * float(rate_);
    uint64_t frame = f > 0.0f ? uint64_t(f) : 0;
    int64_t total = mix_total(*mix_);
    if (total >= 0 && frame > uint64_t(total)) frame = uint64_t(total);
    mix_->cursor = frame;
    mix_->at_end = false;
    mix_->source->want(frame);
}

float Player::position_sec() const {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_ || rate_ <= 0) return 0.0f;
    return float(double(mix_->cursor) / rate_);
}

float Player::duration_sec() const {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_ || rate_ <= 0) return 0.0f;
    int64_t total = mix_total(*mix_);
    if (total < 0) return mix_->estimate_sec;
    return float(double(total) / rate_);
}

bool Player::finished() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ && playing && mix_->at_end;
}

void Player::fade(float from, float to, uint32_t ms) {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_) return;
    mix_set_fade(*mix_, from, to, mix_ms_frames(ms, rate_));
}

float Player::fade_volume() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ ? mix_level(*mix_) : 1.0f;
}

void Player::set_span(const PlaySpan& span) {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_) return;
    span_ = span;
    MixSound& m = *mix_;
    const bool on = span.out > 0 && (!span.loop || span.in < span.out);
    m.span_out = on ? std::max<uint64_t>(1, uint64_t(double(span.out) * rate_)) : 0;
    m.span_in = on && span.loop && span.in > 0 ? uint64_t(double(span.in) * rate_) : 0;
    m.span_loop = on && span.loop;
    m.span_fade_in = mix_ms_frames(span.fade_in_ms, rate_);
    m.span_fade_out = mix_ms_frames(span.fade_out_ms, rate_);
}

bool Player::ready() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ && mix_total(*mix_) >= 0 && !mix_->source->failed();
}

bool Player::decode_failed() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ && mix_->source->failed();
}

void Player::pull(float* out, int frames) {
    if (device_ != 0) return;
    std::lock_guard<std::mutex> g(mu_);
    if (mix_) {
        mix_render(*mix_, out, frames);
    } else {
        std::fill(out, out + 2 * frames, 0.0f);
    }
}
