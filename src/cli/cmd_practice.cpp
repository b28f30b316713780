// `practice`: show and set songs' practice speed, transpose, tuning, part
// focus, speed trainer and count-in length.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "cli/commands.h"
#include "core/history.h"
#include "core/practice_edit.h"
#include "core/state.h"

namespace {

// A whole number, all of the text ("+2" and "-12" too); nothing otherwise.
std::optional<long> practice_arg(const std::string& v) {
    // Empty text is refused before strtol, which would otherwise read it as 0.
    if (v.empty()) return std::nullopt;
    // errno is cleared so that only an ERANGE from this call, for example on
    // "99999999999999999999", makes the value refuse.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // end at the start means no digits were read, and a character left over means trailing text,
    // so "3x" is refused.
    if (errno != 0 || end == v.c_str() || *end != '\0') return std::nullopt;
    return n;
}

// A focus level as typed: "off" (or "-inf") or whole dB from -24 to +6.
std::optional<int> practice_level_arg(const std::string& v) {
    // Both spellings of off map to kFocusOff with no range check.
    if (v == "off" || v == "-inf") return kFocusOff;
    std::optional<long> n = practice_arg(v);
    // The range is checked on the long before narrowing to int, so 100000 is refused rather than
    // truncated.
    if (!n || *n < kFocusMinDb || *n > kFocusMaxDb) return std::nullopt;
    return int(*n);
}

// The focus keys, only for songs that use it (records of other songs stay
// as they always were).
std::string practice_focus_lines(const PracticeSet& s) {
    // Plain focus settings print no lines at all.
    if (practice_focus_plain(s)) return "";
    return "lead = \"" + practice_focus_text(s.lead_db) + "\"\nbass = \"" + practice_focus_text(s.bass_db) +
           "\"\ndrums = \"" + practice_focus_text(s.drums_db) + "\"\nchannels = \"" +
           practice_channels_name(s.channels) + "\"\n";
}

// The tuning, count-in and trainer keys, each only when not plain.
std::string practice_more_lines(const PracticeSet& s) {
    std::string out;
    if (s.cents != 0) out += "cents = " + std::to_string(s.cents) + "\n";
    // One bar is treated as plain and left out; only 2 gets a line.
    if (s.count_in_bars != 1) out += "count_in_bars = " + std::to_string(s.count_in_bars) + "\n";
    if (s.trainer.on()) out += "trainer = \"" + practice_trainer_text(s.trainer) + "\"\n";
    return out;
}

void practice_print(const Track& t, const PracticeSet& s) {
    // Each helper returns lines that end in a newline, or an empty string, and the final newline
    // separates records.
    std::printf("[[song]]\ntitle = \"%s\"\nspeed = %d\ntranspose = %d\n%s%s\n", io_toml_esc(t.title).c_str(),
                s.speed_pct, s.semitones, practice_focus_lines(s).c_str(), practice_more_lines(s).c_str());
}

// What the command line asks to change; unset fields stay as they are.
struct PracticeWant {
    std::optional<long> speed, semis;
    std::optional<int> lead, bass, drums;
    std::optional<FocusChannels> channels;
    std::optional<long> cents, count_in_bars;
    std::optional<PracticeTrainer> trainer;  // off: start 0
    // When nothing is set, the command only shows the songs' settings.
    bool any() const {
        return speed || semis || lead || bass || drums || channels || cents || count_in_bars || trainer;
    }
};

// Reads the flags; false (after saying why) on a bad value.
bool practice_flags(const CliArgs& args, PracticeWant& w) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // v is null when the flag is the last argument, which makes any flag that takes a value
        // fail.
        const std::string* v = i + 1 < args.size() ? &args[i + 1] : nullptr;
        if (a == "--speed" || a == "--transpose") {
            std::optional<long> n = v ? practice_arg(*v) : std::nullopt;
            bool is_speed = a == "--speed";
            // Speed and transpose share one parse; only the range check and the message depend on
            // which flag it is.
            if (!n || (is_speed && (*n < kPracticeSpeedMin || *n > kPracticeSpeedMax)) ||
                (!is_speed && (*n < -kPracticeSemisMax || *n > kPracticeSemisMax))) {
                std::fprintf(stderr, is_speed ? "--speed takes a percentage from 50 to 150\n"
                                              : "--transpose takes semitones from -12 to 12\n");
                return false;
            }
            (is_speed ? w.speed : w.semis) = n;
        } else if (a == "--lead" || a == "--bass" || a == "--drums") {
            std::optional<int> db = v ? practice_level_arg(*v) : std::nullopt;
            if (!db) {
                std::fprintf(stderr, "%s takes off or a level in dB from -24 to +6\n", a.c_str());
                return false;
            }
            (a == "--lead" ? w.lead : a == "--bass" ? w.bass : w.drums) = db;
        } else if (a == "--channels") {
            FocusChannels c{};
            // c is stored only after a successful parse.
            if (!v || !practice_channels_parse(*v, c)) {
                std::fprintf(stderr, "--channels takes stereo, mono, left or right\n");
                return false;
            }
            w.channels = c;
        } else if (a == "--cents") {
            std::optional<long> n = v ? practice_arg(*v) : std::nullopt;
            if (!n || *n < -kPracticeCentsMax || *n > kPracticeCentsMax) {
                std::fprintf(stderr, "--cents takes cents from -50 to 50\n");
                return false;
            }
            w.cents = n;
        } else if (a == "--count-in") {
            std::optional<long> n = v ? practice_arg(*v) : std::nullopt;
            if (!n || *n < 1 || *n > kPracticeCountInBarsMax) {
                std::fprintf(stderr, "--count-in takes 1 or 2 bars\n");
                return false;
            }
            w.count_in_bars = n;
        } else if (a == "--trainer") {
            PracticeTrainer t;
            // "off" skips the parse and leaves t default-built, which the field comment says means
            // off with start 0.
            if (!v || (*v != "off" && !practice_trainer_parse(*v, t))) {
                std::fprintf(stderr,
                             "--trainer takes START:STEP:EVERY:TARGET (speeds 50-150 %%, step 1-100 %%, every 1-99 "
                             "passes) or off\n");
                return false;
            }
            w.trainer = t;
        }
    }
    // Arguments that are none of these flags are passed over here.
    return true;
}

int practice_show(const std::vector<Track>& songs) {
    PracticeStore store = practice_load(practice_file());
    for (const Track& t : songs) practice_print(t, practice_of(store, t.path));
    return songs.empty() ? 1 : 0;
}

}  // namespace

int cmd_practice(const CliArgs& args) {
    PracticeWant want;
    if (!practice_flags(args, want)) return cli_usage();
    std::vector<Track> songs = cli_resolve(args);
    // In show mode with no matching songs, the message is printed and practice_show returns 1 for
    // the empty list.
    if (!want.any()) {
        if (songs.empty()) std::fprintf(stderr, "no matching songs\n");
        return practice_show(songs);
    }
    if (songs.empty()) {
        hist_checkpoint();  // the state before the command stays reachable
        std::fprintf(stderr, "no matching songs\n");
        return 1;
    }
    PracticeEditRequest req;
    for (const Track& t : songs) req.songs.push_back(t.path);
    // The lambda reads want by reference and changes only the fields that were asked for. Speed
    // and semitones still go through the clamps after the range checks above. It returns true for
    // each song.
    req.change = [&](const std::string&, PracticeSet& s) {
        if (want.speed) s.speed_pct = practice_speed_clamp(*want.speed);
        if (want.semis) s.semitones = practice_semis_clamp(*want.semis);
        if (want.lead) s.lead_db = *want.lead;
        if (want.bass) s.bass_db = *want.bass;
        if (want.drums) s.drums_db = *want.drums;
        if (want.channels) s.channels = *want.channels;
        if (want.cents) s.cents = int(*want.cents);
        if (want.count_in_bars) s.count_in_bars = int(*want.count_in_bars);
        if (want.trainer) s.trainer = *want.trainer;
        return true;
    };
    size_t n = songs.size();
    req.label = "Practice (" + std::to_string(n) + (n == 1 ? " song)" : " songs)");
    // The printed values come from r.store, so they show what was saved, including fields this
    // command did not touch.
    PracticeEditResult r = practice_edit(req);
    if (!r.ok) {
        std::fprintf(stderr, "practice failed: %s\n", r.error.c_str());
        return 1;
    }
    for (const Track& t : songs) {
        PracticeSet s = practice_of(r.store, t.path);
        // %+d gives the sign, so a transpose of 2 prints as +2.
        std::printf("practice %-40s speed %d%% transpose %+d", t.title.c_str(), s.speed_pct, s.semitones);
        if (!practice_focus_plain(s))
            std::printf(" lead %s bass %s drums %s channels %s", practice_focus_text(s.lead_db).c_str(),
                        practice_focus_text(s.bass_db).c_str(), practice_focus_text(s.drums_db).c_str(),
                        practice_channels_name(s.channels));
        if (s.cents != 0) std::printf(" cents %+d", s.cents);
        if (s.count_in_bars != 1) std::printf(" count-in %d bars", s.count_in_bars);
        // The step is shown with a minus sign when the target lies below the start. For example,
        // start 120, target 80 and step 5 print as "trainer 120% -5% every N to 80%".
        if (s.trainer.on())
            std::printf(" trainer %d%% %+d%% every %d to %d%%", s.trainer.start_pct,
                        s.trainer.target_pct >= s.trainer.start_pct ? s.trainer.step_pct : -s.trainer.step_pct,
                        s.trainer.every, s.trainer.target_pct);
        std::printf("\n");
    }
    return 0;
}
