// Per-song practice settings (~/.lumoramusic/practice.toml): playback speed,
// transpose and fine tuning, part focus (the lead, bass and drums turned down
// or up, and which channels are heard), the speed trainer and the count-in's
// length. A song without an entry plays as recorded.
#pragma once
#include <map>
#include <string>

constexpr int kPracticeSpeedMin = 50;  // percent
constexpr int kPracticeSpeedMax = 150;
constexpr int kPracticeSpeedStep = 5;
constexpr int kPracticeSemisMax = 12;  // either way
constexpr int kPracticeCentsMax = 50;  // fine tuning, either way
constexpr int kPracticeCountInBarsMax = 2;
constexpr int kTrainerEveryMax = 99;  // passes at one speed

// Part focus levels in whole dB; kFocusOff silences the part.
constexpr int kFocusOff = -100;
constexpr int kFocusMinDb = -24;  // the quietest level above off
constexpr int kFocusMaxDb = 6;

enum class FocusChannels { stereo, mono, left, right };

// The speed trainer: looping, the song starts at `start_pct` and every
// `every` completed passes moves `step_pct` toward `target_pct`, where it
// stays. start_pct 0 means off.
struct PracticeTrainer {
    int start_pct = 0;
    int step_pct = 5;
    int every = 2;
    int target_pct = 100;
    bool on() const { return start_pct > 0; }
    bool operator==(const PracticeTrainer&) const = default;
};

struct PracticeSet {
    int speed_pct = 100;
    int semitones = 0;
    int lead_db = 0;
    int bass_db = 0;
    int drums_db = 0;
    FocusChannels channels = FocusChannels::stereo;
    PracticeTrainer trainer{};
    int cents = 0;          // fine tuning on top of the transpose, -50..50
    int count_in_bars = 1;  // bars of clicks counted in, 1 or 2
    bool operator==(const PracticeSet&) const = default;
};

// Where a trainer stands after `passes` completed passes.
struct TrainerAt {
    int speed_pct = 100;
    int pass = 1;       // the pass playing now at this speed, from 1 to `every`
    bool done = false;  // the target is reached; the speed stays
};

// Song path (compared byte-wise) -> its settings.
using PracticeStore = std::map<std::string, PracticeSet>;

// State folder + "/practice.toml".
std::string practice_file();
// A speed kept to 50..150 and to the nearest 5 % step.
int practice_speed_clamp(long long pct);
// A transpose kept to -12..12.
int practice_semis_clamp(long long semis);
// Fine tuning kept to -50..50 cents.
int practice_cents_clamp(long long cents);
// The pitch factor of a transpose and a fine tuning: 2^((semis*100+cents)/1200).
double practice_pitch_scale(int semitones, int cents);
// A trainer kept to what it can do: start and target 50..150 %, step
// 1..100 %, every 1..99 passes; start 0 (or below 50) is off.
PracticeTrainer practice_trainer_clamp(const PracticeTrainer& t);
// The trainer's speed and pass after `passes` completed passes: the start
// moved toward the target one step every `every` passes, never past it.
TrainerAt practice_trainer_at(const PracticeTrainer& t, long long passes);
// "START:STEP:EVERY:TARGET" ("70:5:2:100"); false for anything else or a
// value out of range (nothing clamped: a typo must not train at a speed
// never asked for).
bool practice_trainer_parse(const std::string& text, PracticeTrainer& out);
// "70:5:2:100".
std::string practice_trainer_text(const PracticeTrainer& t);
// A focus level kept to off or -24..+6 dB (anything below -24 is off).
int practice_focus_clamp(long long db);
// No part turned down or up and both channels as recorded.
bool practice_focus_plain(const PracticeSet& s);
// "stereo", "mono", "left", "right".
const char* practice_channels_name(FocusChannels c);
// The channels named by `name`; false for an unknown name.
bool practice_channels_parse(const std::string& name, FocusChannels& out);
// "off" or the level with its sign ("-6", "+3", "0").
std::string practice_focus_text(int db);
// Speed 100 %, no transpose or tuning, no focus, no trainer and a one-bar
// count-in: such a song has no entry.
bool practice_plain(const PracticeSet& s);
// The settings of `song` (plain when it has none).
PracticeSet practice_of(const PracticeStore& store, const std::string& song);

// Lenient: unknown keys, comments and broken lines are skipped, values are
// clamped, entries that come out plain are dropped, a later record for the
// same song wins.
PracticeStore practice_parse(const std::string& text);
std::string practice_text(const PracticeStore& store);
// An empty store when the file is missing or unreadable.
PracticeStore practice_load(const std::string& path);
bool practice_save(const PracticeStore& store, const std::string& path);
