// The downloader's engine: which links it takes, what it reads from
// spotdl's output, and the runs of a spotdl stand-in on PATH.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "download/download_job.h"
#include "download/download_link.h"
#include "download/download_lists.h"
#include "download/download_tools.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

// sp_valid_url accepts only https album, playlist and track links, optionally under an "intl-"
// segment with something after the dash. The id must be non-empty and the host exact, with no
// inner space or newline. Query strings and the whitespace around a pasted link are allowed.
TEST(SpLink, AcceptsPlaylistAlbumAndTrackLinksOnly) {
    struct Case {
        const char* link;
        bool ok;
    } cases[] = {
        {"https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy?si=abc&x=1", true},
        {"https://open.spotify.com/playlist/37i9dQZF1DXcBWIGoYBM5M", true},
        {"https://open.spotify.com/track/6rqhFgbbKwnb9MLmUQDhG6", true},
        {"https://open.spotify.com/intl-de/track/6rqhFgbbKwnb9MLmUQDhG6", true},
        {"https://open.spotify.com/intl-pt/album/4aawyAB9vmqN3uQ7FjRGTy?si=1", true},
        {"  https://open.spotify.com/track/6rqhFgbbKwnb9MLmUQDhG6\n", true},  // as pasted
        {"http://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy", false},
        {"https://open.spotify.com/artist/0OdUWJ0sBjDrqHygGUXeCF", false},
        {"https://open.spotify.com/intl-/track/6rqhFgbbKwnb9MLmUQDhG6", false},
        {"https://open.spotify.com/intl-de/artist/0OdUWJ0sBjDrqHygGUXeCF", false},
        {"https://open.spotify.com/track/", false},
        {"https://open.spotify.com/track/abc.example.net/x", false},
        {"https://open.spotify.com.example.net/track/abc", false},
        {"https://open.spotify.com/track/abc def", false},
        {"https://open.spotify.com/track/abc\nhttps://x", false},
        {"spotify:track:6rqhFgbbKwnb9MLmUQDhG6", false},
        {"", false},
    };
    // Streaming the link into the failure message makes a failing case name itself.
    for (const Case& c : cases) EXPECT_EQ(sp_valid_url(c.link), c.ok) << c.link;
}

// Holds the fields the checks read, copied in one go so they belong together even while a download
// thread may be writing the state.
struct Snapshot {
    std::string status;
    float progress;
    int current, total;
    bool finished;
};

// s.mu is held only while copying, so the returned values do not follow later changes; finished
// comes from finished_seen.
Snapshot snap(SpDownloadState& s) {
    std::lock_guard<std::mutex> lock(s.mu);
    return {s.status, s.progress, s.current, s.total, s.finished_seen};
}

// "(3/12)" sets current 3 of total 12, so progress is 3 / 12 = 0.25.
TEST(SpProgress, CountsFromTheOutputLines) {
    SpDownloadState s;
    sp_parse_progress_line("Downloading (3/12) Some Song", s);
    Snapshot a = snap(s);
    EXPECT_EQ(a.status, "Downloading 3/12");
    EXPECT_FLOAT_EQ(a.progress, 0.25f);

    SpDownloadState c;
    // "Found 5 songs" sets a total of 5 without a current count; each "Skipping" line then
    // advances current by one, shown as "Checking n/5".
    sp_parse_progress_line("Found 5 songs in Album (5)", c);
    const char* walk[] = {"Checking 1/5", "Checking 2/5", "Checking 3/5",
                          "Checking 4/5", "Checking 5/5", "Checking 5/5"};
    for (const char* want : walk) {
        sp_parse_progress_line("Skipping Artist - Song (file already exists)", c);
        EXPECT_EQ(snap(c).status, want);
    }
    // 5 / 5 gives progress 1.0, yet a full count does not mark the run finished; only the
    // "Finished downloading" line sets finished_seen.
    EXPECT_FLOAT_EQ(snap(c).progress, 1.0f);
    EXPECT_FALSE(snap(c).finished);
    sp_parse_progress_line("Finished downloading", c);
    EXPECT_TRUE(snap(c).finished);
    std::lock_guard<std::mutex> lock(c.mu);
    // One "Found" line, six skips and the finished line make 8 entries, whether or not a line
    // changed the progress.
    EXPECT_EQ(c.log.size(), 8u) << "every line is logged";
}

// Counts that tell nothing or do not fit leave the progress as it was.
TEST(SpProgress, OddCountsAreOnlyLogged) {
    // A total of zero, or any number beyond the counter's range, is refused: the status stays
    // "Ready", with progress 0 and total 0.
    const char* lines[] = {"(2/0)", "(0/0)", "(99999999999999999999/5)", "(3/99999999999999999999)",
                           "Found 99999999999999999999 songs"};
    for (const char* line : lines) {
        SpDownloadState s;
        sp_parse_progress_line(line, s);
        Snapshot a = snap(s);
        EXPECT_EQ(a.status, "Ready") << line;
        EXPECT_EQ(a.progress, 0.0f) << line;
        EXPECT_EQ(a.total, 0) << line;
    }
    // A current above its total is clamped, so 14 of 12 reads as 12/12 with progress 1.0.
    SpDownloadState over;
    sp_parse_progress_line("(14/12)", over);
    EXPECT_EQ(snap(over).status, "Downloading 12/12");
    EXPECT_FLOAT_EQ(snap(over).progress, 1.0f);
}

// Long digit runs (hostile or broken output) are read in linear time and
// never take the reader thread's stack; what matters still counts.
TEST(SpProgress, LongDigitRunsAreSafe) {
    const std::string digits(200000, '7');
    struct Case {
        std::string line;
        const char* status;
        int total;
    } cases[] = {
        {"(" + digits + "/5)", "Ready", 0},           {"(" + digits, "Ready", 0},
        {"(3/12) " + digits, "Downloading 3/12", 12}, {"((" + std::string(500, '1') + "/(4/8)", "Downloading 4/8", 8},
        {"Found " + digits + " songs", "Ready", 0},   {"Found " + digits, "Ready", 0},
        {std::string(20000, '(') + "1/", "Ready", 0},
    };
    // A count before the digit run, "(3/12)", still applies; after a 500-digit run the later
    // "(4/8)" is found; 20,000 open parentheses ending in "1/" give no count.
    for (const Case& c : cases) {
        SpDownloadState s;
        sp_parse_progress_line(c.line, s);
        Snapshot a = snap(s);
        EXPECT_EQ(a.status, c.status) << c.line.substr(0, 40);
        EXPECT_EQ(a.total, c.total) << c.line.substr(0, 40);
        std::lock_guard<std::mutex> lock(s.mu);
        // Each line is logged once, as a single entry cut to at most kSpLineMax characters.
        ASSERT_EQ(s.log.size(), 1u);
        EXPECT_LE(s.log[0].size(), kSpLineMax) << "a logged line is bounded";
    }
    // A fresh state checks that normal counting still works after those lines: one skip of 7 gives
    // "Checking 1/7".
    SpDownloadState f;
    sp_parse_progress_line("Found 7 songs", f);
    sp_parse_progress_line("Skipping x", f);
    EXPECT_EQ(snap(f).status, "Checking 1/7");
}

// sp_take_pieces moves complete lines from buf into out and leaves an unfinished tail in buf for
// the next read; at_end flushes that tail as well.
TEST(SpPieces, LinesAreCutIntoBoundedPieces) {
    // big is 2 × kSpLineMax + 5 characters, so it cuts into two full pieces and a five-character
    // piece.
    const std::string big(2 * kSpLineMax + 5, 'x');
    struct Case {
        std::string buf;
        bool at_end;
        std::vector<std::string> pieces;
        std::string left;
    } cases[] = {
        {"a\nb\r\nc", false, {"a", "b"}, "c"},
        {"a\nb\r\nc", true, {"a", "b", "c"}, ""},
        {"\n\r\n\n", false, {}, ""},
        {big + "\nz", false, {big.substr(0, kSpLineMax), big.substr(0, kSpLineMax), "xxxxx"}, "z"},
        {big, false, {big.substr(0, kSpLineMax), big.substr(0, kSpLineMax)}, "xxxxx"},
        {big, true, {big.substr(0, kSpLineMax), big.substr(0, kSpLineMax), "xxxxx"}, ""},
    };
    // Blank lines give no piece, and a "\r" before "\n" is dropped. A line longer than kSpLineMax
    // is emitted in full pieces before its newline arrives, so only the last five characters wait
    // in buf.
    for (Case& c : cases) {
        std::vector<std::string> out;
        std::string buf = c.buf;
        sp_take_pieces(buf, c.at_end, out);
        EXPECT_EQ(out, c.pieces) << c.buf.substr(0, 20);
        EXPECT_EQ(buf, c.left) << c.buf.substr(0, 20);
    }
}

// Format index 2 and quality index 3 become "opus" and "320k"; the output template is appended to
// the folder, and "--" stops the link from being read as an option.
TEST(SpLists, CommandLineAndLookup) {
    EXPECT_EQ(sp_spotdl_argv("q", "/m", 2, 3),
              (std::vector<std::string>{"spotdl", "download", "--output",
                                        "/m/{artist}/{album}/{artists} - {title}.{output-ext}", "--format", "opus",
                                        "--bitrate", "320k", "--", "q"}));
    EXPECT_STREQ(sp_format(9), "mp3") << "an index out of range reads as the first entry";
    // An index below zero also falls back, here to "128k".
    EXPECT_STREQ(sp_quality(-1), "128k");
    tsup::TempDir home;
    // An empty PATH becomes "/usr/bin:/bin" when no user folder holds spotdl.
    EXPECT_EQ(sp_tool_path("", home.path()), "/usr/bin:/bin");
    tsup::FakeBin local{home / ".local/bin"};
    local.add("spotdl", "#!/bin/sh\n");
    tsup::FakeBin py{home / "Library/Python/3.12/bin"};
    py.add("spotdl", "#!/bin/sh\n");
    // Once both user folders under home hold spotdl, they go in front of the given PATH, with
    // ~/.local/bin first.
    EXPECT_EQ(sp_tool_path("/bin", home.path()), home / ".local/bin:" + home / "Library/Python/3.12/bin:/bin");
}

// A spotdl stand-in on PATH: writes its arguments to $SP_ARGS (appending a
// line "start" per run to $SP_RUNS), prints $SP_OUT line by line, then exits
// with $SP_CODE; $SP_SLEEP seconds of sleep first when set.
const char* kStandin = R"SH(#!/bin/sh
[ -n "$SP_RUNS" ] && echo start >> "$SP_RUNS"
[ -n "$SP_ARGS" ] && printf '%s\n' "$@" > "$SP_ARGS"
[ -n "$SP_PIDS" ] && echo $$ >> "$SP_PIDS"
[ -n "$SP_SLEEP" ] && { sleep "$SP_SLEEP" & echo $! >> "$SP_PIDS"; wait; }
[ -n "$SP_OUT" ] && printf '%b' "$SP_OUT"
exit "${SP_CODE:-0}"
)SH";

struct SpJob : ::testing::Test {
    tsup::TempDir dir;
    tsup::FakeBin bin{dir / "bin"};
    tsup::ScopedEnv path{"PATH", bin.path_env()};
    tsup::ScopedEnv home{"HOME", dir.path()};
    std::shared_ptr<SpDownloadState> state = std::make_shared<SpDownloadState>();
    SpDownloadConfig config;
    const std::string link = "https://open.spotify.com/album/4aawyAB9vmqN3uQ7FjRGTy";

    void SetUp() override {
        bin.add("spotdl", kStandin);
        config.out_dir = dir / "out";
    }
    // Waits for the download to end; its final status.
    std::string finish() {
        // Polls every 10 ms, at most 1000 times (about ten seconds); the lock is held only for the
        // check, so the job's thread can update the state between polls.
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> lock(state->mu);
                if (!state->running) return state->status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // A sentinel that lets callers tell a timeout from a final status and poll again.
        return "still running";
    }
};

TEST_F(SpJob, FinalStatusFromExitCodeAndFinishedLine) {
    struct Case {
        const char* out;
        const char* code;
        const char* status;
    } cases[] = {
        {"", "0", "Download complete!"},
        {"Found 5 songs\\n(3/12)\\nSkipping x\\n", "0", "Download complete!"},
        // A song title holding "Finished" says nothing about the run.
        {"(3/12) Finished Business\\nFinished in 3s\\n", "1", "Download failed"},
        {"(3/12) something\\nerror: rate limited", "1", "Download failed"},
    };
    for (const Case& c : cases) {
        tsup::ScopedEnv out{"SP_OUT", std::string(c.out)};
        tsup::ScopedEnv code{"SP_CODE", std::string(c.code)};
        // The same state is reused across cases, so each start has to clear the previous run's log
        // and counts.
        ASSERT_TRUE(sp_start_download(link, config, state));
        EXPECT_EQ(finish(), c.status) << c.out;
    }
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_EQ(state->log, (std::vector<std::string>{"(3/12) something", "error: rate limited"}))
        << "the last line arrives without its line end; each start clears the log";
    // 0.25 comes from the last run's "(3/12)": 3 / 12.
    EXPECT_FLOAT_EQ(state->progress, 0.25f);
}

// The folder holds a quote, "$(...)" and double quotes; the args file shows it arrives as one
// unchanged argument, so no shell reads it. Format 1 and quality 3 become "flac" and "320k".
TEST_F(SpJob, FolderWithAQuoteIsOneArgument) {
    config.out_dir = dir / "it's $(here) \"x\"";
    config.format = 1;
    config.quality = 3;
    tsup::ScopedEnv args{"SP_ARGS", dir / "args"};
    // The link is padded with a space and a newline, yet the args file shows it after "--" without
    // them.
    ASSERT_TRUE(sp_start_download(" " + link + "\n", config, state));
    EXPECT_EQ(finish(), "Download complete!");
    // "$@" leaves out the program name, so the file starts at "download".
    EXPECT_EQ(tsup::read_file(dir / "args"),
              "download\n--output\n" + config.out_dir +
                  "/{artist}/{album}/{artists} - {title}.{output-ext}\n--format\nflac\n--bitrate\n320k\n--\n" + link +
                  "\n");
}

TEST_F(SpJob, TwoQuickPressesStartOneRun) {
    tsup::ScopedEnv runs{"SP_RUNS", dir / "runs"};
    tsup::ScopedEnv slow{"SP_SLEEP", std::string("0.3")};
    tsup::ScopedEnv pids{"SP_PIDS", dir / "pids"};
    EXPECT_TRUE(sp_start_download(link, config, state));
    EXPECT_FALSE(sp_start_download(link, config, state));
    EXPECT_EQ(finish(), "Download complete!");
    EXPECT_EQ(tsup::read_file(dir / "runs"), "start\n");
}

TEST_F(SpJob, RefusalsSayWhyAndStartNothing) {
    struct Case {
        std::string url, folder, status;
    } cases[] = {
        {link, "", "Choose a folder to download to"},
        {link, "Music/new", "The folder must be a full path (starting with /)"},
        {"https://open.spotify.com/artist/0OdUWJ0sBjDrqHygGUXeCF", dir / "out", "Not a playlist, album or track link"},
    };
    tsup::ScopedEnv runs{"SP_RUNS", dir / "runs"};
    for (const Case& c : cases) {
        config.out_dir = c.folder;
        EXPECT_FALSE(sp_start_download(c.url, config, state));
        std::lock_guard<std::mutex> lock(state->mu);
        EXPECT_EQ(state->status, c.status);
        EXPECT_FALSE(state->running);
    }
    EXPECT_FALSE(tsup::exists(dir / "runs"));
}

// PATH points at a folder that does not exist and HOME holds no spotdl, so the start fails at once
// with a status naming spotdl.
TEST_F(SpJob, MissingProgramFails) {
    tsup::ScopedEnv bare{"PATH", dir / "nothing"};
    EXPECT_FALSE(sp_start_download(link, config, state));
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_FALSE(state->running);
    EXPECT_EQ(state->status, "Download failed: spotdl could not be started");
}

// Signal 0 delivers nothing and only checks that the process can be signalled, so 0 means the pid
// still exists.
bool alive(int pid) { return ::kill(pid, 0) == 0; }

// What the player does at quit: spotdl and what it started both end.
TEST_F(SpJob, StopEndsTheRunAndItsChildren) {
    // A 30 s sleep keeps the run alive long enough to collect both pids and stop it well before it
    // would end by itself.
    tsup::ScopedEnv slow{"SP_SLEEP", std::string("30")};
    tsup::ScopedEnv pids{"SP_PIDS", dir / "pids"};
    ASSERT_TRUE(sp_start_download(link, config, state));
    std::vector<int> procs;
    // Polls up to 300 × 10 ms, rebuilding the list each pass; a line whose newline has not arrived
    // is skipped, so a half-written pid is never read.
    for (int i = 0; i < 300 && procs.size() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        procs.clear();
        std::string text = tsup::exists(dir / "pids") ? tsup::read_file(dir / "pids") : "";
        for (size_t p = 0; p < text.size();) {
            size_t nl = text.find('\n', p);
            if (nl == std::string::npos) break;
            procs.push_back(std::atoi(text.substr(p, nl - p).c_str()));
            p = nl + 1;
        }
    }
    ASSERT_EQ(procs.size(), 2u) << "the stand-in and its sleep";
    // A stopped run ends as "Download failed".
    sp_download_stop(*state);
    EXPECT_EQ(finish(), "Download failed");
    // The sleep may take a moment to go after the signal, so this waits up to 2 s before checking
    // that both processes are gone.
    for (int i = 0; i < 200 && alive(procs[1]); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(alive(procs[0]));
    EXPECT_FALSE(alive(procs[1])) << "the group was stopped, not only spotdl";
}

// The peak resident memory of this process since the last reset, in bytes.
long peak_rss() {
    // VmHWM is reported in kB; atol skips the spaces after the label and stops at " kB", so the
    // value times 1024 is bytes, and -1 means the field was absent.
    std::string status = tsup::read_file("/proc/self/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6) * 1024;
}

// Writing 5 to clear_refs resets the peak resident size, so the next VmHWM reading covers only
// what follows.
void reset_peak_rss() { tsup::write_file("/proc/self/clear_refs", "5"); }

// Output without line ends: read in bounded steps, logged in bounded pieces.
TEST_F(SpJob, EndlessOutputKeepsMemoryBounded) {
    bin.add("spotdl",
            "#!/bin/sh\necho '(1/2) first'\nhead -c 96000000 /dev/zero | tr '\\0' 7\n"
            "printf '\\n(2/2) last\\n'\n");
    reset_peak_rss();
    long before = peak_rss();
    ASSERT_GT(before, 0);
    ASSERT_TRUE(sp_start_download(link, config, state));
    std::string status;
    // Each finish() call waits about ten seconds, so up to 12 tries give the large output roughly
    // two minutes.
    for (int i = 0; i < 12 && (status = finish()) == "still running"; ++i) {}
    EXPECT_EQ(status, "Download complete!");
    // 40L << 20 is 41,943,040 bytes, far under the 96 MB written, so the output was never buffered
    // whole.
    EXPECT_LT(peak_rss() - before, 40L << 20) << "96 MB of output were held at once";
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_EQ(state->status, "Download complete!");
    EXPECT_EQ(state->current, 2) << "lines after the run still count";
    ASSERT_FALSE(state->log.empty());
    EXPECT_EQ(state->log.back(), "(2/2) last");
    // The log may pass kSpLogMax by up to a quarter of it, but no further.
    EXPECT_LE(state->log.size(), kSpLogMax + kSpLogMax / 4);
    for (const std::string& l : state->log) ASSERT_LE(l.size(), kSpLineMax);
}

// A digit run far longer than any line: the reader cuts it, the parser
// scans it, and the player stays up.
TEST_F(SpJob, HostileDigitRunDoesNotCrash) {
    // A 300,000-digit count in parentheses is dropped, while the ordinary lines after it still
    // give total 4 and current 3.
    bin.add("spotdl",
            "#!/bin/sh\nprintf '('\nhead -c 300000 /dev/zero | tr '\\0' 9\n"
            "printf '/3)\\nFound 4 songs\\n(3/4) ok\\n'\nexit 0\n");
    ASSERT_TRUE(sp_start_download(link, config, state));
    EXPECT_EQ(finish(), "Download complete!");
    std::lock_guard<std::mutex> lock(state->mu);
    EXPECT_EQ(state->status, "Download complete!");
    EXPECT_EQ(state->total, 4);
    EXPECT_EQ(state->current, 3);
}

// pip --user puts spotdl in ~/.local/bin, which the desktop's PATH often
// lacks: the program is looked up on the PATH the child gets.
TEST_F(SpJob, FindsSpotdlInTheUsersLocalBin) {
    // PATH lacks both the fake bin folder and ~/.local/bin, and the only spotdl is under the
    // test's HOME, so both the check and the run must add that folder themselves.
    tsup::ScopedEnv bare{"PATH", std::string("/usr/bin:/bin")};
    tsup::FakeBin local{dir / ".local/bin"};
    local.add("spotdl", kStandin);
    tsup::ScopedEnv args{"SP_ARGS", dir / "args"};
    EXPECT_TRUE(sp_check_deps(10).spotdl);
    ASSERT_TRUE(sp_start_download(link, config, state));
    EXPECT_EQ(finish(), "Download complete!");
    EXPECT_TRUE(tsup::exists(dir / "args")) << "the stand-in in ~/.local/bin ran";
}

TEST_F(SpJob, ToolCheck) {
    // ffmpeg is installed on the test machines; spotdl is the stand-in.
    SpTools t = sp_check_deps(10);
    EXPECT_TRUE(t.spotdl);
    // A tool that exits 3 counts as missing; one that sleeps 20 s is abandoned once the 0.3 limit
    // passes, and the whole check returns within 5 s.
    bin.add("spotdl", "#!/bin/sh\nexit 3\n");
    EXPECT_FALSE(sp_check_deps(10).spotdl);
    bin.add("spotdl", "#!/bin/sh\nsleep 20\n");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(sp_check_deps(0.3).spotdl) << "a tool that does not answer counts as missing";
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST_F(SpJob, ToolCheckOnAWorkerDoesNotWait) {
    bin.add("spotdl", "#!/bin/sh\nsleep 1\nexit 0\n");
    auto check = std::make_shared<SpToolCheck>();
    std::atomic<int> calls{0};
    auto t0 = std::chrono::steady_clock::now();
    sp_tools_check_async(check, [&] { ++calls; });
    // A second request on a record that is already being checked starts no second check.
    sp_tools_check_async(check, [&] { ++calls; });
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    EXPECT_FALSE(check->done);
    for (int i = 0; i < 500 && !check->done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(check->done);
    EXPECT_TRUE(check->spotdl);
    // The 50 ms pause gives a late second callback time to show before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, 1) << "one check per record";
}

}  // namespace
