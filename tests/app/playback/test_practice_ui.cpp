// Practice in the player without a window: the keys change the playing
// song's speed and transpose, keep them in practice.toml as undoable steps,
// and the chord names follow the transpose; the Mix popover turns parts
// down or up the same way.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "app/app_state.h"
#include "core/history_locked.h"
#include "app/chord_views/chord_views.h"
#include "app/devices/devices.h"
#include "app/playback/playback.h"
#include "app/look/look.h"
#include "core/history.h"
#include "core/points.h"
#include "app/headless_ui.h"
#include "app/ui_find.h"
#include "support/app_support.h"
#include "support/points_support.h"

namespace {

constexpr int kRate = 8000;

struct PracticeUiTest : ::testing::Test {
    tsup::StateHome home;
    HeadlessUi ui;
    AppState s;
    std::string song = home.dir / "a.wav";

    void SetUp() override {
        apply_music_theme();
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        tsup::write_wav_const(song, kRate * 20, kRate, 0.25);
        Track t;
        t.path = song;
        t.title = "Take";
        t.duration = 20;
        s.library.tracks.push_back(t);
        s.library.catalog_path = default_catalog();
        ASSERT_EQ(track_start(s, 0, 0), 0);
        frame();
    }
    void draw() {
        practice_tick(s);
        handle_practice_keys(s);
        ImGui::Dummy(ImVec2(1, 700));  // the bar sits at the bottom, as in the player
        draw_transport(s);
    }
    void frame() {
        ui.frame([&] { draw(); });
    }
    void key(int k, bool shift = false) {
        ui.key(
            k, [&] { draw(); }, false, shift);
    }
    // What practice.toml holds once the changes filed so far are written.
    PracticeSet stored() {
        practice_saves_wait(*s.practice.saves);
        return practice_of(practice_load(practice_file()), song);
    }
};

TEST_F(PracticeUiTest, KeysChangeSpeedAndTransposeAndKeepThem) {
    struct Step {
        int key;
        bool shift;
        PracticeSet want;
    };
    const Step steps[] = {
        {GLFW_KEY_MINUS, false, {95, 0}}, {GLFW_KEY_MINUS, false, {90, 0}}, {GLFW_KEY_EQUAL, true, {90, 1}},
        {GLFW_KEY_MINUS, true, {90, 0}},  {GLFW_KEY_MINUS, true, {90, -1}}, {GLFW_KEY_0, false, {100, 0}},
    };
    for (const Step& st : steps) {
        key(st.key, st.shift);
        EXPECT_EQ(stored(), st.want);
        EXPECT_EQ(s.playback.player.speed_pct(), st.want.speed_pct);
        EXPECT_EQ(s.playback.player.semitones(), st.want.semitones);
    }
    // Each change was a step of the shared history: undo gives back the
    // one before, and the player takes it from the file.
    EXPECT_EQ(hist_undo(), "Speed 100%");
    frame();
    EXPECT_EQ(s.playback.player.speed_pct(), 90);
    EXPECT_EQ(s.playback.player.semitones(), -1);
}

// The frame never waits for practice.toml or the history: the change is
// heard at once and written by a worker once the lock is free; a lock that
// stays taken ends in a said failure, the change still heard.
TEST_F(PracticeUiTest, ChangesAreHeardAtOnceAndWrittenOffTheFrame) {
    {
        HistLock held;  // another program is saving
        const auto t0 = std::chrono::steady_clock::now();
        key(GLFW_KEY_MINUS);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
        EXPECT_EQ(s.playback.player.speed_pct(), 95);
        EXPECT_EQ(practice_of(practice_load(practice_file()), song).speed_pct, 100) << "not written under the lock";
        frame();
        EXPECT_EQ(s.playback.player.speed_pct(), 95) << "a pending change is not undone by a reread";
    }
    EXPECT_EQ(stored().speed_pct, 95);
    frame();
    EXPECT_EQ(s.practice.message, "");

    HistLock forever;
    key(GLFW_KEY_MINUS);
    practice_saves_wait(*s.practice.saves);  // gives up after a few seconds
    frame();
    EXPECT_NE(s.practice.message.find("Practice not saved"), std::string::npos) << s.practice.message;
    EXPECT_EQ(s.playback.player.speed_pct(), 90);
    EXPECT_EQ(practice_of(practice_load(practice_file()), song).speed_pct, 95);
}

TEST_F(PracticeUiTest, SpeedStopsAtItsLimits) {
    for (int i = 0; i < 14; ++i) key(GLFW_KEY_MINUS);
    EXPECT_EQ(stored().speed_pct, 50);
    for (int i = 0; i < 25; ++i) key(GLFW_KEY_EQUAL);
    EXPECT_EQ(stored().speed_pct, 150);
}

TEST_F(PracticeUiTest, CountInAndClickKeysToggle) {
    key(GLFW_KEY_K);
    key(GLFW_KEY_M);
    EXPECT_TRUE(s.practice.count_in);
    EXPECT_TRUE(s.practice.click);
    key(GLFW_KEY_K);
    EXPECT_FALSE(s.practice.count_in);
}

TEST_F(PracticeUiTest, ChordNamesFollowTheTranspose) {
    s.chord_ui.sheet.key = "C";
    s.display.settings.capo = 0;
    EXPECT_EQ(chord_label(s, "Am7"), "Am7");
    key(GLFW_KEY_EQUAL, true);
    key(GLFW_KEY_EQUAL, true);
    EXPECT_EQ(chord_label(s, "Am7"), "Bm7");
    s.display.settings.transpose = 1;  // the display setting adds on top
    EXPECT_EQ(chord_label(s, "G"), "Bb");
    s.display.settings.capo = 3;  // and the capo still applies
    EXPECT_EQ(chord_label(s, "G"), "G");
}

// Phone cuts carry each song's speed and key only when asked; songs sent
// uncut (no points) are never stretched.
TEST_F(PracticeUiTest, PhoneCutsBakeThePracticeWhenAsked) {
    key(GLFW_KEY_MINUS);
    key(GLFW_KEY_EQUAL, true);
    ASSERT_TRUE(io_store_save({{song, {2.0f, 10.0f}}}, io_store_file()));
    s.library.scan_root = home.dir / "Music";
    PhoneCut plain = app_phone_cuts(s, {song}).front();
    ASSERT_FALSE(plain.dir.empty());
    EXPECT_EQ(plain.speed_pct, 100);
    EXPECT_EQ(plain.semitones, 0);
    s.practice.phone_bake = true;
    PhoneCut baked = app_phone_cuts(s, {song}).front();
    EXPECT_EQ(baked.speed_pct, 95);
    EXPECT_EQ(baked.semitones, 1);
    EXPECT_NE(phone_cut_key(baked, 1, 2), phone_cut_key(plain, 1, 2));
}

TEST(PracticeMix, SliderPositionsSnapToTheDetents) {
    struct Case {
        float pos;
        int db;
    };
    const Case cases[] = {
        {-30.0f, kFocusOff}, {-25.0f, kFocusOff}, {-24.3f, -24}, {-20.4f, -20}, {-12.7f, -12}, {-11.3f, -12},
        {-11.0f, -11},       {-6.6f, -6},         {-5.3f, -6},   {-0.7f, 0},    {0.6f, 0},     {1.0f, 1},
        {2.3f, 3},           {3.7f, 3},           {4.6f, 5},     {5.3f, 6},     {6.0f, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(practice_mix_detent(c.pos), c.db) << c.pos;
    // Every level's own position comes back as that level (a slider that is
    // only clicked moves nothing).
    for (int db = kFocusMinDb; db <= kFocusMaxDb; ++db) EXPECT_EQ(practice_mix_detent(practice_mix_pos(db)), db);
    EXPECT_EQ(practice_mix_detent(practice_mix_pos(kFocusOff)), kFocusOff);
}

TEST(PracticeMix, StepsAreNamedAfterWhatChanged) {
    const PracticeSet plain;
    auto with = [](auto edit) {
        PracticeSet p;
        edit(p);
        return p;
    };
    struct Case {
        PracticeSet cur, want;
        const char* label;
    };
    const Case cases[] = {
        {plain, with([](PracticeSet& p) { p.lead_db = kFocusOff; }), "Lead off"},
        {plain, with([](PracticeSet& p) { p.bass_db = -6; }), "Bass -6 dB"},
        {plain, with([](PracticeSet& p) { p.drums_db = 3; }), "Drums +3 dB"},
        {with([](PracticeSet& p) { p.lead_db = -12; }), plain, "Lead 0 dB"},
        {plain, with([](PracticeSet& p) { p.channels = FocusChannels::mono; }), "Channels mono"},
        {plain, with([](PracticeSet& p) { p.channels = FocusChannels::left; }), "Channels left"},
        {plain, with([](PracticeSet& p) { p.speed_pct = 95; }), "Speed 95%"},
        {plain, with([](PracticeSet& p) { p.semitones = -2; }), "Transpose -2"},
    };
    for (const Case& c : cases) EXPECT_EQ(practice_change_label(c.cur, c.want), c.label);
}

// The Mix popover driven by the mouse, as a user would.
struct PracticeMixUi : PracticeUiTest {
    std::function<void()> drawer() {
        return [this] { draw(); };
    }
    ImGuiWindow* bar() { return ui_window("Transport"); }
    std::optional<ImVec2> find_in(ImGuiWindow* w, ImGuiID id) {
        return w ? ui_find(ui, drawer(), w, id) : std::nullopt;
    }
    // Opens the popover with the Mix button.
    ImGuiWindow* open_mix() {
        ImGuiWindow* b = bar();
        auto mix = find_in(b, b ? ui_item_id(b, "###mix") : 0);
        if (!mix) return nullptr;
        ui.click(*mix, drawer());
        frame();
        return ui_popup();
    }
    // The id of a widget of a part's row ("Lead", "##level").
    static ImGuiID row_id(ImGuiWindow* pop, const char* part, const char* label) {
        return ImHashStr(label, 0, ImHashStr(part, 0, pop->ID));
    }
    // Left and right ends of the hovered item around `p`, found by moving the
    // mouse along it.
    std::pair<float, float> span(ImVec2 p, ImGuiID id) {
        float lo = p.x, hi = p.x;
        auto over = [&](float x) {
            ui.mouse(ImVec2(x, p.y));
            frame();
            return ImGui::GetCurrentContext()->HoveredId == id;
        };
        while (over(lo - 1)) lo -= 1;
        while (over(hi + 1)) hi += 1;
        return {lo, hi + 1};
    }
    // Drags a level slider to the position standing for `pos` dB and lets go;
    // `during` runs while it is still held down.
    void drag_to(ImGuiWindow* pop, const char* part, float pos, const std::function<void()>& during = {}) {
        const ImGuiID id = row_id(pop, part, "##level");
        auto at = find_in(pop, id);
        ASSERT_TRUE(at) << part;
        auto [lo, hi] = span(*at, id);
        // Where the slider puts a value: its ends less the padding and half the grab.
        const float pad = 2.0f, grab = ImGui::GetStyle().GrabMinSize;
        const float min = lo + pad + grab / 2, usable = (hi - lo) - 2 * pad - grab;
        const float x = min + usable * (pos - kPracticeMixPosMin) / (float(kFocusMaxDb) - kPracticeMixPosMin);
        ImGuiIO& io = ImGui::GetIO();
        ui.mouse(*at);
        frame();
        io.MouseDown[0] = true;
        frame();
        for (int i = 1; i <= 4; ++i) {
            ui.mouse(ImVec2(at->x + (x - at->x) * float(i) / 4, at->y));
            frame();
        }
        if (during) during();
        io.MouseDown[0] = false;
        frame();
        frame();
    }
    void click_in(ImGuiWindow* pop, ImGuiID id) {
        auto at = find_in(pop, id);
        ASSERT_TRUE(at);
        ui.click(*at, drawer());
    }
};

TEST_F(PracticeMixUi, LeadOffIsHeardKeptOnceAndUndone) {
    ASSERT_EQ(ui_popup(), nullptr);
    ImGuiWindow* pop = open_mix();
    ASSERT_NE(pop, nullptr) << "the Mix button opens the popover";
    drag_to(pop, "Lead", -29.0f, [&] {
        // Heard while held; nothing is written until the slider is let go.
        EXPECT_EQ(s.playback.player.focus().lead, 0.0f);
        EXPECT_EQ(stored(), PracticeSet{});
    });
    EXPECT_EQ(s.playback.player.focus().lead, 0.0f);
    EXPECT_EQ(s.playback.player.focus().bass, 1.0f);
    PracticeSet off;
    off.lead_db = kFocusOff;
    EXPECT_EQ(stored(), off);
    frame();
    EXPECT_EQ(s.playback.player.focus().lead, 0.0f) << "the frame keeps what was kept";
    // One step for the whole drag: undo goes straight back to as recorded.
    EXPECT_EQ(hist_undo(), "Lead off");
    frame();
    EXPECT_EQ(s.playback.player.focus().lead, 1.0f);
    EXPECT_EQ(stored(), PracticeSet{});
    EXPECT_EQ(hist_redo(), "Lead off");
    frame();
    EXPECT_EQ(s.playback.player.focus().lead, 0.0f);
}

TEST_F(PracticeMixUi, SlidersSnapAndResetAndChannelsSwitch) {
    ImGuiWindow* pop = open_mix();
    ASSERT_NE(pop, nullptr);
    struct Case {
        const char* part;
        float aim;
        int PracticeSet::*level;
        int db;
    };
    const Case cases[] = {
        {"Bass", -6.5f, &PracticeSet::bass_db, -6},   {"Bass", -9.0f, &PracticeSet::bass_db, -9},
        {"Drums", 2.5f, &PracticeSet::drums_db, 3},   {"Drums", 6.0f, &PracticeSet::drums_db, 6},
        {"Lead", -12.5f, &PracticeSet::lead_db, -12}, {"Lead", -27.0f, &PracticeSet::lead_db, kFocusOff},
    };
    for (const Case& c : cases) {
        drag_to(pop, c.part, c.aim);
        EXPECT_EQ(stored().*c.level, c.db) << c.part << " aimed at " << c.aim;
    }
    EXPECT_EQ(s.playback.player.focus(), focus_mix_of(stored()));

    click_in(pop, row_id(pop, "Lead", "0 dB"));
    EXPECT_EQ(stored().lead_db, 0);
    EXPECT_EQ(s.playback.player.focus().lead, 1.0f);

    // A double-click on a slider puts it back to 0 dB.
    const ImGuiID drums = row_id(pop, "Drums", "##level");
    auto at = find_in(pop, drums);
    ASSERT_TRUE(at);
    ImGuiIO& io = ImGui::GetIO();
    ui.mouse(*at);
    for (int i = 0; i < 2; ++i) {
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    frame();
    EXPECT_EQ(stored().drums_db, 0);

    click_in(pop, ui_item_id(pop, "Mono"));
    EXPECT_EQ(stored().channels, FocusChannels::mono);
    EXPECT_EQ(s.playback.player.focus().channels, FocusChannels::mono);
    EXPECT_EQ(hist_undo(), "Channels mono");
    frame();
    EXPECT_EQ(s.playback.player.focus().channels, FocusChannels::stereo);
    // Speed and key were never touched by the mix.
    EXPECT_EQ(stored().speed_pct, 100);
    EXPECT_EQ(stored().semitones, 0);
}

// The 0 key puts speed and key back; the parts stay as the user set them.
TEST_F(PracticeMixUi, ResetKeyKeepsTheMix) {
    PracticeSet want;
    want.lead_db = kFocusOff;
    want.channels = FocusChannels::left;
    practice_mix_set(s, want);
    key(GLFW_KEY_MINUS);
    key(GLFW_KEY_EQUAL, true);
    key(GLFW_KEY_0);
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(s.playback.player.focus(), focus_mix_of(want));
}

// The Mix button sits inside the practice box: at every width the bar's
// items stay inside it and the popover stays on screen.
TEST(PracticeMixLayout, MixFitsTheBarAtEveryWidth) {
    struct Case {
        float width;
        bool shown;  // the practice box fits beside the seek bar
    };
    const Case cases[] = {{640, false}, {840, true}, {1000, true}, {1360, true}};
    for (const Case& c : cases) {
        tsup::StateHome home;
        HeadlessUi ui(c.width, 400);
        AppState s;
        apply_music_theme();
        ASSERT_TRUE(s.playback.player.init_manual(kRate));
        const std::string song = home.dir / "a.wav";
        tsup::write_wav_const(song, kRate * 5, kRate, 0.25);
        Track t;
        t.path = song;
        t.duration = 5;
        s.library.tracks.push_back(t);
        ASSERT_EQ(track_start(s, 0, 0), 0);
        auto draw = [&] {
            practice_tick(s);
            ImGui::Dummy(ImVec2(1, 250));
            draw_transport(s);
        };
        ui.frame(draw);
        ImGuiWindow* b = ui_window("Transport");
        ASSERT_NE(b, nullptr);
        ui.frame(draw);
        EXPECT_LE(b->DC.CursorMaxPos.x, b->Rect().Max.x) << "an item past the bar's right edge at " << c.width;
        auto mix = ui_find(ui, draw, b, ui_item_id(b, "###mix"));
        ASSERT_EQ(mix.has_value(), c.shown) << c.width;
        if (!mix) continue;
        // The toggles of its row are still there, left of it.
        for (const char* other : {"Count-in", "Click"}) {
            auto at = ui_find(ui, draw, b, ui_item_id(b, other));
            ASSERT_TRUE(at) << other << " at " << c.width;
            EXPECT_LT(at->x, mix->x) << other << " at " << c.width;
        }
        ui.click(*mix, draw);
        ImGuiWindow* pop = ui_popup();
        ASSERT_NE(pop, nullptr) << c.width;
        EXPECT_GE(pop->Pos.x, 0.0f);
        EXPECT_LE(pop->Pos.x + pop->Size.x, c.width) << "popover off the right of the screen";
        EXPECT_LE(pop->Pos.y + pop->Size.y, b->Pos.y + 1) << "popover over the bar";
    }
}

}  // namespace
