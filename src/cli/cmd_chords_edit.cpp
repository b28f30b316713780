// Edit flags of the chords command, ChordPro import and detection reports.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chords/chord_settings.h"
#include "chords/chordpro.h"
#include "cli/cmd_chords.h"
#include "core/state.h"
#include "lyrics/lrc.h"

namespace {

// Lenient number; NaN counts as no number (0), since it cannot be ordered.
float lenient(const std::string& s) {
    double v = toml_num(s);
    return std::isnan(v) ? 0.0f : static_cast<float>(v);
}

// Sheet files are line based: a line break inside a name or key would cut
// the entry in two and lose it on the next load, so it becomes a space.
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void sort_by_time(std::vector<ChordEv>& list) {
    // A stable sort keeps entries with equal times in the order they were added, so two --add at
    // 12.4 stay in argument order.
    std::stable_sort(list.begin(), list.end(), [](const ChordEv& a, const ChordEv& b) { return a.t < b.t; });
}

// "--add" / "--section": T=NAME appended to `list`.
bool add_entry(const std::string& flag, const std::string& value, std::vector<ChordEv>& list) {
    size_t eq = value.find('=');
    // "12.4" (no '=') and "12.4=" (empty name) are both rejected before anything is appended.
    if (eq == std::string::npos || eq + 1 == value.size()) {
        std::fprintf(stderr, "%s wants T=NAME (e.g. 12.4=G)\n", flag.c_str());
        return false;
    }
    // The time accepts seconds or minutes:seconds, and the name is flattened to one line.
    list.push_back({cli_chord_time(value.substr(0, eq)), one_line(value.substr(eq + 1))});
    return true;
}

bool delete_near(const std::string& value, std::vector<ChordEv>& chords) {
    float t = cli_chord_time(value);
    size_t best = chords.size();
    // The nearest chord is found by absolute time distance. Only a strictly closer one replaces
    // the best, so on a tie the earlier chord wins.
    for (size_t i = 0; i < chords.size(); ++i)
        if (best == chords.size() || std::fabs(chords[i].t - t) < std::fabs(chords[best].t - t)) best = i;
    // The negated <= also rejects a NaN distance. With chords at 10.0 and 12.0, `--del 12.2`
    // removes 12.0, but `--del 11.0` is 1.0 away from both and fails.
    if (best == chords.size() || !(std::fabs(chords[best].t - t) <= 0.25f)) {
        std::fprintf(stderr, "no chord near %.2f\n", static_cast<double>(t));
        return false;
    }
    chords.erase(chords.begin() + static_cast<long>(best));
    return true;
}

// One flag with a value; false after printing an error.
bool apply_valued(const Track& track, const std::string& flag, const std::string& value, ChordSheet& sheet) {
    if (flag == "--key") {
        // A value of "-" empties the key.
        sheet.key = value == "-" ? "" : one_line(value);
    } else if (flag == "--bpm") {
        // A negative bpm becomes 0.
        sheet.bpm = std::max(lenient(value), 0.0f);
    } else if (flag == "--meter") {
        // The meter is clamped and then truncated: "3.7" gives 3, "40" gives 16, "0" gives 1.
        sheet.meter = static_cast<int32_t>(std::clamp(lenient(value), 1.0f, 16.0f));
    } else if (flag == "--downbeat") {
        // A value of "-" stores -1; any other value is read as a time.
        sheet.downbeat = value == "-" ? -1.0f : cli_chord_time(value);
    } else if (flag == "--add") {
        return add_entry(flag, value, sheet.chords);
    } else if (flag == "--section") {
        return add_entry(flag, value, sheet.sections);
    } else if (flag == "--del") {
        return delete_near(value, sheet.chords);
    } else if (flag == "--import") {
        // The import replaces the chord list and takes the ChordPro metadata; sections are left
        // alone.
        return cli_chords_import(track, value, sheet);
    } else {
        std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
        return false;
    }
    return true;
}

}  // namespace

float cli_chord_time(const std::string& text) {
    size_t colon = text.find(':');
    // For example, "1:05.5" gives 1 * 60 + 5.5 = 65.5, and "12.4" gives 12.4. The text is split at
    // the first colon.
    if (colon == std::string::npos) return lenient(text);
    return lenient(text.substr(0, colon)) * 60.0f + lenient(text.substr(colon + 1));
}

int cli_chords_edit(const Track& track, const CliArgs& args, ChordSheet& sheet) {
    int edits = 0;
    // Flags are applied in argument order: i moves by 1 past a flag without a value or a song
    // word, and by 2 past a flag with a value.
    for (size_t i = 0; i < args.size();) {
        const std::string& a = args[i];
        // --clear empties the chords only; sections, key and tempo stay.
        if (a == "--clear") {
            sheet.chords.clear();
            ++edits;
            ++i;
            continue;
        }
        if (a == "--detect") {
            // The detector is chosen from all the arguments, so --basic before or after --detect
            // applies either way.
            if (!cli_chords_detect(track, sheet, cli_chords_method(args))) return -1;
            ++edits;
            ++i;
            continue;
        }
        // "--basic" only chooses the detector of "--detect".
        if (a.rfind("--", 0) != 0 || a == "--artist" || a == "--basic") {
            ++i;
            continue;
        }
        // The next argument is always taken as the value, even one starting with "--": `--key
        // --bpm` sets the key to "--bpm".
        std::string value = i + 1 < args.size() ? args[i + 1] : "";
        if (value.empty()) {
            std::fprintf(stderr, "%s needs a value\n", a.c_str());
            return -1;
        }
        if (!apply_valued(track, a, value, sheet)) return -1;
        ++edits;
        i += 2;
    }
    // The sort runs once after all flags, so entries added with --add or --section land in time
    // order in the saved sheet.
    sort_by_time(sheet.chords);
    sort_by_time(sheet.sections);
    return edits;
}

bool cli_chords_import(const Track& track, const std::string& file, ChordSheet& sheet) {
    std::string text;
    if (!state_read(file, text)) {
        std::fprintf(stderr, "can't read %s\n", file.c_str());
        return false;
    }
    LrcState lyrics;
    lyrics.load(track.path);
    // Alignment needs the song's synced lyrics; without them the sheet is left unchanged.
    if (!lyrics.loaded) {
        std::fprintf(stderr, "%s has no synced lyrics; run `lyrics` first\n", track.title.c_str());
        return false;
    }
    int dropped = 0;
    // chordpro_align counts the chords it could not place in dropped, which is reported below.
    sheet.chords = chordpro_align(text, lyrics.lines, dropped);
    chordpro_meta(text, sheet);
    std::printf("# imported %zu chords, %d on unmatched lines dropped\n", sheet.chords.size(), dropped);
    return true;
}

bool cli_chords_detect_report(const Track& track, bool ok, const ChordSheet& detected, ChordSheet& sheet) {
    if (!ok) {
        std::fprintf(stderr, "no chords detected in %s\n", track.title.c_str());
        return false;
    }
    // The old sheet is moved out so that chords_keep_sections can carry its sections into the
    // detected sheet.
    ChordSheet old = std::move(sheet);
    sheet = detected;
    chords_keep_sections(old, sheet);
    std::printf("# detected %zu chords, key %s, %.1f bpm\n", sheet.chords.size(), sheet.key.c_str(),
                static_cast<double>(sheet.bpm));
    return true;
}

DetMethod cli_chords_method(const CliArgs& args) {
    // --basic overrides the chord settings; otherwise the settings file decides.
    if (std::find(args.begin(), args.end(), "--basic") != args.end()) return DetMethod::basic;
    return chord_settings_load(chord_settings_file()).detect_basic ? DetMethod::basic : DetMethod::full;
}

bool cli_chords_detect(const Track& track, ChordSheet& sheet, DetMethod method) {
    // Detection runs on a copy, and the report only assigns it on success, so a failed detection
    // leaves the sheet as it was.
    ChordSheet detected = sheet;
    bool ok = chords_detect(track.path, detected, method);
    return cli_chords_detect_report(track, ok, detected, sheet);
}
