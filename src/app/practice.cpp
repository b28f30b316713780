/*
 * Keeps each song's practice settings (speed, transpose, focus mix) and the click track in step
 * with the player. practice_tick reloads the practice file whenever its modification stamp moves,
 * applies the current track's set to the player, then rebuilds the click plan only when the track
 * or the chord sheet's beat grid changed. Key presses and setters clamp the wanted set, save it
 * through practice_edit under a history label, and pass it to the player, telling MPRIS when the
 * rate changes.
 */
#define GLFW_INCLUDE_NONE
#include "app/practice.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <sys/stat.h>

#include <cmath>

#include "app/app_state.h"
#include "app/media_mpris.h"
#include "audio/player.h"
#include "chords/chord_sheet.h"
#include "core/practice_edit.h"

namespace {

// The file's modification time in nanoseconds, or 0 when it cannot be stat'ed, so a missing file
// reads as one unchanged stamp.
int64_t practice_stamp()
{
    struct stat st {};
    if (::stat(practice_file().c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

const Track* practice_track(const AppState& s)
{
    if (s.current < 0 || size_t(s.current) >= s.library.tracks.size()) return nullptr;
    return &s.library.tracks[size_t(s.current)];
}

void practice_reload(AppState& s)
{
    s.practice.stamp_ns = practice_stamp();
    s.practice.store = practice_load(practice_file());
    s.practice.loaded = true;
}

// What identifies the sheet's beat grid, so the plan is rebuilt when it changes.
int64_t practice_grid_id(const ChordSheet& sh)
{
    // Tempo and downbeat count to thousandths, mixed with the meter into one number compared
    // against plan_sheet_beats.
    return int64_t(std::lround(sh.bpm * 1000)) * 131 + sh.meter * 7 + int64_t(std::lround(sh.downbeat * 1000));
}

void practice_plan_tick(AppState& s)
{
    const ChordSheet& sheet = s.chord_ui.sheet;
    bool sheet_ok = s.chord_ui.chords_for == s.current;
    // -2 marks "no sheet for this track", so loading one later still differs and triggers a
    // rebuild.
    int64_t id = sheet_ok ? practice_grid_id(sheet) : -2;
    PracticeUi& p = s.practice;
    if (p.plan_for == s.current && p.plan_sheet_beats == id) return;
    p.plan_for = s.current;
    p.plan_sheet_beats = id;
    ChordSheet none;
    // A sheet that belongs to another track is replaced by a default one rather than lending its
    // beats.
    s.player.set_clicks(practice_click_plan(p, sheet_ok ? sheet : none, s.player.duration_sec()));
}

}  // namespace

PracticeSet practice_for(const AppState& s, const std::string& path)
{
    return practice_of(s.practice.store, path);
}

ClickPlan practice_click_plan(const PracticeUi& p, const ChordSheet& sheet, double song_sec)
{
    ClickPlan plan;
    plan.click = p.click;
    plan.count_in = p.count_in;
    plan.volume = float(p.click_volume) / 100.0f;
    // Without a tempo the plan carries the click settings but no beats.
    if (sheet.bpm <= 0) return plan;
    plan.bpm = sheet.bpm;
    plan.meter = sheet.meter >= 1 && sheet.meter <= 16 ? sheet.meter : 4;
    double beat = 60.0 / sheet.bpm;
    // The bar's one: the sheet's downbeat when set, else the first chord's time, else 0.
    double one = sheet.downbeat >= 0 ? sheet.downbeat : !sheet.chords.empty() ? sheet.chords.front().t : 0.0;
    // Steps back to the first beat at or after 0: at 120 bpm (beat 0.5) and one at 1.2, first =
    // ceil(-2.4) = -2, giving 0.2, 0.7, 1.2, and so on up to one beat past the end.
    long first = long(std::ceil(-one / beat));
    for (long k = first; one + k * beat <= song_sec + beat && plan.beats.size() < 100000; ++k) {
        plan.beats.push_back(one + k * beat);
        // Positive modulo so negative k count too: with meter 4, k = -2 gives 2 (no accent) and k
        // = 0 at 1.2 is the downbeat.
        plan.downbeat.push_back(((k % plan.meter) + plan.meter) % plan.meter == 0);
    }
    return plan;
}

void practice_apply(AppState& s)
{
    if (!s.practice.loaded) practice_reload(s);
    const Track* t = practice_track(s);
    PracticeSet set = t ? practice_for(s, t->path) : PracticeSet{};
    s.player.set_focus(focus_mix_of(set));
    // Focus is set every call; speed and pitch only when they differ, and MPRIS hears only about
    // speed.
    if (s.player.speed_pct() == set.speed_pct && s.player.semitones() == set.semitones) return;
    bool rate = s.player.speed_pct() != set.speed_pct;
    s.player.set_practice(set.speed_pct, set.semitones);
    if (rate) mpris_rate_changed();
}

void practice_tick(AppState& s)
{
    if (!s.practice.loaded || practice_stamp() != s.practice.stamp_ns) practice_reload(s);
    if (!s.player.loaded()) return;
    practice_apply(s);
    practice_plan_tick(s);
}

namespace {

void practice_save_change(AppState& s, const std::string& path, const PracticeSet& want, const std::string& label)
{
    PracticeEditRequest req;
    req.songs = {path};
    req.change = [&](const std::string&, PracticeSet& cur) {
        cur = want;
        return true;
    };
    req.label = label;
    req.wait = false;  // never hold up the frame; the tool is saving
    PracticeEditResult r = practice_edit(req);
    if (!r.ok) {
        s.practice.message = "Practice not saved: " + r.error;
        // Kept in the local store so the change is still heard this session.
        s.practice.store[path] = want;  // still heard this session
        return;
    }
    s.practice.message.clear();
    s.practice.store = std::move(r.store);
    // Taking our own write's stamp keeps the next tick from reloading it.
    s.practice.stamp_ns = practice_stamp();
}

void practice_to(AppState& s, PracticeSet want)
{
    const Track* t = practice_track(s);
    if (!t) return;
    // Clamped before the comparison, so a step past a limit becomes no change and saves nothing.
    want.speed_pct = practice_speed_clamp(want.speed_pct);
    want.semitones = practice_semis_clamp(want.semitones);
    PracticeSet cur = practice_for(s, t->path);
    if (want == cur) return;
    std::string label = want.speed_pct != cur.speed_pct ? "Speed " + std::to_string(want.speed_pct) + "%"
                                                        : "Transpose " + std::to_string(want.semitones);
    practice_save_change(s, t->path, want, label);
    s.player.set_practice(want.speed_pct, want.semitones);
    if (want.speed_pct != cur.speed_pct) mpris_rate_changed();
}

}  // namespace

void practice_change(AppState& s, int d_speed, int d_semis, bool reset)
{
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = reset ? PracticeSet{} : practice_for(s, t->path);
    want.speed_pct += d_speed;
    want.semitones += d_semis;
    practice_to(s, want);
}

void practice_set_speed(AppState& s, int pct)
{
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    want.speed_pct = pct;
    practice_to(s, want);
}

void handle_practice_keys(AppState& s)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || s.help_open || io.KeyCtrl || io.KeySuper || io.KeyAlt || s.io.export_open) return;
    // Held = or - repeats; with Shift it moves by one semitone, otherwise by one speed step.
    const int sign = ImGui::IsKeyPressed(GLFW_KEY_EQUAL, true) ? 1 : ImGui::IsKeyPressed(GLFW_KEY_MINUS, true) ? -1 : 0;
    if (sign != 0) {
        if (io.KeyShift) practice_change(s, 0, sign);
        else practice_change(s, sign * kPracticeSpeedStep, 0);
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_0, false)) practice_change(s, 0, 0, true);
    bool toggled = false;
    if (ImGui::IsKeyPressed(GLFW_KEY_K, false)) s.practice.count_in = !s.practice.count_in, toggled = true;
    if (ImGui::IsKeyPressed(GLFW_KEY_M, false)) s.practice.click = !s.practice.click, toggled = true;
    // Forces the next plan tick past its early return so the new click or count-in is heard.
    if (toggled) s.practice.plan_sheet_beats = -3;  // rebuild the plan
}
