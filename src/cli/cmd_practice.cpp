// `practice`: show and set songs' practice speed and transpose.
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
std::optional<long> practice_arg(const std::string& v)
{
    if (v.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (errno != 0 || end == v.c_str() || *end != '\0') return std::nullopt;
    return n;
}

void practice_print(const Track& t, const PracticeSet& s)
{
    std::printf("[[song]]\ntitle = \"%s\"\nspeed = %d\ntranspose = %d\n\n", io_toml_esc(t.title).c_str(),
                s.speed_pct, s.semitones);
}

int practice_show(const std::vector<Track>& songs)
{
    PracticeStore store = practice_load(practice_file());
    for (const Track& t : songs) practice_print(t, practice_of(store, t.path));
    return songs.empty() ? 1 : 0;
}

}  // namespace

int cmd_practice(const CliArgs& args)
{
    std::optional<long> speed, semis;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--speed" && args[i] != "--transpose") continue;
        std::optional<long> v = i + 1 < args.size() ? practice_arg(args[i + 1]) : std::nullopt;
        bool is_speed = args[i] == "--speed";
        if (!v || (is_speed && (*v < kPracticeSpeedMin || *v > kPracticeSpeedMax)) ||
            (!is_speed && (*v < -kPracticeSemisMax || *v > kPracticeSemisMax))) {
            std::fprintf(stderr, is_speed ? "--speed takes a percentage from 50 to 150\n"
                                          : "--transpose takes semitones from -12 to 12\n");
            return cli_usage();
        }
        (is_speed ? speed : semis) = v;
    }
    std::vector<Track> songs = cli_resolve(args);
    if (!speed && !semis) {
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
    req.change = [&](const std::string&, PracticeSet& s) {
        if (speed) s.speed_pct = practice_speed_clamp(*speed);
        if (semis) s.semitones = practice_semis_clamp(*semis);
        return true;
    };
    size_t n = songs.size();
    req.label = "Practice (" + std::to_string(n) + (n == 1 ? " song)" : " songs)");
    PracticeEditResult r = practice_edit(req);
    if (!r.ok) {
        std::fprintf(stderr, "practice failed: %s\n", r.error.c_str());
        return 1;
    }
    for (const Track& t : songs) {
        PracticeSet s = practice_of(r.store, t.path);
        std::printf("practice %-40s speed %d%% transpose %+d\n", t.title.c_str(), s.speed_pct, s.semitones);
    }
    return 0;
}
