// Selection and the search: nothing the view hides is ever acted on, a
// search drops the rows it hides, and a row takes the first click after
// typing in the search field.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstring>

#include "app/app_state.h"
#include "app/library_views/library_views.h"
#include "app/look/look.h"
#include "app/sidebar.h"
#include "app/trash/trash.h"
#include "../headless_ui.h"
#include "../ui_find.h"
#include "../views_fixture.h"
#include "support/points_support.h"

namespace {

// Every test here starts from the same four tracks; rows are indexes into s.library.tracks, while
// the selection holds paths, so a row's path is what the checks compare.
struct SelectTest : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    SelectTest() {
        // Library order: 0 Alpha, 1 Beta, 2 Gamma, 3 Alpine.
        s.library.tracks = {
            views_track("/m/a.mp3", "Alpha", "Ann", "One"), views_track("/m/b.mp3", "Beta", "Bob", "Two"),
            views_track("/m/c.mp3", "Gamma", "Cat", "Three"), views_track("/m/d.mp3", "Alpine", "Dan", "Four")};
    }
    // snprintf copies at most the buffer's size less one byte and always ends the string, so an
    // overlong query is cut rather than overflowing; an empty text clears the search.
    void search(const char* text) { std::snprintf(s.views.search, sizeof s.views.search, "%s", text); }
    // Replaces the selection rather than adding to it, then sets the focus row; these tests use -1
    // for no focus.
    void select(std::initializer_list<int> rows, int focus) {
        s.views.selection.clear();
        for (int r : rows) s.views.selection.insert(s.library.tracks[size_t(r)].path);
        s.views.focus = focus;
    }
};

// With row -1, list_selection_paths acts on the selection, or on the focus row when nothing is
// selected; an unselected row given by number acts on itself alone. Hidden rows never count: with
// "alp" only Alpha and Alpine match, so the selection {0, 2, 3} comes back as a.mp3 and d.mp3.
TEST_F(SelectTest, ActionsReachOnlyRowsTheViewShows) {
    struct Case {
        const char* what;
        const char* query;
        std::vector<int> selected;
        int focus, row;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"no search: the whole selection", "", {0, 2, 3}, 0, -1, {"/m/a.mp3", "/m/c.mp3", "/m/d.mp3"}},
        {"a search hides part of the selection", "alp", {0, 2, 3}, 0, -1, {"/m/a.mp3", "/m/d.mp3"}},
        {"the focus row hidden by a search", "beta", {}, 0, -1, {}},
        {"a search that matches nothing", "zzz", {0, 1}, 0, -1, {}},
        {"a hidden row given by number", "alp", {}, 0, 2, {}},
        {"an unselected visible row: itself only", "alp", {0, 2}, 0, 3, {"/m/d.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        search(c.query);
        // The selection is rebuilt in each case because the cases share one fixture and would
        // otherwise keep the previous case's rows.
        s.views.selection.clear();
        for (int r : c.selected) s.views.selection.insert(s.library.tracks[size_t(r)].path);
        s.views.focus = c.focus;
        EXPECT_EQ(list_selection_paths(s, c.row), c.want);
    }
    // A playlist view hides what is not in it, with no search at all.
    search("");
    // The playlist holds only c.mp3, so of the selection {0, 2} only Gamma survives, with the
    // search empty.
    s.library.playlists.push_back(Playlist{"Mine", {"/m/c.mp3"}});
    s.views.view = View::Playlist;
    s.views.playlist_sel = 0;
    select({0, 2}, 2);
    EXPECT_EQ(list_selection_paths(s, -1), std::vector<std::string>{"/m/c.mp3"});
}

TEST_F(SelectTest, DeleteNeverReachesASongTheSearchHides) {
    HeadlessUi ui;
    // The list keys run before the Delete handler, and the Delete handler fills
    // s.trash.pending_delete with the paths it acts on.
    auto frame = [&] {
        handle_list_keys(s);
        handle_delete_key(s);
    };
    struct Case {
        const char* what;
        const char* query;
        std::vector<int> selected;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"the focus row hidden", "gamma", {}, {}},
        {"a search matching nothing", "no such song", {}, {}},
        {"part of a selection hidden", "alp", {0, 1, 3}, {"/m/a.mp3", "/m/d.mp3"}},
        {"nothing hidden", "", {0, 1}, {"/m/a.mp3", "/m/b.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.trash.pending_delete.clear();
        search("");
        ui.frame(frame);  // the rows shown before the search
        s.views.selection.clear();
        for (int r : c.selected) s.views.selection.insert(s.library.tracks[size_t(r)].path);
        s.views.focus = 0;
        // The query is set with no frame in between, so the Delete frame is the first to see which
        // rows it hides; with "alp" and selection {0, 1, 3}, Beta drops out and a.mp3 and d.mp3
        // remain.
        search(c.query);
        ui.key(GLFW_KEY_DELETE, frame);
        EXPECT_EQ(s.trash.pending_delete, c.want);
    }
}

// Focus starts on Beta; the frame after "alp" is set runs only handle_list_keys, and Beta leaves
// both the selection and the focus.
TEST_F(SelectTest, ASearchOrViewChangeDropsHiddenRowsFromTheSelection) {
    HeadlessUi ui;
    auto frame = [&] { handle_list_keys(s); };
    select({0, 1, 3}, 1);
    ui.frame(frame);
    search("alp");
    ui.frame(frame);
    EXPECT_EQ(s.views.selection, (std::set<std::string>{"/m/a.mp3", "/m/d.mp3"}));
    EXPECT_EQ(s.views.focus, -1) << "the hidden focus row is no longer selected";
    // Clearing the search does not bring the dropped rows back.
    search("");
    ui.frame(frame);
    EXPECT_EQ(s.views.selection.size(), 2u);
    // A playlist view drops what it does not hold.
    s.library.playlists.push_back(Playlist{"Mine", {"/m/d.mp3"}});
    s.views.view = View::Playlist;
    s.views.playlist_sel = 0;
    ui.frame(frame);
    // Only d.mp3 is in the playlist, so Alpha is dropped as well.
    EXPECT_EQ(s.views.selection, std::set<std::string>{"/m/d.mp3"});
    // Leaving for the device panel keeps the songs to send.
    s.views.view = View::Songs;
    select({0, 1}, 0);
    ui.frame(frame);
    // Switching to the device view does not count as hiding rows: the selection made in the songs
    // view and its focus stay.
    s.views.view = View::Device;
    ui.frame(frame);
    EXPECT_EQ(s.views.selection.size(), 2u);
    EXPECT_EQ(s.views.focus, 0);
}

// Twenty tracks titled "Extra n" fill the table so that a point 200 pixels down the content window
// falls on one of them; "extra" matches those twenty and none of the first four.
TEST_F(SelectTest, TheFirstClickAfterTypingInTheSearchSelectsTheRow) {
    HeadlessUi ui;
    apply_music_theme();
    for (int i = 0; i < 20; ++i)
        s.library.tracks.push_back(
            views_track("/m/x" + std::to_string(i) + ".mp3", "Extra " + std::to_string(i), "Eve", "Five"));
    auto draw = [&] {
        handle_list_keys(s);
        draw_sidebar(s);
        ImGui::SameLine(0, 0);
        draw_tracklist(s);
    };
    ui.frame(draw);
    ImGuiWindow* content = ui_window("Content");
    ASSERT_NE(content, nullptr);
    // A row well down the list (rows are 34 pixels apart, the 28-pixel
    // selectable under the pointer here).
    const ImVec2 row(500, content->Rect().Min.y + 200);
    ImGuiIO& io = ImGui::GetIO();
    for (bool rest_first : {true, false}) {
        SCOPED_TRACE(rest_first ? "the pointer rests on the row first" : "the pointer arrives with the press");
        // Both passes start alike: no focus, and an empty search made by ending the string at its
        // first byte.
        s.views.focus = -1;
        s.views.search[0] = 0;
        ui.click(ImVec2(100, 26), draw);  // the search field at the top of the sidebar
        ASSERT_TRUE(io.WantTextInput) << "the search field took the click";
        for (const char* c = "extra"; *c; ++c) {
            io.AddInputCharacter((unsigned)*c);
            ui.frame(draw);
        }
        ASSERT_EQ(s.views.table_rows.size(), 20u);
        // Typing alone selects nothing, so any focus after the click comes from the click.
        ASSERT_EQ(s.views.focus, -1);
        if (rest_first) {
            ui.click(row, draw);
        } else {
            // Here the pointer moves and presses in the same frame, with no frame of hovering
            // before it, then releases in the next.
            io.MousePos = row;
            io.MouseDown[0] = true;
            ui.frame(draw);
            io.MouseDown[0] = false;
            ui.frame(draw);
        }
        int32_t picked = s.views.focus;
        ASSERT_GE(picked, 0) << "the first click on a row selects it";
        // rfind with position 0 tests only whether the title starts with "Extra".
        EXPECT_EQ(s.library.tracks[size_t(picked)].title.rfind("Extra", 0), 0u) << "a row the search shows";
        ui.frame(draw);
        EXPECT_FALSE(io.WantTextInput) << "the click ended the typing";
    }
}

}  // namespace
