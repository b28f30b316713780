#include "core/practice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/state.h"

std::string practice_file()
{
    return state_path("practice.toml");
}

int practice_speed_clamp(long long pct)
{
    long long v = std::clamp<long long>(pct, kPracticeSpeedMin, kPracticeSpeedMax);
    v = (v + kPracticeSpeedStep / 2) / kPracticeSpeedStep * kPracticeSpeedStep;
    return static_cast<int>(v);
}

int practice_semis_clamp(long long semis)
{
    return static_cast<int>(std::clamp<long long>(semis, -kPracticeSemisMax, kPracticeSemisMax));
}

bool practice_plain(const PracticeSet& s)
{
    return s.speed_pct == 100 && s.semitones == 0;
}

PracticeSet practice_of(const PracticeStore& store, const std::string& song)
{
    auto it = store.find(song);
    return it == store.end() ? PracticeSet{} : it->second;
}

// A whole number at the start of the value ("+2", " 75 # slow"); false for
// anything else, so a damaged value keeps the default instead of reading as 0.
static bool practice_num(const std::string& value, long long& out)
{
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno != 0) return false;
    out = v;
    return true;
}

PracticeStore practice_parse(const std::string& text)
{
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
    }
    finish();
    return store;
}

std::string practice_text(const PracticeStore& store)
{
    std::string out = "# Lumora Music — per-song practice: speed (percent) and transpose (semitones)\n\n";
    for (const auto& [path, s] : store) {
        if (practice_plain(s)) continue;
        out += "[[song]]\npath = \"" + io_toml_esc(path) + "\"\n";
        out += "speed = " + std::to_string(s.speed_pct) + "\n";
        out += "transpose = " + std::to_string(s.semitones) + "\n\n";
    }
    return out;
}

PracticeStore practice_load(const std::string& path)
{
    std::string text;
    if (!state_read(path, text)) return {};
    return practice_parse(text);
}

bool practice_save(const PracticeStore& store, const std::string& path)
{
    if (path.empty()) return false;
    return state_write(path, practice_text(store));
}
