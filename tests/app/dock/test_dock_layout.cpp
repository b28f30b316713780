// The dock's and the bar grid's layout numbers: row heights, columns, which
// rows follow the current bar, the rows that fit, splitter gestures and the
// whole dock's height.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/dock/dock.h"

namespace {

TEST(BarGridLayout, RowHeightAddsBeatsAndLyricsRows) {
    struct Case {
        float scale;
        bool beats, lyrics_on, lyrics_loaded;
        float want;
    } cases[] = {
        {1.0f, true, true, false, 72},   // 24 + 24 + 16 + 8
        {1.0f, true, true, true, 88},    // lyrics under bars only when loaded
        {1.0f, false, false, true, 56},  // lyrics switched off
        {2.0f, false, true, true, 96},  {0.6f, true, false, false, 62.4f},
    };
    for (const Case& c : cases) {
        ChordSettings cs;
        cs.scale = c.scale;
        cs.beats = c.beats;
        cs.lyrics = c.lyrics_on;
        EXPECT_FLOAT_EQ(sheet_row_h_for(cs, c.lyrics_loaded), c.want) << c.scale << c.beats << c.lyrics_on;
    }
}

TEST(BarGridLayout, ColumnsFitTheWidthOrFollowTheSetting) {
    struct Case {
        int per_row;
        float bar_w, scale, width;
        int cols;
        float cell_w;
    } cases[] = {
        {0, 150, 1.0f, 700, 4, 169},  // (668 + 8) / 4
        {0, 150, 1.0f, 1159, 7, (1127 + 8) / 7.0f},
        {0, 150, 0.3f, 700, 7, 676 / 7.0f},  // scale counts as at least 0.6
        {0, 400, 1.0f, 300, 1, 276},         // never fewer than one column
        {5, 150, 1.0f, 700, 5, 676 / 5.0f},
    };
    for (const Case& c : cases) {
        ChordSettings cs;
        cs.bars_per_row = c.per_row;
        cs.bar_w = c.bar_w;
        cs.scale = c.scale;
        SheetLayout L = sheet_layout_for(cs, ImVec2(0, 0), c.width, 72, -1, 100, 3);
        EXPECT_EQ(L.cols, c.cols) << c.width << " " << c.scale;
        EXPECT_FLOAT_EQ(L.cell_w, c.cell_w) << c.width;
        EXPECT_FLOAT_EQ(L.cell_h, 80);
    }
}

TEST(BarGridLayout, FirstRowFollowsTheCurrentBar) {
    struct Case {
        int r, v, n, follow, want;
    } cases[] = {
        {3, 3, 6, 1, 3},  // page turn: bar 13 of a 4-column grid shows rows 3..5
        {4, 3, 9, 1, 3},  {5, 3, 9, 1, 3},  {6, 3, 9, 1, 6}, {3, 3, 10, 0, 2},  // keep the row above
        {0, 3, 10, 0, 0}, {3, 1, 10, 0, 3},                                     // one row: no row above
        {3, 3, 10, 2, 3},                                                       // current on top
        {9, 3, 10, 2, 7},                   // clamped so the last rows fill the grid
        {9, 3, 10, 0, 7}, {2, 5, 3, 2, 0},  // fewer rows than fit
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet_first_row(c.r, c.v, c.n, c.follow), c.want)
            << "r " << c.r << " v " << c.v << " n " << c.n << " follow " << c.follow;
}

TEST(BarGridLayout, CellsOfVisibleRowsOnly) {
    ChordSettings cs;
    cs.follow = 1;
    // 4 columns, 3 rows, current bar index 12 (bar number 13, row 3): rows 3..5.
    SheetLayout L = sheet_layout_for(cs, ImVec2(100, 500), 700, 72, 12, 30, 3);
    ASSERT_EQ(L.cols, 4);
    EXPECT_EQ(L.first_row, 3);
    ImVec2 p0, p1;
    EXPECT_FALSE(sheet_cell_rect(L, 11, p0, p1));
    EXPECT_FALSE(sheet_cell_rect(L, 24, p0, p1));
    EXPECT_FALSE(sheet_cell_rect(L, -1, p0, p1));
    ASSERT_TRUE(sheet_cell_rect(L, 18, p0, p1));  // row 4, column 2
    EXPECT_FLOAT_EQ(p0.x, 100 + 16 + 2 * 169);
    EXPECT_FLOAT_EQ(p0.y, 500 + 12 + 80);
    EXPECT_FLOAT_EQ(p1.x - p0.x, 161);
    EXPECT_FLOAT_EQ(p1.y - p0.y, 72);
    // Without a current bar the grid starts at the top.
    EXPECT_EQ(sheet_layout_for(cs, ImVec2(0, 0), 700, 72, -1, 30, 3).first_row, 0);
}

TEST(BarGridLayout, HeldChordsByTheRepeatSetting) {
    // 0 nothing, 1 the name, 2 the name faded, 3 "%".
    struct Case {
        bool row_start, held, current;
        int repeat, want;
    } cases[] = {
        {false, false, false, 2, 1},  // a chord change is always written
        {false, true, true, 2, 1},    // the sounding chord in the current bar too
        {true, true, false, 2, 2},    // a row start writes the held chord out, faded
        {true, true, false, 0, 2},   {false, true, false, 0, 1}, {false, true, false, 1, 3},
        {false, true, false, 2, 0},  {false, true, false, 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sheet_slot_shows(c.row_start, c.held, c.current, c.repeat), c.want)
            << c.row_start << c.held << c.current << " repeat " << c.repeat;
}

TEST(DockLayout, RowsFitLeaveRoomForTheSongList) {
    // avail 900, transport 96, toolbar 44, splitter 8: each 80-px row must
    // leave 160 + 16 px beside the rest of the dock.
    auto fit = [](int setting, float avail, float lane) {
        const float row = 72, panel = setting * (row + 8) - 8 + 24;
        const float band = 44 + panel + 8 + lane;
        return dock_rows_fit_n(setting, panel, 96, band, avail, row);
    };
    EXPECT_EQ(fit(3, 900, 0), 3);
    EXPECT_EQ(fit(8, 900, 0), 7);   // (900 - 96 - 52 - 176) / 80 = 7.2
    EXPECT_EQ(fit(8, 900, 48), 6);  // the lane takes its share
    EXPECT_EQ(fit(3, 500, 0), 2);   // (500 - 324) / 80 = 2.2
    EXPECT_EQ(fit(3, 300, 0), 1);   // never fewer than one row
    EXPECT_EQ(fit(1, 2000, 0), 1);  // never more than the setting
}

TEST(DockLayout, SplitterGestures) {
    struct Case {
        int setting, shown, steps;
        bool dbl;
        int want;
    } cases[] = {
        {5, 5, 0, true, 3},                         // double-click: back to 3
        {2, 2, 0, true, 3},   {8, 6, 1, false, 7},  // a drag counts from the rows on screen
        {3, 3, -1, false, 2}, {1, 1, -4, false, 1}, {7, 7, 5, false, 8}, {4, 4, 0, false, 4},  // nothing happened
    };
    for (const Case& c : cases)
        EXPECT_EQ(dock_splitter_rows(c.setting, c.shown, c.steps, c.dbl), c.want)
            << c.setting << " " << c.shown << " " << c.steps << " " << c.dbl;
}

// A state whose song has a loaded sheet with bars.
struct DockState {
    AppState s;
    DockState() {
        s.display.loaded = true;
        Track t;
        t.path = "/music/a.mp3";
        s.library.tracks.push_back(t);
        playback_set(s, 0);
        s.chord_ui.loaded = true;
        s.chord_ui.sheet.bpm = 120;
        s.chord_ui.sheet.chords = {{0.0f, "C"}, {2.0f, "G"}};
        s.chord_ui.bars = sheet_bars(s.chord_ui.sheet, 8.0f);
        s.display_ui.dock_rows = 3;
    }
};

TEST(DockLayout, DockHeightAddsItsParts) {
    DockState d;
    AppState& s = d.s;
    // Toolbar 44, grid 3 x 80 - 8 + 24 = 256, its splitter 8.
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 256 + 8);
    s.display.settings.show_lane = true;
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 256 + 8 + 48);
    s.display.settings.show_sheet = false;
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 48);
    // The lane stands in for missing lyrics when only the inline view is on.
    s.display.settings.show_lane = false;
    s.display.settings.show_inline = true;
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 48);
    // A song whose chords are not there (yet) keeps their room, so the song
    // list does not jump when they come.
    s.chord_ui.loaded = false;
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 48);
    s.display.settings.show_inline = false;
    s.display.settings.show_sheet = true;
    EXPECT_FLOAT_EQ(dock_h(s), 44 + 256 + 8);
    playback_set(s, -1);
    EXPECT_FLOAT_EQ(dock_h(s), 0);
}

TEST(DockLayout, LyricBandsJoinTheDock) {
    DockState d;
    AppState& s = d.s;
    s.lyrics.lines = {{1.0f, "Hello"}};
    s.lyrics.loaded = true;
    // lyr_size 28, lyr_ctx 2: 36.4 + 2 * 2 * (15.4 * 1.5) + 32.
    EXPECT_FLOAT_EQ(lyric_band_h(s), 36.4f + 92.4f + 32);
    const float grid = 3 * (88 + 8) - 8 + 24;  // rows grow by the lyric line under bars
    EXPECT_FLOAT_EQ(dock_h(s), lyric_band_h(s) + 44 + grid + 8 + 8);
    // With chord rows over the lyrics the band is compact and has no splitter.
    s.display.settings.show_inline = true;
    EXPECT_EQ(chord_inline_rows(s), 2);
    EXPECT_FLOAT_EQ(dock_h(s), 112 + 32 + 44 + grid + 8);
    s.display.settings.inline_lines = 5;
    EXPECT_EQ(chord_inline_rows(s), 5);
}

TEST(ChordToolbar, StatusOfASongWithoutChords) {
    DockState d;
    AppState& s = d.s;
    s.chord_ui.loaded = false;
    struct Case {
        int state;
        const char* detected;  // song of the last detection
        const char* text;
    } cases[] = {
        {kDetectIdle, "", "Chords: none yet"},
        {kDetectRunning, "/music/a.mp3", "Chords: detecting..."},
        {kDetectRunning, "/music/other.mp3", "Chords: detecting..."},  // this one waits its turn
        {kDetectNothing, "/music/a.mp3", "Chords: none found in this song"},
        {kDetectNothing, "/music/other.mp3", "Chords: none yet"},
        {kDetectUnsaved, "/music/a.mp3", "Chords: found, but they could not be saved beside the song"},
        {kDetectUnsaved, "/music/other.mp3", "Chords: none yet"},
    };
    for (const Case& c : cases) {
        s.chord_ui.detect_state->store(c.state);
        s.chord_ui.detect_path = c.detected;
        EXPECT_EQ(chord_toolbar_status(s), c.text) << c.state << " " << c.detected;
    }
}

TEST(ChordCard, Countdown) {
    struct Case {
        float bpm;
        int meter;
        float secs;
        const char* text;
        bool soon;
    } cases[] = {
        {120, 4, 1.0f, "in 2", false},      {120, 4, 0.9f, "in 2", false},
        {120, 4, 0.5f, "in 1", true},       {120, 4, 4.0f, "in 8", false},  // 2 x meter beats still count in beats
        {120, 4, 4.1f, "in 3 bars", false},                                 // 9 beats
        {120, 3, 6.0f, "in 4 bars", false},                                 // 12 beats of 3
        {0, 4, 3.25f, "in 3.2s", false},    {0, 4, 0.5f, "in 0.5s", true},
    };
    for (const Case& c : cases) {
        bool soon = !c.soon;
        EXPECT_EQ(chord_countdown(c.bpm, c.meter, c.secs, soon), c.text) << c.secs;
        EXPECT_EQ(soon, c.soon) << c.secs;
    }
}

TEST(ChordCard, ShiftLine) {
    EXPECT_EQ(chord_shift_text(0, 0), "");
    EXPECT_EQ(chord_shift_text(2, 0), "+2 semitones");
    EXPECT_EQ(chord_shift_text(-3, 0), "-3 semitones");
    EXPECT_EQ(chord_shift_text(0, 4), "capo 4");
    EXPECT_EQ(chord_shift_text(-1, 2), "-1  capo 2");
}

}  // namespace
