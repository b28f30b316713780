// Songs coming in, inside the player's own code: a drop through the GLFW
// callback the player installs on its real window, imports queued behind
// each other and behind the start-up scan, the watcher's window of
// modification times, and the chooser's and path field's text.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/songs/songs.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

std::vector<std::string> paths_of(const Library& lib) {
    std::vector<std::string> out;
    for (const Track& t : lib.tracks) out.push_back(t.path);
    return out;
}

bool has(const std::vector<std::string>& v, const std::string& p) {
    return std::find(v.begin(), v.end(), p) != v.end();
}

// Runs the import ticks as the frame loop does until nothing is left.
void run_imports(AppState& s) {
    for (int i = 0; i < 2000 && import_busy(s); ++i) {
        import_tick(s, 1000.0 + i * 0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(import_busy(s)) << "the import did not end";
}

void set_mtime(const std::string& path, time_t secs) {
    struct timespec ts[2] = {{secs, 0}, {secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

int64_t mtime_ns(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

struct ImportFixture : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    std::string music = home / "Music";
    std::string catalog = home / ".lumoramusic/library.toml";
    AppState s;

    void SetUp() override {
        s.library.catalog_path = catalog;
        s.library_job_started = true;  // the start-up scan has come and gone
        tsup::write_wav_const(music + "/B/b.wav", 8000, 8000, 0.1);
        tsup::write_wav_const(music + "/A/a.wav", 8000, 8000, 0.1);
        tsup::write_wav_const(music + "/.lumoramusic-trash/gone.wav", 8000, 8000, 0.1);
        tsup::write_file(music + "/notes.txt", "not audio");
        tsup::write_wav_const(home / "Downloads/one|two.wav", 8000, 8000, 0.1);
    }
    Library saved() {
        saver_wait(*s.saver);
        Library lib;
        lib.load_catalog_text(tsup::read_file(catalog));
        return lib;
    }
};

// The callback the player installs on its window takes a drop of a folder
// and a loose file: the songs come in (the trash's and a non-audio file
// stay out), the folder becomes the scan root, the playing song stays the
// current one, and the catalog is saved with all of it.
TEST_F(ImportFixture, DropOntoTheWindowImportsAndSavesTheCatalog) {
    tsup::XServer x;
    ASSERT_FALSE(x.display().empty()) << "no Xvfb";
    tsup::ScopedEnv display("DISPLAY", x.display());
    tsup::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    GLFWwindow* w = create_music_window();
    ASSERT_NE(w, nullptr);
    Track playing;
    playing.path = home / "Other/zzz.wav";
    playing.title = "zzz";
    playing.artist = "Zed";
    s.library.tracks.push_back(playing);
    playback_set(s, 0);
    install_drop_handler(w, s);
    GLFWdropfun installed = glfwSetDropCallback(w, nullptr);
    glfwSetDropCallback(w, installed);
    ASSERT_NE(installed, nullptr);
    const std::string loose = home / "Downloads/one|two.wav";
    const std::string notes = music + "/notes.txt";
    const char* dropped[] = {music.c_str(), loose.c_str(), notes.c_str()};
    installed(w, 3, dropped);
    run_imports(s);
    destroy_music_window(w);

    const std::vector<std::string> want = {music + "/A/a.wav", music + "/B/b.wav", loose, playing.path};
    EXPECT_EQ(paths_of(s.library), want) << "natural order: no artist first, by title";
    EXPECT_EQ(s.library.scan_root, music);
    EXPECT_EQ(s.playback.index, 3) << "the playing song is followed through the re-sort";
    EXPECT_EQ(s.imports.status, "Added 3 songs");
    Library disk = saved();
    EXPECT_EQ(paths_of(disk), want);
    EXPECT_EQ(disk.scan_root, music);
}

// Imports asked for while one runs (or while the start-up scan still
// appends) wait their turn; a second import of the same songs adds nothing.
TEST_F(ImportFixture, ImportsQueueAndNeverDuplicate) {
    // Before the start-up scan and while it appends, imports wait.
    s.library_job_started = false;
    import_paths(s, {music + "/A"});
    import_tick(s, 1.0);
    EXPECT_EQ(s.imports.job, nullptr) << "no import before the start-up scan began";
    s.library_job_started = true;
    s.library_job = std::make_shared<LibraryJob>();
    import_tick(s, 1.0);
    EXPECT_EQ(s.imports.job, nullptr) << "no import while the start-up scan appends";
    s.library_job.reset();
    import_paths(s, {music});
    import_paths(s, {music + "/A/a.wav"});
    run_imports(s);
    EXPECT_EQ(paths_of(s.library), (std::vector<std::string>{music + "/A/a.wav", music + "/B/b.wav"}));
    EXPECT_EQ(s.imports.status, "Nothing new to add");
    EXPECT_EQ(s.library.scan_root, music) << "the last folder given wins";
    EXPECT_EQ(saved().tracks.size(), 2u);
    // The state folder is never a music folder, not even when dropped.
    import_paths(s, {home / ".lumoramusic"});
    run_imports(s);
    EXPECT_EQ(s.library.scan_root, music);
    EXPECT_EQ(s.library.tracks.size(), 2u);
}

// The watcher's scan takes files modified inside its window only, and never
// those in the folders the programs fill.
TEST_F(ImportFixture, WatcherScanTakesFilesOfItsWindowOnly) {
    const std::string fresh = music + "/new/fresh.wav", old = music + "/new/old.wav";
    const std::string state_song = music + "/.lumoramusic/originals/o.wav";
    const std::string cut = music + "/Lumora Music Phone Cuts/c.wav";
    for (const auto& p : {fresh, old, state_song, cut}) tsup::write_wav_const(p, 8000, 8000, 0.1);
    set_mtime(old, 1'000'000'000);
    const int64_t t = mtime_ns(fresh);
    struct Case {
        int64_t from, to;
        bool takes_fresh;
    } cases[] = {
        {t - 1, t, true},      // the window's end is inclusive
        {t, t + 1000, false},  // its start is not: a file is seen once
        {t - 1000, t - 1, false},
    };
    for (const Case& c : cases) {
        auto scan = std::make_shared<NewSongsScan>();
        scan->busy = true;
        new_songs_scan(scan, music, c.from, c.to);
        EXPECT_FALSE(scan->busy.load());
        std::vector<std::string> got;
        for (const Track& tr : scan->found) got.push_back(tr.path);
        EXPECT_EQ(got, c.takes_fresh ? std::vector<std::string>{fresh} : std::vector<std::string>{})
            << c.from - t << ".." << c.to - t;
    }
    // From the epoch to now: everything new enough, but never the hidden folders.
    auto scan = std::make_shared<NewSongsScan>();
    new_songs_scan(scan, music, 1'100'000'000'000'000'000, t + 1);
    std::vector<std::string> got;
    for (const Track& tr : scan->found) got.push_back(tr.path);
    EXPECT_TRUE(has(got, fresh));
    EXPECT_FALSE(has(got, old));
    EXPECT_FALSE(has(got, state_song));
    EXPECT_FALSE(has(got, cut));
    EXPECT_FALSE(has(got, music + "/.lumoramusic-trash/gone.wav"));
}

// The frame side of the watcher: found songs join the library once and the
// catalog is saved; no scan starts while the start-up scan runs.
TEST_F(ImportFixture, WatcherAddsWhatItFoundOnceAndSaves) {
    s.library.scan_root = music;
    s.library_job_started = false;
    new_songs_watch(s, 10.0);
    EXPECT_FALSE(s.new_songs.started) << "the watch waits for the start-up scan to begin";
    s.library_job_started = true;
    s.library_job = std::make_shared<LibraryJob>();
    new_songs_watch(s, 10.0);
    EXPECT_FALSE(s.new_songs.started) << "and to end";
    s.library_job.reset();
    Track t;
    t.path = music + "/A/a.wav";
    s.library.tracks.push_back(t);
    {
        std::lock_guard<std::mutex> g(s.new_songs.scan->mu);
        s.new_songs.scan->found = {t, t};
        s.new_songs.scan->found[1].path = music + "/B/b.wav";
    }
    new_songs_watch(s, 10.0);
    EXPECT_EQ(paths_of(s.library), (std::vector<std::string>{music + "/A/a.wav", music + "/B/b.wav"}));
    EXPECT_TRUE(s.views.table_dirty);
    EXPECT_EQ(saved().tracks.size(), 2u);
}

TEST(ImportText, ChooserOutputAndTypedPaths) {
    // Line-separated output keeps "|" and blanks inside names.
    EXPECT_EQ(import_pick_parse("/m/a|b.mp3\n/m/c d.wav\r\n\n"),
              (std::vector<std::string>{"/m/a|b.mp3", "/m/c d.wav"}));
    EXPECT_TRUE(import_pick_parse("").empty()) << "a cancelled chooser chose nothing";
    tsup::ScopedEnv env("HOME", "/home/u");
    struct Case {
        const char* typed;
        std::vector<std::string> paths;
    } cases[] = {
        {"/m/a.mp3", {"/m/a.mp3"}},
        {"  '/m/with space.mp3'  \n\"/m/b.wav\"", {"/m/with space.mp3", "/m/b.wav"}},
        {"~/Music;/x", {"/home/u/Music", "/x"}},
        {"\n ; \n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(import_path_field_parse(c.typed), c.paths) << c.typed;
    // Each chooser picks files (several) or a folder, never both.
    for (bool folder : {false, true})
        for (const auto& argv : import_pick_commands(folder, "/m")) {
            bool multiple = has(argv, "--multiple"),
                 dir = has(argv, "--directory") || has(argv, "--getexistingdirectory");
            EXPECT_EQ(dir, folder) << argv[0];
            EXPECT_EQ(multiple, !folder) << argv[0];
        }
}

}  // namespace
