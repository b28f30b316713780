// Options a command does not know are usage errors, for every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/commands.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// The first lines of the usage text, which a refused command prints after its error.
const char kUsageHead[] = "lumora-music-cli \xE2\x80\x94 Lumora Music from the terminal\n\n";

// Every file and folder below `dir`, so a refused command can be shown to
// have left the state untouched.
std::vector<std::string> tree(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) out.push_back(e.path().string());
    // Sorting removes dependence on directory iteration order, so two listings compare equal
    // exactly when the tree is unchanged.
    std::sort(out.begin(), out.end());
    return out;
}

// A home whose catalog holds one song, so that a song word would match.
struct Home {
    TempDir dir;
    std::string song = dir / "m/Song.flac";
    Home() {
        // The file exists but is not audio; matching by song word needs only the catalog entry.
        tsup::write_file(song, "not audio");
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        Track t;
        t.path = song;
        t.title = "Song";
        t.artist = "Band";
        lib.tracks = {t};
        // Writes the catalog to .lumoramusic/library.toml under the temp home, where the CLI run
        // from that home reads it.
        lib.save_catalog();
    }
};

// Arguments joined with trailing spaces, used only in failure messages.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& a : v) s += a + " ";
    return s;
}

}  // namespace

TEST(CliOptions, UnknownOptionIsAUsageErrorForEveryCommand) {
    // The table is the command table itself: a new command is covered too.
    for (const CliCommand& c : cli_commands()) {
        // An unknown flag between a song word and a value, a flag alone, and "--Artist", which
        // differs from "--artist" only in case, so options must match exactly.
        for (std::vector<std::string> tail : std::vector<std::vector<std::string>>{
                 {"song", "--no-such-flag", "3"},
                 {"--no-such-flag"},
                 {"Song", "--Artist", "Band"},
             }) {
            // A fresh home per run keeps one command's effects from reaching the next.
            Home h;
            std::vector<std::string> before = tree(h.dir.path());
            std::vector<std::string> args = {c.word};
            args.insert(args.end(), tail.begin(), tail.end());
            RunResult r = tsup::run_cli(h.dir.path(), args);
            // In the three-word tails the bad option is the middle word; otherwise it is the only
            // word.
            std::string bad = tail.size() == 3 ? tail[1] : tail[0];
            EXPECT_EQ(r.status, 2) << joined(args);
            EXPECT_EQ(r.out, "") << joined(args);
            // rfind(..., 0) == 0 checks that stderr begins with the message, followed by a blank
            // line before the usage.
            EXPECT_EQ(r.err.rfind(std::string(c.word) + ": unknown option " + bad + "\n\n", 0), 0u)
                << joined(args) << "\n"
                << r.err;
            EXPECT_NE(r.err.find(kUsageHead), std::string::npos) << joined(args);
            // Comparing the file tree before and after shows the command did no work before
            // refusing.
            EXPECT_EQ(tree(h.dir.path()), before) << joined(args) << ": a refused command changes nothing";
        }
    }
}

TEST(CliOptions, MistypedOptionsOfTheirCommands) {
    struct Case {
        std::vector<std::string> args;
        const char* unknown;
    } cases[] = {
        {{"practice", "Song", "--no-such-flag", "3"}, "--no-such-flag"},
        {{"practice", "Song", "--speed=80"}, "--speed=80"},
        {{"set", "Song", "--in", "3", "--Out", "9"}, "--Out"},
        {{"chords", "Song", "--clear", "--detect", "--keys", "G"}, "--keys"},
        {{"chords", "--missing", "--basics"}, "--basics"},
        {{"lyrics", "--missing", "--replace", "--force"}, "--force"},
        {{"autoio", "Song", "--replace", "--all"}, "--all"},
        {{"restore", "x", "--points"}, "--points"},
        {{"relocate", "--to", "/x", "--apply", "--dry"}, "--dry"},
        {{"organize", "--apply", "--"}, "--"},
        {{"phonecut", "Song", "--fade", "10"}, "--fade"},
        {{"analyze", "Song", "--secs", "5", "--head", "5"}, "--head"},
        {{"backup", "my", "--label", "x"}, "--label"},
        {{"download", "some", "song", "--format", "mp3"}, "--format"},
        {{"songs", "Song", "--in", "3"}, "--in"},
    };
    // "--speed=80" shows the joined form is not accepted, and "--" alone is unknown to organize;
    // when several follow, only the first unknown is named.
    for (const Case& c : cases) {
        Home h;
        RunResult r = tsup::run_cli(h.dir.path(), c.args);
        EXPECT_EQ(r.status, 2) << joined(c.args);
        EXPECT_EQ(r.out, "") << joined(c.args);
        EXPECT_EQ(r.err.rfind(c.args[0] + ": unknown option " + c.unknown + "\n\n", 0), 0u) << joined(c.args) << "\n"
                                                                                            << r.err;
    }
}

TEST(CliOptions, KnownOptionsAndTheirValuesPass) {
    // Options of the command, values that look like options, and "--artist"
    // as the last word (a song word then) all reach the command.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> known;
    } cases[] = {
        {{"songs", "--artist", "Band"}, {}},
        {{"songs", "--artist"}, {}},
        {{"points", "Song", "--artist", "--odd name--"}, {}},
        {{"practice", "Song", "--speed", "80", "--transpose", "-2"}, {}},
        {{"chords", "Song", "--key", "--weird", "--bpm", "90"}, {}},
        {{"chords", "Song", "--clear", "--basic", "--meter", "3", "--downbeat", "-"}, {}},
        {{"phonecut", "zzz", "--fade-in", "10", "--fade-out", "20"}, {}},
        {{"analyze", "zzz", "--secs", "5", "--tail", "5"}, {}},
        {{"lyrics", "zzz", "--replace"}, {}},
        {{"restore", "nope", "--points-only"}, {}},
        {{"set", "zzz", "--in", "-", "--out", "--"}, {}},
    };
    // Song words such as "zzz" may still make the command fail; the test checks only that no
    // option was refused and no usage was printed.
    for (const Case& c : cases) {
        Home h;
        RunResult r = tsup::run_cli(h.dir.path(), c.args);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << joined(c.args) << "\n" << r.err;
        EXPECT_EQ(r.err.find(kUsageHead), std::string::npos) << joined(c.args) << "\n" << r.err;
    }
}

TEST(CliOptions, FirstUnknownOptionSkipsValues) {
    const CliCommand* chords = nullptr;
    for (const CliCommand& c : cli_commands())
        if (std::string(c.word) == "chords") chords = &c;
    ASSERT_NE(chords, nullptr);
    // --add takes a value, so "--x" is consumed and "--y" is the first unknown; --clear takes
    // none, so "--x" is unknown; "--key" with no value left, "-x" with a single dash and
    // "--artist" taking "--z" all give ""; "--ADD" is unknown.
    struct Case {
        CliArgs args;
        const char* want;
    } cases[] = {
        {{"a", "b"}, ""},     {{"a", "--add", "--x", "--y"}, "--y"}, {{"a", "--clear", "--x"}, "--x"},
        {{"a", "--key"}, ""}, {{"-x", "--artist", "--z"}, ""},       {{"a", "--ADD", "1=G"}, "--ADD"},
    };
    // The last argument names the case in a failure message.
    for (const Case& c : cases) EXPECT_EQ(cli_unknown_option(*chords, c.args), c.want) << c.args.back();
}
