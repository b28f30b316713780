// The chord tick with real chord files and a real (device-less) player:
// loading, following edits on disk, songs moving in the list, automatic
// detection once a song is ready, and detections never overwriting a chord
// file the user made meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/chord_song_support.h"
#include "support/support.h"
#include "support/wait.h"

namespace fs = std::filesystem;

namespace {

using tsup::sleep_ms;

ChordSheet sheet_of(std::vector<ChordEv> chords, float bpm = 0) {
    ChordSheet s;
    s.chords = std::move(chords);
    s.bpm = bpm;
    return s;
}

struct TickFixture : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    AppState s;
    HeadlessUi ui;

    void SetUp() override { ASSERT_TRUE(s.playback.player.init_manual(8000)); }

    std::string add_song(const std::string& name, int frames = 16000) {
        Track t;
        t.path = home / ("Music/" + name + ".wav");
        t.title = name;
        tsup::write_wav_const(t.path, frames, 8000, 0.1);
        s.library.tracks.push_back(t);
        return t.path;
    }
    void tick() {
        ui.frame([this] { update_app_chords(s); });
    }
    // Loads song i into the player and waits until it is decoded.
    void play(int i) {
        playback_set(s, i);
        ASSERT_TRUE(s.playback.player.load(s.library.tracks[size_t(i)].path));
        for (int k = 0; k < 400 && !s.playback.player.ready(); ++k) sleep_ms(10);
        ASSERT_TRUE(s.playback.player.ready());
    }
    // Ticks (about 60 a second of interface time) until `done` or `limit` ticks.
    int tick_until(const std::function<bool()>& done, int limit) {
        for (int n = 1; n <= limit; ++n) {
            tick();
            if (done()) return n;
            sleep_ms(1);
        }
        return -1;
    }
};

TEST_F(TickFixture, LoadsTheSongsSheetAndFindsTheCurrentChordAndBar) {
    std::string a = add_song("a", 32000);
    ASSERT_TRUE(chords_save(chords_path(a), sheet_of({{0.0f, "C"}, {0.5f, "G"}, {1.5f, "Am"}})));
    tick();
    EXPECT_FALSE(s.chord_ui.loaded);  // nothing plays yet
    EXPECT_EQ(s.chord_ui.cur_chord, -1);
    play(0);
    tick();
    ASSERT_TRUE(s.chord_ui.loaded);
    EXPECT_EQ(s.chord_ui.chords_song, a);
    EXPECT_EQ(s.chord_ui.sheet.chords.size(), 3u);
    EXPECT_EQ(s.chord_ui.cur_chord, 0);
    EXPECT_EQ(s.chord_ui.cur_bar, 0);
    ASSERT_EQ(s.chord_ui.bars.size(), 3u);             // no tempo: one bar per chord
    EXPECT_FLOAT_EQ(s.chord_ui.bars.back().t1, 4.0f);  // the last one to the song's end
    s.playback.player.seek(0.7f);
    tick();
    EXPECT_EQ(s.chord_ui.cur_chord, 1);
    EXPECT_EQ(s.chord_ui.cur_bar, 1);
    EXPECT_NEAR(s.chord_ui.pos, 0.7f, 1e-3);
    // The player's settings file was read on the first tick.
    EXPECT_TRUE(s.display.loaded);
}

TEST_F(TickFixture, EditsOnDiskShowWithinASecond) {
    std::string a = add_song("a");
    const std::string file = chords_path(a);
    ASSERT_TRUE(chords_save(file, sheet_of({{0.0f, "C"}})));
    play(0);
    tick();
    ASSERT_TRUE(s.chord_ui.loaded);
    s.chord_ui.detect_path = a;  // a detection already ran for this song
    sleep_ms(20);                // a file time the coarse clock can tell apart
    ASSERT_TRUE(chords_save(file, sheet_of({{0.0f, "C"}, {1.0f, "G"}})));
    // Not every frame looks at the disk, but a second of frames does.
    tick();
    EXPECT_EQ(s.chord_ui.sheet.chords.size(), 1u);
    int n = tick_until([&] { return s.chord_ui.sheet.chords.size() == 2; }, 70);
    EXPECT_GT(n, 0);
    EXPECT_LE(n, 61);
    // Deleting the file empties the views; this song was detected already,
    // so no second detection starts.
    fs::remove(file);
    n = tick_until([&] { return !s.chord_ui.loaded; }, 70);
    EXPECT_GT(n, 0);
    EXPECT_TRUE(s.chord_ui.sheet.chords.empty());
    EXPECT_TRUE(s.chord_ui.bars.empty());
    EXPECT_EQ(s.chord_ui.cur_chord, -1);
    tick();
    EXPECT_EQ(s.chord_ui.detect_state->load(), kDetectIdle);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(TickFixture, ASongThatMovesInTheListKeepsItsSheet) {
    std::string a = add_song("a"), b = add_song("b");
    ASSERT_TRUE(chords_save(chords_path(a), sheet_of({{0.0f, "C"}})));
    ASSERT_TRUE(chords_save(chords_path(b), sheet_of({{0.0f, "Dm"}, {1.0f, "E"}})));
    play(0);
    tick();
    ASSERT_EQ(s.chord_ui.sheet.chords.size(), 1u);
    // A sort puts b first; the playing song a is now at index 1. Its file is
    // gone, so a reload would show it: the sheet must stay as it was.
    fs::remove(chords_path(a));
    std::swap(s.library.tracks[0], s.library.tracks[1]);
    library_rows_moved(s);
    EXPECT_EQ(s.playback.index, 1);
    tick();
    EXPECT_EQ(s.chord_ui.chords_song, a);
    EXPECT_TRUE(s.chord_ui.loaded);
    EXPECT_EQ(s.chord_ui.sheet.chords.size(), 1u);
    // Another song at the held index is a different song: reloaded.
    playback_set(s, 0);
    tick();
    EXPECT_EQ(s.chord_ui.chords_song, b);
    EXPECT_EQ(s.chord_ui.sheet.chords.size(), 2u);
    // No song at all.
    playback_set(s, -1);
    tick();
    EXPECT_FALSE(s.chord_ui.loaded);
    EXPECT_TRUE(s.chord_ui.chord_path.empty());
}

TEST_F(TickFixture, DetectsASongWithoutChordsOnceItIsReady) {
    Track t;
    t.path = home / "Music/prog.wav";
    tsup::make_chord_song(t.path, {{0, false}, {7, false}, {9, true}, {5, false}}, 4, 120, 2);
    s.library.tracks.push_back(t);
    const std::string file = chords_path(t.path);
    play(0);
    int n = tick_until([&] { return s.chord_ui.loaded; }, 3000);
    ASSERT_GT(n, 0) << "no chords after detection";
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file + ".detect.part"));
    EXPECT_EQ(s.chord_ui.detect_path, t.path);
    EXPECT_EQ(s.chord_ui.detect_state->load(), kDetectIdle);
    ChordSheet saved;
    ASSERT_TRUE(chords_load(file, saved));
    EXPECT_EQ(saved.chords.size(), s.chord_ui.sheet.chords.size());
    bool found_g = false;
    for (const ChordEv& c : saved.chords) found_g |= c.name == "G";
    EXPECT_TRUE(found_g) << chords_text(saved);
    // Once per song and run: the file deleted, it is not detected again.
    fs::remove(file);
    tick_until([&] { return !s.chord_ui.loaded; }, 70);
    tick();
    EXPECT_EQ(s.chord_ui.detect_state->load(), kDetectIdle);
}

TEST_F(TickFixture, NoDetectionBeforeTheSongIsDecoded) {
    add_song("a");
    playback_set(s, 0);  // chosen, but the player has no decoded song yet
    tick();
    EXPECT_EQ(s.chord_ui.detect_state->load(), kDetectIdle);
    EXPECT_TRUE(s.chord_ui.detect_path.empty());
    play(0);
    tick();
    EXPECT_EQ(s.chord_ui.detect_path, s.library.tracks[0].path);
}

TEST_F(TickFixture, OneDetectionAtATime) {
    std::string a = add_song("a"), b = add_song("b");
    s.chord_ui.detect_state->store(kDetectRunning);  // a detection of a runs
    s.chord_ui.detect_path = a;
    EXPECT_FALSE(chord_detect_start(s, a));  // "Detect again" is refused
    EXPECT_FALSE(chord_detect_start(s, b));
    EXPECT_EQ(s.chord_ui.detect_path, a);
    // Song b plays meanwhile: it waits for a's detection to end.
    play(1);
    tick();
    EXPECT_EQ(s.chord_ui.detect_path, a);
    // a's detection finishes and saves a's file, whatever plays now.
    EXPECT_EQ(chord_detect_run(a), kDetectSaved);
    ASSERT_TRUE(fs::exists(chords_path(a)));
    s.chord_ui.detect_state->store(kDetectSaved);
    tick();
    // The view shows b's (missing) chords, not a's, and b's detection starts.
    EXPECT_FALSE(s.chord_ui.loaded);
    EXPECT_EQ(s.chord_ui.chords_song, b);
    EXPECT_EQ(s.chord_ui.detect_path, b);
    tick_until([&] { return s.chord_ui.loaded; }, 3000);
    EXPECT_TRUE(fs::exists(chords_path(b)));
}

// The detection's save against what happened to the chord file meanwhile.
TEST_F(TickFixture, DetectionNeverReplacesAFileMadeWhileItRan) {
    const ChordSheet detected = sheet_of({{0.0f, "Em"}});
    const std::string mine = chords_text(sheet_of({{0.0f, "F#m7"}}));
    fs::create_directories(home / "Music");
    struct Case {
        const char* name;
        bool before;  // a file (without chords) existed when detection started
        bool during;  // the user wrote one while it ran
        int want;
        bool detected_wins;
    } cases[] = {
        {"absent, still absent", false, false, kDetectSaved, true},
        {"absent, then made by the user", false, true, kDetectSaved, false},
        {"present, unchanged", true, false, kDetectSaved, true},
        {"present, then edited by the user", true, true, kDetectSaved, false},
    };
    for (const Case& c : cases) {
        const std::string file = home / (std::string("Music/") + c.name + ".chords.toml");
        if (c.before) tsup::write_file(file, "# Lumora Music chords.\nkey = \"A\"\n");
        const int64_t before = chord_mtime(file);
        if (c.during) {
            sleep_ms(20);
            tsup::write_file(file, mine);
        }
        EXPECT_EQ(chord_detect_publish(file, detected, before), c.want) << c.name;
        EXPECT_EQ(tsup::read_file(file), c.detected_wins ? chords_text(detected) : mine) << c.name;
        EXPECT_FALSE(fs::exists(file + ".detect.part")) << c.name;
    }
}

TEST_F(TickFixture, AFailedSaveSavesNothingAndSaysSo) {
    const std::string dir = home / "gone";
    EXPECT_EQ(chord_detect_publish(dir + "/x.chords.toml", sheet_of({{0.0f, "C"}}), 0), kDetectUnsaved);
    EXPECT_FALSE(fs::exists(dir));
}

// A chord file the user started by hand (a key, a tempo, sections) but
// without chords yet is detected, and keeps what the user wrote.
TEST_F(TickFixture, DetectionKeepsWhatTheUserWrote) {
    std::string a = add_song("a");
    ChordSheet typed;
    typed.key = "F#m";
    typed.bpm = 96;
    typed.meter = 3;
    typed.downbeat = 0.25f;
    typed.sections = {{0.0f, "Intro"}};
    ASSERT_TRUE(chords_save(chords_path(a), typed));
    EXPECT_EQ(chord_detect_run(a), kDetectSaved);
    ChordSheet saved;
    ASSERT_TRUE(chords_load(chords_path(a), saved));
    EXPECT_FALSE(saved.chords.empty());
    EXPECT_EQ(saved.key, "F#m");
    EXPECT_FLOAT_EQ(saved.bpm, 96);
    EXPECT_EQ(saved.meter, 3);
    EXPECT_FLOAT_EQ(saved.downbeat, 0.25f);
    ASSERT_EQ(saved.sections.size(), 1u);
    EXPECT_EQ(saved.sections[0].name, "Intro");
    // With chords already there (detecting again), only the sections stay.
    ChordSheet file = sheet_of({{0.0f, "C"}}, 100), detected = sheet_of({{0.0f, "D"}}, 120);
    file.key = "C";
    file.sections = {{4.0f, "Verse"}};
    detected.key = "D";
    chord_detect_keep(file, true, detected);
    EXPECT_EQ(detected.key, "D");
    EXPECT_FLOAT_EQ(detected.bpm, 120);
    ASSERT_EQ(detected.sections.size(), 1u);
    EXPECT_EQ(detected.chords[0].name, "D");
}

}  // namespace
