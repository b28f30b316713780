/*
 * Tests the command-line tool's shared layer: command dispatch and the usage text, how SONG
 * arguments turn into tracks, the `songs` listing, spotting a running player by its process name,
 * and the sweep of stale temporaries. Each test makes a throwaway home folder with TempDir and
 * writes a catalog there with Library::save_catalog. It then either calls cli_resolve in-process
 * with HOME pointed at that folder, or runs the built binary through tsup::run_cli. Outputs are
 * compared byte for byte, so any change to the usage text or the record format must be copied into
 * these strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli.h"
#include "core/library.h"
#include "support/support.h"

extern char** environ;

using tsup::RunResult;
using tsup::TempDir;

namespace {

// The exact text the tool must print on standard error for a missing or unknown command. It is
// compared with EXPECT_EQ, so every change of wording, spacing or column alignment in the tool has
// to be repeated here.
const std::string kUsage =
    "lumora-music-cli \xE2\x80\x94 Lumora Music from the terminal\n\n"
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
    "  analyze SONG... [--secs N] [--tail N]  speech head/tail + loudness + suggested In/Out\n\n"
    "SONG = file path, --artist NAME, or title words (case-insensitive).\n"
    "Writes ~/.lumoramusic/io_points.toml; a running app picks it up live.\n";

// Fills only the four fields that resolution and listing read; every other Track field keeps its
// default.
Track mk(const std::string& path, const std::string& title, const std::string& artist, const std::string& album) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = artist;
    t.album = album;
    return t;
}

// A home folder whose catalog holds a few songs.
struct Home {
    // Serves as HOME, so the catalog below lands at .lumoramusic/library.toml inside it.
    TempDir dir;
    Home() {
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        // Each entry tests a rule. "Jude" by "Hey" holds the same words as "Hey Jude" in other
        // fields. "ABBA" and "Abba" check that artist case is ignored. "ABBA & Friends" must not
        // match --artist abba, so an artist must match as a whole name. The quote and backslash in
        // the SOS entry test escaping in the listing.
        lib.tracks = {mk("/m/hey.mp3", "Hey Jude", "The Beatles", "Past Masters"), mk("/m/jude.mp3", "Jude", "Hey", ""),
                      mk("/m/dq.mp3", "Dancing Queen", "ABBA", "Arrival"),
                      mk("/m/sos.mp3", "SOS \"live\" take", "Abba", "Back\\slash"),
                      mk("/m/friends.mp3", "Other", "ABBA & Friends", "")};
        // Without this write cli_resolve finds no catalog under HOME.
        lib.save_catalog();
    }
    std::vector<std::string> resolve(const CliArgs& args) {
        // HOME points at the temporary folder only while h lives, so the in-process cli_resolve
        // reads this catalog and not the real user's.
        tsup::ScopedEnv h("HOME", dir.path());
        std::vector<std::string> out;
        for (const Track& t : cli_resolve(args)) out.push_back(t.path);
        return out;
    }
};

}  // namespace

// Every case gives status 2, the usage on standard error and nothing on standard output. "Songs"
// shows that command names are case-sensitive.
TEST(CliDispatch, UsageForMissingOrUnknownCommand) {
    TempDir home;
    for (auto args : std::vector<std::vector<std::string>>{{}, {"help"}, {"Songs"}, {"--help"}}) {
        RunResult r = tsup::run_cli(home.path(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliResolve, WordsArtistsAndFlags) {
    Home h;
    using V = std::vector<std::string>;
    // Traced cases: "hey jude" matches both hey.mp3 and jude.mp3, because the words may fall in
    // any field. "hey_jude" matches only the title "Hey Jude", because the underscore ties the
    // words into one phrase. "--artist abba queen" appends the word matches after the artist
    // matches without merging duplicates, which is why dq.mp3 appears twice. The values after --in
    // and --out are not read as words, or "queen" would find nothing. A trailing --artist with no
    // name gives no songs at all.
    struct Case {
        CliArgs args;
        V want;
    } cases[] = {
        {{"hey", "jude"}, {"/m/hey.mp3", "/m/jude.mp3"}},
        {{"hey_jude"}, {"/m/hey.mp3"}},
        {{"HEY", "JUDE"}, {"/m/hey.mp3", "/m/jude.mp3"}},
        {{"--artist", "abba"}, {"/m/dq.mp3", "/m/sos.mp3"}},
        {{"--artist", "abba", "queen"}, {"/m/dq.mp3", "/m/sos.mp3", "/m/dq.mp3"}},
        {{"queen", "--in", "10", "--out", "20"}, {"/m/dq.mp3"}},
        {{"--clear", "--key", "queen"}, {"/m/dq.mp3"}},
        {{"queen", "--artist"}, {}},
        {{}, {}},
        {{"nothing-matches"}, {}},
    };
    for (const auto& c : cases) {
        std::string label;
        // The joined arguments label a failing case, so the report shows which query broke.
        for (auto& a : c.args) label += a + " ";
        EXPECT_EQ(h.resolve(c.args), c.want) << label;
    }
}

// Case is ignored across scripts, but accents are not. θάλασσα also matches ΘΆΛΑΣΣΑ, and οδυσσευς
// matches ΟΔΥΣΣΕΥΣ despite the final sigma. "θαλασσα" without its accent, "cafe" and "istanbul"
// all miss. ß matches SS. An underscore in a query matches either a space or an underscore in the
// title. Joined words must be adjacent: "ёжик_тумане" misses "Ёжик в тумане".
TEST(CliResolve, WordsAndArtistsInAnyScript) {
    TempDir dir;
    Library lib;
    lib.catalog_path = dir / ".lumoramusic/library.toml";
    lib.tracks = {mk("/m/thalassa.mp3", "Θάλασσα", "Χάρις Αλεξίου", "Ερωτικά"),
                  mk("/m/odysseus.mp3", "ΟΔΥΣΣΕΥΣ", "", ""),
                  mk("/m/ezhik.mp3", "Ёжик в тумане", "Юрий Норштейн", ""),
                  mk("/m/strasse.mp3", "Straße_Nach Süden", "", ""),
                  mk("/m/tokyo.mp3", "東京ラブストーリー", "小田和正", ""),
                  mk("/m/istanbul.mp3", "İstanbul", "", ""),
                  mk("/m/cafe.mp3", "Café", "", "")};
    lib.save_catalog();
    // HOME stays set for the whole test, so both the in-process calls and the spawned binary below
    // read this catalog.
    tsup::ScopedEnv home("HOME", dir.path());
    using V = std::vector<std::string>;
    struct Case {
        CliArgs args;
        V want;
    } cases[] = {
        {{"θάλασσα"}, {"/m/thalassa.mp3"}},
        {{"ΘΆΛΑΣΣΑ", "ερωτικά"}, {"/m/thalassa.mp3"}},
        {{"θαλασσα"}, {}},
        {{"οδυσσευς"}, {"/m/odysseus.mp3"}},
        {{"ёжик", "ТУМАНЕ"}, {"/m/ezhik.mp3"}},
        {{"ЁЖИК_В"}, {"/m/ezhik.mp3"}},
        {{"ёжик_тумане"}, {}},
        {{"STRASSE_NACH"}, {"/m/strasse.mp3"}},
        {{"straße", "SÜDEN"}, {"/m/strasse.mp3"}},
        {{"ラブ"}, {"/m/tokyo.mp3"}},
        {{"ラフ"}, {}},
        {{"İSTANBUL"}, {"/m/istanbul.mp3"}},
        {{"istanbul"}, {}},
        {{"CAFÉ"}, {"/m/cafe.mp3"}},
        {{"cafe"}, {}},
        {{"--artist", "ΧΆΡΙΣ_ΑΛΕΞΊΟΥ"}, {"/m/thalassa.mp3"}},
        {{"--artist", "χάρις"}, {}},
        {{"--artist", "小田和正", "θάλασσα"}, {"/m/tokyo.mp3", "/m/thalassa.mp3"}},
    };
    for (const auto& c : cases) {
        std::string label;
        for (auto& a : c.args) label += a + " ";
        std::vector<std::string> got;
        for (const Track& t : cli_resolve(c.args)) got.push_back(t.path);
        EXPECT_EQ(got, c.want) << label;
    }
    // Runs through the binary to show that the listing prints non-ASCII titles and artists as they
    // are, unescaped.
    RunResult r = tsup::run_cli(dir.path(), {"songs", "θάλασσα"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Θάλασσα\"\nartist = \"Χάρις Αλεξίου\"\npath = \"/m/thalassa.mp3\"\n\n");
}

// An argument naming something that exists under the current folder becomes a track by itself,
// even when it is not in the catalog. Its path stays as typed, its title is the file stem and its
// artist is empty. "." counts too, as an existing folder.
TEST(CliResolve, ExistingPathsBecomeSongs) {
    Home h;
    tsup::write_file(h.dir / "cwd/local song.flac", "");
    tsup::ScopedEnv home("HOME", h.dir.path());
    // The old working folder is restored before any ASSERT can return early, so a failure here
    // leaves later tests in the right folder.
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(h.dir / "cwd");
    std::vector<Track> got = cli_resolve({"local song.flac", "."});
    std::filesystem::current_path(old);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, "local song.flac") << "kept as typed, not made absolute";
    EXPECT_EQ(got[0].title, "local song");
    EXPECT_EQ(got[0].artist, "");
    EXPECT_EQ(got[1].path, ".");
}

// Each record is a [[song]] block of title, artist and path followed by a blank line. A quote
// inside a title is written as backslash-quote. The exit status is 1, with empty output, when
// nothing matches or no catalog exists.
TEST(CliSongs, ListsRecordsEscapedAndExitStatus) {
    Home h;
    RunResult all = tsup::run_cli(h.dir.path(), {"songs"});
    EXPECT_EQ(all.status, 0);
    // rfind(..., 0) == 0 is a starts-with check: the listing keeps catalog order, so "Hey Jude"
    // comes first.
    EXPECT_EQ(all.out.rfind("[[song]]\ntitle = \"Hey Jude\"\nartist = \"The Beatles\"\npath = \"/m/hey.mp3\"\n\n", 0),
              0u);
    RunResult sos = tsup::run_cli(h.dir.path(), {"songs", "sos"});
    EXPECT_EQ(sos.status, 0);
    EXPECT_EQ(sos.out, "[[song]]\ntitle = \"SOS \\\"live\\\" take\"\nartist = \"Abba\"\npath = \"/m/sos.mp3\"\n\n");
    RunResult none = tsup::run_cli(h.dir.path(), {"songs", "zzz"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    TempDir empty;
    EXPECT_EQ(tsup::run_cli(empty.path(), {"songs"}).status, 1);
}

TEST(CliSongs, RunsFromAnyFolderAndWithoutHome) {
    Home h;
    tsup::RunOptions o;
    o.cwd = "/";
    // Working from "/" still finds the catalog through HOME, not through the current folder.
    EXPECT_EQ(tsup::run_cli(h.dir.path(), {"songs", "queen"}, o).status, 0);
    // With HOME unset the state folder is ./.lumoramusic.
    tsup::write_file(h.dir / "cwd/.lumoramusic/library.toml", "[[track]]\npath = \"/here.mp3\"\ntitle = \"Here\"\n");
    tsup::RunOptions u;
    u.cwd = h.dir / "cwd";
    u.unset = {"HOME"};
    // Runs the binary directly so that HOME can be removed through u.unset.
    RunResult r = tsup::run({LUMORA_CLI_BIN, "songs"}, u);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("/here.mp3"), std::string::npos);
}

// cli_app_running looks for a process whose name equals LUMORA_MUSIC_APP_PROC exactly; a prefix of
// the name does not count.
TEST(CliSpawn, RunningCheck) {
    // A process with an unusual name stands in for the player.
    TempDir d;
    std::string fake = d / "lumora-fake-app";
    // A copy of sleep under a new file name runs as a process with that name.
    std::filesystem::copy_file("/bin/sleep", fake);
    ::chmod(fake.c_str(), 0755);
    pid_t pid;
    char* argv[] = {fake.data(), const_cast<char*>("30"), nullptr};
    // The argument keeps the process alive for 30 s, long enough for both checks. It is killed and
    // reaped at the end so no zombie is left behind.
    ASSERT_EQ(posix_spawn(&pid, fake.c_str(), nullptr, nullptr, argv, environ), 0);
    {
        tsup::ScopedEnv name("LUMORA_MUSIC_APP_PROC", "lumora-fake-app");
        EXPECT_TRUE(cli_app_running());
    }
    {
        tsup::ScopedEnv name("LUMORA_MUSIC_APP_PROC", "lumora-fake-ap");
        EXPECT_FALSE(cli_app_running()) << "the name must match exactly";
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A command clears the temporaries that killed saves left in the state
// folder; a temporary of a program still running stays.
TEST(CliState, StaleTemporariesAreSweptOnStart) {
    TempDir home;
    // A child that exits at once and is reaped leaves a pid that belongs to no running process.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string stale = home / (".lumoramusic/library.toml." + std::to_string(gone) + "-0.tmp");
    // Uses this test's own pid, which is alive, so this temporary must survive the sweep.
    std::string live = home / (".lumoramusic/io_points.toml." + std::to_string(::getpid()) + "-0.tmp");
    tsup::write_file(stale, "cut short");
    tsup::write_file(live, "being written");
    // Any command runs the sweep at start; `songs` is enough, even with no catalog in this home.
    tsup::run_cli(home.path(), {"songs"});
    EXPECT_FALSE(tsup::exists(stale));
    EXPECT_TRUE(tsup::exists(live));
}
