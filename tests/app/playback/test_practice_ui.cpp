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

// The trainer: kept in practice.toml, heard from its start speed, one step
// up at each turn of the loop the engine makes (never by time), announced
// to Now Playing, shown in the bar; a speed taken by hand ends it.
TEST_F(PracticeUiTest, TrainerStepsUpAtEachLoopTurnAndEndsWhenTheSpeedIsTakenByHand) {
    practice_set_trainer(s, PracticeTrainer{70, 10, 1, 100});
    frame();
    PracticeSet want;
    want.trainer = {70, 10, 1, 100};
    EXPECT_EQ(stored(), want) << "the kept speed stays 100 %";
    EXPECT_EQ(s.playback.player.speed_pct(), 70);
    EXPECT_EQ(practice_trainer_line(s), "Trainer 70 % \xE2\x86\x92 100 %, pass 1 of 1");

    Player& pl = s.playback.player;
    pl.set_span(PlaySpan{1.0f, 2.0f, true, 0, 0});
    pl.seek(1.0f);
    pl.play();
    std::vector<int> speeds = {pl.speed_pct()};
    std::vector<uint64_t> turns_at = {0};
    const uint64_t rev0 = s.playback.revision;
    std::vector<float> buf(2 * 400);
    // Ten seconds of sound in 50 ms blocks, a frame after each (as the loop runs).
    for (int block = 0; block < 200; ++block) {
        pl.pull(buf.data(), 400);
        frame();
        if (pl.speed_pct() != speeds.back()) {
            speeds.push_back(pl.speed_pct());
            turns_at.push_back(pl.loop_turns());
        }
    }
    EXPECT_EQ(speeds, (std::vector<int>{70, 80, 90, 100}));
    EXPECT_EQ(turns_at, (std::vector<uint64_t>{0, 1, 2, 3})) << "one step per completed pass";
    EXPECT_GE(s.playback.revision, rev0 + 3) << "each new rate is announced";
    EXPECT_EQ(practice_trainer_line(s), "Trainer at 100 %");
    EXPECT_EQ(stored(), want) << "the trainer's progress is not written";

    // The same song loaded again starts the trainer again.
    ASSERT_EQ(track_start(s, 0, 0), 0);
    frame();
    EXPECT_EQ(pl.speed_pct(), 70);

    key(GLFW_KEY_MINUS);
    EXPECT_EQ(stored(), (PracticeSet{65, 0})) << "by hand: from the speed heard, and the trainer is off";
    EXPECT_EQ(pl.speed_pct(), 65);
    EXPECT_EQ(practice_trainer_line(s), "");
    EXPECT_EQ(hist_undo(), "Speed 65%");
    frame();
    EXPECT_EQ(pl.speed_pct(), 70) << "undo brings the trainer back";
}

// A record's detected tuning is offered once: the cents that bring it to
// concert pitch, kept and heard like any change.
TEST_F(PracticeUiTest, DetectedTuningIsOfferedAndKept) {
    EXPECT_EQ(practice_tuning_offer(s), 0) << "no chord sheet";
    s.chord_ui.chords_song = song;
    s.chord_ui.sheet.tuning = -20.4f;
    EXPECT_EQ(practice_tuning_offer(s), 20);
    practice_set_cents(s, practice_tuning_offer(s));
    PracticeSet want;
    want.cents = 20;
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(s.playback.player.cents(), 20);
    EXPECT_EQ(hist_undo(), "Tuning +20 cents");
    frame();
    EXPECT_EQ(s.playback.player.cents(), 0);
}

// While the count-in clicks, its beats are drawn large over the view.
TEST_F(PracticeUiTest, CountInBeatsAreDrawnWhileCounting) {
    practice_set_count_in_bars(s, 2);
    s.practice.count_in = true;
    s.practice.plan_sheet_beats = -3;
    frame();
    EXPECT_EQ(stored().count_in_bars, 2);
    frame();
    // The waveform's worker may finish between any two frames and add its
    // columns to the bar: let it finish before counting what is drawn.
    for (int i = 0; i < 500 && s.wave.job; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    ASSERT_FALSE(s.wave.job) << "the waveform never came";
    frame();
    const int quiet = ui.vertices();
    Player& pl = s.playback.player;
    pl.pause();
    pl.seek(0.0f);
    pl.count_in();
    pl.play();
    std::vector<float> buf(2 * kRate);
    pl.pull(buf.data(), kRate / 10);  // the first click sounds
    frame();
    const int counting = ui.vertices();
    EXPECT_GT(counting, quiet + 40) << "the beats and their card";
    const Player::CountInAt at = pl.count_in_at();
    EXPECT_EQ(at.beats, 8);
    EXPECT_EQ(at.beat, 0);
    pl.pull(buf.data(), kRate);  // 2 s more: the whole count-in (4 s at 120 BPM) is not over
    pl.pull(buf.data(), kRate);
    EXPECT_EQ(pl.count_in_at().beat, 4) << "the second bar's first beat";
    for (int i = 0; i < 3; ++i) pl.pull(buf.data(), kRate);
    frame();
    EXPECT_FALSE(pl.count_in_at().counting);
    EXPECT_LE(ui.vertices(), quiet + 8) << "gone once the song plays";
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
    practice_set_cents(s, -20);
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
    EXPECT_EQ(baked.cents, -20);
    EXPECT_EQ(plain.cents, 0);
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

// A small widget (a stepper's "+") found by moving the mouse over the right
// `span` pixels of a window in fine steps.
std::optional<ImVec2> find_fine(HeadlessUi& ui, const std::function<void()>& draw, ImGuiWindow* w, ImGuiID id,
                                float span) {
    ui.frame(draw);
    const ImRect r = w->Rect();
    for (float y = r.Min.y + 2; y < r.Max.y; y += 3)
        for (float x = std::max(r.Min.x, r.Max.x - span) + 1; x < r.Max.x; x += 4) {
            ui.mouse(ImVec2(x, y));
            ui.frame(draw);
            if (ImGui::GetCurrentContext()->HoveredId == id) return ImVec2(x, y);
        }
    return std::nullopt;
}

// Every practice control is reachable at every width of the bar: in the box
// at its right when there is room, else through the Practice button's
// popover. A click on the speed's + is kept in practice.toml either way, and
// the Mix popover stays on screen above the bar.
TEST(PracticeLayout, ControlsAreReachableAtEveryWidth) {
    struct Case {
        float width;  // of the bar (the window less the 200 px sidebar)
        bool box;     // the whole box fits beside the seek bar
    };
    const Case cases[] = {{440, false}, {640, false}, {800, false}, {840, true}, {1160, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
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
        EXPECT_LE(b->DC.CursorMaxPos.x, b->Rect().Max.x) << "an item past the bar's right edge";
        // Where the controls are: the bar itself, or the popover.
        ImGuiWindow* home_w = b;
        auto button = ui_find(ui, draw, b, ui_item_id(b, "###practice"));
        EXPECT_EQ(button.has_value(), !c.box);
        if (button) {
            EXPECT_LE(button->x, c.width);
            ui.click(*button, draw);
            home_w = ui_popup();
            ASSERT_NE(home_w, nullptr) << "the Practice button opens its popover";
            EXPECT_GE(home_w->Pos.x, 0.0f);
            EXPECT_LE(home_w->Pos.x + home_w->Size.x, c.width) << "popover off the right of the screen";
            EXPECT_LE(home_w->Pos.y + home_w->Size.y, b->Pos.y + 1) << "popover over the bar";
        }
        auto faster = find_fine(ui, draw, home_w, ImHashStr("+", 0, ImHashStr("speed", 0, home_w->ID)), 260);
        ASSERT_TRUE(faster) << "no speed stepper";
        ui.click(*faster, draw);
        practice_saves_wait(*s.practice.saves);
        EXPECT_EQ(practice_of(practice_load(practice_file()), song).speed_pct, 105);
        EXPECT_EQ(s.playback.player.speed_pct(), 105);
        for (const char* other : {"###countin", "Click", "###trainer", "###tuning"})
            EXPECT_TRUE(ui_find(ui, draw, home_w, ui_item_id(home_w, other))) << other;
        auto mix = ui_find(ui, draw, home_w, ui_item_id(home_w, "###mix"));
        ASSERT_TRUE(mix) << "no Mix button";
        ui.click(*mix, draw);
        ImGuiWindow* pop = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) && w != home_w) pop = w;
        ASSERT_NE(pop, nullptr) << "the Mix popover opens";
        EXPECT_GE(pop->Pos.x, 0.0f);
        EXPECT_LE(pop->Pos.x + pop->Size.x, c.width) << "Mix popover off the right of the screen";
        EXPECT_LE(pop->Pos.y + pop->Size.y, b->Pos.y + 1) << "Mix popover over the bar";
    }
}

}  // namespace
