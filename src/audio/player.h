// The playback engine: one SDL2 audio device and at most one loaded song,
// decoded at the device rate while it plays, with linear fade ramps, exact
// seek, cursor and end. Every method is called from the main thread only; the
// device callback runs on SDL's audio thread and only touches the mixer.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/part_focus.h"
#include "audio/player_gain.h"
#include "audio/player_mix.h"

struct StretchState;
struct ClickState;

// The click track and the count-in, in song time. Beats come from the song's
// chord sheet; without one, `beats` is empty and the count-in goes at
// `bpm` in `meter` (4/4 at 120 BPM by default).
struct ClickPlan {
    std::vector<double> beats;   // song seconds, ascending
    std::vector<bool> downbeat;  // per beat: the first of its bar
    double bpm = 120.0;
    int meter = 4;
    bool click = false;     // a click on every beat while the song plays
    bool count_in = false;  // bars of clicks before each loop pass (and count_in())
    int count_in_bars = 1;  // how many bars are counted in: 1 or 2
    float volume = 0.6f;    // of the clicks, 0..1
};

// A stretch of the song the mixer keeps to, sample-exact: with `loop`,
// playing into `out` goes on at `in`, fading in over fade_in_ms; without it
// the song ends at `out`. The last fade_out_ms before `out` fade out.
// out <= 0 means no span.
struct PlaySpan {
    float in = 0.0f;
    float out = 0.0f;
    bool loop = false;
    uint32_t fade_in_ms = 0;
    uint32_t fade_out_ms = 0;
    bool operator==(const PlaySpan&) const = default;
};

class Player {
public:
    Player();
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Opens the default output device (float stereo); when none opens, falls
    // back to SDL's silent dummy driver and says so in device_note().
    bool init();
    // A device-less engine at `rate` whose output is taken with pull();
    // used by tests and measurements.
    bool init_manual(int rate);
    // stop(), then closes the device.
    void shutdown();

    // Replaces the loaded song. The file is probed here (missing, not audio:
    // false, nothing loaded); the samples are decoded on a worker and sound
    // as soon as the first of them are ready, so a long song never holds up
    // the frame loop or the start of the sound. Not started.
    bool load(const std::string& path);
    void stop();
    void play();   // ramps from the current level to 1 over 12 ms
    void pause();  // ramps to 0 over 12 ms, then stops, keeping the cursor
    void seek(float seconds);
    float position_sec() const;
    uint64_t position_frame() const;  // the same in frames at rate(), exact on long songs
    float duration_sec() const;       // exact once the end is decoded, the container's estimate before
    bool finished() const;            // loaded, playing and at the end
    // Ramp of the song's level; `from` -1 starts at the current level.
    void fade(float from, float to, uint32_t ms);
    float fade_volume() const;
    // Keeps playback to a span (see PlaySpan); load() and stop() drop it.
    void set_span(const PlaySpan& span);
    const PlaySpan& span() const { return span_; }

    // Practice playback of the loaded song: speed in percent (50..150),
    // transpose in semitones (-12..12) and fine tuning in cents (-50..50).
    // Takes effect within a block while playing; positions, seeks and the
    // span stay in song time. load() and stop() go back to 100 % and no
    // transpose or tuning.
    void set_practice(int speed_pct, int semitones, int cents = 0);
    int speed_pct() const { return speed_pct_; }
    int semitones() const { return semitones_; }
    int cents() const { return cents_; }
    // How often the loaded song's loop has turned at Out back to In since it
    // was loaded: each turn is one completed pass.
    uint64_t loop_turns() const;
    // Part focus of the loaded song (lead, bass, drums, channels). Heard
    // within a block or two, in ramps; a plain mix costs nothing. load() and
    // stop() go back to plain.
    void set_focus(const FocusMix& mix);
    const FocusMix& focus() const { return focus_mix_; }
    // True while the loaded song goes through the focus transform.
    bool focus_engaged() const;

    // The click track and count-in settings (kept across loads).
    void set_clicks(const ClickPlan& plan);
    // The plan's bars of clicks before the song sounds on (when its count_in
    // is on); call before play(). The song's position waits meanwhile.
    void count_in();
    // True while a count-in bar is sounding.
    bool counting_in() const;
    // Where a count-in stands: the beat sounding now (0-based, counted over
    // all its bars; -1 before the first click) and how many it counts.
    struct CountInAt {
        bool counting = false;
        int beat = -1;
        int beats = 0;
        int meter = 4;
    };
    CountInAt count_in_at() const;

    bool loaded() const { return mix_ != nullptr; }
    // True once the loaded song's end is decoded, so its length is exact
    // (false with nothing loaded).
    bool ready() const;
    // True when the background decode of the loaded song failed.
    bool decode_failed() const;
    // Empty, or a note for the now-playing line (no device, playing silently).
    const std::string& device_note() const { return note_; }
    int rate() const { return rate_; }

    // The master volume, 0..1 (NaN is ignored), applied to everything the
    // engine sends out, clicks included; a change slides over a few ms.
    // Kept across loads, stops and restarts of the device.
    void set_volume(float volume);
    float volume() const;

    // Mixes `frames` stereo frames into `out` (manual engines only).
    void pull(float* out, int frames);

    bool playing = false;  // true after play, false after pause, stop or load
    // Called from the decode worker when a song's end is decoded, and from the
    // audio thread when a song reaches its end (wakes an idle loop).
    void (*on_ready)() = nullptr;

private:
    std::shared_ptr<MixSound> mix_;  // guarded by the device lock when shared with the callback
    uint32_t device_ = 0;            // SDL device id; 0 for a manual engine
    int rate_ = 0;
    bool started_ = false;
    bool dummy_ = false;  // the fallback driver was started by hand
    std::string note_;
    PlaySpan span_;
    int speed_pct_ = 100;
    int semitones_ = 0;
    int cents_ = 0;
    std::unique_ptr<StretchState> stretch_;  // guarded by mu_
    std::unique_ptr<ClickState> click_;      // guarded by mu_
    std::unique_ptr<FocusState> focus_;      // guarded by mu_; read by the song's FocusSource
    FocusMix focus_mix_;
    OutGain gain_;           // guarded by mu_
    mutable std::mutex mu_;  // shared with the device callback

    static void callback(void* self, uint8_t* stream, int len);
    // Renders into `out` under mu_; true when the song was heard to its end
    // during this block.
    bool render_locked(float* out, int frames);
    // The song's part of a block with the click track over it; stops early
    // (returning the frames done) where a loop pass starts its count-in.
    size_t render_song_locked(float* out, size_t n);
    uint64_t heard_locked() const;  // the song frame heard now
    bool done_locked() const;
};
