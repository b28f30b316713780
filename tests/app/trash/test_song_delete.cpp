// Deleting songs in the player: the delete step on real files in a private
// HOME, the indices that must follow their songs, the batch's single save,
// the requests filed by the Delete key and carried out by the trash tick.
#include <gtest/gtest.h>
#include <GLFW/glfw3.h>

#include "app/app_state.h"
#include "app/trash/trash.h"
#include "app/headless_ui.h"
#include "app/save_counter.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "app/views_fixture.h"

namespace {

// A library of five real (tiny) songs, two playlists, its catalog saved.
struct DeleteTest : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    std::vector<std::string> paths;

    DeleteTest() {
        s.library.catalog_path = home.state("library.toml");
        for (int i = 0; i < 5; ++i) {
            std::string p = home.dir / ("Music/s" + std::to_string(i) + ".wav");
            tsup::write_wav_const(p, 800, 8000, 0.1);
            paths.push_back(p);
            s.library.tracks.push_back(views_track(p, "Song " + std::to_string(i), "Band", "Record", i + 1));
        }
        s.library.playlists = {{"Gym", {paths[1], paths[3]}}, {"Car", {paths[0]}}};
        s.library.save_catalog();
        trash_load(s.trash);
    }
    Library saved_catalog() {
        Library lib;
        lib.catalog_path = s.library.catalog_path;
        lib.load_catalog();
        return lib;
    }
    void play(int32_t i) {
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        ASSERT_TRUE(s.playback.player.load(paths[size_t(i)]));
        s.playback.player.play();
        playback_set(s, i);
    }
};

TEST_F(DeleteTest, BatchMovesFilesStopsThePlayingSongAndSavesOnce) {
    play(1);
    s.views.focus = 3;
    SaveCounter saves(home.state(), "library.toml");
    EXPECT_EQ(song_delete_batch(s, {paths[1], paths[2], paths[3]}, 5.0), 3);
    saver_wait(*s.saver);  // the catalog is written on a worker
    EXPECT_EQ(saves.count(), 1);
    EXPECT_FALSE(s.playback.player.loaded());
    EXPECT_FALSE(s.playback.player.playing);
    EXPECT_EQ(s.playback.index, -1);
    EXPECT_EQ(s.views.focus, 1);  // the row after the removed ones
    // The lyrics and chords ticks follow the playing song's path: none now.
    EXPECT_EQ(s.playback.path, "");
    EXPECT_EQ(views_paths(s), (std::vector<std::string>{paths[0], paths[4]}));
    EXPECT_EQ(s.trash.status, "Moved 3 songs to Trash");
    EXPECT_EQ(s.trash.deleted_at, 5.0);
    for (int i = 1; i <= 3; ++i) EXPECT_FALSE(tsup::exists(paths[size_t(i)]));

    // On disk: the catalog without them, playlists emptied of them, and the
    // trash index with the three, their files in the trash folder.
    Library lib = saved_catalog();
    EXPECT_EQ(lib.tracks.size(), 2u);
    EXPECT_TRUE(lib.playlists[0].paths.empty());
    EXPECT_EQ(lib.playlists[1].paths, std::vector<std::string>{paths[0]});
    TrashState t;
    trash_load(t);
    ASSERT_EQ(t.entries.size(), 3u);
    EXPECT_EQ(t.entries[0].track.title, "Song 1");
    EXPECT_EQ(t.entries[0].playlists, std::vector<std::string>{"Gym"});
    EXPECT_EQ(t.entries[2].at.rfind(home.state("trash/"), 0), 0u);
}

TEST_F(DeleteTest, ErasingKeepsEveryIndexOnItsSong) {
    struct Case {
        std::vector<int32_t> gone;
        int32_t current, focus;
        int32_t want_current, want_focus;
    };
    const Case cases[] = {
        {{0}, 3, 3, 2, 2},                // before them: all move down
        {{4}, 1, 4, 1, 3},                // the focus row was last: the new last
        {{1, 2}, 2, 2, -1, 1},            // the song itself: gone, focus on the next
        {{0, 1, 2, 3, 4}, 2, 2, -1, -1},  // all of them
        {{3}, 1, 0, 1, 0},                // before the removed row: unchanged
        {{3}, -1, 0, -1, 0},              // nothing playing: still nothing
    };
    for (const Case& c : cases) {
        AppState st;
        for (const std::string& p : paths) st.library.tracks.push_back(views_track(p, p, "A", "B"));
        playback_set(st, c.current);
        st.views.focus = c.focus;
        const std::string playing = c.current >= 0 ? paths[size_t(c.current)] : std::string();
        lib_erase_tracks(st, c.gone);
        EXPECT_EQ(st.library.tracks.size(), 5 - c.gone.size());
        EXPECT_EQ(st.playback.index, c.want_current) << c.gone.size() << " gone from " << c.gone[0];
        EXPECT_EQ(st.views.focus, c.want_focus) << c.gone.size() << " gone from " << c.gone[0];
        // The playing song is known by its path, which stays while the song does.
        EXPECT_EQ(st.playback.path, c.want_current >= 0 ? playing : std::string());
    }
}

TEST_F(DeleteTest, RefusalsAndFailuresKeepTheSong) {
    // A trim on the song: refused, even when it has finished but is not collected yet.
    s.io.job = std::make_shared<IoJob>();
    s.io.job->src = paths[2];
    s.io.job->done = true;
    EXPECT_FALSE(song_delete(s, paths[2], 1.0));
    EXPECT_EQ(s.trash.status, "Wait for Trim to finish");
    EXPECT_TRUE(tsup::exists(paths[2]));
    EXPECT_EQ(s.library.tracks.size(), 5u);
    s.io.job.reset();

    // The trash folder cannot be made (a file has its name): the rename
    // fails, and nothing changes, in memory or on disk.
    tsup::write_file(home.state("trash"), "in the way");
    SaveCounter saves(home.state(), "library.toml");
    EXPECT_FALSE(song_delete(s, paths[0], 1.0));
    EXPECT_EQ(s.trash.status.rfind("Couldn't delete: ", 0), 0u) << s.trash.status;
    EXPECT_TRUE(tsup::exists(paths[0]));
    EXPECT_EQ(s.library.tracks.size(), 5u);
    EXPECT_EQ(s.library.playlists[1].paths, std::vector<std::string>{paths[0]});
    EXPECT_TRUE(s.trash.entries.empty());
    EXPECT_EQ(saves.count(), 0);
    EXPECT_EQ(s.trash.deleted_at, -1.0);

    // A song not in the library: nothing to do.
    EXPECT_FALSE(song_delete(s, home.dir / "Music/none.wav", 1.0));
}

TEST_F(DeleteTest, MissingFileLeavesWithoutEntryOrUndo) {
    std::remove(paths[3].c_str());
    s.trash.deleted_at = 2.0;
    EXPECT_TRUE(song_delete(s, paths[3], 4.0));
    EXPECT_EQ(s.trash.status, "Removed missing song");
    EXPECT_TRUE(s.trash.entries.empty());
    EXPECT_EQ(s.trash.deleted_at, -1.0);
    saver_wait(*s.saver);
    EXPECT_EQ(saved_catalog().find_path(paths[3]), -1);
    EXPECT_EQ(saved_catalog().playlists[0].paths, std::vector<std::string>{paths[1]});
}

// The key and the tick through real ImGui frames.
struct DeleteUiTest : DeleteTest {
    HeadlessUi ui;
    void frame() {
        ui.frame([&] {
            trash_ui_tick(s);
            handle_delete_key(s);
        });
    }
};

TEST_F(DeleteUiTest, DeleteKeyTakesTheSelectionAndUndoBringsBackTheNewest) {
    s.views.view = View::Songs;
    s.views.focus = 1;
    s.views.selection = {paths[1], paths[2]};
    frame();
    ui.key(GLFW_KEY_DELETE, [&] {
        trash_ui_tick(s);
        handle_delete_key(s);
    });
    frame();
    EXPECT_EQ(s.trash.entries.size(), 2u);
    EXPECT_TRUE(s.views.selection.empty());
    EXPECT_EQ(s.library.tracks.size(), 3u);
    EXPECT_TRUE(trash_status_fresh(s, ImGui::GetTime()));
    EXPECT_TRUE(trash_undo_offered(s, ImGui::GetTime()));
    EXPECT_FALSE(trash_undo_offered(s, ImGui::GetTime() + kTrashToastSec));

    // Backspace on the focus row alone (no selection now).
    ui.key(GLFW_KEY_BACKSPACE, [&] {
        trash_ui_tick(s);
        handle_delete_key(s);
    });
    frame();
    ASSERT_EQ(s.trash.entries.size(), 3u);
    const std::string newest = s.trash.entries.back().track.path;

    trash_undo(s);
    frame();
    EXPECT_EQ(s.trash.entries.size(), 2u);
    EXPECT_TRUE(tsup::exists(newest));
    EXPECT_NE(s.library.find_path(newest), -1);
    EXPECT_TRUE(s.views.table_dirty);
    EXPECT_FALSE(trash_undo_offered(s, ImGui::GetTime()));
    TrashState t;
    trash_load(t);
    EXPECT_EQ(t.entries.size(), 2u);
}

TEST_F(DeleteUiTest, ACatalogThatCannotBeWrittenIsSaid) {
    // A folder where the catalog file should be: every save of it fails.
    s.library.catalog_path = home.dir / "catalog-is-a-folder";
    tsup::write_file(s.library.catalog_path + "/x", "");
    frame();
    song_delete_request(s, {paths[0]});
    frame();
    saver_wait(*s.saver);
    frame();
    EXPECT_EQ(s.trash.status, "Moved \"Song 0\" to Trash (catalog not saved)");
    EXPECT_TRUE(trash_status_fresh(s, ImGui::GetTime()));
    EXPECT_EQ(s.trash.entries.size(), 1u);  // the trash index itself was written
    TrashState t;
    trash_load(t);
    EXPECT_EQ(t.entries.size(), 1u);
}

TEST_F(DeleteUiTest, KeyIsQuietOutsideTheSongViews) {
    s.views.focus = 0;
    for (View v : {View::Albums, View::Trash, View::Device}) {
        s.views.view = v;
        ui.key(GLFW_KEY_DELETE, [&] { handle_delete_key(s); });
        EXPECT_TRUE(s.trash.pending_delete.empty());
    }
    s.views.view = View::Songs;
    s.help_open = true;
    ui.key(GLFW_KEY_DELETE, [&] { handle_delete_key(s); });
    EXPECT_TRUE(s.trash.pending_delete.empty());
}

}  // namespace
