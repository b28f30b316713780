// Per-song practice settings (~/.lumoramusic/practice.toml): playback speed,
// transpose and part focus (the lead, bass and drums turned down or up, and
// which channels are heard). A song without an entry plays as recorded.
#pragma once
#include <map>
#include <string>

constexpr int kPracticeSpeedMin = 50;  // percent
constexpr int kPracticeSpeedMax = 150;
constexpr int kPracticeSpeedStep = 5;
constexpr int kPracticeSemisMax = 12;  // either way

// Part focus levels in whole dB; kFocusOff silences the part.
constexpr int kFocusOff = -100;
constexpr int kFocusMinDb = -24;  // the quietest level above off
constexpr int kFocusMaxDb = 6;

enum class FocusChannels { stereo, mono, left, right };

struct PracticeSet {
    int speed_pct = 100;
    int semitones = 0;
    int lead_db = 0;
    int bass_db = 0;
    int drums_db = 0;
    FocusChannels channels = FocusChannels::stereo;
    bool operator==(const PracticeSet&) const = default;
};

// Song path (compared byte-wise) -> its settings.
using PracticeStore = std::map<std::string, PracticeSet>;

// State folder + "/practice.toml".
std::string practice_file();
// A speed kept to 50..150 and to the nearest 5 % step.
int practice_speed_clamp(long long pct);
// A transpose kept to -12..12.
int practice_semis_clamp(long long semis);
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
// Speed 100 %, no transpose and no focus: such a song has no entry.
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
