#include "core/practice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/state.h"

std::string practice_file() { return state_path("practice.toml"); }

int practice_speed_clamp(long long pct) {
    long long v = std::clamp<long long>(pct, kPracticeSpeedMin, kPracticeSpeedMax);
    v = (v + kPracticeSpeedStep / 2) / kPracticeSpeedStep * kPracticeSpeedStep;
    return static_cast<int>(v);
}

int practice_semis_clamp(long long semis) {
    return static_cast<int>(std::clamp<long long>(semis, -kPracticeSemisMax, kPracticeSemisMax));
}

int practice_focus_clamp(long long db) {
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
    case FocusChannels::stereo: break;
    }
    return "stereo";
}

bool practice_channels_parse(const std::string& name, FocusChannels& out) {
    for (FocusChannels c : {FocusChannels::stereo, FocusChannels::mono, FocusChannels::left, FocusChannels::right})
        if (name == practice_channels_name(c)) {
            out = c;
            return true;
        }
    return false;
}

std::string practice_focus_text(int db) {
    if (db <= kFocusOff) return "off";
    return db > 0 ? "+" + std::to_string(db) : std::to_string(db);
}

bool practice_plain(const PracticeSet& s) { return s.speed_pct == 100 && s.semitones == 0 && practice_focus_plain(s); }

PracticeSet practice_of(const PracticeStore& store, const std::string& song) {
    auto it = store.find(song);
    return it == store.end() ? PracticeSet{} : it->second;
}

// A whole number at the start of the value ("+2", " 75 # slow"); false for
// anything else, so a damaged value keeps the default instead of reading as 0.
static bool practice_num(const std::string& value, long long& out) {
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0) return false;
    out = v;
    return true;
}

// A focus level: "off" (quoted or bare) or a whole number of dB; false for
// anything else, which keeps the level as it was.
static bool practice_focus_num(const std::string& value, int& out) {
    size_t a = value.find_first_not_of(" \t\"");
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
    auto finish = [&] {
        if (!path.empty()) {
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
        if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos) continue;
        std::string key = toml_key(line);
        long long v = 0;
        if (key == "path") path = io_toml_str(line);
        else if (key == "speed" && practice_num(toml_value(line), v)) cur.speed_pct = practice_speed_clamp(v);
        else if (key == "transpose" && practice_num(toml_value(line), v)) cur.semitones = practice_semis_clamp(v);
        else if (key == "lead") practice_focus_num(toml_value(line), cur.lead_db);
        else if (key == "bass") practice_focus_num(toml_value(line), cur.bass_db);
        else if (key == "drums") practice_focus_num(toml_value(line), cur.drums_db);
        else if (key == "channels") practice_channels_parse(io_toml_str(line), cur.channels);
    }
    finish();
    return store;
}

std::string practice_text(const PracticeStore& store) {
    std::string out = "# Lumora Music — per-song practice: speed (percent), transpose (semitones), part focus (dB)\n\n";
    for (const auto& [path, s] : store) {
        if (practice_plain(s)) continue;
        out += "[[song]]\npath = \"" + io_toml_esc(path) + "\"\n";
        out += "speed = " + std::to_string(s.speed_pct) + "\n";
        out += "transpose = " + std::to_string(s.semitones) + "\n";
        // Focus keys only when used, so files of songs without focus stay as
        // they were and older readers, which skip unknown keys, still read them.
        if (!practice_focus_plain(s)) {
            auto level = [](int db) { return db <= kFocusOff ? std::string("\"off\"") : std::to_string(db); };
            out += "lead = " + level(s.lead_db) + "\n";
            out += "bass = " + level(s.bass_db) + "\n";
            out += "drums = " + level(s.drums_db) + "\n";
            out += "channels = \"" + std::string(practice_channels_name(s.channels)) + "\"\n";
        }
        out += "\n";
    }
    return out;
}

PracticeStore practice_load(const std::string& path) {
    std::string text;
    if (!state_read(path, text)) return {};
    return practice_parse(text);
}

bool practice_save(const PracticeStore& store, const std::string& path) {
    if (path.empty()) return false;
    return state_write(path, practice_text(store));
}
