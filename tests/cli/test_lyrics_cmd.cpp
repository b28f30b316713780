// lyrics against a local stand-in of the synced-lyrics service.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/lyrics_service.h"
#include "lyrics/lyrics_lookup.h"
#include "support/standin_support.h"

namespace {

// Round and square bracketed parts are removed, even when nested or unbalanced, and underscores
// become spaces, with the ends trimmed. A bracket removed mid-text leaves both its spaces, as in
// "hey jude  tail". For artists only the text before a comma or slash is kept.
TEST(LyricQuery, CleansBracketsAndExtraArtists) {
    struct Case {
        const char* in;
        bool artist;
        const char* want;
    } cases[] = {
        {"Song (Live) [Remastered]", false, "Song"},
        {"A, B", true, "A"},
        {"AC/DC", true, "AC"},
        {"AC/DC", false, "AC/DC"},
        {"  hey_jude ((x)) tail ", false, "hey jude  tail"},
        {"Un)balanced]", false, "Unbalanced"},
        {"(all bracket)", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cli_lyric_query(c.in, c.artist), c.want) << c.in;
}

// The song's path starts with -rf and holds $(touch x) and quotes. Any shell or option parser that
// saw it would leave a file m/x or fail the run.
class LyricsCmd : public ::testing::Test {
protected:
    tsup::TempDir home;
    tsup::LyricsServer server{home / "srv"};
    tsup::FakeBin bin{home / "bin"};
    std::string song = home / "m/-rf $(touch x) 'q'.mp3";
    std::string lrc = home / "m/-rf $(touch x) 'q'.lrc";
    tsup::RunOptions opts;

    void SetUp() override {
        tsup::write_file(song, "fake audio");
        bin.add("fake-asr", tsup::fake_asr_script());
        // Two words " la", at 1.0 s and 1.6 s, which the speech fallback writes as "[00:01.00]la
        // la".
        tsup::write_file(home / "asr.json", tsup::asr_json({{{" la", 1.0, 1.5}, {" la", 1.6, 2.0}}}));
        opts.env = {{"PATH", bin.path_env()},
                    {"LUMORA_ASR", "fake-asr"},
                    {"FAKE_ASR_JSON", home / "asr.json"},
                    {"LUMORA_LYRICS_API", server.api()}};
        Track t;
        t.path = song;
        // The title has a quote and "(Live)", the artist a second name after a comma, and the
        // album a backslash. These check escaping in requests and the cleaning of search queries.
        t.title = "Ti\"tle (Live) x";
        t.artist = "Ar & tist, Other";
        t.album = "Al\\bum";
        t.duration = 200;
        tsup::write_catalog(home.path(), {t}, home / "m");
    }

    // The record the command prints for the song; source names where the lyrics came from: lrclib,
    // lrclib-search, asr, existing or none.
    std::string record(const std::string& source) const {
        return "[[song]]\ntitle = \"Ti\\\"tle (Live) x\"\npath = \"" + song + "\"\nsource = \"" + source + "\"\n\n";
    }
};

TEST_F(LyricsCmd, ExactLookupWins) {
    server.set_routes(R"({"get": {"status": 200, "body": "{\"syncedLyrics\": \"[00:01.00]hi\\n\"}"}})");
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", "live"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    // The exact lookup sends the raw tags with the duration as a string, and the answer is written
    // to the .lrc beside the song.
    EXPECT_EQ(r.out, record("lrclib"));
    EXPECT_EQ(tsup::read_file(lrc), "[00:01.00]hi\n");
    std::vector<std::string> log = server.log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("path": "/api/get")"), std::string::npos);
    EXPECT_NE(log[0].find(R"("artist_name": "Ar & tist, Other", "track_name": "Ti\"tle (Live) x", )"
                          R"("album_name": "Al\\bum", "duration": "200")"),
              std::string::npos)
        << log[0];
    EXPECT_NE(log[0].find("LumoraMusic (offline player)"), std::string::npos);
    EXPECT_FALSE(tsup::exists(home / "m/x")) << "no shell may ever see the path";

    // Existing lyrics: nothing is asked.
    r = tsup::run_cli(home.path(), {"lyrics", song}, opts);
    EXPECT_EQ(r.out, record("existing"));
    EXPECT_EQ(server.log_lines().size(), 1u);
}

TEST_F(LyricsCmd, ErrorThenSearchPicksClosestDuration) {
    // get fails, so search is used. Among answers with synced lyrics, the one closest to the
    // song's 200 s wins: 199 and 201 are both 1 s off, and the earlier, "one", is chosen. The null
    // entry and the entry without a duration are skipped.
    server.set_routes(R"({"get": {"status": 404, "body": "{\"syncedLyrics\": \"wrong\"}"},
        "search": {"status": 200, "body": "[{\"syncedLyrics\": \"far\", \"duration\": 194.99},
            {\"syncedLyrics\": \"two\", \"duration\": 202},
            {\"syncedLyrics\": null, \"duration\": 200},
            {\"syncedLyrics\": \"one\", \"duration\": 199},
            {\"syncedLyrics\": \"one-later\", \"duration\": 201},
            {\"syncedLyrics\": \"nodur\"}]"}})");
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", song, "--replace"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, record("lrclib-search"));
    EXPECT_EQ(tsup::read_file(lrc), "one");
    std::vector<std::string> log = server.log_lines();
    ASSERT_EQ(log.size(), 2u);
    // The search query uses the cleaned tags: first artist only, with "(Live)" removed.
    EXPECT_NE(log[1].find(R"("query": {"artist_name": "Ar & tist", "track_name": "Ti\"tle  x"})"), std::string::npos)
        << log[1];
}

TEST_F(LyricsCmd, FallsBackToSpeechThenNone) {
    // The only search answer is 5.01 s off, past the 5 s allowed, so speech recognition is used;
    // --replace lets it overwrite the old lyrics.
    server.set_routes(R"({"get": {"status": 500, "body": ""},
        "search": {"status": 200, "body": "[{\"syncedLyrics\": \"too far\", \"duration\": 205.01}]"}})");
    tsup::write_file(lrc, "old lyrics");
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", "--missing", "--replace"}, opts);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, record("asr"));
    EXPECT_EQ(tsup::read_file(lrc), "[re:lumora-music asr]\n[00:01.00]la la\n");

    opts.env["FAKE_ASR_FAIL"] = "1";
    opts.env["HOME"] = home.path();
    std::remove(lrc.c_str());
    // The speech cache is keyed by path and file size, so a file of another size finds no cached
    // words and the failing recogniser runs.
    tsup::write_file(home / "m/other.mp3", "other bytes");  // other size: no cached result
    r = tsup::run_cli(home.path(), {"lyrics", home / "m/other.mp3"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("source = \"none\""), std::string::npos);
    EXPECT_FALSE(tsup::exists(home / "m/other.lrc"));

    // No matching song: exit 1 and nothing printed.
    r = tsup::run_cli(home.path(), {"lyrics", "zzz-nothing"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST_F(LyricsCmd, SlowOrMissingServiceIsNoAnswer) {
    // Nothing listens on the port: the request fails at once and speech takes over.
    opts.env["LUMORA_LYRICS_API"] = "http://127.0.0.1:1/api/";
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", song}, opts);
    EXPECT_EQ(r.out, record("asr"));

    Track t;
    t.title = "x";
    t.duration = 1;
    tsup::ScopedEnv api("LUMORA_LYRICS_API", server.api());
    // A non-string syncedLyrics and a non-array search answer both give no lyrics, and source is
    // left as it was.
    server.set_routes(R"({"get": {"status": 200, "body": "{\"syncedLyrics\": 5}"},
                          "search": {"status": 200, "body": "{\"not\": \"an array\"}"}})");
    std::string source = "untouched";
    EXPECT_EQ(cli_lrclib(t, source), "");
    EXPECT_EQ(source, "untouched");
    server.set_routes(R"({"get": {"status": 200, "delay": 0.5, "body": "slow but fine"}})");
    // A half-second delay is still answered. The parameter with spaces, & and = reaches the server
    // intact, so it is encoded.
    EXPECT_EQ(cli_http_get(server.api() + "get", {{"a", "b c&d=e"}}), "slow but fine");
    EXPECT_NE(server.log().find(R"({"a": "b c&d=e"})"), std::string::npos);
}

// A reply past the cap is no answer, with or without a length up front; it
// is cut off as it arrives rather than read whole.
TEST_F(LyricsCmd, RepliesOverTheCapAreRefused) {
    tsup::ScopedEnv api("LUMORA_LYRICS_API", server.api());
    const std::string body = "{}";
    struct Case {
        size_t size;
        bool nolength;
        bool taken;
    } cases[] = {
        {kLyricsReplyMax, false, true},     {kLyricsReplyMax, true, true},       {kLyricsReplyMax + 1, false, false},
        {kLyricsReplyMax + 1, true, false}, {64 * kLyricsReplyMax, true, false},
    };
    for (const Case& c : cases) {
        // pad is the size minus the two-byte body, so the whole reply is exactly c.size bytes.
        server.set_routes(R"({"get": {"status": 200, "body": "{}", "pad": )" + std::to_string(c.size - body.size()) +
                          R"(, "nolength": )" + (c.nolength ? "true" : "false") + "}}");
        std::string got = cli_http_get(server.api() + "get", {});
        EXPECT_EQ(got.size(), c.taken ? c.size : 0u) << c.size << (c.nolength ? " without length" : "");
    }
}

// The song's folder is gone (its drive unplugged): the lyrics are not written
// into a new local folder; the failure is said and the run fails.
TEST_F(LyricsCmd, WriteFailureIsReportedAndMakesNoFolder) {
    server.set_routes(R"({"get": {"status": 200, "body": "{\"syncedLyrics\": \"[00:01.00]hi\\n\"}"}})");
    // With the folder gone the .lrc cannot be written, and the run must not recreate the folder.
    std::filesystem::remove_all(home / "m");
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", "live"}, opts);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("can't write " + lrc), std::string::npos) << r.err;
    EXPECT_EQ(r.out, record("none"));
    EXPECT_FALSE(tsup::exists(home / "m")) << "a folder was made for the unplugged drive";
}

// Nothing found: each source tried is named with what it got, so the user
// knows whether to fix the network, the tags or the recogniser.
TEST_F(LyricsCmd, NothingFoundSaysWhatEachSourceGot) {
    // The searched phrase quotes the cleaned title and the first artist.
    const std::string searched = "for \"Ti\"tle  x\" by \"Ar & tist\"";
    struct Case {
        const char* what;
        std::string routes;
        std::map<std::string, std::string> env;
        std::vector<std::string> lines;
    } cases[] = {
        {"not found anywhere, recogniser fails",
         R"({"get": {"status": 404, "body": "{}"}, "search": {"status": 200, "body": "[]"}})",
         {{"FAKE_ASR_FAIL", "1"}},
         {"lrclib: the service answered with an HTTP error status", "lrclib-search: nothing found " + searched,
          "asr: the recogniser fake-asr failed (exit 1)"}},
        {"only plain lyrics, recogniser hears nothing",
         R"({"get": {"status": 200, "body": "{\"plainLyrics\": \"la\", \"syncedLyrics\": null}"},
             "search": {"status": 200, "body": "[{\"syncedLyrics\": null, \"duration\": 200}, {\"plainLyrics\": \"x\"}]"}})",
         {{"FAKE_ASR_JSON", home / "silent.json"}},
         {"lrclib: found, but only with unsynced lyrics",
          "lrclib-search: 2 found " + searched + ", none with synced lyrics", "asr: the recogniser heard no words"}},
        {"instrumental, lengths too far, no recogniser",
         R"({"get": {"status": 200, "body": "{\"instrumental\": true}"},
             "search": {"status": 200, "body": "[{\"syncedLyrics\": \"a\", \"duration\": 205.01},
                                                 {\"syncedLyrics\": \"b\", \"duration\": 190}]"}})",
         {{"LUMORA_ASR", "no-such-recogniser"}},
         {"lrclib: the song is marked instrumental",
          "lrclib-search: 2 with synced lyrics " + searched +
              ", none within 5 s of the song's 200 s (the nearest is 5.01 s off)",
          "asr: the recogniser no-such-recogniser is not installed (or set LUMORA_ASR)"}},
        {"answers that are not JSON",
         R"({"get": {"status": 200, "body": "<html>busy</html>"}, "search": {"status": 200, "body": "{}"}})",
         {{"FAKE_ASR_FAIL", "1"}},
         {"lrclib: the answer was not a song record", "lrclib-search: the answer was not a list",
          "asr: the recogniser fake-asr failed (exit 1)"}},
        {"no service at all",
         "{}",
         {{"LUMORA_LYRICS_API", "http://127.0.0.1:1/api/"}, {"FAKE_ASR_FAIL", "1"}},
         {"lrclib: could not connect to the service", "lrclib-search: could not connect to the service",
          "asr: the recogniser fake-asr failed (exit 1)"}},
    };
    tsup::write_file(home / "silent.json", tsup::asr_json({}));
    for (const Case& c : cases) {
        server.set_routes(c.routes);
        // A fresh speech cache: each case runs the recogniser itself.
        std::filesystem::remove_all(home / ".lumoramusic/asr");
        // A copy per case, so one case's environment changes do not leak into the next.
        tsup::RunOptions o = opts;
        for (const auto& [k, v] : c.env) o.env[k] = v;
        tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", song}, o);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.out, record("none")) << c.what;
        // The error lists one indented line per source in the order tried: lrclib, lrclib-search,
        // asr.
        std::string want = "no lyrics for Ti\"tle (Live) x:\n";
        for (const std::string& l : c.lines) want += "  " + l + "\n";
        EXPECT_EQ(r.err, want) << c.what;
        EXPECT_FALSE(tsup::exists(lrc)) << c.what;
    }
    // Found: nothing is said.
    server.set_routes(R"({"get": {"status": 200, "body": "{\"syncedLyrics\": \"[00:01.00]hi\\n\"}"}})");
    tsup::RunResult r = tsup::run_cli(home.path(), {"lyrics", song}, opts);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
