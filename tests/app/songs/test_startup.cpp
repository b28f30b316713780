// Start-up helpers of the player: the background scan and length check with
// the length cache, and what the desktop's Now Playing is told.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/desktop/desktop.h"
#include "app/library_views/library_views.h"
#include "app/songs/songs.h"
#include "app/platform/platform.h"
#include "core/duration.h"
#include "core/length_cache.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

Track track(const std::string& path, const std::string& title, uint32_t duration) {
    Track t;
    t.path = path;
    t.title = title;
    t.duration = duration;
    return t;
}

// Runs the start-up job to its end, taking results as the frame loop does.
void run_job(AppState& s, const std::string& root, const std::string& cache) {
    s.library_job = library_job_start(s.library, root, cache, nullptr);
    for (int i = 0; i < 3000 && s.library_job; ++i) {
        library_job_tick(s, 1e9 + i);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(s.library_job, nullptr) << "the job did not end";
}

struct StartupFixture : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    std::string root = home / "Music";
    std::string cache = home / ".lumoramusic/lengths.toml";
    void SetUp() override {
        tsup::write_wav_const(root + "/b/two.wav", 2 * 8000, 8000, 0.1);
        tsup::write_wav_const(root + "/a/three.wav", 3 * 8000, 8000, 0.1);
        tsup::write_file(root + "/a/broken.mp3", "not audio");
    }
    void save_catalog_of(AppState& s) { s.library.catalog_path = home / ".lumoramusic/library.toml"; }
};

TEST_F(StartupFixture, FirstScanFillsTheLibraryAndTheCacheThenALaterStartMeasuresNothing) {
    AppState first;
    save_catalog_of(first);
    run_job(first, root, cache);
    ASSERT_EQ(first.library.tracks.size(), 3u);
    EXPECT_TRUE(first.views.table_dirty);
    EXPECT_EQ(first.library.tracks[0].title, "broken");  // natural order: no artist, then title
    EXPECT_EQ(first.library.tracks[1].duration, 3u);
    EXPECT_EQ(first.library.tracks[2].duration, 2u);
    LengthCache c;
    for (int i = 0; i < 200 && (c = length_cache_load(cache)).files.size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(c.files.size(), 3u);
    EXPECT_TRUE(c.scan_pending.empty());

    // A later start: every file unchanged, so no length is measured, and the
    // catalog's lengths are put right from the cache.
    AppState later;
    later.library.tracks = first.library.tracks;
    later.library.tracks[1].duration = 99;
    uint64_t measured = duration_measure_count();
    run_job(later, root, cache);
    EXPECT_EQ(duration_measure_count(), measured);
    EXPECT_EQ(later.library.tracks.size(), 3u) << "a loaded catalog is not scanned again";
    EXPECT_EQ(later.library.tracks[1].duration, 3u);

    // One file changes: only it is measured again.
    tsup::write_wav_const(root + "/b/two.wav", 5 * 8000, 8000, 0.1);
    AppState changed;
    changed.library.tracks = first.library.tracks;
    measured = duration_measure_count();
    run_job(changed, root, cache);
    EXPECT_EQ(duration_measure_count(), measured + 1);
    EXPECT_EQ(changed.library.tracks[2].duration, 5u);
}

TEST_F(StartupFixture, AScanCutShortKeepsWhatWasFoundAndTheNextStartFindsTheRest) {
    AppState s;
    save_catalog_of(s);
    // A job as the quit finds it: the worker read the old cache, found one
    // song, and was stopped before the end of the scan.
    auto job = std::make_shared<LibraryJob>();
    job->cache_path = cache;
    Track t;
    t.path = root + "/a/three.wav";
    t.title = "three";
    t.duration = 3;
    FileStamp stamp;
    ASSERT_TRUE(file_stamp(t.path, stamp));
    job->cache_loaded = true;
    job->cache.scan_pending = root;
    job->cache.files[t.path] = {stamp, 3};
    job->cache_changed = true;
    job->found.push_back(t);
    job->scanning.store(true);
    job->done.store(true);
    s.library_job = job;
    ASSERT_TRUE(library_job_finish(s));
    ASSERT_EQ(s.library.tracks.size(), 1u);
    EXPECT_EQ(length_cache_load(cache).scan_pending, root);

    AppState next;
    next.library.tracks = s.library.tracks;
    save_catalog_of(next);
    uint64_t measured = duration_measure_count();
    run_job(next, root, cache);
    EXPECT_EQ(next.library.tracks.size(), 3u) << "the rest of the folder is found";
    EXPECT_EQ(duration_measure_count() - measured, 2u) << "only the two songs not found before are measured";
    for (int i = 0; i < 200 && !length_cache_load(cache).scan_pending.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(length_cache_load(cache).scan_pending.empty());

    // A resumed scan that finds nothing new still ends the pending mark.
    LengthCache marked = length_cache_load(cache);
    marked.scan_pending = root;
    ASSERT_TRUE(length_cache_save(cache, marked));
    AppState again;
    again.library.tracks = next.library.tracks;
    save_catalog_of(again);
    run_job(again, root, cache);
    EXPECT_EQ(again.library.tracks.size(), 3u);
    for (int i = 0; i < 200 && !length_cache_load(cache).scan_pending.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(length_cache_load(cache).scan_pending.empty()) << "the next start would walk the folder again";
}

// The first scan's unfinished state is on disk before the library holds any
// song it found: a catalog saved during the scan (a delete, "Start WiFi
// Server") and then a crash must still leave the next start resuming it.
TEST_F(StartupFixture, TheScanIsMarkedOnDiskBeforeItsFirstSongArrives) {
    tsup::ScopedEnv slow("LUMORA_TEST_SCAN_PACE_US", "300000");
    AppState s;
    save_catalog_of(s);
    s.library_job = library_job_start(s.library, root, cache, nullptr);
    LibraryJob& job = *s.library_job;
    for (int i = 0; i < 3000 && job.read.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(job.read.load(), 0u) << "the scan found nothing";
    library_job_tick(s, 1e9);
    ASSERT_FALSE(s.library.tracks.empty()) << "a song reached the library";
    EXPECT_EQ(length_cache_load(cache).scan_pending, root) << "a catalog saved now would end the scan for good";
    library_job_finish(s);
}

// A text handed to the background writer earlier never replaces one written
// later, however the threads are scheduled.
TEST(StateSaverOrder, AnOlderTextNeverOverwritesANewerOne) {
    tsup::TempDir dir;
    auto saver = std::make_shared<StateSaver>();
    std::string path = dir / "state.toml";
    for (int i = 0; i < 40; ++i) {
        saver_write_async(saver, path, "old " + std::to_string(i) + "\n");
        ASSERT_TRUE(saver_write_now(*saver, path, "new " + std::to_string(i) + "\n"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tsup::read_file(path), "new 39\n");
    tsup::write_file(dir / "blocker", "a file, not a folder");
    EXPECT_FALSE(saver_write_now(*saver, dir / "blocker/state.toml", "x")) << "a failed write is reported";
}

TEST(StartupProgress, CountsWithThousandsSeparators) {
    struct Case {
        size_t n;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {20400, "20,400"}, {1234567, "1,234,567"}};
    for (const Case& c : cases) EXPECT_EQ(count_text(c.n), c.text);
    LibraryJob job;
    EXPECT_EQ(library_job_progress(job), "");
    job.scanning.store(true);
    EXPECT_EQ(library_job_progress(job), "Scanning...");
    job.walked.store(true);
    job.total.store(20400);
    job.read.store(1234);
    EXPECT_EQ(library_job_progress(job), "Scanning: 1,234 of 20,400");
}

TEST(NowPlaying, ShowsCurrentElseFocusElseFirst) {
    tsup::TempDir dir;
    AppState s;
    EXPECT_FALSE(mpris_meta(s).has_track);
    EXPECT_EQ(mpris_meta(s).title, "Lumora Music");
    EXPECT_EQ(mpris_status(s), "Stopped");

    tsup::write_wav_const(dir / "b.wav", 800, 8000, 0.1);
    s.library.tracks = {track(dir / "a.wav", "A", 61), track(dir / "b.wav", "B", 0)};
    s.library.tracks[0].artist = "Ann";
    s.library.tracks[0].album = "First";
    MprisMeta m = mpris_meta(s);
    EXPECT_EQ(m.title, "A");
    EXPECT_EQ(m.artist, "Ann");
    EXPECT_EQ(m.album, "First");
    EXPECT_EQ(m.length_us, 61000000);
    s.views.focus = 1;
    EXPECT_EQ(mpris_meta(s).title, "B");
    EXPECT_NE(mpris_track_id(s), MprisMeta{}.track_id);

    ASSERT_TRUE(s.playback.player.init_manual(8000));
    ASSERT_TRUE(s.playback.player.load(s.library.tracks[1].path));
    playback_set(s, 1);
    s.views.focus = 0;
    EXPECT_EQ(mpris_meta(s).title, "B");
    EXPECT_EQ(mpris_status(s), "Paused");
    s.playback.player.play();
    EXPECT_EQ(mpris_status(s), "Playing");
    // A catalog length of 0 is filled in from the loaded song.
    for (int i = 0; i < 300 && !s.playback.player.ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mpris_meta(s).length_us, 100000);
}

// A track's id names the song, not its row: re-sorting the list keeps the
// playing song's id, so the desktop's SetPosition still reaches it; two
// songs never share one.
TEST(NowPlaying, TrackIdsSurviveReSorting) {
    AppState s;
    s.library.tracks = {track("/m/b.mp3", "Bee", 1), track("/m/a.mp3", "Ay", 1), track("/m/c.mp3", "Sea", 1)};
    playback_set(s, 0);
    std::string id = mpris_track_id(s);
    playback_set(s, 1);
    std::string other = mpris_track_id(s);
    EXPECT_NE(id, other);
    playback_set(s, 0);
    int32_t focus = -1;
    table_sort_tracks(s.library.tracks, "Title", true, s.playback.index, focus);
    ASSERT_EQ(s.library.tracks[size_t(s.playback.index)].path, "/m/b.mp3");
    ASSERT_NE(s.playback.index, 0) << "the song moved to another row";
    EXPECT_EQ(mpris_track_id(s), id);
    for (char c : id.substr(std::string("/org/lumora_music/track/").size()))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id << " is no valid object path";
}

}  // namespace
