// The Trash view drawn and clicked through ImGui without a window: its rows
// read back from the table, restore from a row, "Restore All", and "Empty
// Trash" into the freedesktop Trash of a private XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <map>

#include "app/app_state.h"
#include "app/trash/trash.h"
#include "app/look/look.h"
#include "app/headless_ui.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "app/ui_find.h"
#include "app/views_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string percent_decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct TrashPanelTest : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::vector<std::string> paths;
    std::function<void()> draw = [this] {
        trash_ui_tick(s);
        draw_trash_panel(s);
    };

    TrashPanelTest() {
        apply_music_theme();
        s.views.view = View::Trash;
        s.library.catalog_path = home.state("library.toml");
        for (int i = 0; i < 3; ++i) {
            std::string p = home.dir / ("Music/t" + std::to_string(i) + ".wav");
            tsup::write_wav_const(p, 400, 8000, 0.1);
            paths.push_back(p);
            s.library.tracks.push_back(views_track(p, "Title " + std::to_string(i), "Band", "Record", i + 1));
        }
        s.library.save_catalog();
    }
    void delete_all() {
        ui.frame(draw);
        ASSERT_EQ(song_delete_batch(s, paths, ImGui::GetTime()), 3);
    }
    ImGuiTable* table() {
        ImGuiWindow* w = ui_window("Trash");
        if (!w) return nullptr;
        return ImGui::TableFindByID(ImHashStr("TrashT", 0, w->ID));
    }
    // The rows the table drew last frame (the header row is row 0).
    int rows() {
        ui.frame(draw);
        ImGuiTable* t = table();
        return t && t->LastFrameActive == ImGui::GetFrameCount() ? t->CurrentRow : 0;
    }
    // Clicks a row's button (`label`) of the entry at `index`.
    bool click_row_button(int index, const char* label) {
        ImGuiTable* t = table();
        if (!t) return false;
        ImGuiID seed = ImHashData(&index, sizeof index, t->ID);
        auto at = ui_find(ui, draw, t->InnerWindow, ImHashStr(label, 0, seed));
        if (!at) return false;
        ui.click(*at, draw);
        ui.frame(draw);
        return true;
    }
    bool click_in(ImGuiWindow* w, const char* label) {
        if (!w) return false;
        auto at = ui_find(ui, draw, w, ImHashStr(label, 0, w->ID));
        if (!at) return false;
        ui.click(*at, draw);
        ui.frame(draw);
        return true;
    }
};

}  // namespace

TEST_F(TrashPanelTest, RowsRestoreOneThenAll) {
    EXPECT_EQ(rows(), 0);  // the empty state, no table
    delete_all();
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(trash_when_text(s.trash.entries[0]).size(), std::string("Dec 13, 12:00").size());

    ASSERT_TRUE(click_row_button(0, "##rs"));
    EXPECT_EQ(s.trash.status, "Restored \"Title 0\"");
    EXPECT_TRUE(tsup::exists(paths[0]));
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(s.library.find_path(paths[0]), 0);

    ASSERT_TRUE(click_in(ui_window("Trash"), "Restore All"));
    EXPECT_EQ(s.trash.status, "Restored 2 of 2");
    EXPECT_EQ(rows(), 0);
    for (const std::string& p : paths) EXPECT_TRUE(tsup::exists(p)) << p;
    saver_wait(*s.saver);
    Library lib;
    lib.catalog_path = s.library.catalog_path;
    lib.load_catalog();
    EXPECT_EQ(lib.tracks.size(), 3u);
}

TEST_F(TrashPanelTest, EmptyTrashMovesFilesToTheFreedesktopTrash) {
    delete_all();
    // A saved original of a trimmed song goes along with its song.
    std::string original = home.dir / "Music/t1.orig.wav";
    tsup::write_file(original, "untrimmed");
    s.io.originals[paths[1]] = original;
    ASSERT_EQ(rows(), 3);

    ASSERT_TRUE(click_in(ui_window("Trash"), "Empty Trash..."));
    ImGuiWindow* popup = ui_popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(click_in(popup, "Empty Trash"));
    EXPECT_EQ(s.trash.status, "Trash emptied (files are in Trash)");
    EXPECT_EQ(rows(), 0);

    // Each song lies in the Trash under its own name, and its record names
    // its place in the music folder, so the desktop's Restore puts it there.
    const std::string trash = home.dir / ".local/share/Trash";
    std::map<std::string, std::string> recorded;
    for (const auto& f : fs::directory_iterator(trash + "/files")) {
        std::string name = f.path().filename().string();
        std::string info = tsup::read_file(trash + "/info/" + name + ".trashinfo");
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
        EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
        size_t at = info.find("Path=") + 5;
        recorded[name] = percent_decode(info.substr(at, info.find('\n', at) - at));
    }
    EXPECT_EQ(recorded.size(), 4u);  // three songs and the original
    for (int i = 0; i < 3; ++i) EXPECT_EQ(recorded["t" + std::to_string(i) + ".wav"], paths[size_t(i)]);
    EXPECT_FALSE(tsup::exists(original));
    EXPECT_TRUE(s.io.originals.empty());
    TrashState t;
    trash_load(t);
    EXPECT_TRUE(t.entries.empty());
}
