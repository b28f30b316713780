// `export`: one song written to a file in the format of its extension, whole
// or its In/Out span, with the song's practice settings baked in on request.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "audio/trim.h"
#include "cli/commands.h"
#include "core/io_settings.h"
#include "core/points.h"
#include "core/practice.h"
#include "core/state.h"

namespace {

// The kinds of file export writes (the formats of a cut).
bool export_known_ext(const std::string& path) {
    // The extension is compared lowercased, so "Song.MP3" is accepted.
    const std::string ext = path_ext_lower(path);
    for (const char* e : {".mp3", ".m4a", ".aac", ".flac", ".ogg", ".opus", ".wma", ".wav"})
        if (ext == e) return true;
    return false;
}

bool export_same_file(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    // realpath fails for a path that does not exist yet, as the target usually does; the plain
    // strings are compared then.
    if (!::realpath(a.c_str(), ra) || !::realpath(b.c_str(), rb)) return a == b;
    return std::string(ra) == rb;
}

}  // namespace

int cmd_export(const CliArgs& args) {
    std::string to;
    bool span = false, practice = false;
    CliArgs rest;  // the song words, without export's own flags
    for (size_t i = 0; i < args.size(); ++i) {
        // A trailing --to with nothing after it fails the bounds check and is kept in rest as a
        // song word.
        if (args[i] == "--to" && i + 1 < args.size()) to = args[++i];
        else if (args[i] == "--span") span = true;
        else if (args[i] == "--practice") practice = true;
        else rest.push_back(args[i]);
    }
    if (to.empty()) {
        std::fprintf(stderr, "export needs --to FILE\n");
        return cli_usage();
    }
    if (!export_known_ext(to)) {
        std::fprintf(stderr, "export writes .mp3, .m4a, .aac, .flac, .ogg, .opus, .wma or .wav files\n");
        return cli_usage();
    }
    std::vector<Track> songs = cli_resolve(rest);
    // A pattern matching several songs is refused rather than exporting the first one.
    if (songs.size() != 1) {
        std::fprintf(stderr, songs.empty() ? "no matching songs\n" : "export takes one song; %zu match\n",
                     songs.size());
        return 1;
    }
    const Track& t = songs.front();
    if (export_same_file(t.path, to)) {
        std::fprintf(stderr, "refusing to write over the song itself\n");
        return 1;
    }
    if (ffmpeg_path().empty()) {
        std::fprintf(stderr, "export needs ffmpeg\n");
        return 1;
    }

    double in = 0, out = 0, fade_in = 0, fade_out = 0;
    if (span) {
        IoStore points = io_store_load(io_store_file());
        auto it = points.find(t.path);
        if (it != points.end()) {
            in = it->second.in > 0 ? it->second.in : 0;
            out = it->second.out > 0 ? it->second.out : 0;
        }
        // For example, In 30 with Out 20 is refused. With Out 0 any In passes, since the span then
        // runs to the end.
        if (out > 0 && in >= out) {
            std::fprintf(stderr, "the song's In is not before its Out\n");
            return 1;
        }
        IoSettings fades;
        fades.path = io_settings_file();
        io_settings_load(fades);
        fade_in = fades.fade_in_ms / 1000.0;
        // The fades come from the In/Out settings in milliseconds, so 500 gives 0.5 s.
        fade_out = out > 0 ? fades.fade_out_ms / 1000.0 : 0.0;  // the end of a song needs no fade
    }
    PracticeSet p;
    // Without --practice, p keeps its defaults, and the summary below relies on practice_plain for
    // that case.
    if (practice) p = practice_of(practice_load(practice_file()), t.path);

    // Written under a temporary name: a failed export leaves no half file and
    // never harms one already there.
    const std::string part = to + ".lumora-export.part";
    // With --to take.mp3, the audio goes to "take.mp3.lumora-export.part" and is renamed over
    // take.mp3 only after io_export_file succeeds.
    if (!io_export_file(t.path, part, to, in, out, fade_in, fade_out, "", p.speed_pct, p.semitones, p.cents,
                        focus_mix_of(p)) ||
        std::rename(part.c_str(), to.c_str()) != 0) {
        ::unlink(part.c_str());
        std::fprintf(stderr, "export of %s failed\n", t.path.c_str());
        return 1;
    }
    std::printf("exported %s to %s", t.title.c_str(), to.c_str());
    if (span && out > 0) std::printf(" (%.2f to %.2f)", in, out);
    else if (span) std::printf(" (%.2f to the end)", in);
    // The practice summary appears only when practice_plain says the settings change something.
    if (!practice_plain(p))
        std::printf(" at speed %d%% transpose %+d lead %s bass %s drums %s channels %s", p.speed_pct, p.semitones,
                    practice_focus_text(p.lead_db).c_str(), practice_focus_text(p.bass_db).c_str(),
                    practice_focus_text(p.drums_db).c_str(), practice_channels_name(p.channels));
    // Cents are printed on their own whenever they are nonzero, independent of the summary above.
    if (p.cents != 0) std::printf(" cents %+d", p.cents);
    std::printf("\n");
    return 0;
}
