// The lyrics tick in a player state without a window: the sibling player's
// cache, the direct lookup against the local stand-in service (the
// command-line tool is not beside this test program), the lookup through a
// stand-in of the tool, and what a lookup must never do.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/headless_ui.h"
#include "lyrics/cvl_cache.h"
#include "support/app_support.h"
#include "support/standin_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace {

using tsup::sleep_ms;

struct LyricsTick : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    tsup::ScopedEnv xdg{"XDG_DATA_HOME", home / "data"};
    tsup::LyricsServer server{home / "srv"};
    tsup::ScopedEnv api{"LUMORA_LYRICS_API", server.api()};
    AppState s;
    HeadlessUi ui;

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        for (const char* name : {"a.wav", "b.wav"}) {
            Track t;
            t.path = home / name;
            t.title = name;
            t.artist = "Artist";
            t.album = "Album";
            t.duration = 20;
            tsup::write_wav_const(t.path, 8000 * 20, 8000, 0.0);
            s.library.tracks.push_back(t);
        }
        // The tool is not beside this program: lookups go to the service.
        s.lyrics_ui.cli_known = true;
        server.set_routes(R"({"get": {"body": "{\"syncedLyrics\": \"[00:01.00]Found\\n[00:05.00]Second\\n\"}"}})");
    }
    void play(int i) {
        playback_set(s, i);
        ASSERT_TRUE(s.playback.player.load(s.library.tracks[size_t(i)].path));
        for (int k = 0; k < 400 && !s.playback.player.ready(); ++k) sleep_ms(10);
    }
    void tick() {
        ui.frame([this] { update_app_lyrics(s); });
    }
    // Ticks for up to `ms` until `done`.
    template <class Done>
    bool tick_until(Done done, int ms = 5000) {
        for (int t = 0; t < ms; t += 20) {
            tick();
            if (done()) return true;
            sleep_ms(20);
        }
        return false;
    }
    std::string lrc(int i) const { return lrc_path(s.library.tracks[size_t(i)].path); }
};

TEST_F(LyricsTick, LoadsTheSiblingPlayersCacheAndAsksNoOne) {
    const std::string fp = cvl_fingerprint(s.library.tracks[0].path);
    ASSERT_EQ(fp.size(), 64u);
    tsup::write_file(home / ("data/Corvelle/SyncedLyrics/" + fp + ".json"),
                     R"({"lines": [{"startTime": 4.5, "text": "Later"}, {"text": "Sooner", "startTime": 0.5}]})");
    play(0);
    s.playback.player.seek(1.0f);
    tick();
    ASSERT_TRUE(s.lyrics.loaded);
    ASSERT_EQ(s.lyrics.lines.size(), 2u);
    EXPECT_EQ(s.lyrics.lines[0].text, "Sooner");
    EXPECT_EQ(s.lyrics.current_text(), "Sooner");
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_TRUE(server.log().empty());
    EXPECT_FALSE(tsup::exists(lrc(0)));
}

TEST_F(LyricsTick, LooksUpOnceAndLoadsWhatTheServiceSent) {
    play(0);
    s.playback.player.seek(2.0f);
    ASSERT_TRUE(tick_until([&] { return s.lyrics.loaded; }));
    EXPECT_EQ(tsup::read_file(lrc(0)), "[00:01.00]Found\n[00:05.00]Second\n");
    EXPECT_EQ(s.lyrics.current_text(), "Found");
    for (int i = 0; i < 20; ++i) tick();
    std::vector<std::string> log = server.log_lines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(R"("query": {"artist_name": "Artist", "track_name": "a.wav", "album_name": "Album", )"
                          R"("duration": "20"})"),
              std::string::npos)
        << log[0];
}

TEST_F(LyricsTick, AnAnswerWithoutSyncedLyricsWritesNothingAndIsNotAskedAgain) {
    server.set_routes(R"({"get": {"body": "{\"syncedLyrics\": null, \"plainLyrics\": \"words\"}"}})");
    play(0);
    ASSERT_TRUE(tick_until([&] { return !server.log().empty() && !s.lyrics_ui.lookup->busy; }));
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_FALSE(tsup::exists(lrc(0)));
    EXPECT_FALSE(s.lyrics.loaded);
    EXPECT_EQ(server.log_lines().size(), 1u);
}

TEST_F(LyricsTick, AnLrcTheReaderCannotUseIsTheUsersAndIsLeftAlone) {
    // Words without times: the reader finds no line in it, yet it is the user's.
    const std::string mine = "Mine, not timed yet\nAlso mine\n";
    tsup::write_file(lrc(0), mine);
    play(0);
    for (int i = 0; i < 30; ++i) tick();
    sleep_ms(300);
    tick();
    EXPECT_FALSE(s.lyrics.loaded);
    EXPECT_TRUE(server.log().empty());
    EXPECT_EQ(tsup::read_file(lrc(0)), mine);
}

TEST_F(LyricsTick, ALateAnswerForASongTheUserLeftIsDroppedAndTheSongAskedAgainLater) {
    server.set_routes(R"({"get": {"delay": 3, "body": "{\"syncedLyrics\": \"[00:01.00]Late\\n\"}"}})");
    tsup::write_file(lrc(1), "[00:00.00]B's own\n");
    play(0);
    ASSERT_TRUE(tick_until([&] { return !server.log().empty(); }));
    play(1);  // the user moves on while the answer is on its way
    tick();
    EXPECT_EQ(s.lyrics.current_text(), "B's own");
    ASSERT_TRUE(tick_until([&] { return !s.lyrics_ui.lookup->busy; }, 6000));
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_FALSE(tsup::exists(lrc(0)));
    EXPECT_EQ(s.lyrics.current_text(), "B's own");
    // Back on the first song, it is looked up again.
    server.set_routes(R"({"get": {"body": "{\"syncedLyrics\": \"[00:01.00]Now\\n\"}"}})");
    play(0);
    s.playback.player.seek(1.5f);
    ASSERT_TRUE(tick_until([&] { return s.lyrics.loaded; }));
    EXPECT_EQ(s.lyrics.current_text(), "Now");
    EXPECT_EQ(server.log_lines().size(), 2u);
}

TEST_F(LyricsTick, AnLrcRewrittenWhileTheSongIsLoadedShowsWithinASecond) {
    tsup::write_file(lrc(0), "[00:00.00]Before the trim\n");
    play(0);
    s.playback.player.seek(0.5f);
    tick();
    ASSERT_EQ(s.lyrics.current_text(), "Before the trim");
    tsup::write_file(lrc(0), "[00:00.00]After the trim\n");
    int frames = 0;
    while (s.lyrics.current_text() != "After the trim" && frames < 120) {
        tick();
        ++frames;
    }
    EXPECT_EQ(s.lyrics.current_text(), "After the trim");
    EXPECT_LE(frames, 62);  // the interface clock moves 1/60 s a frame here
    // Removed: the song has no lyrics any more, and is not looked up again.
    std::remove(lrc(0).c_str());
    for (int i = 0; i < 70; ++i) tick();
    EXPECT_FALSE(s.lyrics.loaded);
    EXPECT_TRUE(server.log().empty());
}

// A stand-in for lumora-music-cli: writes the song's .lrc, or sleeps first.
const char* kFakeCli = R"SH(#!/bin/sh
echo "$@" >> "$FAKE_CLI_LOG"
[ -n "$FAKE_CLI_SLEEP" ] && sleep "$FAKE_CLI_SLEEP"
song="$2"
printf '[00:00.50]Through the tool\n' > "${song%.*}.lrc"
)SH";

TEST_F(LyricsTick, WithTheToolBesideThePlayerOnlyTheToolIsAsked) {
    tsup::FakeBin bin(home / "bin");
    bin.add("lumora-music-cli", kFakeCli);
    tsup::ScopedEnv log("FAKE_CLI_LOG", home / "cli.log");
    s.lyrics_ui.cli = bin.dir() + "/lumora-music-cli";
    play(0);
    s.playback.player.seek(1.0f);
    ASSERT_TRUE(tick_until([&] { return s.lyrics.loaded; }));
    EXPECT_EQ(s.lyrics.current_text(), "Through the tool");
    EXPECT_EQ(tsup::read_file(home / "cli.log"), "lyrics " + s.library.tracks[0].path + "\n");
    for (int i = 0; i < 20; ++i) tick();
    EXPECT_TRUE(server.log().empty());
    EXPECT_FALSE(s.lyrics_ui.lookup->busy);
}

TEST_F(LyricsTick, AToolRunningPastItsLimitIsStopped) {
    tsup::FakeBin bin(home / "bin");
    bin.add("lumora-music-cli", kFakeCli);
    tsup::ScopedEnv log("FAKE_CLI_LOG", home / "cli.log");
    tsup::ScopedEnv slow("FAKE_CLI_SLEEP", "300");
    s.lyrics_ui.cli = bin.dir() + "/lumora-music-cli";
    play(0);
    ASSERT_TRUE(tick_until([&] { return s.lyrics_ui.cli_run.pid > 0; }));
    const pid_t pid = s.lyrics_ui.cli_run.pid;
    // Within the limit it is left to work, and nothing else starts.
    lyrics_cli_poll(s, s.lyrics_ui.cli_started + kLyricsCliLimit - 1);
    EXPECT_TRUE(s.lyrics_ui.lookup->busy);
    EXPECT_EQ(::kill(pid, 0), 0);
    for (int i = 0; i < 50 && s.lyrics_ui.cli_run.pid > 0; ++i) {
        lyrics_cli_poll(s, s.lyrics_ui.cli_started + kLyricsCliLimit + 1);
        sleep_ms(20);
    }
    EXPECT_EQ(s.lyrics_ui.cli_run.pid, -1);
    EXPECT_FALSE(s.lyrics_ui.lookup->busy);
    EXPECT_NE(::kill(pid, 0), 0);  // reaped and gone
    EXPECT_FALSE(tsup::exists(lrc(0)));
}

}  // namespace
