/*
 * Reads and writes a song's chord sheet file: header keys (key, bpm, meter, downbeat, tuning)
 * followed by [[section]] and [[chord]] tables, each with t and name. Parsing sends lines to the
 * header until the first table, then to the current entry. Afterwards unnamed entries are dropped
 * and both lists are sorted by time. Sections that detection wrote carry auto = true, which is how
 * sections_found survives a save and load.
 */
#include "chords/chord_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/state.h"
#include "core/track.h"

namespace {

// Sections that detection wrote get an auto flag, so a later load can tell them apart.
void append_entry(std::string& out, const char* table, const ChordEv& e, bool found = false) {
    char buf[128];  // room for the largest float printed in full
    std::snprintf(buf, sizeof buf, "\n[[%s]]\nt = %.3f\n", table, static_cast<double>(e.t));
    out += buf;
    out += "name = \"" + io_toml_esc(e.name) + "\"\n";
    if (found) out += "auto = true\n";
}

// Drops unnamed entries and sorts by time. The stable sort keeps entries with equal t in file
// order.
void tidy(std::vector<ChordEv>& list) {
    std::erase_if(list, [](const ChordEv& e) { return e.name.empty(); });
    std::stable_sort(list.begin(), list.end(), [](const ChordEv& a, const ChordEv& b) { return a.t < b.t; });
}

// A lenient number; NaN reads as 0 like any other non-number, since it
// would make the time ordering meaningless.
float num(const std::string& value) {
    double v = toml_num(value);
    return std::isnan(v) ? 0.0f : static_cast<float>(v);
}

// Key of a sheet line: the text before the first space or '='.
std::string line_key(const std::string& line) { return line.substr(0, line.find_first_of(" =")); }

// Only keys before the first table land here. Tuning is clamped to ±50 cents and meter to 1..16,
// and other keys are ignored.
void header_value(ChordSheet& sheet, const std::string& key, const std::string& value) {
    if (key == "key") {
        sheet.key = io_toml_str(value);
    } else if (key == "bpm") {
        sheet.bpm = num(value);
    } else if (key == "downbeat") {
        sheet.downbeat = num(value);
    } else if (key == "tuning") {
        sheet.tuning = std::clamp(num(value), -50.0f, 50.0f);
    } else if (key == "meter") {
        long long m = toml_int(value);
        sheet.meter = static_cast<int32_t>(std::clamp<long long>(m, 1, 16));
    }
}

}  // namespace

// The extension is swapped: "song.mp3" gives "song.chords.toml".
std::string chords_path(const std::string& audio_path) { return path_without_ext(audio_path) + ".chords.toml"; }

std::string chords_text(const ChordSheet& sheet) {
    std::string out =
        "# Lumora Music chords. t = seconds from song start; chord lasts until next t.\n"
        "# meter = beats per bar; downbeat = time of a beat 1 (-1 = first chord).\n";
    out += "key = \"" + io_toml_esc(sheet.key) + "\"\n";
    char buf[192];
    std::snprintf(buf, sizeof buf, "bpm = %.2f\nmeter = %d\ndownbeat = %.3f\n", static_cast<double>(sheet.bpm),
                  sheet.meter, static_cast<double>(sheet.downbeat));
    out += buf;
    // Only a record off concert pitch says so: a sheet in tune reads as before.
    long cents = std::lround(sheet.tuning);
    // A tuning of 0.4 rounds to 0 cents and is left out.
    if (cents != 0) out += "tuning = " + std::to_string(cents) + "\n";
    for (const ChordEv& e : sheet.sections) append_entry(out, "section", e, chords_section_found(sheet, e));
    for (const ChordEv& e : sheet.chords) append_entry(out, "chord", e);
    return out;
}

bool chords_parse(const std::string& text, ChordSheet& sheet) {
    sheet = ChordSheet{};
    // cur is reset to the newest entry after every emplace_back, so vector growth never leaves a
    // stale pointer in use for later lines.
    ChordEv* cur = nullptr;
    std::vector<size_t> found;  // sections marked as detection's
    for (const std::string& line : state_lines(text)) {
        if (line.rfind("[[chord]]", 0) == 0) {
            sheet.chords.emplace_back();
            cur = &sheet.chords.back();
            continue;
        }
        if (line.rfind("[[section]]", 0) == 0) {
            sheet.sections.emplace_back();
            cur = &sheet.sections.back();
            continue;
        }
        if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos) continue;
        std::string key = line_key(line);
        std::string value = toml_value(line);
        if (!cur) header_value(sheet, key, value);
        else if (key == "t") cur->t = num(value);
        else if (key == "name") cur->name = io_toml_str(value);
        else if (key == "auto" && value.find_first_not_of(" \t") != std::string::npos &&
                 value.compare(value.find_first_not_of(" \t"), 4, "true") == 0 && !sheet.sections.empty() &&
                 cur == &sheet.sections.back())
            found.push_back(sheet.sections.size() - 1);
    }
    // These indexes still match because tidy runs after. Only named sections marked auto = true
    // inside their own table enter sections_found.
    for (size_t i : found)
        if (!sheet.sections[i].name.empty()) sheet.sections_found.push_back(sheet.sections[i]);
    tidy(sheet.chords);
    tidy(sheet.sections);
    // A file with sections but no chords still reports false.
    return !sheet.chords.empty();
}

bool chords_section_found(const ChordSheet& sheet, const ChordEv& e) {
    // Times go through the file as %.3f: equal within half a millisecond.
    return std::any_of(sheet.sections_found.begin(), sheet.sections_found.end(),
                       [&](const ChordEv& f) { return f.name == e.name && std::fabs(f.t - e.t) < 0.0006f; });
}

// If any old section is the user's, all old sections, detected ones included, replace the detected
// list. Otherwise detection's own sections stand.
void chords_keep_sections(const ChordSheet& old, ChordSheet& detected) {
    bool users = std::any_of(old.sections.begin(), old.sections.end(),
                             [&](const ChordEv& e) { return !chords_section_found(old, e); });
    if (!users) return;
    detected.sections = old.sections;
    detected.sections_found = old.sections_found;
}

// An unreadable file also leaves a default sheet.
bool chords_load(const std::string& path, ChordSheet& sheet) {
    std::string text;
    if (!state_read(path, text)) {
        sheet = ChordSheet{};
        return false;
    }
    return chords_parse(text, sheet);
}

bool chords_save(const std::string& path, const ChordSheet& sheet) {
    return state_write_beside(path, chords_text(sheet));
}
