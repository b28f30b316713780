// The sections strip: edits applied to a sheet, and the strip drawn on the
// headless harness over a real song, chord sheet and state folder, with the
// command-line tool reading and editing the same sheet.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/headless_ui.h"
#include "app/points/points.h"
#include "app/sections/sections.h"
#include "core/points.h"
#include "support/app_support.h"
#include "support/points_support.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

using K = SectionEdit::Kind;

// Section edits are tested two ways: sections_apply on an in-memory ChordSheet, checked case by
// case, and a SectionsStrip fixture that puts a WAV song, a catalog and a chord sheet into a
// temporary state home, loads the song into a manually clocked player, and draws the strip inside
// a "Bar" child through HeadlessUi frames. Clicks and drags are aimed with at(), which maps
// seconds onto the strip's pixels. Results are read from the app state, from the sheet on disk and
// from the tool's listing. Several tests hold ChordsLock so that requested edits must wait for
// later frames, sections_flush or sections_flush_at_quit.
std::vector<ChordEv> three() { return {{0.0f, "Intro"}, {10.0f, "Verse"}, {30.0f, "Chorus"}}; }

// Joins "name@seconds" with commas and truncates t with int(), so three() prints as
// "Intro@0,Verse@10,Chorus@30".
std::string names(const std::vector<ChordEv>& list) {
    std::string out;
    for (const ChordEv& e : list) out += (out.empty() ? "" : ",") + e.name + "@" + std::to_string(int(e.t));
    return out;
}

// The target names the section by the time and name the caller last saw; kinds that do not use t
// or name keep the defaults.
SectionEdit edit(K kind, ChordEv target, float t = 0, std::string name = "") {
    SectionEdit e;
    e.kind = kind;
    e.target = std::move(target);
    e.t = t;
    e.name = std::move(name);
    return e;
}

// The edit is refused when the target's name or time no longer matches, as "Vers" and 10.5 show.
// An empty name is accepted but removes the section rather than renaming it.
TEST(SectionsApply, EditsKeepTheListSortedAndRefuseWhatIsGone) {
    struct Case {
        const char* what;
        SectionEdit e;
        bool ok;
        const char* after;
    } cases[] = {
        {"add sorts in", edit(K::add, {}, 20, "Bridge"), true, "Intro@0,Verse@10,Bridge@20,Chorus@30"},
        {"add before 0 starts at 0", edit(K::add, {}, -3, "Pre"), true, "Intro@0,Pre@0,Verse@10,Chorus@30"},
        {"a line break becomes a space", edit(K::add, {}, 40, "Out\nro"), true, "Intro@0,Verse@10,Chorus@30,Out ro@40"},
        {"rename", edit(K::rename, {10.0f, "Verse"}, 0, "Verse 1"), true, "Intro@0,Verse 1@10,Chorus@30"},
        {"move past another", edit(K::move, {10.0f, "Verse"}, 35), true, "Intro@0,Chorus@30,Verse@35"},
        {"remove", edit(K::remove, {30.0f, "Chorus"}), true, "Intro@0,Verse@10"},
        {"renamed meanwhile: refused", edit(K::rename, {10.0f, "Vers"}, 0, "X"), false, "Intro@0,Verse@10,Chorus@30"},
        {"moved meanwhile: refused", edit(K::remove, {10.5f, "Verse"}), false, "Intro@0,Verse@10,Chorus@30"},
        {"an empty name never lands", edit(K::rename, {10.0f, "Verse"}, 0, ""), true, "Intro@0,Chorus@30"},
    };
    // Each case starts from a fresh three() sheet, so no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChordSheet sheet;
        sheet.sections = three();
        EXPECT_EQ(sections_apply(sheet, c.e), c.ok);
        EXPECT_EQ(names(sheet.sections), c.after);
    }
}

// Suggestions are kept by any edit: written to a sheet without sections, or
// their detection marks dropped from a sheet that holds them.
TEST(SectionsApply, AnEditKeepsTheSuggestions) {
    // This sheet has no sections, so the edit's suggested list is written first and the rename
    // then applies to it, turning Verse into Verse A.
    ChordSheet empty;
    SectionEdit e = edit(K::rename, {10.0f, "Verse"}, 0, "Verse A");
    e.suggested = three();
    ASSERT_TRUE(sections_apply(empty, e));
    EXPECT_EQ(names(empty.sections), "Intro@0,Verse A@10,Chorus@30");

    // Copying the sections into sections_found marks them as detection's; a keep edit with an
    // empty target clears that mark and leaves the sections as they were.
    ChordSheet found;
    found.sections = found.sections_found = three();
    ASSERT_TRUE(chords_section_found(found, found.sections[0]));
    ASSERT_TRUE(sections_apply(found, edit(K::keep, {})));
    EXPECT_EQ(names(found.sections), "Intro@0,Verse@10,Chorus@30");
    EXPECT_FALSE(chords_section_found(found, found.sections[0]));
}

// ImGui names a child window "Parent/Name_ID", so the search for "/Bar_" finds this fixture's
// child. It returns nullptr when no active window matches, for example before the first frame has
// drawn it.
ImGuiWindow* child(const char* name) {
    const std::string tag = std::string("/") + name + "_";
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find(tag) != std::string::npos && w->Active) return w;
    return nullptr;
}

// at() maps 0..kLen seconds onto kX..kX+kW. For example, 20 s gives 100 + 600·20/60 = 300 px from
// the bar's left edge.
constexpr float kX = 100, kW = 600, kY = 96;  // the strip inside the bar
constexpr float kLen = 60;                    // the song, in seconds

struct SectionsStrip : ::testing::Test {
    tsup::StateHome home;
    AppState s;
    HeadlessUi ui;
    std::string song;

    // The Enter key map lets ui.key(GLFW_KEY_ENTER) reach ImGui as Enter, which the section name
    // field needs to commit.
    void SetUp() override {
        apply_music_theme();
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        song = home.dir / "Music/Tune.wav";
        // At 8000 Hz for 60 s this writes 480000 samples of constant level, so at() times line up
        // with the player's positions.
        tsup::write_wav_const(song, int(8000 * kLen), 8000, 0.1);
        Track t;
        t.path = song;
        t.title = "Tune";
        t.artist = "Band";
        t.duration = int(kLen);
        tsup::write_catalog(home.dir.path(), {t}, home.dir / "Music");
        s.library.tracks.push_back(t);
        ASSERT_TRUE(s.playback.player.init_manual(8000));
        playback_set(s, 0);
        ASSERT_TRUE(s.playback.player.load(song));
        // Waits at most 400 × 10 ms = 4 s for the player to be ready.
        for (int k = 0; k < 400 && !s.playback.player.ready(); ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.chord_ui.detect_path = song;  // no chord detection here
    }
    // The 30 chords sit at 0, 2, … 58 s and alternate C and G. Passing found copies the sections
    // into sections_found, so they are shown as suggestions.
    void write_sheet(const std::vector<ChordEv>& sections, bool found = false) {
        ChordSheet sheet;
        sheet.bpm = 120;
        for (int i = 0; i < 30; ++i) sheet.chords.push_back({2.0f * float(i), i % 2 ? "G" : "C"});
        sheet.sections = sections;
        if (found) sheet.sections_found = sections;
        ASSERT_TRUE(chords_save(chords_path(song), sheet));
    }
    ChordSheet file_sheet() {
        ChordSheet sheet;
        chords_load(chords_path(song), sheet);
        return sheet;
    }
    // io_tick and update_app_chords run before the strip is drawn, so each frame saves I/O points
    // and loads or saves the sheet. The strip is then drawn in the 1000×140 "Bar" child that
    // child() and at() look up.
    void draw() {
        io_tick(s);
        update_app_chords(s);
        ImGui::BeginChild("Bar", ImVec2(1000, 140));
        draw_sections_strip(s, kX, kW, kY);
        ImGui::EndChild();
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) ui.frame([this] { draw(); });
    }
    ImVec2 at(float t) {
        ImGuiWindow* bar = child("Bar");
        return ImVec2(bar->Pos.x + kX + kW * t / kLen, bar->Pos.y + kY + 9);
    }
    void click(ImVec2 p, int button = 0) {
        ui.click(
            p, [this] { draw(); }, button);
    }
    // sections_shown needs its bool output, which is ignored here.
    bool shown_has(const std::string& name) {
        bool suggested = false;
        for (const ChordEv& e : sections_shown(s, suggested))
            if (e.name == name) return true;
        return false;
    }
    // The sections as the tool lists them.
    std::string cli_listing() {
        tsup::RunResult r = tsup::run_cli(home.dir.path(), {"chords", "Tune"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
};

// at(20) falls inside Verse, whose span is 10 to 30 s.
TEST_F(SectionsStrip, ClickingASectionSetsInAndOutToItAndLoops) {
    write_sheet(three());
    frame(2);
    ASSERT_TRUE(s.chord_ui.loaded);
    click(at(20));  // inside Verse, 10..30
    EXPECT_FLOAT_EQ(s.io_in, 10.0f);
    EXPECT_FLOAT_EQ(s.io_out, 30.0f);
    EXPECT_TRUE(s.io_loop);
    EXPECT_GE(s.playback.player.position_sec(), 10.0f);  // moved into the loop
    EXPECT_LT(s.playback.player.position_sec(), 30.0f);
    // The last section runs to the song's end; the loop moves with the click.
    click(at(45));
    EXPECT_FLOAT_EQ(s.io_in, 30.0f);
    // Chorus has no later section, so its out point is the song's length of 60 s.
    EXPECT_NEAR(s.io_out, kLen, 0.01f);
    EXPECT_TRUE(s.io_loop);
    EXPECT_GE(s.playback.player.position_sec(), 30.0f);
    // The points are the song's, saved like any other I/O change.
    io_persist_wait(s);
    IoStore st = io_store_load(io_store_file());
    ASSERT_TRUE(st.count(song));
    EXPECT_FLOAT_EQ(st[song].in, 30.0f);
}

TEST_F(SectionsStrip, SectionsAddedAndRenamedInThePlayerAreWhatTheToolLists) {
    write_sheet(three());
    frame(2);
    s.playback.player.seek(40.0f);
    ImGuiWindow* bar = child("Bar");
    ASSERT_NE(bar, nullptr);
    // "+" sits 8 px after the strip.
    click(ImVec2(bar->Pos.x + kX + kW + 14, bar->Pos.y + kY + 8));
    // The "+" adds a section at the playhead (40 s) under a default name, and it is on disk before
    // any name has been typed.
    EXPECT_NE(cli_listing().find("{t = 40.000, name = \"Section 4\"}"), std::string::npos) << cli_listing();
    // Its name field is open: type the real name.
    frame(2);
    ImGuiIO& io = ImGui::GetIO();
    for (const char* c = "Solo"; *c; ++c) io.AddInputCharacter(*c);
    frame();
    ui.key(GLFW_KEY_ENTER, [this] { draw(); });
    frame();
    const std::string listed = cli_listing();
    EXPECT_NE(listed.find("{t = 40.000, name = \"Solo\"}"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("Section 4"), std::string::npos);
    EXPECT_TRUE(shown_has("Solo"));
}

TEST_F(SectionsStrip, DraggingAnEdgeMovesTheSectionAndTheContextMenuDeletes) {
    write_sheet(three());
    frame(2);
    ImGuiIO& io = ImGui::GetIO();
    // The mouse hovers the edge, then presses, moves 4 s to the right and releases. These are
    // separate frames so ImGui sees a drag and not a click.
    io.MousePos = at(10);  // Verse's start
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MousePos = at(14);
    frame(2);
    io.MouseDown[0] = false;
    frame();
    ChordSheet sheet = file_sheet();
    ASSERT_EQ(sheet.sections.size(), 3u);
    EXPECT_NEAR(sheet.sections[1].t, 14.0f, 0.1f);
    EXPECT_EQ(sheet.sections[1].name, "Verse");
    EXPECT_FALSE(s.io_loop) << "a drag is not a click";
    // Moving a section leaves the 30 chords of the sheet untouched.
    EXPECT_EQ(sheet.chords.size(), 30u);

    // Right-click Chorus, then "Delete".
    click(at(40), 1);
    // The context menu is taken to be the last active popup window that is not a tooltip.
    ImGuiWindow* menu = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && (w->Flags & ImGuiWindowFlags_Popup) && !(w->Flags & ImGuiWindowFlags_Tooltip)) menu = w;
    ASSERT_NE(menu, nullptr) << "no context menu";
    ImGuiID del = menu->GetID("Delete");
    bool done = false;
    // The Delete item's y position is not known, so the mouse scans down the menu in 3 px steps
    // until HoveredId equals that item's ID, and then clicks there.
    for (float y = menu->Pos.y + 2; y < menu->Pos.y + menu->Size.y && !done; y += 3) {
        io.MousePos = ImVec2(menu->Pos.x + 20, y);
        frame();
        if (ImGui::GetCurrentContext()->HoveredId == del) {
            click(io.MousePos);
            done = true;
        }
    }
    ASSERT_TRUE(done) << "no Delete in the menu";
    EXPECT_EQ(names(file_sheet().sections), "Intro@0,Verse@14");
}

// The tool's edit shows in the player within its check; an edit in the
// player made before it noticed keeps the tool's edit; while the tool holds
// the sheet the player's edit waits and is saved after.
TEST_F(SectionsStrip, TheToolsEditsAreReadAndNeverLost) {
    write_sheet(three());
    frame(2);
    tsup::RunResult r = tsup::run_cli(home.dir.path(), {"chords", "Tune", "--section", "50=Outro"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Allows up to 90 frames for the player's periodic check to notice the sheet that the tool
    // wrote.
    for (int i = 0; i < 90 && !shown_has("Outro"); ++i) frame();
    EXPECT_TRUE(shown_has("Outro")) << "the tool's section was not read";

    // Pushing next_check far ahead leaves the player's view stale, without Bridge.
    s.chord_ui.next_check = 1e9;  // the player has not looked since
    r = tsup::run_cli(home.dir.path(), {"chords", "Tune", "--section", "20=Bridge"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool suggested = false;
    std::vector<ChordEv> shown = sections_shown(s, suggested);
    // This request is built against the stale view, yet the file keeps Bridge. The edit is
    // therefore applied to the sheet on disk, not to the player's copy.
    sections_request(s, edit(K::remove, {0.0f, "Intro"}));
    EXPECT_EQ(names(file_sheet().sections), "Verse@10,Bridge@20,Chorus@30,Outro@50");
    frame(2);
    EXPECT_TRUE(shown_has("Bridge")) << "the merged sheet is read back";

    {
        // While the tool holds the lock, frames do not write the rename. The one frame after the
        // lock is released saves it.
        ChordsLock tool(song);
        ASSERT_GE(tool.fd, 0);
        sections_request(s, edit(K::rename, {50.0f, "Outro"}, 0, "Coda"));
        frame(3);
        EXPECT_EQ(names(file_sheet().sections), "Verse@10,Bridge@20,Chorus@30,Outro@50") << "saved under the tool";
    }
    frame();
    EXPECT_EQ(names(file_sheet().sections), "Verse@10,Bridge@20,Chorus@30,Coda@50");
}

TEST_F(SectionsStrip, EditsWaitingForABusySheetSurviveASongSwitchAndTheClose) {
    write_sheet(three());
    frame(2);
    const std::string other = home.dir / "Music/Other.wav";
    tsup::write_wav_const(other, 8000 * 4, 8000, 0.1);
    ChordSheet sheet_b;
    sheet_b.chords = {{0.0f, "Am"}};
    sheet_b.sections = {{0.0f, "Head"}};
    ASSERT_TRUE(chords_save(chords_path(other), sheet_b));
    auto file_b = [&] {
        ChordSheet out;
        chords_load(chords_path(other), out);
        return names(out.sections);
    };
    {
        ChordsLock tool(song);
        ASSERT_GE(tool.fd, 0);
        sections_request(s, edit(K::rename, {0.0f, "Intro"}, 0, "Opening"));
        // The next song comes on while the tool still holds the first one's sheet.
        s.chord_ui.chords_song = other;
        sections_request(s, edit(K::add, {}, 2.0f, "Solo"));
        EXPECT_EQ(file_b(), "Head@0,Solo@2") << "the free sheet is saved at once";
        EXPECT_EQ(names(file_sheet().sections), "Intro@0,Verse@10,Chorus@30");
    }
    // Once the lock is gone, sections_flush writes the edit queued for the first song.
    EXPECT_TRUE(sections_flush(s));
    EXPECT_EQ(names(file_sheet().sections), "Opening@0,Verse@10,Chorus@30") << "the first song's edit was dropped";

    // At the close, a sheet the tool holds for a moment is waited for ...
    {
        ChordsLock tool(other);
        ASSERT_GE(tool.fd, 0);
        sections_request(s, edit(K::rename, {2.0f, "Solo"}, 0, "Break"));
        sections_request(s, edit(K::remove, {0.0f, "Head"}));
        // With a limit of 0.2 s and the lock still held, the flush at quit gives up, returns false
        // and leaves the file unchanged.
        EXPECT_FALSE(sections_flush_at_quit(s, 0.2)) << "a stuck tool must not hold the close for ever";
        EXPECT_EQ(file_b(), "Head@0,Solo@2");
    }
    std::thread tool_done;
    {
        // A second thread holds the lock for 300 ms and then releases it, so a flush with a 3 s
        // limit can wait it out. Both queued edits then land: Solo becomes Break and Head is
        // removed.
        auto tool = std::make_unique<ChordsLock>(other);
        ASSERT_GE(tool->fd, 0);
        tool_done = std::thread([t = std::move(tool)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            t.reset();
        });
    }
    // ... and what waited through the stuck tool above is still saved.
    EXPECT_TRUE(sections_flush_at_quit(s, 3.0));
    tool_done.join();
    EXPECT_EQ(file_b(), "Break@2");
}

// Detection's own sections are suggestions: faded until kept, and kept by
// "Keep sections" or by editing one.
TEST_F(SectionsStrip, SuggestedSectionsAreKeptByKeepOrByAnEdit) {
    write_sheet(three(), true);
    frame(2);
    bool suggested = false;
    ASSERT_EQ(sections_shown(s, suggested).size(), 3u);
    EXPECT_TRUE(suggested);
    ImGuiWindow* bar = child("Bar");
    const float keep_w = ImGui::CalcTextSize("Keep sections").x + 2 * ImGui::GetStyle().FramePadding.x;
    // The "Keep sections" button sits to the left of the strip. Its centre is found from the text
    // width plus the frame padding on both sides, ending 8 px before kX.
    click(ImVec2(bar->Pos.x + kX - 8 - keep_w / 2, bar->Pos.y + kY + 8));
    ChordSheet sheet = file_sheet();
    EXPECT_EQ(names(sheet.sections), "Intro@0,Verse@10,Chorus@30");
    EXPECT_TRUE(sheet.sections_found.empty()) << "still marked as detection's";
    sections_shown(s, suggested);
    EXPECT_FALSE(suggested);

    // Again from detection's marks, now kept by a move.
    write_sheet(three(), true);
    // Clearing chords_song makes the next frames load the sheet again, with its detection marks
    // back.
    s.chord_ui.chords_song.clear();
    frame(2);
    sections_shown(s, suggested);
    ASSERT_TRUE(suggested);
    SectionEdit e = edit(K::move, {30.0f, "Chorus"}, 32);
    // Passing the shown suggestions with the edit lets the move keep them, which empties
    // sections_found on disk.
    e.suggested = sections_shown(s, suggested);
    sections_request(s, e);
    sheet = file_sheet();
    EXPECT_EQ(names(sheet.sections), "Intro@0,Verse@10,Chorus@32");
    EXPECT_TRUE(sheet.sections_found.empty());
}

// PageDown from 12 s goes to 30 s and then stays there, because nothing follows Chorus. PageUp
// from 31.5 s goes back to 30 s, but from 30.4 s it goes to 10 s, so a position just past a start
// counts as that start.
TEST_F(SectionsStrip, PageKeysJumpBetweenSections) {
    write_sheet(three());
    frame(2);
    s.playback.player.seek(12.0f);
    ui.key(GLFW_KEY_PAGE_DOWN, [this] { draw(); });
    EXPECT_NEAR(s.playback.player.position_sec(), 30.0f, 0.01f);
    ui.key(GLFW_KEY_PAGE_DOWN, [this] { draw(); });
    EXPECT_NEAR(s.playback.player.position_sec(), 30.0f, 0.01f) << "no section after the last";
    s.playback.player.seek(31.5f);
    ui.key(GLFW_KEY_PAGE_UP, [this] { draw(); });
    EXPECT_NEAR(s.playback.player.position_sec(), 30.0f, 0.01f) << "back to this section's start";
    s.playback.player.seek(30.4f);
    ui.key(GLFW_KEY_PAGE_UP, [this] { draw(); });
    EXPECT_NEAR(s.playback.player.position_sec(), 10.0f, 0.01f) << "just past a start: the one before";
}

}  // namespace
