// The history row and the backups popup, drawn headless over a real state
// folder, with the command-line tool recording steps beside them.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/history/history.h"
#include "app/points/points.h"
#include "app/trash/trash.h"
#include "app/library_views/library_views.h"
#include "app/songs/songs.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "core/backup.h"
#include "core/history.h"
#include "core/points.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "support/standin_support.h"
#include "app/ui_find.h"

namespace {

constexpr int kRate = 8000;
using Clock = std::chrono::steady_clock;

struct HistoryUi : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string music = home.dir / "music";
    std::string song_a = music + "/a.wav";
    std::string song_b = music + "/b.wav";

    void SetUp() override {
        apply_music_theme();
        tsup::write_wav_const(song_a, kRate * 20, kRate, 0.2);
        tsup::write_wav_const(song_b, kRate * 20, kRate, 0.2);
        tsup::write_catalog(home.dir.path(), {track(song_a, "Alpha"), track(song_b, "Beta")}, music);
        s.library.catalog_path = default_catalog();
        ASSERT_TRUE(s.library.load_catalog());
        ASSERT_EQ(s.library.tracks.size(), 2u);
    }
    static Track track(const std::string& path, const std::string& title) {
        Track t;
        t.path = path;
        t.title = title;
        t.duration = 20;
        return t;
    }
    // One frame as the player runs it: the I/O tick, the keys, the table.
    void draw() {
        io_tick(s);
        handle_io_keys(s);
        hist_ui_keys(s);
        draw_tracklist(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    // Clicks the item `id` of the table's title line.
    void click(ImGuiID id, ImGuiWindow* w) {
        auto at = ui_find(
            ui, [&] { draw(); }, w, id);
        ASSERT_TRUE(at) << "item not shown";
        ui.click(*at, [&] { draw(); });
    }
    ImGuiWindow* content() { return ui_window("/Content"); }
    tsup::RunResult cli(const std::vector<std::string>& args) { return tsup::run_cli(home.dir.path(), args); }
    // The file once the change waiting for its pause is written.
    IoSaved file_points(const std::string& path) {
        io_persist_wait(s);
        IoStore st = io_store_load(io_store_file());
        return st.count(path) ? st[path] : IoSaved{};
    }
};

TEST_F(HistoryUi, ToolStepShowsInUndoLabelWithinHalfASecondAndUndoesFromTheButton) {
    frame();
    EXPECT_EQ(s.hist_ui.undo_label, "");
    EXPECT_EQ(s.hist_ui.redo_label, "");
    // Empty history: the disabled Undo does nothing when clicked.
    click(ui_item_id(content(), "###hu"), content());
    EXPECT_EQ(s.hist_ui.message, "");

    tsup::RunResult r = cli({"set", "Alpha", "--in", "2", "--out", "9"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto done = Clock::now();
    while (s.hist_ui.undo_label != "Set I/O (1 song)" && Clock::now() - done < std::chrono::seconds(3)) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double waited = std::chrono::duration<double>(Clock::now() - done).count();
    ASSERT_EQ(s.hist_ui.undo_label, "Set I/O (1 song)");
    EXPECT_LT(waited, 0.5);

    click(ui_item_id(content(), "###hu"), content());
    EXPECT_EQ(s.hist_ui.message, "Undid: Set I/O (1 song)");
    EXPECT_TRUE(io_points_empty(file_points(song_a))) << "the undo put the points file back";
    frame();
    EXPECT_EQ(s.hist_ui.redo_label, "Set I/O (1 song)");
    click(ui_item_id(content(), "###hr"), content());
    EXPECT_EQ(s.hist_ui.message, "Redid: Set I/O (1 song)");
    EXPECT_NEAR(file_points(song_a).in, 2.0f, 1e-4);
}

// The command line holding the history (a slow step, or a tool suspended
// with its lock) never freezes the window: the undo waits, says so, and is
// done on the first frame after the lock is free. A watchdog lets the lock go
// after 3 s, so a frame that waits for it shows as a slow click.
TEST_F(HistoryUi, UndoWhileTheToolHoldsTheHistoryWaitsWithoutFreezing) {
    ASSERT_EQ(cli({"set", "Alpha", "--in", "2", "--out", "9"}).status, 0);
    frame();
    ASSERT_EQ(s.hist_ui.undo_label, "Set I/O (1 song)");
    const int fd = hist_lock();
    ASSERT_GE(fd, 0);
    std::atomic<bool> released{false};
    auto release = [&] {
        if (!released.exchange(true)) ::close(fd);
    };
    std::thread watchdog([&] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        release();
    });
    const auto t0 = Clock::now();
    click(ui_item_id(content(), "###hu"), content());
    frame();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    EXPECT_LT(took, 1.0) << "the frame waited for the lock";
    EXPECT_EQ(s.hist_ui.message, "Waiting for the command line...");
    EXPECT_NEAR(file_points(song_a).in, 2.0f, 1e-4) << "nothing undone while the tool holds the history";
    release();
    watchdog.join();
    frame();
    EXPECT_EQ(s.hist_ui.message, "Undid: Set I/O (1 song)");
    EXPECT_TRUE(io_points_empty(file_points(song_a)));
    frame();
    EXPECT_EQ(s.hist_ui.message, "Undid: Set I/O (1 song)") << "done once, not again";
}

// Ctrl+Z steps the shared history only outside the I/O mode; inside it, it
// undoes the loaded song's own last edit and leaves the history alone.
TEST_F(HistoryUi, CtrlZOutsideTheIoModeOnly) {
    ASSERT_TRUE(s.playback.player.init_manual(kRate));
    ASSERT_EQ(cli({"set", "Beta", "--in", "1", "--out", "8"}).status, 0);
    ASSERT_EQ(track_start(s, 0, 0), 0);
    frame();
    s.playback.player.seek(3);
    ui.key(GLFW_KEY_I, [&] { draw(); });
    ASSERT_TRUE(s.io.active);
    ASSERT_NEAR(file_points(song_a).in, 3.0f, 0.05f);
    ui.key(
        GLFW_KEY_Z, [&] { draw(); }, true);
    EXPECT_TRUE(io_points_empty(file_points(song_a))) << "the song's own edit was undone";
    EXPECT_NEAR(file_points(song_b).in, 1.0f, 1e-4) << "the shared history was not stepped";
    EXPECT_EQ(s.hist_ui.message, "");

    io_set_mode(s, false);
    ui.key(
        GLFW_KEY_Z, [&] { draw(); }, true);
    EXPECT_EQ(s.hist_ui.message.rfind("Undid: ", 0), 0u) << s.hist_ui.message;
    ui.key(
        GLFW_KEY_Z, [&] { draw(); }, true, true);
    EXPECT_EQ(s.hist_ui.message.rfind("Redid: ", 0), 0u) << s.hist_ui.message;
}

// The id of `label` under the string id `scope` in `w` (PushID(scope)).
ImGuiID scoped_id(ImGuiWindow* w, const std::string& scope, const char* label) {
    ImGuiID seed = ImHashStr(scope.c_str(), 0, w->IDStack.back());
    return ImHashStr(label, 0, seed);
}

TEST_F(HistoryUi, RestoreFromThePopupReplacesPointsSettingsAndCatalog) {
    ASSERT_EQ(cli({"set", "Alpha", "--in", "1", "--out", "5"}).status, 0);
    IoSettings kept;
    kept.path = io_settings_file();
    kept.fade_in_ms = 200;
    ASSERT_TRUE(io_settings_save(kept));
    trash_load(s.trash);
    ASSERT_TRUE(trash_save(s.trash));  // an empty trash list goes into the backup
    const std::string name = backup_create("keep");
    ASSERT_FALSE(name.empty());

    // Everything changes after the backup: points, settings, a third song.
    ASSERT_EQ(cli({"set", "Alpha", "--in", "0.5", "--out", "6"}).status, 0);
    IoSettings later = kept;
    later.fade_in_ms = 900;
    ASSERT_TRUE(io_settings_save(later));
    std::string song_c = music + "/c.wav";
    tsup::write_catalog(home.dir.path(), {track(song_c, "Gamma"), track(song_a, "Alpha"), track(song_b, "Beta")},
                        music);
    ASSERT_TRUE(s.library.load_catalog());
    ASSERT_TRUE(s.playback.player.init_manual(kRate));
    ASSERT_EQ(track_start(s, 1, 0), 1);
    frame();
    ASSERT_NEAR(s.io_in, 0.5f, 1e-4);
    ASSERT_EQ(s.io.settings.fade_in_ms, 900);
    ASSERT_TRUE(song_delete(s, song_b, ImGui::GetTime()));
    ASSERT_EQ(s.trash.entries.size(), 1u);

    click(ui_item_id(content(), "Backups...##hb"), content());
    ImGuiWindow* popup = ui_popup();
    ASSERT_NE(popup, nullptr) << "the popup opened";
    ASSERT_FALSE(s.hist_ui.backups.empty());
    click(scoped_id(popup, name, "Restore"), popup);
    EXPECT_EQ(s.hist_ui.message, "Restored " + name + " (previous state backed up)");
    for (int i = 0; i < 200 && std::abs(s.io_in - 1.0f) > 1e-4; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NEAR(s.io_in, 1.0f, 1e-4) << "the loaded song shows the restored points";
    EXPECT_NEAR(s.io_out, 5.0f, 1e-4);
    EXPECT_EQ(s.io.settings.fade_in_ms, 200) << "the restored settings are in use";
    // The restored list had no records; the file deleted before the restore
    // still sits in the trash folder, so the Trash view lists it all the same.
    ASSERT_EQ(s.trash.entries.size(), 1u) << "the restored trash list, and the file the trash still holds";
    EXPECT_TRUE(tsup::exists(s.trash.entries[0].at));
    EXPECT_EQ(s.trash.deleted_at, -1.0) << "no Undo into the list that was replaced";
    ASSERT_EQ(s.library.tracks.size(), 2u) << "the restored catalog is shown";
    ASSERT_GE(s.playback.index, 0);
    EXPECT_EQ(s.library.tracks[size_t(s.playback.index)].path, song_a) << "the same song is still the playing one";
    frame();
    EXPECT_EQ(s.hist_ui.undo_label, "Restore " + name) << "the restore is one history step";
}

// "Back up now" lists the new backup at once; while the popup is open,
// Ctrl+Z belongs to it and leaves the history alone.
TEST_F(HistoryUi, BackUpNowAndKeysWhileThePopupIsOpen) {
    ASSERT_EQ(cli({"set", "Alpha", "--in", "1", "--out", "5"}).status, 0);
    frame();
    ASSERT_NE(content(), nullptr);
    click(ui_item_id(content(), "Backups...##hb"), content());
    ImGuiWindow* popup = ui_popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(s.hist_ui.backups.empty()) << "nothing backed up yet";
    click(ui_item_id(popup, "Back up now"), popup);
    ASSERT_EQ(s.hist_ui.backups.size(), 1u);
    EXPECT_EQ(s.hist_ui.backups[0].label, "manual");
    EXPECT_EQ(s.hist_ui.backups[0].songs, 1);
    EXPECT_EQ(s.hist_ui.message, "Backed up: " + s.hist_ui.backups[0].id);

    ui.key(
        GLFW_KEY_Z, [&] { draw(); }, true);
    EXPECT_NEAR(file_points(song_a).in, 1.0f, 1e-4) << "no undo while the popup is open";
    EXPECT_EQ(s.hist_ui.message, "Backed up: " + s.hist_ui.backups[0].id);
}

TEST_F(HistoryUi, RestoreOfAMissingBackupSaysSoAndKeepsEverything) {
    hist_ui_restore(s, "2020/01/01/000000");
    EXPECT_EQ(s.hist_ui.message, "Restore failed: 2020/01/01/000000");
    EXPECT_EQ(s.library.tracks.size(), 2u);
}

}  // namespace

// A first scan's progress text changes many times a second: the history
// buttons beside it must stay where the pointer expects them.
TEST_F(HistoryUi, ScanProgressNeverMovesTheHistoryButtons) {
    frame();
    const ImGuiID undo = ui_item_id(content(), "###hu"), backups = ui_item_id(content(), "Backups...##hb");
    auto draw_fn = [&] { draw(); };
    const auto undo_at = ui_find(ui, draw_fn, content(), undo);
    const auto backups_at = ui_find(ui, draw_fn, content(), backups);
    ASSERT_TRUE(undo_at && backups_at);
    auto job = std::make_shared<LibraryJob>();
    job->scanning.store(true);
    job->walked.store(true);
    job->total.store(12000);
    s.library_job = job;
    for (size_t read : {7u, 480u, 11999u}) {
        job->read.store(read);
        frame();
        ASSERT_NE(library_job_progress(*job), "");
        const auto u = ui_find(ui, draw_fn, content(), undo);
        const auto b = ui_find(ui, draw_fn, content(), backups);
        ASSERT_TRUE(u && b) << read;
        EXPECT_FLOAT_EQ(u->x, undo_at->x) << read;
        EXPECT_FLOAT_EQ(b->x, backups_at->x) << read;
    }
    s.library_job.reset();
}
