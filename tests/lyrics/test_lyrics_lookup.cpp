// The player's lyrics lookups: the answer it reads, the request it sends, the
// direct lookup against a local stand-in of the service, and the lookup
// through the command-line tool (a stand-in script here).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/child.h"
#include "lyrics/lrc.h"
#include "lyrics/lyrics_lookup.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

using tsup::sleep_ms;

TEST(ExtractSyncedLrc, ReadsTheStringAndDecodesItsEscapes) {
    struct Case {
        const char* json;
        bool ok;
        const char* want;
    } cases[] = {
        {R"({"id": 1, "syncedLyrics": "[00:01.00]Hi\n[00:02.00]There"})", true, "[00:01.00]Hi\n[00:02.00]There"},
        {"{\"syncedLyrics\":\n\t \"[00:01.00]a\"}", true, "[00:01.00]a"},
        {R"({"syncedLyrics": "q\"uote\\slash\/tab\tcr\r"})", true, "q\"uote\\slash/tab\tcr\r"},
        // Non-ASCII as JSON escapes, a pair for a character beyond 16 bits,
        // and a lone surrogate that cannot be UTF-8.
        {R"({"syncedLyrics": "caf\u00e9 \u0416 \ud83c\udfb5 \ud800x"})", true,
         "caf\xc3\xa9 \xd0\x96 \xf0\x9f\x8e\xb5 \xef\xbf\xbdx"},
        {R"({"syncedLyrics": "\u00zz ok"})", true, "u00zz ok"},
        {R"({"syncedLyrics": "end\\"})", true, "end\\"},
        {R"({"syncedLyrics": null, "plainLyrics": "words"})", false, ""},
        {R"({"plainLyrics": "only plain"})", false, ""},
        {R"({"syncedLyrics": ""})", false, ""},
        {R"({"syncedLyrics": 5})", false, ""},
        {R"({"syncedLyrics": "cut off)", false, ""},
        {R"({"syncedLyrics")", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(extract_synced_lrc(c.json, out), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(out, c.want) << c.json;
        }
    }
}

// Every field is percent-encoded byte by byte, including '/', '&', '?', '=', '#', quotes and
// spaces as %20; non-ASCII goes as its UTF-8 bytes, and "get" is appended to the root.
TEST(LrclibUrl, EncodesEveryField) {
    LyricsQuery q;
    q.artist = "AC/DC & Co";
    q.title = "Ti\"tle ?=#";
    q.album = "Ålbum";
    q.duration = 215;
    EXPECT_EQ(lrclib_url("http://x/api/", q),
              "http://x/api/get?artist_name=AC%2FDC%20%26%20Co&track_name=Ti%22tle%20%3F%3D%23"
              "&album_name=%C3%85lbum&duration=215");
}

class DirectLookup : public ::testing::Test {
protected:
    tsup::TempDir home;
    tsup::LyricsServer server{home / "srv"};
    std::string song = home / "m/Song.mp3";
    std::string lrc = home / "m/Song.lrc";
    LyricsQuery q;

    void SetUp() override {
        tsup::write_file(song, "audio");
        q.path = song;
        q.artist = "Artist";
        q.title = "Title";
        q.album = "Album";
        q.duration = 200;
    }
    // The answer "get" gives, as routes JSON.
    void answer(const std::string& body, int status = 200, double delay = 0) {
        // Backslashes and double quotes are escaped so the body can sit inside a JSON string of
        // the routes.
        std::string esc;
        for (char c : body) {
            if (c == '"' || c == '\\') esc += '\\';
            esc += c;
        }
        server.set_routes(R"({"get": {"status": )" + std::to_string(status) + R"(, "delay": )" + std::to_string(delay) +
                          R"(, "body": ")" + esc + "\"}}");
    }
    // Sets shared.request to the same id before fetching, so the answer counts as current and is
    // kept.
    bool fetch(LyricsLookup& shared, uint64_t request = 1) {
        shared.request = request;
        return lrclib_fetch(q, server.api(), shared, request);
    }
};

TEST_F(DirectLookup, WritesTheAnswerBesideTheSongAndSaysSo) {
    answer(R"({"syncedLyrics": "[00:01.00]One\n[00:02.50]Two\n"})");
    LyricsLookup shared;
    ASSERT_TRUE(fetch(shared));
    EXPECT_TRUE(shared.ready);
    EXPECT_EQ(tsup::read_file(lrc), "[00:01.00]One\n[00:02.50]Two\n");
    // One log line per request; this one shows the path "/api/get" with each field sent as a query
    // value, the duration as text.
    std::vector<std::string> log = server.log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("path": "/api/get", "query": {"artist_name": "Artist", "track_name": "Title", )"
                          R"("album_name": "Album", "duration": "200"})"),
              std::string::npos)
        << log[0];
}

TEST_F(DirectLookup, AnswersWithoutSyncedLyricsOrErrorsWriteNothing) {
    struct Case {
        const char* body;
        int status;
    } cases[] = {
        {R"({"syncedLyrics": null, "plainLyrics": "la la"})", 200},
        {R"({"plainLyrics": "la la"})", 200},
        {R"({"syncedLyrics": "[00:01.00]from an error page"})", 404},
        {"not json at all", 200},
    };
    // Null or missing synced lyrics, an error status even with lyrics in the body, and a non-JSON
    // body each return false, leave ready false and write no file.
    for (const Case& c : cases) {
        answer(c.body, c.status);
        LyricsLookup shared;
        EXPECT_FALSE(fetch(shared)) << c.body;
        EXPECT_FALSE(shared.ready) << c.body;
        EXPECT_FALSE(tsup::exists(lrc)) << c.body;
    }
    // Nothing listening: no answer, and no waiting for the timeout.
    LyricsLookup shared;
    shared.request = 1;
    auto t0 = std::chrono::steady_clock::now();
    // Nothing listens on port 1 of the loopback; the call has to fail within 5 s rather than wait
    // out a timeout.
    EXPECT_FALSE(lrclib_fetch(q, "http://127.0.0.1:1/api/", shared, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_FALSE(tsup::exists(lrc));
}

// Replies past the cap are refused, whether or not they say their size up
// front; a reply of exactly the cap is still an answer.
TEST_F(DirectLookup, RepliesOverTheCapAreRefused) {
    const std::string json = R"({"syncedLyrics": "[00:01.00]One\n"})";
    struct Case {
        size_t size;
        bool nolength;
        bool written;
    } cases[] = {
        {kLyricsReplyMax, false, true},     {kLyricsReplyMax, true, true},       {kLyricsReplyMax + 1, false, false},
        {kLyricsReplyMax + 1, true, false}, {2 * kLyricsReplyMax, false, false}, {2 * kLyricsReplyMax, true, false},
    };
    for (const Case& c : cases) {
        ::unlink(lrc.c_str());
        server.set_routes(R"({"get": {"status": 200, "body": "{\"syncedLyrics\": \"[00:01.00]One\\n\"}", "pad": )" +
                          std::to_string(c.size - json.size()) + R"(, "nolength": )" + (c.nolength ? "true" : "false") +
                          "}}");
        LyricsLookup shared;
        EXPECT_EQ(fetch(shared), c.written) << c.size << (c.nolength ? " without length" : "");
        EXPECT_EQ(tsup::exists(lrc), c.written) << c.size;
        if (c.written) {
            EXPECT_EQ(tsup::read_file(lrc), "[00:01.00]One\n");
        }
    }
}

TEST_F(DirectLookup, NeverReplacesAnLrcThereIsAlready) {
    // A user's file the reader cannot use (CRLF line ends) is still theirs.
    const std::string mine = "[00:01.00]Mine\r\n[00:02.00]Also mine\r\n";
    tsup::write_file(lrc, mine);
    answer(R"({"syncedLyrics": "[00:01.00]Theirs\n"})");
    LyricsLookup shared;
    EXPECT_FALSE(fetch(shared));
    EXPECT_FALSE(shared.ready);
    EXPECT_EQ(tsup::read_file(lrc), mine);
    // Nothing else was left beside the song either.
    int files = 0;
    // Only the song and the user's .lrc remain: no second or temporary file was written beside
    // them.
    for (const auto& e : fs::directory_iterator(home / "m")) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(DirectLookup, ALateAnswerForASongTheUserLeftIsDropped) {
    // The answer is delayed; while it travels, request moves from 7 to 8, so the finished lookup
    // clears busy without setting ready or writing a file.
    answer(R"({"syncedLyrics": "[00:01.00]Late\n"})", 200, 1.0);
    // lrclib_fetch_async takes the service root from this variable.
    tsup::ScopedEnv api("LUMORA_LYRICS_API", server.api());
    auto shared = std::make_shared<LyricsLookup>();
    shared->request = 7;
    ASSERT_TRUE(lrclib_fetch_async(q, shared, 7));
    // One lookup at a time.
    EXPECT_FALSE(lrclib_fetch_async(q, shared, 7));
    EXPECT_TRUE(shared->busy);
    sleep_ms(200);
    shared->request = 8;  // the user moved on
    for (int i = 0; i < 100 && shared->busy; ++i) sleep_ms(50);
    EXPECT_FALSE(shared->busy);
    EXPECT_FALSE(shared->ready);
    EXPECT_FALSE(tsup::exists(lrc));
    // Only one request reached the server, so the refused second start sent nothing.
    EXPECT_EQ(server.log_lines().size(), 1u);

    // The same answer for a request still current is kept.
    ASSERT_TRUE(lrclib_fetch_async(q, shared, 8));
    for (int i = 0; i < 100 && shared->busy; ++i) sleep_ms(50);
    EXPECT_TRUE(shared->ready);
    EXPECT_EQ(tsup::read_file(lrc), "[00:01.00]Late\n");
}

TEST_F(DirectLookup, TheRootComesFromTheEnvironment) {
    {
        tsup::ScopedEnv api("LUMORA_LYRICS_API", server.api());
        EXPECT_EQ(lyrics_api_root(), server.api());
    }
    tsup::ScopedEnv none("LUMORA_LYRICS_API", std::nullopt);
    // With the variable unset, the default root is an https address ending in "/api/".
    EXPECT_EQ(lyrics_api_root().rfind("https://", 0), 0u);
    EXPECT_EQ(lyrics_api_root().substr(lyrics_api_root().size() - 5), "/api/");
}

// A stand-in for lumora-music-cli: logs its arguments and PATH, writes an .lrc.
const char* kFakeCli = R"SH(#!/bin/sh
printf '%s\n' "$@" > "$FAKE_CLI_LOG"
echo "PATH=$PATH" >> "$FAKE_CLI_LOG"
[ -n "$FAKE_CLI_SLEEP" ] && sleep "$FAKE_CLI_SLEEP"
song="$2"
printf '[00:01.00]From the tool\n' > "${song%.*}.lrc"
)SH";

// The song name holds a quote, double quotes and "$(x)", and the log shows it reached the tool as
// one unchanged argument after "lyrics".
TEST(CliLookup, RunsTheToolOnTheSongOneAtATime) {
    tsup::TempDir home;
    tsup::FakeBin bin(home / "bin");
    bin.add("lumora-music-cli", kFakeCli);
    tsup::ScopedEnv log("FAKE_CLI_LOG", home / "cli.log");
    // PATH is narrowed so the PATH the tool logs shows what the lookup hands it: /usr/local/bin in
    // front.
    tsup::ScopedEnv path("PATH", "/usr/bin:/bin");
    const std::string song = home / "m/it's a \"song\" $(x).mp3";
    tsup::write_file(song, "audio");

    LyricsLookup shared;
    shared.request = 3;
    Child child;
    ASSERT_TRUE(lyrics_fetch_cli(bin.dir() + "/lumora-music-cli", song, shared, child));
    EXPECT_TRUE(shared.busy);
    Child second;
    // While busy, a second lookup is refused and starts no process.
    EXPECT_FALSE(lyrics_fetch_cli(bin.dir() + "/lumora-music-cli", song, shared, second));
    child_wait(child);
    // The caller waits for the child and then reports the end with its request id; 3 matches
    // shared.request, so ready is set and busy cleared.
    lyrics_cli_done(shared, 3);
    EXPECT_TRUE(shared.ready);
    EXPECT_FALSE(shared.busy);
    EXPECT_EQ(tsup::read_file(home / "cli.log"), "lyrics\n" + song + "\nPATH=/usr/local/bin:/usr/bin:/bin\n");
    EXPECT_EQ(tsup::read_file(home / "m/it's a \"song\" $(x).lrc"), "[00:01.00]From the tool\n");

    // A finished lookup for an old request only frees the way.
    shared.ready = false;
    shared.busy = true;
    lyrics_cli_done(shared, 2);
    EXPECT_FALSE(shared.ready);
    EXPECT_FALSE(shared.busy);

    // No tool: nothing starts and nothing is left busy.
    EXPECT_FALSE(lyrics_fetch_cli(home / "bin/missing", song, shared, child));
    EXPECT_FALSE(lyrics_fetch_cli("", song, shared, child));
    EXPECT_FALSE(shared.busy);
}

TEST(CliLookup, FoundOnlyBesideTheRunningProgram) {
    // The test program's folder holds no lumora-music-cli.
    EXPECT_EQ(lyrics_cli_beside_exe(), "");
}

}  // namespace
