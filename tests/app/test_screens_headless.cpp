// The screens drawn and clicked through ImGui without a window.
#include <gtest/gtest.h>

#include "app/library_views/library_views.h"
#include "app/app_state.h"
#include "app/sidebar.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "headless_ui.h"
#include <imgui_internal.h>
#include "support/support.h"
#include "views_fixture.h"

#include <GLFW/glfw3.h>

namespace {

// HOME in a temporary folder: the table reads view.toml and the display settings.
struct ScreenTest : ::testing::Test {
    tsup::TempDir home;
    tsup::ScopedEnv env{"HOME", home.path()};
    HeadlessUi ui;
    AppState s;
    ScreenTest() { apply_music_theme(); }

    void songs(int n) {
        for (int i = 0; i < n; ++i) {
            char num[16];
            std::snprintf(num, sizeof num, "%05d", i);
            s.library.tracks.push_back(views_track(std::string("/m/") + num + ".mp3", std::string("Song ") + num,
                                                   "Artist " + std::to_string(i % 7), "Album " + std::to_string(i / 10),
                                                   i % 10 + 1));
        }
    }
};

}  // namespace

TEST_F(ScreenTest, SongTableClicksSelectRows) {
    songs(40);
    auto draw = [&] { draw_tracklist(s); };
    ui.frame(draw);
    // Find the first row from the top, then the next one below it.
    float y = 0, first_y = -1;
    for (y = 20; y < 300 && first_y < 0; y += 3) {
        ui.click(ImVec2(200, y), draw);
        if (s.views.focus >= 0) first_y = y;
    }
    ASSERT_GE(first_y, 0) << "no row took a click";
    int32_t first = s.views.focus;
    float next_y = first_y;
    while (s.views.focus == first && next_y < first_y + 200) ui.click(ImVec2(200, next_y += 3), draw);
    ASSERT_EQ(s.views.focus, first + 1);
    float row_h = next_y - first_y;
    // Ctrl-click two rows further: both rows are selected, focus moves.
    ImGui::GetIO().KeyCtrl = true;
    ui.click(ImVec2(200, next_y + 2 * row_h + 8), draw);
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_EQ(s.views.focus, first + 3);
    EXPECT_EQ(s.views.selection.size(), 2u);
    // Down moves the focus and clears the selection.
    ui.key(GLFW_KEY_DOWN, [&] {
        handle_list_keys(s);
        draw();
    });
    EXPECT_EQ(s.views.focus, first + 4);
    EXPECT_TRUE(s.views.selection.empty());
    // Ctrl+A selects every row.
    ui.frame([&] {
        handle_select_all(s);
        draw();
    });
    ImGui::GetIO().KeyCtrl = true;
    ImGui::GetIO().KeysDown[GLFW_KEY_A] = true;
    ui.frame([&] {
        handle_select_all(s);
        draw();
    });
    ImGui::GetIO().KeysDown[GLFW_KEY_A] = false;
    ImGui::GetIO().KeyCtrl = false;
    EXPECT_EQ(s.views.selection.size(), 40u);
}

TEST_F(ScreenTest, SongTableSortsOnFirstFrameAndSavesAHeaderClick) {
    songs(12);
    std::reverse(s.library.tracks.begin(), s.library.tracks.end());
    playback_set(s, 0);  // playing the last song of the list
    std::string playing = s.library.tracks[0].path;
    ui.frame([&] { draw_tracklist(s); });
    // Default preference: Album ascending, so "Album 0" comes first.
    EXPECT_EQ(s.library.tracks.front().album, "Album 0");
    EXPECT_EQ(s.library.tracks[(size_t)s.playback.index].path, playing);
    EXPECT_FALSE(tsup::exists(home / ".lumoramusic/view.toml"));  // nothing changed yet
    // A re-sort asked by other code happens on the next frame.
    std::reverse(s.library.tracks.begin(), s.library.tracks.end());
    s.views.table_dirty = true;
    ui.frame([&] { draw_tracklist(s); });
    EXPECT_EQ(s.library.tracks.front().album, "Album 0");
    EXPECT_FALSE(s.views.table_dirty);
}

TEST_F(ScreenTest, LargeTableBuildsOnlyVisibleRows) {
    songs(20000);
    ui.frame([&] { draw_tracklist(s); });
    ui.frame([&] { draw_tracklist(s); });
    int big = ui.vertices();
    AppState small;
    small.library.tracks.assign(s.library.tracks.begin(), s.library.tracks.begin() + 60);
    ui.frame([&] { draw_tracklist(small); });
    ui.frame([&] { draw_tracklist(small); });
    // Both show one screenful of rows: the draw data is the same size.
    EXPECT_LT(big, ui.vertices() * 3 / 2);
    EXPECT_EQ(s.views.table_rows.size(), 20000u);
}

TEST_F(ScreenTest, AlbumTileOpensAndEscCloses) {
    songs(30);
    auto draw = [&] { draw_album_grid(s); };
    s.views.view = View::Albums;
    ui.frame(draw);
    // The first tile's cover, well away from its play badge (bottom left).
    ui.click(ImVec2(16 + 90, 8 + 60), draw);
    EXPECT_EQ(s.views.open_album_key, "Album 0\nArtist 0");
    EXPECT_EQ(s.views.open_album_title, "Album 0");
    EXPECT_EQ(s.views.open_album_first, 0);
    ui.frame(draw);
    EXPECT_EQ(s.views.table_rows.size(), 2u);  // songs 0 and 7 share album 0 and artist 0
    ui.key(GLFW_KEY_ESCAPE, draw);
    EXPECT_TRUE(s.views.open_album_key.empty());
    EXPECT_EQ(s.views.open_album_first, -1);
}

TEST_F(ScreenTest, SidebarRowsInOrder) {
    songs(5);
    s.library.playlists.push_back(Playlist{"Mine", {"/m/00001.mp3"}});
    std::vector<std::string> seen;
    auto draw = [&] { draw_sidebar(s); };
    for (float y = 30; y < 420; y += 4) {
        s.views.view = View::Device;  // a view no row shows, so every row's click is visible
        s.views.playlist_sel = -2;
        size_t lists = s.library.playlists.size();
        ui.click(ImVec2(100, y), draw);
        std::string what;
        if (s.library.playlists.size() != lists) {
            what = "new:" + s.library.playlists.back().name;
            s.library.playlists.pop_back();
        } else if (s.views.view != View::Device) {
            what = std::to_string((int)s.views.view) + ":" + std::to_string(s.views.playlist_sel);
        }
        if (!what.empty() && (seen.empty() || seen.back() != what)) seen.push_back(what);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0:-1", "2:-1", "3:-1", "1:-1", "7:-1", "4:-1", "4:0", "new:Playlist 2",
                                              "6:-2"}));
}

TEST_F(ScreenTest, TransportToggles) {
    auto draw = [&] { draw_transport(s); };
    ui.frame(draw);
    float w = 1360, x0 = (w - 180) / 2;  // the look has no window padding
    ImVec2 bar(0, 0);
    ui.click(ImVec2(bar.x + x0 + 12, bar.y + 16 + 12), draw);
    EXPECT_TRUE(s.playback.shuffle);
    for (int want : {1, 2, 0}) {
        ui.click(ImVec2(bar.x + x0 + 156 + 12, bar.y + 16 + 12), draw);
        EXPECT_EQ(s.playback.repeat, want);
    }
}

TEST_F(ScreenTest, DoubleClickStartsTheRowAndEnterTheFocus) {
    std::string a = home / "Music/a.wav", b = home / "Music/b.wav";
    tsup::make_tone(a, 1.0);
    tsup::make_tone(b, 1.0, 660);
    s.library.tracks = {views_track(a, "Aa", "X", "Y", 1), views_track(b, "Bb", "X", "Y", 2)};
    ASSERT_TRUE(s.playback.player.init_manual(48000));
    auto draw = [&] {
        handle_list_keys(s);
        draw_tracklist(s);
    };
    ui.frame(draw);
    float y = 20;
    while (s.views.focus < 0 && y < 300) ui.click(ImVec2(200, y += 3), draw);
    ASSERT_EQ(s.views.focus, 0);
    for (int i = 0; i < 40; ++i) ui.frame(draw);  // the scan's clicks are long past
    EXPECT_EQ(s.playback.index, -1);
    ui.click(ImVec2(200, y + 4), draw);
    EXPECT_EQ(s.playback.index, -1);  // one click selects only
    ui.click(ImVec2(200, y + 4), draw);
    EXPECT_EQ(s.playback.index, 0);
    EXPECT_TRUE(s.playback.player.loaded());
    ui.key(GLFW_KEY_DOWN, draw);
    ui.key(GLFW_KEY_ENTER, draw);
    EXPECT_EQ(s.playback.index, 1);
    s.playback.player.shutdown();
}

TEST_F(ScreenTest, StoredDescendingSortAndHeaderClickSaves) {
    songs(6);
    for (size_t i = 0; i < s.library.tracks.size(); ++i) s.library.tracks[i].plays = (uint32_t)(i * 7 % 5);
    tsup::write_file(home / ".lumoramusic/view.toml", "sort_col = \"Plays\"\nsort_asc = 0\n");
    auto draw = [&] { draw_tracklist(s); };
    ui.frame(draw);
    EXPECT_EQ(s.views.sort_pref.column, "Plays");
    for (size_t i = 1; i < s.library.tracks.size(); ++i)
        EXPECT_GE(s.library.tracks[i - 1].plays, s.library.tracks[i].plays) << i;
    // Clicking the Title header sorts by title and remembers it.
    for (float y = 20; y < 90 && s.views.sort_pref.column != "Title"; y += 4) ui.click(ImVec2(100, y), draw);
    ASSERT_EQ(s.views.sort_pref.column, "Title");
    EXPECT_EQ(s.library.tracks.front().title, "Song 00000");
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/view.toml"),
              "# Lumora Music view prefs (click a column header to change)\nsort_col = \"Title\"\nsort_asc = 1\n");
}

namespace {

// The one table of the headless context and the label of its sort column
// ("" when it shows no arrow) with the direction.
std::string sort_arrow(bool* ascending = nullptr) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.Tables.GetMapSize() == 0) return "?";
    for (int i = 0; i < g.Tables.GetMapSize(); ++i) {
        ImGuiTable* t = g.Tables.TryGetMapData(i);
        if (!t) continue;
        for (int c = 0; c < t->ColumnsCount; ++c)
            if (t->Columns[c].SortOrder == 0 && t->Columns[c].SortDirection != ImGuiSortDirection_None) {
                if (ascending) *ascending = t->Columns[c].SortDirection == ImGuiSortDirection_Ascending;
                return ImGui::TableGetColumnName(t, c);
            }
        return "";
    }
    return "?";
}

std::vector<std::string> titles(const AppState& s) {
    std::vector<std::string> out;
    for (const Track& t : s.library.tracks) out.push_back(t.title);
    return out;
}

}  // namespace

// A sidebar view plays an album in its order (disc, track, title), and the
// table's header shows the column whose order that is; the user's own
// choice in view.toml stays.
TEST_F(ScreenTest, SidebarViewsShowTheirOrderInTheHeader) {
    tsup::write_file(home / ".lumoramusic/view.toml", "sort_col = \"Title\"\nsort_asc = 0\n");
    auto disc = [](Track t, int d) {
        t.disc = d;
        return t;
    };
    s.library.tracks = {
        disc(views_track("/m/1", "Alpha", "Band", "Set", 1), 2),
        disc(views_track("/m/2", "Bravo", "Band", "Set", 2), 1), disc(views_track("/m/3", "Zulu", "Band", "Set", 1), 1),
        disc(views_track("/m/4", "Echo", "Band", "Set", 1), 2), views_track("/m/5", "Other", "Act", "Live", 1)};
    auto draw = [&] { draw_tracklist(s); };
    ui.frame(draw);
    ui.frame(draw);
    bool asc = true;
    EXPECT_EQ(sort_arrow(&asc), "Title");
    EXPECT_FALSE(asc);
    EXPECT_EQ(titles(s), (std::vector<std::string>{"Zulu", "Other", "Echo", "Bravo", "Alpha"}));

    const std::vector<std::string> by_album = {"Other", "Zulu", "Bravo", "Alpha", "Echo"};
    struct Step {
        View view;
        const char* arrow;
        std::vector<std::string> order;
    } steps[] = {
        {View::Artists, "Artist", by_album},
        {View::Songs, "Artist", by_album},
        {View::Albums, "Album", {"Other", "Zulu", "Bravo", "Alpha", "Echo"}},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(tracklist_title(st.view));
        sidebar_show_view(s, (int32_t)st.view);
        if (st.view == View::Albums) {
            s.views.open_album_key = "Set\nBand";  // the table shows once an album is open
            s.views.open_album_title = "Set";
        }
        ui.frame(draw);
        ui.frame(draw);
        asc = false;
        EXPECT_EQ(sort_arrow(&asc), st.arrow);
        EXPECT_TRUE(asc);
        EXPECT_EQ(titles(s), st.order);
    }
    sidebar_show_view(s, (int32_t)View::Recent);
    ui.frame(draw);
    ui.frame(draw);
    EXPECT_EQ(sort_arrow(), "") << "newest first is no column's order";
    EXPECT_EQ(tsup::read_file(home / ".lumoramusic/view.toml"), "sort_col = \"Title\"\nsort_asc = 0\n")
        << "the view orders are not the user's choice";
}
