// Trim, save copy and restore with the real ffmpeg on generated songs, run
// the way the player runs them: a worker, then the commit on the next tick.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/app_loop.h"
#include "app/app_state.h"
#include "app/points/points.h"
#include "app/playback/playback.h"
#include "audio/trim.h"
#include "chords/chord_sheet.h"
#include "core/duration.h"
#include "core/history.h"
#include "lyrics/lrc.h"
#include "support/app_support.h"
#include "support/cut_support.h"
#include "support/points_support.h"
#include "support/standin_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 8000;

// The decoded length, as the player measures it (container headers of
// lossy files count encoder padding that is never played).
double decoded_seconds(const std::string& path) {
    DurationFrames d;
    return duration_frames_decoded(path, d) && d.rate > 0 ? double(d.frames) / d.rate : -1.0;
}

std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

struct IoJobs : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    std::string music = home.dir / "Music";

    void SetUp() override {
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        fs::create_directories(music);
        s.library.catalog_path = default_catalog();
    }
    // Adds a song to the catalog and plays it.
    void add_and_play(const std::string& path, const std::string& title) {
        Track t;
        t.path = path;
        t.title = title;
        t.duration = uint32_t(tsup::probe_seconds(path) + 0.5);
        s.library.tracks.push_back(t);
        ASSERT_GE(track_start(s, int32_t(s.library.tracks.size()) - 1, 0), 0);
        for (int i = 0; i < 2000 && !s.playback.player.ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(s.playback.player.ready());
        io_tick(s);
    }
    void points(float in, float out) {
        io_apply(s, in, out);
        io_tick(s);
    }
    // Ticks until the job is collected (the worker runs meanwhile).
    void finish() {
        for (int i = 0; i < 1500 && s.io.job; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            io_tick(s);
        }
        ASSERT_EQ(s.io.job, nullptr) << "the job did not finish";
    }
};

TEST_F(IoJobs, ATrimKeepsOutMinusInForEveryFormat) {
    for (const char* ext : {".wav", ".flac", ".mp3", ".m4a", ".ogg", ".opus"}) {
        SCOPED_TRACE(ext);
        std::string song = music + "/song" + ext;
        tsup::make_tone(song, 10.0);
        add_and_play(song, std::string("Song") + ext);
        points(2.0f, 7.5f);
        io_export_replace(s);
        EXPECT_EQ(s.io.message, "Trimming song...");
        finish();
        EXPECT_EQ(s.io.message, "Trimmed. Original saved - Restore original to undo");
        EXPECT_NEAR(decoded_seconds(song), 5.5, 0.02);
        EXPECT_EQ(s.library.tracks.back().duration, 6u) << "the catalog has the new length";
        EXPECT_FLOAT_EQ(s.io_in, -1) << "the whole file is the span now";
        EXPECT_EQ(io_store_load(io_store_file()).count(song), 0u);
    }
}

TEST_F(IoJobs, TrimTwiceThenRestoreGivesBackTheOriginalAndItsSideFiles) {
    std::string song = music + "/take.flac";
    tsup::make_tone(song, 12.0);
    ChordSheet sheet;
    sheet.chords = {{0, "C"}, {3, "F"}, {6, "G"}, {9, "C"}};
    ASSERT_TRUE(chords_save(chords_path(song), sheet));
    tsup::write_file(lrc_path(song), "[ti:Take]\n[00:01.00]one\n[00:04.00]two\n[00:08.00]three\n");
    const std::string original = tsup::read_file(song), chords0 = tsup::read_file(chords_path(song)),
                      lrc0 = tsup::read_file(lrc_path(song));
    add_and_play(song, "Take");

    points(2.0f, 10.0f);
    io_export_replace(s);
    finish();
    ChordSheet cut;
    ASSERT_TRUE(chords_load(chords_path(song), cut));
    ASSERT_EQ(cut.chords.size(), 4u);
    EXPECT_EQ(cut.chords[0].name, "C");  // sounding at In
    EXPECT_NEAR(cut.chords[1].t, 1.0f, 1e-3);
    EXPECT_NEAR(cut.chords[3].t, 7.0f, 1e-3);
    EXPECT_EQ(tsup::read_file(lrc_path(song)), "[ti:Take]\n[00:00.00]one\n[00:02.00]two\n[00:06.00]three\n");
    ASSERT_EQ(s.io.originals.count(song), 1u);
    const std::string backup = s.io.originals[song];
    EXPECT_EQ(tsup::read_file(backup), original);
    EXPECT_EQ(tsup::read_file(chords_path(backup)), chords0) << "side files kept beside the original";
    EXPECT_EQ(io_originals_load(s.io.originals_path).at(song), backup);

    points(1.0f, 4.0f);
    io_export_replace(s);
    finish();
    EXPECT_NEAR(decoded_seconds(song), 3.0, 0.02);
    EXPECT_EQ(s.io.originals[song], backup);
    EXPECT_EQ(tsup::read_file(backup), original) << "the first original is kept for good";
    EXPECT_EQ(tsup::read_file(lrc_path(song)), "[ti:Take]\n[00:00.00]one\n[00:01.00]two\n");

    io_restore_original(s, song);
    finish();
    EXPECT_EQ(s.io.message, "Original restored");
    EXPECT_EQ(tsup::read_file(song), original);
    EXPECT_EQ(tsup::read_file(chords_path(song)), chords0);
    EXPECT_EQ(tsup::read_file(lrc_path(song)), lrc0);
    EXPECT_EQ(s.io.originals.count(song), 0u);
    EXPECT_EQ(s.library.tracks.back().duration, 12u);
    EXPECT_EQ(listing(music), (std::set<std::string>{"take.flac", "take.chords.toml", "take.lrc"}));
    io_restore_original(s, song);
    EXPECT_EQ(s.io.message, "No saved original for this song");
}

TEST_F(IoJobs, TrimmingThePlayingSongKeepsPlayingTheSameMusic) {
    std::string song = music + "/long.wav";
    tsup::write_wav_clock(song, 70.0, kRate);
    add_and_play(song, "Long");
    s.playback.player.seek(60.0f);
    points(20.0f, -1.0f);
    io_export_replace(s);
    // The song plays on while the worker cuts: the engine is pulled as the
    // audio device would pull it.
    std::vector<float> buf(2 * 400);
    float played = 0;  // where the song was when it was swapped
    for (int i = 0; i < 6000 && s.io.job; ++i) {
        s.playback.player.pull(buf.data(), kRate / 100);  // 10 ms of sound every 10 ms, as a device takes it
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        played = s.playback.player.position_sec();
        io_tick(s);
    }
    ASSERT_EQ(s.io.job, nullptr);
    EXPECT_TRUE(s.playback.player.playing);
    ASSERT_GT(played, 60.0f) << "the song played on during the cut";
    ASSERT_LT(played, 69.0f) << "the cut outlasted the song";
    EXPECT_NEAR(s.playback.player.position_sec(), played - 20.0f, 0.05f);
    for (int i = 0; i < 2000 && !s.playback.player.ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    s.playback.player.pull(buf.data(), 400);
    // The cut song's own clock: what sounds now is what sounded at `played`.
    double heard = tsup::position_of(buf[2 * 200], buf[2 * 200 + 1], 70.0);
    EXPECT_NEAR(heard, played + 200.0 / kRate, 0.05);
}

// The playing song trimmed the way a musician practises it (looping in I/O
// mode, or plainly with the song stopping at Out), with frames going on as
// the player's loop runs them: the trimmed song goes on at the same music,
// a loop goes on over the whole of it, no next song starts and no play is
// counted.
TEST_F(IoJobs, TrimmingThePlayingSongStaysOnItAndCountsNoPlay) {
    struct Case {
        const char* name;
        double length;  // long songs are held as a window around the playhead
        bool mode, loop;
        float in, out, at;
        float want;  // where the trimmed song plays just after the swap, less what played meanwhile
    };
    const Case cases[] = {
        {"looping in I/O mode", 70.0, true, true, 20.0f, 64.0f, 40.0f, 20.0f},
        {"long song, looping", 150.0, true, true, 30.0f, 120.0f, 100.0f, 70.0f},
        {"stopping at Out outside the mode", 150.0, false, false, 30.0f, 120.0f, 100.0f, 70.0f},
        {"In only", 70.0, false, false, 10.0f, -1.0f, 50.0f, 40.0f},
        {"past Out while editing: from the trimmed start", 70.0, true, false, 10.0f, 30.0f, 50.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song =
            music + "/" + std::to_string(int(c.length)) + (c.loop ? "l" : "") + std::to_string(int(c.at)) + ".wav";
        tsup::write_wav_clock(song, c.length, kRate);
        Track next;
        next.path = music + "/next.wav";
        next.title = "Next";
        if (!tsup::exists(next.path)) tsup::write_wav_clock(next.path, 5.0, kRate);
        s.library.tracks.clear();
        s.library.tracks.push_back(next);  // the song after the trimmed one (wraps round)
        add_and_play(song, "Practised");
        const int32_t playing = s.playback.index;
        points(c.in, c.out);
        io_set_mode(s, c.mode);
        if (c.loop) io_toggle_loop(s);
        s.playback.player.seek(c.at);
        io_export_replace(s);
        std::vector<float> buf(2 * 400);
        float played = c.at;  // song time at the swap
        for (int i = 0; i < 6000 && s.io.job; ++i) {
            played = s.playback.player.position_sec();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            io_tick(s);
            app_loop_advance(s);
            if (s.io.job) s.playback.player.pull(buf.data(), kRate / 100);
        }
        ASSERT_EQ(s.io.job, nullptr);
        ASSERT_EQ(s.io.message, "Trimmed. Original saved - Restore original to undo");
        ASSERT_LT(played - c.at, 2.0f) << "the cut took too long for the case to mean anything";
        const float expect = c.want == 0.0f ? 0.0f : c.want + (played - c.at);
        EXPECT_NEAR(s.playback.player.position_sec(), expect, 0.05f);
        // Frames go on while the trimmed song decodes and plays.
        for (int i = 0; i < 150; ++i) {
            s.playback.player.pull(buf.data(), kRate / 100);
            io_tick(s);
            app_loop_advance(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(s.playback.index, playing) << "another song started";
        EXPECT_EQ(s.playback.path, song);
        EXPECT_TRUE(s.playback.player.playing);
        EXPECT_EQ(s.library.tracks[size_t(playing)].plays, 0u) << "a trim is not a play";
        EXPECT_EQ(s.library.tracks[0].plays, 0u);
        // What sounds is the music that sounded there before the cut.
        ASSERT_TRUE(s.playback.player.ready());
        const float now = s.playback.player.position_sec();
        s.playback.player.pull(buf.data(), 400);
        const double heard = tsup::position_of(buf[2 * 200], buf[2 * 200 + 1], c.length);
        EXPECT_NEAR(heard, std::max(c.in, 0.0f) + now + 200.0 / kRate, 0.05);
        if (c.loop) {
            // The loop goes on over the whole trimmed song: past its end it
            // turns, and the song stays.
            const float len = (c.out > 0 ? c.out : float(c.length)) - std::max(c.in, 0.0f);
            std::vector<float> big(2 * 4000);
            bool turned = false;
            for (int i = 0; i < 3000 && !turned; ++i) {
                const float before = s.playback.player.position_sec();
                s.playback.player.pull(big.data(), 4000);
                io_tick(s);
                app_loop_advance(s);
                turned = s.playback.player.position_sec() < before;
                if (!turned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_TRUE(turned) << "the loop did not turn at the trimmed song's end";
            EXPECT_LT(s.playback.player.position_sec(), len);
            EXPECT_EQ(s.playback.index, playing) << "another song started at the trimmed end";
            EXPECT_EQ(s.library.tracks[size_t(playing)].plays, 0u);
        }
        io_set_mode(s, false);
    }
}

// Restore gives the song its points back in the original's time (the
// trim's In added back), as one step of the undo history, and the playing
// song goes on at the same music.
TEST_F(IoJobs, RestoreGivesThePointsBackInTheOriginalsTimeAsOneHistoryStep) {
    struct Case {
        const char* name;
        float in, out;              // points the trim was made at
        float later_in, later_out;  // points set on the trimmed song (-1: none)
        float want_in, want_out;    // points after the restore
    };
    const Case cases[] = {
        {"no points on the trimmed song: the trim's span", 4.0f, 16.0f, -1.0f, -1.0f, 4.0f, 16.0f},
        {"points on the trimmed song, shifted", 4.0f, 16.0f, 2.0f, 9.0f, 6.0f, 13.0f},
        {"a trim without Out: a later Out shifted", 4.0f, -1.0f, -1.0f, 5.0f, 4.0f, 9.0f},
        {"a trim without In", -1.0f, 12.0f, 3.0f, -1.0f, 3.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = music + "/r" + std::to_string(&c - cases) + ".wav";
        tsup::write_wav_clock(song, 20.0, kRate);
        add_and_play(song, "Take");
        points(c.in, c.out);
        io_export_replace(s);
        finish();
        ASSERT_EQ(s.io.originals.count(song), 1u);
        if (c.later_in >= 0 || c.later_out > 0) points(c.later_in, c.later_out);
        s.playback.player.seek(1.0f);
        io_restore_original(s, song);
        finish();
        ASSERT_EQ(s.io.message, "Original restored");
        EXPECT_FLOAT_EQ(s.io_in, c.want_in);
        EXPECT_FLOAT_EQ(s.io_out, c.want_out);
        IoStore disk = io_store_load(io_store_file());
        ASSERT_EQ(disk.count(song), 1u);
        EXPECT_FLOAT_EQ(disk[song].in, c.want_in);
        EXPECT_FLOAT_EQ(disk[song].out, c.want_out);
        EXPECT_EQ(hist_undo_label(), "Restore original (1 song)");
        // The same music plays on: 1 s into the trim is the trim's In + 1 s.
        EXPECT_NEAR(s.playback.player.position_sec(), std::max(c.in, 0.0f) + 1.0f, 0.05f);
        // Undone in one step: the points the song had just before.
        EXPECT_EQ(hist_undo(), "Restore original (1 song)");
        IoSaved undone = io_store_load(io_store_file())[song];
        EXPECT_FLOAT_EQ(undone.in, c.later_in >= 0 ? c.later_in : -1.0f);
        EXPECT_FLOAT_EQ(undone.out, c.later_out > 0 ? c.later_out : -1.0f);
        io_tick(s);
    }
}

// A second trim adds its In to the first one's: Restore shifts by both, and
// the span survives a rewrite of the index by code that knows nothing of it.
TEST_F(IoJobs, TwoTrimsThenRestoreShiftByBothIns) {
    const std::string song = music + "/twice.wav";
    tsup::write_wav_clock(song, 30.0, kRate);
    add_and_play(song, "Twice");
    points(5.0f, 25.0f);
    io_export_replace(s);
    finish();
    points(3.0f, 15.0f);
    io_export_replace(s);
    finish();
    ASSERT_EQ(s.io.trim_spans.count(song), 1u);
    EXPECT_FLOAT_EQ(s.io.trim_spans[song].in, 8.0f);
    EXPECT_FLOAT_EQ(s.io.trim_spans[song].out, 20.0f);
    // Another writer (the trash, the tool's repoint) saves the index bare.
    ASSERT_TRUE(io_originals_save(io_originals_load(s.io.originals_path), s.io.originals_path));
    EXPECT_EQ(io_originals_spans_load(s.io.originals_path).count(song), 1u);
    points(1.0f, -1.0f);
    io_restore_original(s, song);
    finish();
    EXPECT_FLOAT_EQ(s.io_in, 9.0f);
    EXPECT_FLOAT_EQ(s.io_out, 20.0f);
    EXPECT_NEAR(decoded_seconds(song), 30.0, 0.02);
}

TEST_F(IoJobs, CopiesGetFreeNamesAndTheirOwnSideFiles) {
    std::string song = music + "/demo.wav";
    tsup::make_tone(song, 6.0);
    tsup::write_file(lrc_path(song), "[00:03.00]hook\n");
    add_and_play(song, "Demo");
    points(2.5f, 5.0f);
    for (const char* want : {"Live- take-2.wav", "Live- take-2 2.wav"}) {
        io_export_new(s, "Live: take/2");
        finish();
        ASSERT_TRUE(tsup::exists(music + "/" + want)) << want;
        EXPECT_NEAR(decoded_seconds(music + "/" + want), 2.5, 0.02);
        EXPECT_EQ(tsup::probe_tag(music + "/" + want, "title"), "Live: take/2");
    }
    EXPECT_EQ(tsup::read_file(music + "/Live- take-2.lrc"), "[00:00.50]hook\n");
    EXPECT_EQ(s.library.tracks.size(), 3u);
    saver_wait(*s.saver);  // the catalog is written on a worker
    EXPECT_EQ(tsup::read_catalog(home.dir.path()).tracks.size(), 3u) << "the catalog was saved";
    EXPECT_EQ(tsup::read_file(song).size(), fs::file_size(song)) << "the song itself is untouched";
    playback_set(s, -1);
    io_export_new(s, "x");
    EXPECT_EQ(s.io.message, "Play a song first");
}

TEST_F(IoJobs, OneJobAtATime) {
    std::string song = music + "/a.wav";
    tsup::make_tone(song, 30.0);
    add_and_play(song, "A");
    points(1.0f, 29.0f);
    io_export_new(s, "first");
    io_export_replace(s);
    EXPECT_EQ(s.io.message, "Still working on last export");
    s.io.originals[song] = song;  // as if trimmed before
    io_restore_original(s, song);
    EXPECT_EQ(s.io.message, "Still working on last export");
    s.io.originals.clear();
    finish();
    io_apply(s, 40.0f, -1.0f);  // In past the song's end: nothing to cut
    io_export_replace(s);
    EXPECT_EQ(s.io.message, "Range is empty");
}

TEST_F(IoJobs, LeftoversOfInterruptedJobsGoToTheTrashAtStart) {
    std::string song = music + "/a.wav";
    tsup::make_tone(song, 2.0);
    for (const std::string& p :
         {song + ".lumora-trim.part", chords_path(song) + ".lumora-copy.part", lrc_path(song) + ".lumora-restore.part"})
        tsup::write_file(p, "partial");
    add_and_play(song, "A");
    for (int i = 0; i < 300 && listing(music).size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(listing(music), std::set<std::string>{"a.wav"});
    EXPECT_EQ(listing(home.dir / ".local/share/Trash/files").size(), 3u);
}

// The ffmpeg path is looked up once per process, so these run only in a
// process of their own (as ctest runs every test).
struct IoJobsFfmpeg : IoJobs {
    tsup::FakeBin bin{home.dir / "bin"};
    std::unique_ptr<tsup::ScopedEnv> path;
    // False when this process looked ffmpeg up before the test could choose it.
    bool use_path(const std::string& value, const std::string& want_ffmpeg) {
        path = std::make_unique<tsup::ScopedEnv>("PATH", value);
        return ffmpeg_path() == want_ffmpeg;
    }
};

TEST_F(IoJobsFfmpeg, AFailingFfmpegLeavesTheSongAndItsFolderAsTheyWere) {
    // Writes part of an output, then fails, as a full disk would make it.
    bin.add("ffmpeg", "#!/bin/sh\nfor last; do :; done\necho partial > \"$last\"\nexit 1\n");
    if (!use_path(bin.dir() + ":/usr/bin:/bin", bin.dir() + "/ffmpeg"))
        GTEST_SKIP() << "ffmpeg was looked up earlier in this process (ctest runs each test alone)";
    std::string song = music + "/keep.wav";
    tsup::write_wav_const(song, kRate * 4, kRate, 0.3);
    tsup::write_file(lrc_path(song), "[00:02.00]line\n");
    const std::string bytes = tsup::read_file(song);
    const auto before = listing(music);
    add_and_play(song, "Keep");
    points(1.0f, 3.0f);
    io_export_replace(s);
    finish();
    EXPECT_EQ(s.io.message, "Trim failed - song unchanged");
    io_export_new(s, "Copy");
    finish();
    EXPECT_EQ(s.io.message, "Save copy failed");
    EXPECT_EQ(tsup::read_file(song), bytes);
    EXPECT_EQ(tsup::read_file(lrc_path(song)), "[00:02.00]line\n");
    EXPECT_EQ(listing(music), before) << "nothing new beside the song";
    EXPECT_TRUE(s.io.originals.empty());
    EXPECT_FALSE(tsup::exists(s.io.originals_path));
    EXPECT_EQ(s.library.tracks.size(), 1u);
}

TEST_F(IoJobsFfmpeg, WithoutFfmpegNoJobStarts) {
    if (!use_path(home.dir / "empty", ""))
        GTEST_SKIP() << "ffmpeg was looked up earlier in this process (ctest runs each test alone)";
    std::string song = music + "/a.wav";
    tsup::write_wav_const(song, kRate * 2, kRate, 0.3);
    add_and_play(song, "A");
    io_export_replace(s);
    EXPECT_EQ(s.io.message, "Needs ffmpeg: sudo apt install ffmpeg");
    EXPECT_EQ(s.io.job, nullptr);
}

}  // namespace
