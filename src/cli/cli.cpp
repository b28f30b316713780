// State locations, song resolution, the running-player check and child
// processes for lumora-music-cli.
#include "cli/cli.h"

#include "core/child.h"
#include "core/state.h"
#include "core/text_fold.h"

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

// Printed by cli_usage for every usage error. The options each command accepts are checked against
// the command table instead, so this text and that table must be kept in step by hand.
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
    "  practice SONG... [--speed PCT] [--transpose N]  show / set playback speed (50-150 %,\n"
    "                                    5 % steps) and transpose (-12..12 semitones); undoable\n"
    "          [--lead DB|off] [--bass DB|off] [--drums DB|off] [--channels stereo|mono|left|right]\n"
    "                                    part focus: turn a part down or up (-24..+6 dB)\n"
    "          [--cents N] [--count-in 1|2] [--trainer START:STEP:EVERY:TARGET|off]\n"
    "                                    fine tuning (-50..50 cents), bars counted in, speed trainer\n"
    "                                    (e.g. 70:5:2:100: 70 %, +5 % every 2 loop passes up to 100 %)\n"
    "  export  SONG --to FILE [--span] [--practice]  write the song (or its In/Out span) as FILE's\n"
    "                                    format, with speed, transpose, cents and part focus baked in\n"
    "  analyze SONG... [--secs N] [--tail N]  speech head/tail + loudness + suggested In/Out\n"
    "\n"
    "SONG = file path, --artist NAME, or title words (case-insensitive).\n"
    "Writes ~/.lumoramusic/io_points.toml; a running app picks it up live.\n";

// Any file system entry counts, directories included.
bool path_exists(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

// The catalog song an existing path names: the same text, else the same real
// path ("f.flac" typed inside the song's folder, "./x/../f.flac", a link), so
// that points set through it are the ones the player reads. -1 when none.
int32_t catalog_index(const std::vector<TrackView>& catalog, const std::string& arg) {
    // Exact text comparison over the whole catalog; the first equal entry wins.
    auto find = [&](std::string_view path) {
        for (size_t k = 0; k < catalog.size(); ++k)
            if (catalog[k].path == path) return int32_t(k);
        return int32_t(-1);
    };
    int32_t idx = find(arg);
    if (idx >= 0) return idx;
    char real[PATH_MAX];
    // realpath resolves relative parts and links; when it fails the argument matches no catalog
    // song.
    return ::realpath(arg.c_str(), real) ? find(real) : -1;
}

Track fresh_track(const std::string& path) {
    Track t;
    t.path = path;
    // A song outside the catalog carries only its path and, as its title, the file's stem.
    t.title = path_stem(path);
    return t;
}

}  // namespace

int cli_usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

Library cli_library() {
    Library lib;
    lib.catalog_path = default_catalog();
    lib.load_catalog();
    return lib;
}

int cli_catalog_unreadable(const Library& lib) {
    std::fprintf(stderr, "can't read the catalog %s (left as it is; nothing was changed)\n", lib.catalog_path.c_str());
    return 1;
}

// For example "Hey_Jude" and "hey jude" normalise to the same text, which is what makes word and
// artist matching insensitive to case and underscores.
std::string cli_norm(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '_') c = ' ';
    return text_fold(out);
}

namespace {

// cli_norm of one ASCII byte, as a table: matching runs over every song, and
// most texts are ASCII only.
struct NormTable {
    char map[256];
    NormTable() {
        // Every byte maps to itself except A–Z, lowered, and '_', turned into a space: the part of
        // cli_norm that pure ASCII needs.
        for (int c = 0; c < 256; ++c) map[c] = char(c);
        for (int c = 'A'; c <= 'Z'; ++c) map[c] = char(c - 'A' + 'a');
        map[int('_')] = ' ';
    }
};
const NormTable kNorm;

// The normalised "title artist album" of a song, built in a reused buffer;
// only a text with bytes beyond ASCII goes through the Unicode folding.
void haystack(const TrackView& t, std::string& hay) {
    // Sized to the three fields plus two separating spaces, and every byte is then written, so
    // nothing from the previous song survives in the reused buffer.
    hay.resize(t.title.size() + t.artist.size() + t.album.size() + 2);
    char* out = hay.data();
    bool ascii = true;
    auto add = [&](std::string_view v) {
        for (unsigned char c : v) {
            ascii = ascii && c < 0x80;
            *out++ = kNorm.map[c];
        }
    };
    add(t.title);
    *out++ = ' ';
    add(t.artist);
    *out++ = ' ';
    add(t.album);
    // The ASCII flag covers all three fields together, so one non-ASCII byte anywhere sends the
    // whole haystack through text_fold.
    if (!ascii) hay = text_fold(hay);
}

bool norm_equal(std::string_view raw, const std::string& normed) {
    // A non-ASCII byte falls back to the full cli_norm; otherwise the bytes are compared through
    // the table without building a string. Equality is whole-text: "--artist queen" matches
    // "Queen" but not "Queen & Friends".
    for (unsigned char c : raw)
        if (c >= 0x80) return cli_norm(std::string(raw)) == normed;
    if (raw.size() != normed.size()) return false;
    for (size_t i = 0; i < raw.size(); ++i)
        if (kNorm.map[static_cast<unsigned char>(raw[i])] != normed[i]) return false;
    return true;
}

}  // namespace

std::vector<CliHit> cli_resolve_hits(const CliArgs& args, const std::vector<TrackView>& catalog) {
    std::vector<CliHit> result;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--artist NAME" adds every song whose artist equals NAME after normalising; any other
        // argument starting with "--" is skipped together with the argument after it.
        if (a.rfind("--", 0) == 0) {
            if (a == "--artist" && i + 1 < args.size()) {
                std::string want = cli_norm(args[++i]);
                for (size_t k = 0; k < catalog.size(); ++k)
                    if (norm_equal(catalog[k].artist, want)) result.push_back({int32_t(k), {}});
                continue;
            }
            if (a != "--artist") {
                ++i;  // a command flag and its value stay out of resolution
                continue;
            }
        }
        // An argument naming an existing file is resolved by path and never used as words; outside
        // the catalog it is kept as the bare path.
        if (path_exists(a)) {
            int32_t idx = catalog_index(catalog, a);
            result.push_back({idx, idx < 0 ? a : std::string()});
            continue;
        }
        words.push_back(cli_norm(a));
    }
    // Results keep argument order for artist and path hits, then catalog order for word hits;
    // nothing is deduplicated, so a song named twice appears twice.
    if (words.empty()) return result;
    std::string hay;
    for (size_t k = 0; k < catalog.size(); ++k) {
        haystack(catalog[k], hay);
        // A song matches only when every word occurs in the joined title, artist and album, in any
        // order: "jude beatles" finds "Hey Jude" by "The Beatles".
        bool all = true;
        for (const std::string& w : words)
            if (!text_folded_contains(hay, w)) {
                all = false;
                break;
            }
        if (all) result.push_back({int32_t(k), {}});
    }
    return result;
}

std::string cli_catalog_text() {
    std::string text;
    // A read failure is not reported; the text just stays empty.
    state_read(default_catalog(), text);
    return text;
}

std::vector<Track> cli_resolve(const CliArgs& args) {
    std::vector<Track> result;
    // No arguments means no songs, without reading the catalog.
    if (args.empty()) return result;
    const std::string text = cli_catalog_text();
    const std::vector<TrackView> catalog = catalog_views(text);
    for (const CliHit& h : cli_resolve_hits(args, catalog))
        result.push_back(h.index >= 0 ? track_of(catalog[size_t(h.index)]) : fresh_track(h.path));
    return result;
}

bool cli_app_running() {
    const char* name = std::getenv("LUMORA_MUSIC_APP_PROC");
    // LUMORA_MUSIC_APP_PROC replaces the process name looked for; pgrep -x needs the whole name to
    // match.
    return child_run({"pgrep", "-x", name ? name : "lumora-music"}, nullptr, true);
}
