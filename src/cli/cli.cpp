// State locations, song resolution, the running-player check and child
// processes for lumora-music-cli.
#include "cli/cli.h"

#include "core/child.h"
#include "core/state.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kUsage[] =
    "lumora-music-cli \xE2\x80\x94 Lumora Music from the terminal\n"
    "\n"
    "  songs   [SONG...]               list matching library songs\n"
    "  points  SONG...                 show saved In / Out\n"
    "  set     SONG... [--in S|-] [--out S|-]   write In / Out (- = clear)\n"
    "  organize [--apply | --undo JOURNAL]  file loose songs into Artist/Album/\n"
    "  relocate --to DIR [--apply]       copy library to DIR (other drive) + repoint records\n"
    "  download QUERY...                 spotdl song name / Spotify URL into library\n"
    "  autoio  SONG... [--replace]       heuristic In/Out (unset only; --replace = all)\n"
    "  undo | redo | history             step through I/O-points history (app Cmd+Z / Cmd+Shift+Z)\n"
    "  backup [LABEL]                    snapshot all app data (points, library, playlists, trash)\n"
    "  backups                           list backups, newest first\n"
    "  restore ID [--points-only]        put a backup back (current state backed up first)\n"
    "  lyrics  SONG... | --missing [--replace]  synced .lrc: lrclib, else offline ASR\n"
    "  chords  SONG... [--import F.cho] [--add T=NAME] [--del T] [--clear] [--key K] [--bpm N] [--detect [--basic]]\n"
    "  chords  --missing [--basic]       detect chords for every song without them (~0.5 s each)\n"
    "          [--meter N] [--downbeat T|-] [--section T=NAME]   bars grid: beats/bar, where bar 1 starts, parts\n"
    "                                    show / edit <stem>.chords.toml (flags after SONG; 1 song to edit)\n"
    "  phonecut SONG... [--fade-in MS] [--fade-out MS]  phone copy cut to I/O + fades\n"
    "  analyze SONG... [--secs N] [--tail N]  speech head/tail + loudness + suggested In/Out\n"
    "\n"
    "SONG = file path, --artist NAME, or title words (case-insensitive).\n"
    "Writes ~/.lumoramusic/io_points.toml; a running app picks it up live.\n";

bool path_exists(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The catalog song an existing path names: the same text, else the same real
// path ("f.flac" typed inside the song's folder, "./x/../f.flac", a link), so
// that points set through it are the ones the player reads. -1 when none.
int catalog_index(const Library& lib, const std::string& arg)
{
    int idx = lib.find_path(arg);
    if (idx >= 0) return idx;
    char real[PATH_MAX];
    if (!::realpath(arg.c_str(), real)) return -1;
    return lib.find_path(real);
}

Track fresh_track(const std::string& path)
{
    Track t;
    t.path = path;
    t.title = path_stem(path);
    return t;
}

}  // namespace

int cli_usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

Library cli_library()
{
    Library lib;
    lib.catalog_path = default_catalog();
    lib.load_catalog();
    return lib;
}

int cli_catalog_unreadable(const Library& lib)
{
    std::fprintf(stderr, "can't read the catalog %s (left as it is; nothing was changed)\n",
                 lib.catalog_path.c_str());
    return 1;
}

std::string cli_norm(const std::string& s)
{
    std::string out = s;
    for (char& c : out) {
        if (c == '_') c = ' ';
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::vector<Track> cli_resolve(const CliArgs& args)
{
    std::vector<Track> result;
    if (args.empty()) return result;
    Library lib = cli_library();
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            if (a == "--artist" && i + 1 < args.size()) {
                std::string want = cli_norm(args[++i]);
                for (const Track& t : lib.tracks)
                    if (cli_norm(t.artist) == want) result.push_back(t);
                continue;
            }
            if (a != "--artist") {
                ++i;  // a command flag and its value stay out of resolution
                continue;
            }
        }
        if (path_exists(a)) {
            int idx = catalog_index(lib, a);
            result.push_back(idx >= 0 ? lib.tracks[idx] : fresh_track(a));
            continue;
        }
        words.push_back(cli_norm(a));
    }
    if (words.empty()) return result;
    for (const Track& t : lib.tracks) {
        std::string hay = cli_norm(t.title + " " + t.artist + " " + t.album);
        bool all = true;
        for (const std::string& w : words)
            if (hay.find(w) == std::string::npos) {
                all = false;
                break;
            }
        if (all) result.push_back(t);
    }
    return result;
}

bool cli_app_running()
{
    const char* name = std::getenv("LUMORA_MUSIC_APP_PROC");
    return child_run({"pgrep", "-x", name ? name : "lumora-music"}, nullptr, true);
}
