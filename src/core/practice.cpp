/*
 * Reads and writes the per-song practice store as text of TOML-like records and keeps every
 * setting inside its range. practice_parse turns the file into a map, clamping each value as it is
 * read and dropping records that come out plain. practice_text writes the map back, skipping plain
 * entries and leaving optional keys out unless they differ from their defaults. The trainer
 * functions convert between the colon text form, a clamped trainer and the speed reached after a
 * number of passes. Loading and saving go through the state helpers.
 */
#include "core/practice.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/state.h"

std::string practice_file() { return state_path("practice.toml"); }

int practice_speed_clamp(long long pct) {
    long long v = std::clamp<long long>(pct, kPracticeSpeedMin, kPracticeSpeedMax);
    // Rounds to the nearest step, halves up: 72 gives (72+2)/5*5 = 70 and 73 gives 75; after the
    // clamp the result stays within 50..150.
    v = (v + kPracticeSpeedStep / 2) / kPracticeSpeedStep * kPracticeSpeedStep;
    return static_cast<int>(v);
}

int practice_semis_clamp(long long semis) {
    return static_cast<int>(std::clamp<long long>(semis, -kPracticeSemisMax, kPracticeSemisMax));
}

int practice_cents_clamp(long long cents) {
    return static_cast<int>(std::clamp<long long>(cents, -kPracticeCentsMax, kPracticeCentsMax));
}

double practice_pitch_scale(int semitones, int cents) {
    // Both arguments are clamped first; 12 semitones and 0 cents give 2^(1200/1200) = 2.0, and -12
    // gives 0.5.
    return std::pow(2.0, (practice_semis_clamp(semitones) * 100.0 + practice_cents_clamp(cents)) / 1200.0);
}

PracticeTrainer practice_trainer_clamp(const PracticeTrainer& t) {
    // A start below the minimum, 0 included, turns the trainer off and resets every other field to
    // its default, so all off trainers compare equal.
    if (t.start_pct < kPracticeSpeedMin) return PracticeTrainer{};
    PracticeTrainer c;
    c.start_pct = std::min(t.start_pct, kPracticeSpeedMax);
    c.step_pct = std::clamp(t.step_pct, 1, 100);
    c.every = std::clamp(t.every, 1, kTrainerEveryMax);
    c.target_pct = std::clamp(t.target_pct, kPracticeSpeedMin, kPracticeSpeedMax);
    return c;
}

TrainerAt practice_trainer_at(const PracticeTrainer& raw, long long passes) {
    const PracticeTrainer t = practice_trainer_clamp(raw);
    TrainerAt at;
    // An off trainer returns the defaults: speed 100, pass 1, not done.
    if (!t.on()) return at;
    passes = std::max(0LL, passes);
    // Example: start 70, step 5, every 2, target 100, 7 passes: dist 30, steps 3, moved 15, speed
    // 85, not done, pass 7 % 2 + 1 = 2.
    const long long dist = std::llabs(static_cast<long long>(t.target_pct) - t.start_pct);
    // Steps beyond the distance change nothing; capping them keeps huge
    // pass counts from overflowing.
    const long long steps = std::min(passes / t.every, dist);
    const long long moved = std::min(dist, steps * t.step_pct);
    // A target below the start counts down: start 120 and target 80 subtract the moved amount.
    at.speed_pct = static_cast<int>(t.start_pct + (t.target_pct >= t.start_pct ? moved : -moved));
    at.done = moved >= dist;
    // Once the target is reached the pass no longer counts and stays at 1.
    at.pass = at.done ? 1 : static_cast<int>(passes % t.every) + 1;
    return at;
}

bool practice_trainer_parse(const std::string& text, PracticeTrainer& out) {
    long long v[4];
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        // strtoll would skip leading blanks and accept a minus sign, so each field must begin with
        // a digit or '+'.
        if (!(*p >= '0' && *p <= '9') && *p != '+') return false;
        char* end = nullptr;
        errno = 0;
        v[i] = std::strtoll(p, &end, 10);
        if (end == p || errno != 0) return false;
        p = end;
        // Exactly three colons separate the four fields, and no text may follow the last one.
        if (i < 3 && *p++ != ':') return false;
    }
    if (*p != '\0') return false;
    auto in = [](long long x, long long lo, long long hi) { return x >= lo && x <= hi; };
    // Ranges are checked, not clamped, so a start of 0 is refused here: this text form cannot ask
    // for an off trainer.
    if (!in(v[0], kPracticeSpeedMin, kPracticeSpeedMax) || !in(v[1], 1, 100) || !in(v[2], 1, kTrainerEveryMax) ||
        !in(v[3], kPracticeSpeedMin, kPracticeSpeedMax))
        return false;
    out = PracticeTrainer{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
    return true;
}

std::string practice_trainer_text(const PracticeTrainer& t) {
    return std::to_string(t.start_pct) + ":" + std::to_string(t.step_pct) + ":" + std::to_string(t.every) + ":" +
           std::to_string(t.target_pct);
}

int practice_focus_clamp(long long db) {
    // Anything below -24 becomes off; -30 gives kFocusOff, which itself stays off.
    if (db < kFocusMinDb) return kFocusOff;
    return static_cast<int>(std::min<long long>(db, kFocusMaxDb));
}

bool practice_focus_plain(const PracticeSet& s) {
    return s.lead_db == 0 && s.bass_db == 0 && s.drums_db == 0 && s.channels == FocusChannels::stereo;
}

const char* practice_channels_name(FocusChannels c) {
    switch (c) {
    case FocusChannels::mono: return "mono";
    case FocusChannels::left: return "left";
    case FocusChannels::right: return "right";
    // Stereo breaks out of the switch and, like any value outside the enum, reaches the final
    // return.
    case FocusChannels::stereo: break;
    }
    return "stereo";
}

bool practice_channels_parse(const std::string& name, FocusChannels& out) {
    // Matching against practice_channels_name keeps reading and writing the names in step.
    for (FocusChannels c : {FocusChannels::stereo, FocusChannels::mono, FocusChannels::left, FocusChannels::right})
        if (name == practice_channels_name(c)) {
            out = c;
            return true;
        }
    return false;
}

std::string practice_focus_text(int db) {
    // Levels at or below kFocusOff read as "off"; 0 prints without a sign.
    if (db <= kFocusOff) return "off";
    return db > 0 ? "+" + std::to_string(db) : std::to_string(db);
}

bool practice_plain(const PracticeSet& s) {
    // A set that meets all of these has no entry in the store or the file.
    return s.speed_pct == 100 && s.semitones == 0 && s.cents == 0 && practice_focus_plain(s) && !s.trainer.on() &&
           s.count_in_bars == 1;
}

PracticeSet practice_of(const PracticeStore& store, const std::string& song) {
    auto it = store.find(song);
    // A song missing from the store gets the default set, which is plain.
    return it == store.end() ? PracticeSet{} : it->second;
}

// A whole number at the start of the value ("+2", " 75 # slow"); false for
// anything else, so a damaged value keeps the default instead of reading as 0.
static bool practice_num(const std::string& value, long long& out) {
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    // strtoll stops at the first character that is not a digit, so a trailing comment is ignored;
    // errno catches values beyond long long.
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0) return false;
    out = v;
    return true;
}

// A focus level: "off" (quoted or bare) or a whole number of dB; false for
// anything else, which keeps the level as it was.
static bool practice_focus_num(const std::string& value, int& out) {
    size_t a = value.find_first_not_of(" \t\"");
    // The blanks and quotes are skipped before the match, so both off and "off" are read as
    // kFocusOff.
    if (a != std::string::npos && value.compare(a, 3, "off") == 0) {
        out = kFocusOff;
        return true;
    }
    long long n = 0;
    if (!practice_num(value, n)) return false;
    out = practice_focus_clamp(n);
    return true;
}

PracticeStore practice_parse(const std::string& text) {
    PracticeStore store;
    std::string path;
    PracticeSet cur;
    // Commits the record gathered so far under its path: a plain record erases any earlier one for
    // that path, any other replaces it, and one without a path is discarded; then starts afresh.
    auto finish = [&] {
        if (!path.empty()) {
            cur.trainer = practice_trainer_clamp(cur.trainer);
            if (practice_plain(cur)) store.erase(path);
            else store[path] = cur;
        }
        path.clear();
        cur = PracticeSet{};
    };
    for (const std::string& line : state_lines(text)) {
        if (state_is_header(line, "[[song]]")) {
            finish();
            continue;
        }
        // Blank lines, comments and lines without '=' are skipped.
        if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos) continue;
        std::string key = toml_key(line);
        long long v = 0;
        // The path is the only key read as a quoted string with escapes undone; the channels value
        // is read the same way.
        if (key == "path") path = io_toml_str(line);
        else if (key == "speed" && practice_num(toml_value(line), v)) cur.speed_pct = practice_speed_clamp(v);
        else if (key == "transpose" && practice_num(toml_value(line), v)) cur.semitones = practice_semis_clamp(v);
        else if (key == "lead") practice_focus_num(toml_value(line), cur.lead_db);
        else if (key == "bass") practice_focus_num(toml_value(line), cur.bass_db);
        else if (key == "drums") practice_focus_num(toml_value(line), cur.drums_db);
        else if (key == "channels") practice_channels_parse(io_toml_str(line), cur.channels);
        else if (key == "cents" && practice_num(toml_value(line), v)) cur.cents = practice_cents_clamp(v);
        else if (key == "count_in_bars" && practice_num(toml_value(line), v))
            cur.count_in_bars = int(std::clamp<long long>(v, 1, kPracticeCountInBarsMax));
        else if (key.rfind("trainer_", 0) == 0 && practice_num(toml_value(line), v)) {
            // Kept in int range here; the record's end clamps the whole trainer.
            const int n = int(std::clamp<long long>(v, -1000, 1000));
            // An unknown trainer_ key is skipped here.
            if (key == "trainer_start") cur.trainer.start_pct = n;
            else if (key == "trainer_step") cur.trainer.step_pct = n;
            else if (key == "trainer_every") cur.trainer.every = n;
            else if (key == "trainer_target") cur.trainer.target_pct = n;
        }
    }
    // The last record has no header after it, so it is finished here.
    finish();
    return store;
}

std::string practice_text(const PracticeStore& store) {
    std::string out = "# Lumora Music — per-song practice: speed (percent), transpose (semitones), part focus (dB)\n\n";
    for (const auto& [path, s] : store) {
        // Plain entries are skipped, matching the parser, which drops them.
        if (practice_plain(s)) continue;
        out += "[[song]]\npath = \"" + io_toml_esc(path) + "\"\n";
        out += "speed = " + std::to_string(s.speed_pct) + "\n";
        out += "transpose = " + std::to_string(s.semitones) + "\n";
        // Focus keys only when used, so files of songs without focus stay as
        // they were and older readers, which skip unknown keys, still read them.
        if (!practice_focus_plain(s)) {
            // Off is written quoted, which practice_focus_num reads back as kFocusOff.
            auto level = [](int db) { return db <= kFocusOff ? std::string("\"off\"") : std::to_string(db); };
            out += "lead = " + level(s.lead_db) + "\n";
            out += "bass = " + level(s.bass_db) + "\n";
            out += "drums = " + level(s.drums_db) + "\n";
            out += "channels = \"" + std::string(practice_channels_name(s.channels)) + "\"\n";
        }
        // Likewise the tuning, the count-in's length and the trainer.
        if (s.cents != 0) out += "cents = " + std::to_string(s.cents) + "\n";
        if (s.count_in_bars != 1) out += "count_in_bars = " + std::to_string(s.count_in_bars) + "\n";
        if (s.trainer.on()) {
            out += "trainer_start = " + std::to_string(s.trainer.start_pct) + "\n";
            out += "trainer_step = " + std::to_string(s.trainer.step_pct) + "\n";
            out += "trainer_every = " + std::to_string(s.trainer.every) + "\n";
            out += "trainer_target = " + std::to_string(s.trainer.target_pct) + "\n";
        }
        out += "\n";
    }
    return out;
}

PracticeStore practice_load(const std::string& path) {
    std::string text;
    // A missing or unreadable file gives an empty store, the same as a file without records.
    if (!state_read(path, text)) return {};
    return practice_parse(text);
}

bool practice_save(const PracticeStore& store, const std::string& path) {
    // An empty path fails without writing anything.
    if (path.empty()) return false;
    return state_write(path, practice_text(store));
}
