// The In/Out mark of the song table: drawn in the row of a song with saved
// points (or live ones, for the playing song) and in no other row, with
// the points as its tooltip.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../headless_ui.h"
#include "../views_fixture.h"
#include "app/app_state.h"
#include "app/library_views/library_views.h"
#include "app/look/look.h"
#include "support/points_support.h"

namespace {

// The y of every drawn vertex in the accent colour, in the last frame.
std::vector<float> accent_ys() {
    std::vector<float> ys;
    ImDrawData* d = ImGui::GetDrawData();
    for (int n = 0; d && n < d->CmdListsCount; ++n)
        for (const ImDrawVert& v : d->CmdLists[n]->VtxBuffer)
            if (v.col == kAccent) ys.push_back(v.pos.y);
    return ys;
}

// Groups of marks a row apart: their centres.
std::vector<float> marks(std::vector<float> ys) {
    std::sort(ys.begin(), ys.end());
    std::vector<float> out;
    size_t from = 0;
    for (size_t i = 1; i <= ys.size(); ++i)
        if (i == ys.size() || ys[i] - ys[i - 1] > 12.0f) {
            out.push_back((ys[from] + ys[i - 1]) / 2);
            from = i;
        }
    return out;
}

struct PointsMark : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    HeadlessUi ui;
    PointsMark() {
        apply_music_theme();
        // Albums "1" to "4" keep the rows in this order.
        s.library.tracks = {views_track("/m/a.mp3", "Alpha", "A", "1"), views_track("/m/b.mp3", "Beta", "B", "2"),
                            views_track("/m/c.mp3", "Gamma", "C", "3"), views_track("/m/d.mp3", "Delta", "D", "4")};
        for (Track& t : s.library.tracks) t.duration = 200;
        s.io.store["/m/a.mp3"] = IoSaved{12.0f, 185.0f};
        s.io.store["/m/c.mp3"] = IoSaved{-1.0f, 150.0f};
        s.io.store["/m/d.mp3"] = IoSaved{-1.0f, -1.0f};  // an entry with both points cleared
    }
    void draw() {
        ui.frame([&] { draw_tracklist(s); });
    }
};

TEST_F(PointsMark, OnlyRowsOfSongsWithPointsAreMarked) {
    draw();
    draw();  // the sort settles on the first frame
    std::vector<float> found = marks(accent_ys());
    ASSERT_EQ(found.size(), 2u) << "Alpha and Gamma only";
    // Gamma is two rows below Alpha: Beta between them has no mark.
    const float pitch = (found[1] - found[0]) / 2;
    EXPECT_GT(pitch, 20.0f);
    EXPECT_LT(pitch, 60.0f);

    // Without any points nothing in the table is drawn in the accent.
    s.io.store.clear();
    draw();
    EXPECT_TRUE(accent_ys().empty());

    // The playing song's live points count before they reach the store.
    s.io.path = "/m/b.mp3";
    s.io_in = 3.0f;
    s.io_out = -1.0f;
    draw();
    EXPECT_EQ(marks(accent_ys()).size(), 1u);
}

TEST_F(PointsMark, TheTooltipNamesThePoints) {
    EXPECT_EQ(track_points_tip(12.0f, 185.0f), "In 0:12 \xE2\x80\x93 Out 3:05");
    EXPECT_EQ(track_points_tip(-1.0f, 150.0f), "Out 2:30");
    EXPECT_EQ(track_points_tip(0.0f, -1.0f), "In 0:00");
    float in = 0, out = 0;
    EXPECT_TRUE(track_row_points(s, s.library.tracks[0], in, out));
    EXPECT_FALSE(track_row_points(s, s.library.tracks[1], in, out));
    EXPECT_FALSE(track_row_points(s, s.library.tracks[3], in, out));

    // Hovering the mark opens a tooltip; hovering beside it does not.
    draw();
    draw();
    std::vector<float> found = marks(accent_ys());
    ASSERT_FALSE(found.empty());
    float x0 = 1e9f, x1 = -1e9f;
    ImDrawData* d = ImGui::GetDrawData();
    for (int n = 0; n < d->CmdListsCount; ++n)
        for (const ImDrawVert& v : d->CmdLists[n]->VtxBuffer)
            if (v.col == kAccent && std::abs(v.pos.y - found[0]) < 8)
                x0 = std::min(x0, v.pos.x), x1 = std::max(x1, v.pos.x);
    auto tooltip_open = [&](ImVec2 at) {
        ui.mouse(at);
        draw();
        draw();
        ImGuiWindow* w = ImGui::FindWindowByName("##Tooltip_00");
        return w && w->Active;
    };
    EXPECT_TRUE(tooltip_open(ImVec2((x0 + x1) / 2, found[0])));
    EXPECT_FALSE(tooltip_open(ImVec2(x1 + 40, found[0])));
}

}  // namespace
