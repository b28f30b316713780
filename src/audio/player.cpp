/*
 * Plays one song through SDL: the device callback, or pull when no device is open, locks the
 * mutex, renders the song through the mix or the stretcher, lays the click track and any count-in
 * over it, then applies the output gain. Most control calls take the same mutex and change the
 * shared MixSound, stretch, click and focus states. init or init_manual must succeed before load,
 * which wraps the song's sample store in a FocusSource reading through the focus state. A looping
 * pass with a count-in holds at its end until the bar is counted, then the stretcher restarts from
 * In.
 */
#include "audio/player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "audio/player_click.h"
#include "audio/player_focus.h"
#include "audio/player_store.h"
#include "audio/player_stretch.h"
#include "core/decode.h"
#include "core/practice.h"

namespace {

// Length of the fade-in that play starts and the fade-out that pause starts.
constexpr uint32_t kRampMs = 12;

// SDL may grant another rate than 44.1 kHz (frequency change allowed); the granted one is written
// back so every stage is built at the device's real rate. On failure `rate` is left as it was.
SDL_AudioDeviceID player_open_device(int& rate, void* self, SDL_AudioCallback cb) {
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = cb;
    want.userdata = self;
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev != 0) rate = have.freq;
    return dev;
}

}  // namespace

Player::Player()
    : stretch_(std::make_unique<StretchState>()),
      click_(std::make_unique<ClickState>()),
      focus_(std::make_unique<FocusState>()) {}

Player::~Player() { shutdown(); }

// With the stretcher engaged the mix reaching its end is not enough: the stretcher's pending
// output must also have drained, or the song's tail would be cut.
bool Player::done_locked() const {
    if (!mix_ || !mix_->at_end) return false;
    return !stretch_->engaged || stretch_drained(*stretch_);
}

// With the stretcher engaged its own account of the heard frame replaces the mix cursor.
uint64_t Player::heard_locked() const {
    return stretch_->engaged ? stretch_heard_frame(*stretch_, *mix_) : mix_->cursor;
}

// The song's part of a block, with the click track over it; a loop pass
// that reached its end waits here for its count-in.
size_t Player::render_song_locked(float* out, size_t n) {
    // Small steps, so that each step holds at most one beat and the heard
    // position is fresh for the click placed in it.
    constexpr size_t kStep = 256;
    // Returns the frames rendered, which is fewer than n only when a count-in started partway
    // through the block.
    size_t off = 0;
    for (; off < n && !click_->counting; off += std::min(kStep, n - off)) {
        const size_t m = std::min(kStep, n - off);
        // The heard positions before and after each step bracket it, so click_track_render places
        // exactly the beats that fall inside.
        const uint64_t from = heard_locked();
        if (stretch_->engaged) stretch_render(*stretch_, *mix_, out + 2 * off, int(m));
        else mix_render(*mix_, out + 2 * off, int(m));
        click_track_render(*click_, out + 2 * off, m, from, heard_locked(), mix_->span_in);
        // Once the mix holds at the loop's end and any stretched tail has drained, the count-in
        // begins at the practice speed and the loop exits on the next check.
        if (mix_->held && (!stretch_->engaged || stretch_drained(*stretch_)))
            click_countin_start(*click_, speed_pct_ / 100.0);
    }
    return off;
}

// Returns true only on the block where done turns from false to true, so on_ready fires once per
// ending.
bool Player::render_locked(float* out, int frames) {
    const size_t n = size_t(std::max(frames, 0));
    // Zeroed first: every stage mixes onto silence, and frames left unrendered after a break stay
    // silent.
    std::fill(out, out + 2 * n, 0.0f);
    if (!mix_) return false;
    bool was = done_locked();
    ClickState& c = *click_;
    // A count-in asked for by count_in starts only while the song runs, so one asked during a
    // pause waits.
    if (c.countin_asked && mix_->running) {
        c.countin_asked = false;
        click_countin_start(c, speed_pct_ / 100.0);
    }
    size_t off = 0;
    while (off < n) {
        if (!c.counting) {
            // The song, up to where a loop pass may start its count-in.
            off += render_song_locked(out + 2 * off, n - off);
            // Without a count-in the song filled the rest of the block.
            if (!c.counting) break;
            continue;
        }
        off += click_countin_render(c, out + 2 * off, n - off);
        // The count-in filled the block and carries on in the next.
        if (c.counting) break;
        // The bar is over: the song (or the loop's next pass) goes on from
        // exactly here, and the stretcher starts afresh from In.
        mix_->held = false;
        if (stretch_->engaged) stretch_restart(*stretch_);
        // If the song is paused, the rest of the block stays silent.
        if (!mix_->running) break;
    }
    return !was && done_locked();
}

void Player::callback(void* self, uint8_t* stream, int len) {
    auto* p = static_cast<Player*>(self);
    // Bytes to stereo float frames: 8192 bytes / 8 = 1024 frames.
    int frames = len / int(sizeof(float) * 2);
    bool ended = false;
    {
        std::lock_guard<std::mutex> g(p->mu_);
        ended = p->render_locked(reinterpret_cast<float*>(stream), frames);
        gain_apply(p->gain_, reinterpret_cast<float*>(stream), size_t(std::max(frames, 0)));
    }
    // The next song should not wait for an idle loop's timeout.
    if (ended && p->on_ready) p->on_ready();
}

// Returns true at once if already started. The device is unpaused only after every state is built
// at its granted rate.
bool Player::init() {
    if (started_) return true;
    // The audio subsystem may fail for want of any driver; the dummy driver
    // always exists and keeps real-time pacing, so playback logic still runs.
    bool sys = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    // `sys` is false when the audio subsystem failed to initialise; device_ then stays 0 and the
    // dummy branch runs.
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
        std::fprintf(stderr, "lumora-music: no audio device (%s); using the dummy driver\n", why.c_str());
    }
    stretch_init(*stretch_, rate_);
    focus_init(*focus_, rate_);
    click_->rate = rate_;
    {
        std::lock_guard<std::mutex> g(mu_);
        gain_init(gain_, rate_);
    }
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
    return true;
}

// For running without a device: rendering is then driven by pull. Fails when already started or
// when rate is not positive.
bool Player::init_manual(int rate) {
    if (started_ || rate <= 0) return false;
    rate_ = rate;
    stretch_init(*stretch_, rate_);
    focus_init(*focus_, rate_);
    click_->rate = rate_;
    gain_init(gain_, rate_);
    started_ = true;
    return true;
}

// device_ is set back to 0, so a second call, such as the destructor's, skips the closing. The
// dummy path undoes SDL_AudioInit and the other path undoes the subsystem.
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
    // The probe's estimated length stands in for duration_sec until the decoder knows the total.
    if (!decode_probe(path, estimate)) return false;
    auto sound = std::make_shared<MixSound>();
    sound->estimate_sec = estimate;
    sound->rate = rate_;
    // The store decodes on its own worker; the song sounds as soon as its
    // first packet is decoded. A song replaced mid-decode is cancelled and
    // freed by the worker itself.
    auto store = std::make_shared<SampleStore>(path, rate_, store_window_for(estimate, rate_), on_ready);
    sound->source = std::make_shared<FocusSource>(std::move(store), focus_.get());
    std::lock_guard<std::mutex> g(mu_);
    mix_ = std::move(sound);
    stretch_drop(*stretch_);
    // Focus goes back to plain and is snapped, so a new song starts as recorded without a ramp.
    focus_mix_ = FocusMix{};
    focus_set(*focus_, focus_mix_);
    focus_snap(*focus_);
    return true;
}

void Player::stop() {
    // The old sound is swapped out under the lock but destroyed when `old` leaves scope at the
    // end, after the lock is released.
    std::shared_ptr<MixSound> old;
    {
        std::lock_guard<std::mutex> g(mu_);
        old.swap(mix_);
        stretch_drop(*stretch_);
        focus_mix_ = FocusMix{};
        focus_set(*focus_, focus_mix_);
        focus_snap(*focus_);
        click_->counting = false;
        click_->countin_asked = false;
    }
    playing = false;
    span_ = PlaySpan{};
    speed_pct_ = 100;
    semitones_ = 0;
    cents_ = 0;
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
    // A read of zero frames means nothing is decoded at the cursor yet, so the mix stops at once;
    // otherwise it fades out and stops after the fade.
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
    // A negative or NaN position becomes 0; 2.5 s at 48000 Hz gives frame 120000, clamped to the
    // total once it is known (total < 0: not yet).
    uint64_t frame = f > 0.0f ? uint64_t(f) : 0;
    int64_t total = mix_total(*mix_);
    if (total >= 0 && frame > uint64_t(total)) frame = uint64_t(total);
    mix_->cursor = frame;
    mix_->at_end = false;
    mix_->source->want(frame);
    if (stretch_->engaged) stretch_restart(*stretch_);
}

float Player::position_sec() const {
    std::lock_guard<std::mutex> g(mu_);
    if (!mix_ || rate_ <= 0) return 0.0f;
    return float(double(heard_locked()) / rate_);
}

uint64_t Player::position_frame() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ ? heard_locked() : 0;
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
    return playing && done_locked();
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
    // Looping needs In before Out. span_out is at least 1 frame, since 0 means off: Out = 0.00001
    // s at 44100 Hz gives 0.441, truncated to 0, then raised to 1.
    const bool on = span.out > 0 && (!span.loop || span.in < span.out);
    m.span_out = on ? std::max<uint64_t>(1, uint64_t(double(span.out) * rate_)) : 0;
    m.span_in = on && span.loop && span.in > 0 ? uint64_t(double(span.in) * rate_) : 0;
    m.span_loop = on && span.loop;
    m.span_fade_in = mix_ms_frames(span.fade_in_ms, rate_);
    m.span_fade_out = mix_ms_frames(span.fade_out_ms, rate_);
    // A pass holds at its end only when looping with a count-in planned; otherwise any hold is
    // released.
    m.span_hold = m.span_loop && click_->plan.count_in;
    if (!m.span_hold) m.held = false;
    // Each pass starts from samples held since the first, however long the loop.
    const uint64_t lead = uint64_t(kStoreLoopLeadSec * rate_);
    // Keeps the samples from In up to kStoreLoopLeadSec later, capped at Out; without a loop
    // nothing is kept.
    if (m.span_loop) m.source->keep(m.span_in, std::min(m.span_out, m.span_in + lead));
    else m.source->keep(0, 0);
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
    // Does nothing while a device is open, so the callback is the only renderer then.
    if (device_ != 0) return;
    std::lock_guard<std::mutex> g(mu_);
    render_locked(out, frames);
    gain_apply(gain_, out, size_t(std::max(frames, 0)));
}

void Player::set_volume(float volume) {
    std::lock_guard<std::mutex> g(mu_);
    gain_set(gain_, volume);
}

float Player::volume() const {
    std::lock_guard<std::mutex> g(mu_);
    return gain_.target;
}

void Player::set_practice(int speed_pct, int semitones, int cents) {
    std::lock_guard<std::mutex> g(mu_);
    speed_pct_ = std::clamp(speed_pct, kPracticeSpeedMin, kPracticeSpeedMax);
    semitones_ = practice_semis_clamp(semitones);
    cents_ = practice_cents_clamp(cents);
    // Clamped values are kept without a song, but stop resets them to 100 %, 0 and 0.
    if (mix_) stretch_set(*stretch_, speed_pct_, semitones_, cents_);
}

uint64_t Player::loop_turns() const {
    std::lock_guard<std::mutex> g(mu_);
    return mix_ ? mix_->turns : 0;
}

void Player::set_clicks(const ClickPlan& plan) {
    std::lock_guard<std::mutex> g(mu_);
    click_->plan = plan;
    click_->rate = rate_;
    // A song's tempo arrives with its chord sheet, a frame or two after it
    // started counting in: the bar takes the new tempo from here on.
    if (click_->counting)
        click_->countin_len = std::max(click_->countin_done + 1, click_countin_frames(plan, speed_pct_ / 100.0, rate_));
    if (!plan.count_in) {
        click_->counting = false;
        click_->countin_asked = false;
    }
    if (mix_) {
        mix_->span_hold = mix_->span_loop && plan.count_in;
        if (!mix_->span_hold) mix_->held = false;
    }
}

void Player::count_in() {
    std::lock_guard<std::mutex> g(mu_);
    if (mix_ && click_->plan.count_in) click_->countin_asked = true;
}

bool Player::counting_in() const {
    std::lock_guard<std::mutex> g(mu_);
    return click_->counting || click_->countin_asked;
}

Player::CountInAt Player::count_in_at() const {
    std::lock_guard<std::mutex> g(mu_);
    CountInAt at;
    const ClickState& c = *click_;
    at.counting = c.counting || c.countin_asked;
    at.meter = click_meter(c.plan);
    at.beats = at.meter * click_bars(c.plan);
    // -1 when no count-in is running, including one asked for but not yet started.
    at.beat = c.counting ? c.countin_next - 1 : -1;
    return at;
}

void Player::set_focus(const FocusMix& mix) {
    std::lock_guard<std::mutex> g(mu_);
    // Does nothing without a song or when the mix is unchanged, so repeated calls do not restart
    // the ramps.
    if (!mix_ || mix == focus_mix_) return;
    focus_mix_ = mix;
    focus_set(*focus_, mix);
    // Nothing sounds yet: start at the new levels rather than ramp into them.
    if (!mix_->running) focus_snap(*focus_);
}

bool Player::focus_engaged() const {
    std::lock_guard<std::mutex> g(mu_);
    // load always installs a FocusSource as the source, which this cast relies on.
    return mix_ && static_cast<FocusSource&>(*mix_->source).engaged();
}
