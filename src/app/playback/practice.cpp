/*
 * Keeps the engine playing the loaded song at its kept practice settings (speed, transpose,
 * tuning, part mix, trainer) and its click plan. Every change is filed to practice.toml through a
 * background writer. The setters funnel a wanted PracticeSet into practice_to, which clamps it,
 * updates the in-memory store at once, queues it on the shared PracticeSaves and applies it to the
 * Player. The worker writes queued changes in order and leaves its resulting store and file stamp
 * for practice_tick to adopt once the queue has drained. Slider drags change what is heard without
 * being kept.
 */
#define GLFW_INCLUDE_NONE
#include "app/playback/playback.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "audio/player.h"
#include "chords/chord_sheet.h"
#include "core/practice_edit.h"

namespace {

// Nanoseconds since the epoch (seconds times 1e9 plus the nanosecond part), or 0 when stat fails.
int64_t practice_stamp() {
    struct stat st {};
    if (::stat(practice_file().c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

const Track* practice_track(const AppState& s) { return playback_track(s); }

void practice_reload(AppState& s) {
    // The stamp is taken before the read, so a write landing in between leaves an older stamp, and
    // the next tick reads again.
    s.practice.stamp_ns = practice_stamp();
    s.practice.store = practice_load(practice_file());
    s.practice.loaded = true;
}

// What identifies the sheet's beat grid, so the plan is rebuilt when it changes.
int64_t practice_grid_id(const ChordSheet& sh) {
    // Only equality with the stored id matters: bpm 120, meter 4 and downbeat 0.5 give 120000*131
    // + 28 + 500 = 15720528.
    return int64_t(std::lround(sh.bpm * 1000)) * 131 + sh.meter * 7 + int64_t(std::lround(sh.downbeat * 1000));
}

void practice_plan_tick(AppState& s) {
    const ChordSheet& sheet = s.chord_ui.sheet;
    bool sheet_ok = s.chord_ui.chords_song == s.playback.path;
    // -2 stands for no sheet belonging to this song, so a sheet arriving for it, or leaving,
    // changes the id.
    int64_t id = sheet_ok ? practice_grid_id(sheet) : -2;
    PracticeUi& p = s.practice;
    const int bars = practice_for(s, s.playback.path).count_in_bars;
    // Rebuilt only when the song, its grid or its count-in bars change, so the engine is not
    // handed a new plan every frame.
    if (p.plan_for == s.playback.path && p.plan_sheet_beats == id && p.plan_bars == bars) return;
    p.plan_for = s.playback.path;
    p.plan_sheet_beats = id;
    p.plan_bars = bars;
    // Without a sheet for this song, a default-built sheet is passed rather than another song's
    // grid.
    ChordSheet none;
    s.playback.player.set_clicks(
        practice_click_plan(p, sheet_ok ? sheet : none, s.playback.player.duration_sec(), bars));
}

// Moves the trainer on by the passes the engine completed since it started:
// each turn of the loop at Out is one. A new song, new trainer settings or a
// reload (the engine's count going back) start it again from its first pass.
void practice_trainer_tick(AppState& s, const PracticeSet& set) {
    PracticeUi& p = s.practice;
    if (!set.trainer.on()) {
        p.trainer_song.clear();
        return;
    }
    const uint64_t turns = s.playback.player.loop_turns();
    // Turns below the base mean the engine's count went back (a reload), so the base is taken
    // again, as it is for a new song or new settings.
    if (p.trainer_song != s.playback.path || !(p.trainer_from == set.trainer) || turns < p.trainer_base) {
        p.trainer_song = s.playback.path;
        p.trainer_from = set.trainer;
        p.trainer_base = turns;
    }
    // Passes since the base: a base of 5 and 7 turns give 2. The subtraction cannot wrap because
    // turns is at least the base here.
    p.trainer_at = practice_trainer_at(set.trainer, (long long)(turns - p.trainer_base));
}

}  // namespace

PracticeSet practice_for(const AppState& s, const std::string& path) { return practice_of(s.practice.store, path); }

ClickPlan practice_click_plan(const PracticeUi& p, const ChordSheet& sheet, double song_sec, int count_in_bars) {
    ClickPlan plan;
    plan.click = p.click;
    plan.count_in = p.count_in;
    plan.count_in_bars = count_in_bars;
    plan.volume = float(p.click_volume) / 100.0f;
    // No tempo: the plan keeps the click flags, volume and bars but gets no beats.
    if (sheet.bpm <= 0) return plan;
    plan.bpm = sheet.bpm;
    plan.meter = sheet.meter >= 1 && sheet.meter <= 16 ? sheet.meter : 4;
    double beat = 60.0 / sheet.bpm;
    // Beat one is the sheet's downbeat, else its first chord's time, else 0.
    double one = sheet.downbeat >= 0 ? sheet.downbeat : !sheet.chords.empty() ? sheet.chords.front().t : 0.0;
    // The earliest k whose beat is not before 0: at 120 BPM (0.5 s beats) with beat one at 1.2 s,
    // k starts at ceil(-2.4) = -2, giving beats at 0.2, 0.7, 1.2 and onward.
    long first = long(std::ceil(-one / beat));
    // Beats run to one beat past the song's end, capped at 100000.
    for (long k = first; one + k * beat <= song_sec + beat && plan.beats.size() < 100000; ++k) {
        plan.beats.push_back(one + k * beat);
        // The double modulo keeps a negative k in 0..meter-1, so only multiples of the meter are
        // downbeats; in 4/4, k = -2 is beat 3 and k = 0 is a downbeat.
        plan.downbeat.push_back(((k % plan.meter) + plan.meter) % plan.meter == 0);
    }
    return plan;
}

void practice_apply(AppState& s) {
    // The store is read the first time anything is applied.
    if (!s.practice.loaded) practice_reload(s);
    const Track* t = practice_track(s);
    PracticeSet set = t ? practice_for(s, t->path) : PracticeSet{};
    // A slider being dragged is heard as it moves, before it is kept.
    if (s.practice.mix_drag && t && s.practice.mix_drag_song == t->path) set = *s.practice.mix_drag;
    // The focus is set on every call, even when speed and key already match.
    s.playback.player.set_focus(focus_mix_of(set));
    // The trainer advances only when the loaded path is the track's.
    if (t && s.playback.path == t->path) practice_trainer_tick(s, set);
    const int speed = practice_heard_speed(s, set);
    const int cents = s.practice.cents_drag && t ? *s.practice.cents_drag : set.cents;
    Player& pl = s.playback.player;
    // Called every frame through practice_tick, so the engine is only touched when speed,
    // transpose or cents differ.
    if (pl.speed_pct() == speed && pl.semitones() == set.semitones && pl.cents() == cents) return;
    bool rate = pl.speed_pct() != speed;
    pl.set_practice(speed, set.semitones, cents);
    if (rate) playback_changed(s.playback);  // Now Playing's rate follows
}

int practice_heard_speed(const AppState& s, const PracticeSet& set) {
    const PracticeUi& p = s.practice;
    // The trainer's speed counts only once practice_trainer_tick has based it on this song and
    // these settings; until then, the kept speed is heard.
    if (set.trainer.on() && p.trainer_song == s.playback.path && p.trainer_from == set.trainer)
        return p.trainer_at.speed_pct;
    return set.speed_pct;
}

std::string practice_trainer_line(const AppState& s) {
    const Track* t = playback_track(s);
    if (!t) return "";
    const PracticeSet set = practice_for(s, t->path);
    if (!set.trainer.on()) return "";
    const TrainerAt& at =
        s.practice.trainer_song == t->path ? s.practice.trainer_at : practice_trainer_at(set.trainer, 0);
    if (at.done) return "Trainer at " + std::to_string(at.speed_pct) + " %";
    return "Trainer " + std::to_string(at.speed_pct) + " % \xE2\x86\x92 " + std::to_string(set.trainer.target_pct) +
           " %, pass " + std::to_string(at.pass) + " of " + std::to_string(set.trainer.every);
}

int practice_tuning_offer(const AppState& s) {
    if (s.chord_ui.chords_song.empty() || s.chord_ui.chords_song != s.playback.path) return 0;
    // The detected tuning, negated and rounded, then clamped: a record tuned +12.4 cents is
    // offered -12.
    return practice_cents_clamp(-std::lround(s.chord_ui.sheet.tuning));
}

namespace {
bool practice_saves_take(AppState& s);
}

void practice_tick(AppState& s) {
    // Another program's change (the tool, an undo) is read once ours are written.
    if (practice_saves_take(s) && (!s.practice.loaded || practice_stamp() != s.practice.stamp_ns)) practice_reload(s);
    // Nothing loaded: neither settings nor a click plan to keep.
    if (!s.playback.player.loaded()) return;
    practice_apply(s);
    practice_plan_tick(s);
}

namespace {

// Heard at once; written by the saves' worker, off the frame (a history step
// is several files).
void practice_save_change(AppState& s, const std::string& path, const PracticeSet& want, const std::string& label) {
    // The store changes first so practice_for answers with the new settings at once. A plain set
    // is erased rather than stored.
    if (practice_plain(want)) s.practice.store.erase(path);
    else s.practice.store[path] = want;
    {
        std::lock_guard<std::mutex> g(s.practice.saves->mu);
        s.practice.saves->queue.push_back({path, want, label});
    }
    practice_saves_start(s.practice.saves, app_wake);
}

// Takes what the saves' worker did once it has nothing left to write; false
// while changes are still on their way (the file then is not the whole truth).
bool practice_saves_take(AppState& s) {
    PracticeSaves& q = *s.practice.saves;
    std::lock_guard<std::mutex> g(q.mu);
    // Work in flight: the worker's store is not yet final, so nothing is adopted.
    if (q.running || !q.queue.empty()) return false;
    if (!q.finished) return true;
    q.finished = false;
    if (q.error.empty()) {
        s.practice.message.clear();
        // Adopting the worker's stamp keeps practice_tick from rereading a file that holds only
        // our own writes.
        s.practice.store = q.store;
        s.practice.stamp_ns = q.stamp_ns;
    } else {
        // Still heard this session; the file keeps what it had.
        s.practice.message = "Practice not saved: " + q.error;
        q.error.clear();
    }
    return true;
}

void practice_to(AppState& s, PracticeSet want) {
    const Track* t = practice_track(s);
    if (!t) return;
    // Every field is clamped before the comparison, so an out-of-range request that clamps to the
    // kept value is no change.
    want.speed_pct = practice_speed_clamp(want.speed_pct);
    want.semitones = practice_semis_clamp(want.semitones);
    want.lead_db = practice_focus_clamp(want.lead_db);
    want.bass_db = practice_focus_clamp(want.bass_db);
    want.drums_db = practice_focus_clamp(want.drums_db);
    want.cents = practice_cents_clamp(want.cents);
    want.count_in_bars = std::clamp(want.count_in_bars, 1, kPracticeCountInBarsMax);
    want.trainer = practice_trainer_clamp(want.trainer);
    PracticeSet cur = practice_for(s, t->path);
    // Equal to what is kept: nothing is filed, there is no undo step, and the engine is left as it
    // is.
    if (want == cur) return;
    // The label compares against the kept set before the store changes.
    practice_save_change(s, t->path, want, practice_change_label(cur, want));
    // Heard at once: the trainer (started again when its settings changed)
    // and the engine take the new settings now, not next frame.
    const int was = s.playback.player.speed_pct();
    practice_apply(s);
    if (s.playback.player.speed_pct() != was) playback_changed(s.playback);
}

std::string practice_level_label(const char* part, int db) {
    // At or below kFocusOff, a part reads "off" rather than a level.
    if (db <= kFocusOff) return std::string(part) + " off";
    return std::string(part) + " " + practice_focus_text(db) + " dB";
}

}  // namespace

std::string practice_change_label(const PracticeSet& cur, const PracticeSet& want) {
    // The first field in this order that differs names the label; when none of them differ, the
    // channels do.
    if (want.speed_pct != cur.speed_pct) return "Speed " + std::to_string(want.speed_pct) + "%";
    if (want.semitones != cur.semitones) return "Transpose " + std::to_string(want.semitones);
    if (want.lead_db != cur.lead_db) return practice_level_label("Lead", want.lead_db);
    if (want.bass_db != cur.bass_db) return practice_level_label("Bass", want.bass_db);
    if (want.drums_db != cur.drums_db) return practice_level_label("Drums", want.drums_db);
    if (want.cents != cur.cents)
        return "Tuning " + std::string(want.cents > 0 ? "+" : "") + std::to_string(want.cents) + " cents";
    if (want.count_in_bars != cur.count_in_bars)
        return "Count-in " + std::to_string(want.count_in_bars) + (want.count_in_bars == 1 ? " bar" : " bars");
    if (!(want.trainer == cur.trainer))
        return want.trainer.on() ? "Trainer " + practice_trainer_text(want.trainer) : "Trainer off";
    return std::string("Channels ") + practice_channels_name(want.channels);
}

int practice_mix_detent(float pos) {
    // Below the lowest level, off. Within 0.75 of a detent, that detent: -5.4 snaps to -6, while
    // -4.6 is near none and rounds to -5.
    if (pos < float(kFocusMinDb) - 0.5f) return kFocusOff;
    for (int d : kPracticeMixDetents)
        if (std::fabs(pos - float(d)) <= kPracticeMixSnapDb) return d;
    return practice_focus_clamp(std::lround(pos));
}

// Off sits at the slider's off end, -30.
float practice_mix_pos(int db) { return db <= kFocusOff ? kPracticeMixPosMin : float(db); }

void practice_mix_drag(AppState& s, const PracticeSet& want) {
    const Track* t = practice_track(s);
    if (!t) return;
    // Recorded so that practice_apply, run each frame, keeps hearing the drag over the kept mix.
    s.practice.mix_drag = want;
    s.practice.mix_drag_song = t->path;
    s.playback.player.set_focus(focus_mix_of(want));
}

void practice_mix_set(AppState& s, const PracticeSet& want) {
    // Cleared before practice_to, so its practice_apply hears the kept set and not the drag.
    s.practice.mix_drag.reset();
    s.practice.mix_drag_song.clear();
    const Track* t = practice_track(s);
    if (!t) return;
    // Speed and key stay as they are now: the mix never moves them.
    PracticeSet cur = practice_for(s, t->path), next = want;
    next.speed_pct = cur.speed_pct;
    next.semitones = cur.semitones;
    practice_to(s, next);
    // A drag that ends where it started is no step; the engine goes back.
    s.playback.player.set_focus(focus_mix_of(practice_for(s, t->path)));
}

namespace {

// A speed taken by hand ends the trainer; the change starts from the speed
// heard, not the one kept before the trainer ran.
void practice_hand_speed(AppState& s, PracticeSet& want) {
    if (!want.trainer.on()) return;
    // The heard speed is the trainer's current pass speed while it runs for this song.
    want.speed_pct = practice_heard_speed(s, want);
    want.trainer = PracticeTrainer{};
}

}  // namespace

void practice_change(AppState& s, int d_speed, int d_semis, bool reset) {
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    if (d_speed != 0 || reset) practice_hand_speed(s, want);
    // The reset comes after practice_hand_speed, so resetting also ends a trainer.
    if (reset) want.speed_pct = 100, want.semitones = 0;
    want.speed_pct += d_speed;
    want.semitones += d_semis;
    practice_to(s, want);
}

void practice_set_speed(AppState& s, int pct) {
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    practice_hand_speed(s, want);
    want.speed_pct = pct;
    practice_to(s, want);
}

void practice_set_trainer(AppState& s, const PracticeTrainer& trainer) {
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    want.trainer = trainer;
    s.practice.trainer_song.clear();  // from its first pass, even with the same settings
    practice_to(s, want);
    // Applied again because practice_to returns early when the settings are equal, and the trainer
    // must still start over.
    practice_apply(s);
}

void practice_set_cents(AppState& s, int cents) {
    // Cleared first, so the kept cents are heard again even when nothing changes.
    s.practice.cents_drag.reset();
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    want.cents = cents;
    practice_to(s, want);
    practice_apply(s);  // a drag that ends where it started goes back to what is kept
}

void practice_cents_drag(AppState& s, int cents) {
    s.practice.cents_drag = practice_cents_clamp(cents);
    practice_apply(s);
}

void practice_set_count_in_bars(AppState& s, int bars) {
    const Track* t = practice_track(s);
    if (!t) return;
    PracticeSet want = practice_for(s, t->path);
    want.count_in_bars = bars;
    practice_to(s, want);
}

void handle_practice_keys(AppState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    // Ignored while typing, while help or export is open, and under any modifier but Shift.
    if (io.WantTextInput || s.help_open || io.KeyCtrl || io.KeySuper || io.KeyAlt || s.io.export_open) return;
    // = and - repeat while held; 0, K and M act once per press.
    const int sign = ImGui::IsKeyPressed(GLFW_KEY_EQUAL, true) ? 1 : ImGui::IsKeyPressed(GLFW_KEY_MINUS, true) ? -1 : 0;
    if (sign != 0) {
        if (io.KeyShift) practice_change(s, 0, sign);
        else practice_change(s, sign * kPracticeSpeedStep, 0);
    }
    if (ImGui::IsKeyPressed(GLFW_KEY_0, false)) practice_change(s, 0, 0, true);
    // The click and count-in flags reach the engine only in the plan, which practice_plan_tick
    // rebuilds on an id mismatch. -3 differs from the -2 no-sheet marker.
    bool toggled = false;
    if (ImGui::IsKeyPressed(GLFW_KEY_K, false)) s.practice.count_in = !s.practice.count_in, toggled = true;
    if (ImGui::IsKeyPressed(GLFW_KEY_M, false)) s.practice.click = !s.practice.click, toggled = true;
    if (toggled) s.practice.plan_sheet_beats = -3;  // rebuild the plan
}

void practice_saves_start(const std::shared_ptr<PracticeSaves>& saves, const std::function<void()>& wake) {
    {
        std::lock_guard<std::mutex> g(saves->mu);
        // running is set under the lock before the thread exists, so a call while it runs only
        // leaves its change queued for that worker.
        if (saves->running || saves->queue.empty()) return;
        saves->running = true;
    }
    // The thread holds its own shared_ptr, so the saves outlive the PracticeUi that started it; it
    // is detached and ends when the queue is empty.
    std::thread([saves, wake] {
        for (;;) {
            PracticeSaves::Change c;
            {
                std::lock_guard<std::mutex> g(saves->mu);
                if (saves->queue.empty()) {
                    saves->running = false;
                    saves->finished = true;
                    break;
                }
                // Copied, not popped: the change stays queued while it is written, so
                // practice_saves_take and practice_saves_wait keep seeing work pending.
                c = saves->queue.front();
            }
            PracticeEditRequest req;
            req.songs = {c.path};
            req.change = [&](const std::string&, PracticeSet& cur) {
                cur = c.want;
                return true;
            };
            req.label = c.label;
            // The tool may hold the history lock for a moment; a program that
            // holds it for good must not keep this worker forever.
            req.wait = false;
            PracticeEditResult r;
            // While the history lock is busy: up to 100 tries, 50 ms apart (about 5 s), then the
            // last result is taken.
            for (int tries = 0; tries < 100; ++tries) {
                r = practice_edit(req);
                if (!r.busy) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::lock_guard<std::mutex> g(saves->mu);
            saves->queue.pop_front();
            if (r.ok) {
                saves->store = std::move(r.store);
                // The stamp is read after the write, so it matches the file this store came from.
                saves->stamp_ns = practice_stamp();
            } else {
                saves->error = r.error;
            }
        }
        // Called after running is cleared, outside the lock.
        if (wake) wake();
    }).detach();
}

void practice_saves_wait(PracticeSaves& saves) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(saves.mu);
            // Polls every 5 ms, with no time limit.
            if (!saves.running && saves.queue.empty()) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
