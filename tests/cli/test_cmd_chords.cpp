/*
 * Tests the chords command: listing a sheet, edit flags, deletion by time, error handling,
 * ChordPro import, detection, the --missing batch, its progress line and its worker count. Sheets
 * live as <stem>.chords.toml next to each song. Tests read them back with chords_load and compare
 * them with chords_text. Home creates the music files and the catalog, and runs the binary with
 * XDG_DATA_HOME inside the temporary folder. The tests show that edit flags apply in the order
 * given and that any failing flag discards every edit of that run.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "chords/chord_sheet.h"
#include "cli/cmd_chords.h"
#include "core/library.h"
#include "support/support.h"

using tsup::RunResult;
using tsup::TempDir;

namespace {

// Builds a catalog Track with path, title and artist; the album stays empty.
Track song(const std::string& path, const std::string& title, const std::string& artist) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = artist;
    return t;
}

// A home with a catalog of songs under music/ (files created on demand).
struct Home {
    TempDir dir;
    // Initialised from dir, which is declared first and so is built first; reordering these
    // members would use dir before it exists.
    std::string music = dir / "music";

    void catalog(const std::vector<Track>& tracks) const {
        Library lib;
        lib.catalog_path = dir / ".lumoramusic/library.toml";
        lib.tracks = tracks;
        // ASSERT inside a helper returns from this helper only; the calling test keeps running but
        // is marked failed.
        ASSERT_TRUE(lib.save_catalog());
    }
    std::string file(const std::string& name, const std::string& bytes = "x") const {
        tsup::write_file(music + "/" + name, bytes);
        return music + "/" + name;
    }
    RunResult cli(const std::vector<std::string>& args) const {
        tsup::RunOptions o;
        // Keeps whatever the tool stores under XDG_DATA_HOME inside the temporary folder.
        o.env["XDG_DATA_HOME"] = dir / "xdg";
        return tsup::run_cli(dir.path(), args, o);
    }
};

std::string empty_listing(const std::string& title, const std::string& sheet) {
    return "[[song]]\ntitle = \"" + title + "\"\nfile = \"" + sheet +
           "\"\nkey = \"\"\nbpm = 0.00\nmeter = 4\ndownbeat = -1.000\nsections = []\nchords = []\n\n";
}

// Listing never writes a sheet. No matching song gives status 1 and a message on standard error
// only.
TEST(CmdChords, ListsWithoutWritingAndRefusesNoMatch) {
    Home h;
    std::string s = h.file("Song.mp3");
    RunResult r = h.cli({"chords", s});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, empty_listing("Song", h.music + "/Song.chords.toml"));
    EXPECT_FALSE(tsup::exists(h.music + "/Song.chords.toml"));

    r = h.cli({"chords", "nothing-like-this"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no matching songs\n");
    EXPECT_EQ(r.out, "");
}

TEST(CmdChords, EditsSaveAndListExactly) {
    Home h;
    std::string s = h.file("Tune.mp3");
    // Times accept m:ss forms: "1:05" becomes 65.000 and "0:00.5" becomes 0.500. Meter 40 is
    // clamped to 16. Chords are listed sorted by time, so 2.5 comes before 65, and the quote in
    // G"x is escaped.
    RunResult r = h.cli({"chords", s, "--add", "1:05=Am", "--add", "2.5=G\"x", "--section", "0=Intro", "--section",
                         "30=Verse", "--key", "Em", "--bpm", "96", "--meter", "40", "--downbeat", "0:00.5"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[[song]]\ntitle = \"Tune\"\nfile = \"" + h.music +
                         "/Tune.chords.toml\"\nkey = \"Em\"\nbpm = 96.00\nmeter = 16\ndownbeat = 0.500\n"
                         "sections = [{t = 0.000, name = \"Intro\"}, {t = 30.000, name = \"Verse\"}]\n"
                         "chords = [\n  {t = 2.500, name = \"G\\\"x\"},\n  {t = 65.000, name = \"Am\"}\n]\n\n");
    ChordSheet sheet;
    ASSERT_TRUE(chords_load(h.music + "/Tune.chords.toml", sheet));
    EXPECT_EQ(sheet.chords[0].name, "G\"x");
    EXPECT_EQ(sheet.meter, 16);

    // Clamps and clears, applied in order.
    r = h.cli({"chords", s, "--meter", "0", "--bpm", "-5", "--key", "-", "--downbeat", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    chords_load(h.music + "/Tune.chords.toml", sheet);
    EXPECT_EQ(sheet.meter, 1);
    EXPECT_FLOAT_EQ(sheet.bpm, 0.0f);
    EXPECT_EQ(sheet.key, "");
    EXPECT_FLOAT_EQ(sheet.downbeat, -1.0f);
    EXPECT_EQ(sheet.chords.size(), 2u);

    // A line break in a name would split the file's entry; it becomes a space.
    r = h.cli({"chords", s, "--add", "70=A\nB", "--key", "E\rm"});
    ASSERT_EQ(r.status, 0) << r.err;
    chords_load(h.music + "/Tune.chords.toml", sheet);
    ASSERT_EQ(sheet.chords.size(), 3u);
    EXPECT_EQ(sheet.chords[2].name, "A B");
    EXPECT_EQ(sheet.key, "E m");

    // --clear empties the chords only; the sections written earlier remain.
    r = h.cli({"chords", s, "--clear"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sections = [{t = 0.000"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("chords = []\n\n"));
}

TEST(CmdChords, DeleteNearestWithinQuarterSecond) {
    Home h;
    std::string s = h.file("D.mp3");
    ASSERT_EQ(h.cli({"chords", s, "--add", "9.8=A", "--add", "10.3=B", "--add", "20=C"}).status, 0);
    RunResult r = h.cli({"chords", s, "--del", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    ChordSheet sheet;
    chords_load(h.music + "/D.chords.toml", sheet);
    ASSERT_EQ(sheet.chords.size(), 2u);
    EXPECT_EQ(sheet.chords[0].name, "B");

    r = h.cli({"chords", s, "--del", "10"});  // nearest is now 0.3 s away
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no chord near 10.00\n");
}

// Each bad flag prints its message, exits 1, writes nothing to standard output and creates no
// sheet. This holds even when a valid --key C came earlier in the same run.
TEST(CmdChords, FailingFlagsPrintAndDiscardEveryEdit) {
    Home h;
    std::string s = h.file("F.mp3");
    struct {
        std::vector<std::string> flags;
        const char* err;
    } cases[] = {
        {{"--add", "65"}, "--add wants T=NAME (e.g. 12.4=G)\n"},
        {{"--add", "65="}, "--add wants T=NAME (e.g. 12.4=G)\n"},
        {{"--key", "C", "--section", "5"}, "--section wants T=NAME (e.g. 12.4=G)\n"},
        {{"--key", "C", "--bpm"}, "--bpm needs a value\n"},
        {{"--key", "C", "--del", "3"}, "no chord near 3.00\n"},
        {{"--import", h.music + "/none.cho"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"chords", s};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        RunResult r = h.cli(args);
        EXPECT_EQ(r.status, 1) << c.flags[0];
        // An empty err means the message is not checked in the loop; the --import message is
        // checked right after it.
        if (*c.err) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.out, "") << c.flags[0];
        EXPECT_FALSE(tsup::exists(h.music + "/F.chords.toml")) << c.flags[0];
    }
    RunResult r = h.cli({"chords", s, "--import", h.music + "/none.cho"});
    EXPECT_EQ(r.err, "can't read " + h.music + "/none.cho\n");
    // An option chords does not know is refused before any edit is made.
    r = h.cli({"chords", s, "--key", "C", "--bogus", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("chords: unknown option --bogus\n", 0), 0u) << r.err;
    EXPECT_FALSE(tsup::exists(h.music + "/F.chords.toml"));
}

// Edit flags refuse more than one matching song and report how many matched. Plain listing accepts
// many; --artist matching ignores case ("THE BAND" matches "The Band" and "the band").
TEST(CmdChords, EditsNeedExactlyOneSongButArtistListsMany) {
    Home h;
    std::string a = h.file("a.mp3"), b = h.file("b.mp3");
    h.catalog({song(a, "First Light", "The Band"), song(b, "Second Light", "the band")});
    RunResult r = h.cli({"chords", "light", "--key", "G"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "edit flags need exactly 1 song (2 matched)\n");
    r = h.cli({"chords", "--artist", "THE BAND"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, empty_listing("First Light", h.music + "/a.chords.toml") +
                         empty_listing("Second Light", h.music + "/b.chords.toml"));
    EXPECT_FALSE(tsup::exists(h.music + "/a.chords.toml"));
}

// Import needs a synced .lrc next to the song. Each ChordPro line is matched to a lyric line by
// its text, and its chords take that line's time. The lyrics match the "Hello..." and "Goodbye..."
// lines: Am and F get 10 s and G gets 20 s. C sits on the unmatched line and is dropped, giving
// "imported 3 chords, 1 ... dropped". The file's {key} and {tempo} replace the earlier --key C.
TEST(CmdChords, ImportAlignsChordProToSyncedLyrics) {
    Home h;
    std::string s = h.file("Sung.mp3");
    std::string cho = h.file("sung.cho",
                             "{title: Sung}\n{key: Am}\n{tempo: 88}\n[Am]Hello there my [F]friend\n"
                             "[C]Nothing matches this\n[G]Goodbye now\n");
    RunResult r = h.cli({"chords", s, "--import", cho});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Sung has no synced lyrics; run `lyrics` first\n");

    h.file("Sung.lrc", "[00:10.00]Hello there my friend\n[00:20.00]Goodbye now\n");
    r = h.cli({"chords", s, "--key", "C", "--import", cho});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("# imported 3 chords, 1 on unmatched lines dropped\n[[song]]\n"));
    ChordSheet sheet;
    ASSERT_TRUE(chords_load(h.music + "/Sung.chords.toml", sheet));
    EXPECT_EQ(sheet.key, "Am");  // the file's directive wins over the earlier flag
    EXPECT_FLOAT_EQ(sheet.bpm, 88.0f);
    ASSERT_EQ(sheet.chords.size(), 3u);
    EXPECT_FLOAT_EQ(sheet.chords[0].t, 10.0f);
    EXPECT_EQ(sheet.chords[2].name, "G");
    EXPECT_FLOAT_EQ(sheet.chords[2].t, 20.0f);
}

// A synthetic 3 s, 440 Hz tone is enough for detection to write a sheet. A file of 3000 'z' bytes
// cannot be decoded and yields the "no chords detected" failure with no sheet.
TEST(CmdChords, DetectWritesASheetAndReportsFailures) {
    Home h;
    std::string s = h.music + "/Tone.mp3";
    tsup::make_tone(s, 3.0, 440);
    RunResult r = h.cli({"chords", s, "--detect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("# detected ")) << r.out;
    EXPECT_NE(r.out.find(" chords, key "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bpm\n[[song]]\ntitle = \"Tone\"\n"), std::string::npos) << r.out;
    ChordSheet sheet;
    EXPECT_TRUE(chords_load(h.music + "/Tone.chords.toml", sheet));

    std::string bad = h.file("Broken.mp3", std::string(3000, 'z'));
    r = h.cli({"chords", bad, "--detect"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "no chords detected in Broken\n");
    EXPECT_FALSE(tsup::exists(h.music + "/Broken.chords.toml"));
}

std::string sheet_text(const std::string& path) {
    ChordSheet s;
    chords_load(path, s);
    return chords_text(s);
}

// The two detectors give different sheets for the same 6 s tone, so each later result shows which
// detector ran. --basic, or detect_basic = 1 in chord_settings.toml, selects the basic one. With
// --missing, --basic still wins over a setting of 0.
TEST(CmdChords, BasicFlagAndSettingChooseTheFirstDetector) {
    Home h;
    std::string s = h.music + "/Tone.mp3", sheet = h.music + "/Tone.chords.toml";
    tsup::make_tone(s, 6.0, 440);
    ChordSheet full, basic;
    ASSERT_TRUE(chords_detect(s, full));
    ASSERT_TRUE(chords_detect(s, basic, DetMethod::basic));
    ASSERT_NE(chords_text(full), chords_text(basic));

    RunResult r = h.cli({"chords", s, "--detect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(full));
    r = h.cli({"chords", s, "--detect", "--basic"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(basic));

    // "--basic" alone edits nothing, so nothing is written.
    std::remove(sheet.c_str());
    r = h.cli({"chords", s, "--basic"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, empty_listing("Tone", sheet));
    EXPECT_FALSE(tsup::exists(sheet));

    // The chord settings choose the basic detector for "--detect" and "--missing".
    tsup::write_file(h.dir / ".lumoramusic/chord_settings.toml", "detect_basic = 1\n");
    r = h.cli({"chords", s, "--detect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(basic));
    // --missing only handles songs without a sheet, so the sheet must go before each --missing
    // run.
    std::remove(sheet.c_str());
    h.catalog({song(s, "Tone", "")});
    r = h.cli({"chords", "--missing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(basic));

    tsup::write_file(h.dir / ".lumoramusic/chord_settings.toml", "detect_basic = 0\n");
    std::remove(sheet.c_str());
    r = h.cli({"chords", "--missing", "--basic"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(basic));
    std::remove(sheet.c_str());
    r = h.cli({"chords", "--missing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sheet_text(sheet), chords_text(full));
}

// A folder with the sheet's name, holding a file, makes the write fail.
TEST(CmdChords, UnwritableSheetFails) {
    Home h;
    std::string s = h.file("W.mp3");
    tsup::write_file(h.music + "/W.chords.toml/blocker", "");
    RunResult r = h.cli({"chords", s, "--key", "G"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write " + h.music + "/W.chords.toml\n");
}

// A song whose folder is gone: the edit fails with "can't write" and no
// folder is made for the sheet.
TEST(CmdChords, GoneFolderFailsWithoutMakingOne) {
    Home h;
    std::string gone = h.music + "/Drive/Album/Song.mp3";
    h.catalog({song(gone, "Unplugged", "A")});
    RunResult r = h.cli({"chords", "unplugged", "--add", "1=G"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "can't write " + h.music + "/Drive/Album/Song.chords.toml\n");
    EXPECT_FALSE(tsup::exists(h.music + "/Drive"));
}

// Many edits of one sheet at once, from separate processes: every one lands.
TEST(CmdChords, ConcurrentEditsOfOneSheetAreAllKept) {
    Home h;
    std::string s = h.file("Busy.mp3");
    const int kEdits = 40;
    std::vector<int> status(kEdits, -1);
    std::vector<std::thread> runs;
    for (int i = 0; i < kEdits; ++i)
        runs.emplace_back([&, i] {
            status[size_t(i)] = h.cli({"chords", s, "--add", std::to_string(i) + "=C"}).status;
        });
    for (std::thread& t : runs) t.join();
    for (int i = 0; i < kEdits; ++i) EXPECT_EQ(status[size_t(i)], 0) << i;
    ChordSheet sheet;
    chords_load(h.music + "/Busy.chords.toml", sheet);
    EXPECT_EQ(sheet.chords.size(), size_t(kEdits)) << "edits were lost";
}

// Catalog order is Cee, Bee, Bad, Ay. Bee already has a sheet and is skipped. Bad fails with a
// message on standard error, yet the run still exits 0. Cee is listed before Ay.
TEST(CmdChords, MissingDetectsOnlySongsWithoutSheetsInCatalogOrder) {
    Home h;
    std::string a = h.music + "/a.mp3", c = h.music + "/c.mp3";
    tsup::make_tone(a, 3.0, 440);
    tsup::make_tone(c, 3.0, 262);
    std::string b = h.file("b.mp3", "already has chords");
    std::string bad = h.file("bad.mp3", std::string(3000, 'q'));
    h.file("b.chords.toml", "[[chord]]\nt = 0\nname = \"C\"\n");
    h.catalog({song(c, "Cee", ""), song(b, "Bee", ""), song(bad, "Bad", ""), song(a, "Ay", "")});
    RunResult r = h.cli({"chords", "--missing"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "no chords detected in Bad\n");
    size_t pc = r.out.find("title = \"Cee\""), pa = r.out.find("title = \"Ay\"");
    ASSERT_NE(pc, std::string::npos);
    ASSERT_NE(pa, std::string::npos);
    EXPECT_LT(pc, pa);
    EXPECT_EQ(r.out.find("Bee"), std::string::npos);
    EXPECT_TRUE(tsup::exists(h.music + "/a.chords.toml"));
    EXPECT_TRUE(tsup::exists(h.music + "/c.chords.toml"));
    EXPECT_FALSE(tsup::exists(h.music + "/bad.chords.toml"));

    // Only the undecodable song is left; a catalog with sheets for all is done.
    r = h.cli({"chords", "--missing"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    h.catalog({song(a, "Ay", ""), song(b, "Bee", "")});
    r = h.cli({"chords", "--missing"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "every song has chords\n");
}

// Sections the user wrote survive a detection, and none are added to sections_found. Sections
// marked auto = true count as detected and are replaced by the next detection.
TEST(CmdChords, DetectKeepsTheUsersSectionsAndReplacesDetectedOnes) {
    Home h;
    std::string s = h.music + "/Tone.mp3", sheet = h.music + "/Tone.chords.toml";
    tsup::make_tone(s, 3.0, 440);
    RunResult r = h.cli({"chords", s, "--section", "0:01=Verse", "--section", "2=Chorus"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = h.cli({"chords", s, "--detect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("sections = [{t = 1.000, name = \"Verse\"}, {t = 2.000, name = \"Chorus\"}]"),
              std::string::npos)
        << r.out;
    ChordSheet loaded;
    ASSERT_TRUE(chords_load(sheet, loaded));
    ASSERT_EQ(loaded.sections.size(), 2u);
    EXPECT_TRUE(loaded.sections_found.empty());

    // Sections a detection wrote are its own: the next detection replaces them.
    tsup::write_file(sheet, "[[section]]\nt = 0\nname = \"Old\"\nauto = true\n[[chord]]\nt = 0\nname = \"C\"\n");
    r = h.cli({"chords", s, "--detect"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Old"), std::string::npos) << r.out;
}

// Each line starts with \r\033[K (carriage return, clear to end of line). Tabs and newlines in the
// title become spaces, and titles longer than 50 bytes are cut to 50 followed by "...". With 49
// 'a' bytes then a two-byte character, byte 50 falls inside that character, so the cut moves back
// to 49.
TEST(CmdChords, ProgressLineFitsOneTerminalLine) {
    struct Case {
        size_t done, total;
        std::string title, want;
    };
    const std::string long_title(60, 'x');
    const Case cases[] = {
        {0, 3, "Song", "\r\033[Kdetecting chords 0/3: Song"},
        {2, 40, "", "\r\033[Kdetecting chords 2/40"},
        {1, 2, "Tab\tand\nbreak", "\r\033[Kdetecting chords 1/2: Tab and break"},
        {1, 2, long_title, "\r\033[Kdetecting chords 1/2: " + std::string(50, 'x') + "..."},
        // Cut before a multibyte character, never inside it.
        {1, 2, std::string(49, 'a') + "\xc3\xa9" + "zz",
         "\r\033[Kdetecting chords 1/2: " + std::string(49, 'a') + "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_chords_progress(c.done, c.total, c.title), c.want) << c.title;
}

// Runs the tool with standard error on a pseudo-terminal; returns what the
// terminal showed.
std::string run_on_terminal(const Home& h, const std::vector<std::string>& args) {
    // openpty gives a terminal pair. The child's standard error goes to the terminal side, so the
    // tool sees a terminal there, while standard output goes to /dev/null, so only progress and
    // messages are captured.
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(slave, 2);
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::close(master);
        std::string home = "HOME=" + h.dir.path(), xdg = "XDG_DATA_HOME=" + (h.dir / "xdg");
        std::vector<std::string> all{LUMORA_CLI_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        char proc[] = "LUMORA_MUSIC_APP_PROC=lumora-no-player";
        // A bare environment: the home, the data folder and a player name that matches no process.
        char* env[] = {home.data(), xdg.data(), proc, nullptr};
        ::execve(argv[0], argv.data(), env);
        ::_exit(127);
    }
    ::close(slave);
    std::string out;
    char buf[512];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Reading ends at end of file or error, which happens once the child exits, or after 60 s,
        // so a hung child cannot block the test forever.
        ssize_t n = ::read(master, buf, sizeof buf);  // EIO once the child has gone
        if (n <= 0 || std::chrono::steady_clock::now() > until) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

TEST(CmdChords, MissingShowsProgressOnATerminalOnly) {
    Home h;
    std::string a = h.music + "/a.mp3", b = h.music + "/b.mp3";
    tsup::make_tone(a, 3.0, 440);
    tsup::make_tone(b, 3.0, 262);
    h.catalog({song(a, "Ay", ""), song(b, "Bee", "")});
    std::string term = run_on_terminal(h, {"chords", "--missing"});
    EXPECT_NE(term.find("detecting chords 0/2: Ay"), std::string::npos) << term;
    EXPECT_NE(term.find("detecting chords 1/2: Bee"), std::string::npos) << term;
    // The line is cleared at the end, so the shell prompt starts clean.
    EXPECT_TRUE(term.ends_with("\r\033[K")) << term;
    EXPECT_TRUE(tsup::exists(h.music + "/b.chords.toml"));

    // On a pipe: nothing but messages.
    ::unlink((h.music + "/a.chords.toml").c_str());
    // With standard error on a pipe, no progress lines appear, and this run prints no messages.
    RunResult r = h.cli({"chords", "--missing"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// cli_chords_workers returns the number of CPUs this process may run on, but never fewer than 2.
TEST(CmdChords, MissingUsesTheCoresItMayRunOn) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    int allowed = CPU_COUNT(&saved);
    EXPECT_EQ(cli_chords_workers(), static_cast<size_t>(std::max(allowed, 2)));
    // Held to one core: still two, so reading one song overlaps another's analysis.
    cpu_set_t one;
    CPU_ZERO(&one);
    // Keeps just the first CPU allowed, to pin the process to one core.
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    size_t held = cli_chords_workers();
    ::sched_setaffinity(0, sizeof saved, &saved);
    EXPECT_EQ(held, 2u);
}

}  // namespace

// Listing a song without a sheet adds a hint on standard error; the listing itself is unchanged.
// For one song the hint gives the path in single quotes when needed, writing an embedded ' as
// '\''; a plain path stays unquoted. For several songs the hint gives a count instead. A song with
// a sheet gets no hint.
TEST(CmdChords, ListingWithoutASheetSaysHowToDetectOne) {
    Home h;
    std::string odd = h.file("It's mine $(x).mp3"), plain = h.file("plain.mp3"), done = h.file("done.mp3");
    h.catalog({song(odd, "It's mine", "Duo"), song(plain, "Plain", "Duo"), song(done, "Done", "Solo")});
    ASSERT_EQ(h.cli({"chords", done, "--key", "G"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"chords", odd},
         "It's mine has no chord sheet yet; detect one with:\n  lumora-music-cli chords '" + h.music +
             "/It'\\''s mine $(x).mp3' --detect\n"},
        {{"chords", "plain"},
         "Plain has no chord sheet yet; detect one with:\n  lumora-music-cli chords " + h.music +
             "/plain.mp3 --detect\n"},
        {{"chords", "--artist", "duo"},
         "2 of these songs have no chord sheet yet; detect one with `lumora-music-cli chords SONG "
         "--detect`, or every missing one with `lumora-music-cli chords --missing`\n"},
        {{"chords", "done"}, ""},
    };
    for (const Case& c : cases) {
        RunResult r = h.cli(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << ": " << r.err;
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.out.rfind("[[song]]\n", 0), 0u) << "the listing itself is unchanged";
    }
    // The quoted path is one shell word that gives the path back.
    RunResult r = h.cli({"chords", odd});
    // Cuts the quoted path out from between "chords " and " --detect", then has sh print it back,
    // to show the quoting yields exactly the original path.
    size_t from = r.err.find("chords ") + 7, to = r.err.rfind(" --detect");
    RunResult echo = tsup::run({"sh", "-c", "printf %s " + r.err.substr(from, to - from)});
    EXPECT_EQ(echo.out, odd);
}
