// The delete toast drawn with the song table on the headless harness: it
// floats at the bottom of the song list, its button says "Undo Delete", and
// neither its text nor its button moves the history's Undo on the title line.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <optional>

#include "app/app_state.h"
#include "app/headless_ui.h"
#include "app/history/history.h"
#include "app/library_views/library_views.h"
#include "app/trash/trash.h"
#include "app/ui_find.h"
#include "app/views_fixture.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

struct TrashToast : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    HeadlessUi ui;
    std::vector<std::string> paths;

    TrashToast() {
        s.library.catalog_path = home.state("library.toml");
        for (int i = 0; i < 3; ++i) {
            std::string p = home.dir / ("Music/s" + std::to_string(i) + ".wav");
            tsup::write_wav_const(p, 800, 8000, 0.1);
            paths.push_back(p);
            s.library.tracks.push_back(views_track(p, "Song " + std::to_string(i), "Band", "Record", i + 1));
        }
        s.library.save_catalog();
        trash_load(s.trash);
        s.views.view = View::Songs;
    }
    void draw() {
        trash_ui_tick(s);
        draw_tracklist(s);
    }
    void frame() {
        ui.frame([this] { draw(); });
    }
    ImGuiWindow* content() { return ui_window("/Content"); }
    ImGuiWindow* toast() {
        ImGuiWindow* w = ImGui::FindWindowByName("##trash_toast");
        return w && w->Active ? w : nullptr;
    }
    std::optional<ImVec2> find(ImGuiWindow* w, const char* label) {
        return ui_find(
            ui, [this] { draw(); }, w, ui_item_id(w, label));
    }
};

TEST_F(TrashToast, FloatsAtTheBottomAwayFromTheHistoryUndo) {
    frame();
    frame();
    ASSERT_NE(content(), nullptr);
    EXPECT_EQ(toast(), nullptr);
    const std::optional<ImVec2> undo_before = find(content(), "###hu");
    ASSERT_TRUE(undo_before.has_value());

    song_delete_request(s, {paths[1]});
    frame();
    frame();
    ASSERT_TRUE(trash_undo_offered(s, ImGui::GetTime()));
    ImGuiWindow* t = toast();
    ASSERT_NE(t, nullptr) << "no toast drawn";
    ImGuiWindow* list = content();
    // Centred at the bottom of the song list, well below its title line.
    EXPECT_NEAR(t->Pos.x + t->Size.x / 2, list->Pos.x + list->Size.x / 2, 1.0f);
    EXPECT_NEAR(t->Pos.y + t->Size.y, list->Pos.y + list->Size.y - 12, 1.0f);
    EXPECT_GT(t->Pos.y, undo_before->y + 100);

    // The history's Undo has not moved for the toast's text.
    const std::optional<ImVec2> undo_after = find(content(), "###hu");
    ASSERT_TRUE(undo_after.has_value());
    EXPECT_EQ(undo_after->x, undo_before->x);
    EXPECT_EQ(undo_after->y, undo_before->y);

    // The toast's own button says what it undoes, and undoes the delete.
    const std::optional<ImVec2> undo_delete = find(toast(), "Undo Delete##trash_undo");
    ASSERT_TRUE(undo_delete.has_value()) << "no \"Undo Delete\" in the toast";
    ui.click(*undo_delete, [this] { draw(); });
    frame();
    EXPECT_TRUE(tsup::exists(paths[1]));
    EXPECT_NE(s.library.find_path(paths[1]), -1);
    EXPECT_TRUE(s.trash.entries.empty());
}

}  // namespace
