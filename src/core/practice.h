// Per-song practice settings (~/.lumoramusic/practice.toml): playback speed
// and transpose. A song without an entry plays as recorded.
#pragma once
#include <map>
#include <string>

constexpr int kPracticeSpeedMin = 50;   // percent
constexpr int kPracticeSpeedMax = 150;
constexpr int kPracticeSpeedStep = 5;
constexpr int kPracticeSemisMax = 12;   // either way

struct PracticeSet {
    int speed_pct = 100;
    int semitones = 0;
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
// Speed 100 % and no transpose: such a song has no entry.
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
