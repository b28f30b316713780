// The sections' data: which are shown, edits applied to the sheet on disk
// under its lock, looping a section, jumping between them, and the sections
// a detection run suggests for a sheet that has none.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <imgui.h>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/points/points.h"
#include "app/sections/sections.h"

namespace {

// Times go through the sheet file as %.3f: equal within half a millisecond.
bool same_section(const ChordEv& a, const ChordEv& b) { return a.name == b.name && std::fabs(a.t - b.t) < 0.0006f; }

int find_section(const std::vector<ChordEv>& list, const ChordEv& e) {
    for (size_t i = 0; i < list.size(); ++i)
        if (same_section(list[i], e)) return int(i);
    return -1;
}

// Sheet files are line based: a line break would cut the entry in two.
std::string one_line(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

void say(AppState& s, const std::string& text) {
    s.sections.message = text;
    s.sections.message_time = ImGui::GetTime();
}

bool all_found(const ChordSheet& sheet) {
    return std::all_of(sheet.sections.begin(), sheet.sections.end(),
                       [&](const ChordEv& e) { return chords_section_found(sheet, e); });
}

// The file's sheet with `sections`, written as the player holds it: equal
// texts mean the file holds nothing the player has not read.
std::string text_with(ChordSheet sheet, const ChordSheet& sections_from) {
    sheet.sections = sections_from.sections;
    sheet.sections_found = sections_from.sections_found;
    return chords_text(sheet);
}

}  // namespace

std::vector<ChordEv> sections_shown(const AppState& s, bool& suggested) {
    suggested = false;
    const ChordUi& c = s.chord_ui;
    if (!c.loaded) return {};
    if (!c.sheet.sections.empty()) {
        suggested = all_found(c.sheet);
        return c.sheet.sections;
    }
    const SectionsUi& u = s.sections;
    if (u.guess && u.guess_for == c.chords_song && u.guess->done.load()) {
        suggested = !u.guess->sections.empty();
        return u.guess->sections;
    }
    return {};
}

float sections_end(const AppState& s, const std::vector<ChordEv>& list, size_t i) {
    if (i + 1 < list.size()) return list[i + 1].t;
    const float d = s.playback.player.loaded() ? s.playback.player.duration_sec() : 0.0f;
    return std::max(d, i < list.size() ? list[i].t : 0.0f);
}

int sections_at(const std::vector<ChordEv>& list, float t) {
    int at = -1;
    for (size_t i = 0; i < list.size() && list[i].t <= t; ++i) at = int(i);
    return at;
}

bool sections_apply(ChordSheet& sheet, const SectionEdit& e) {
    // Any edit makes the sections the user's: detection's marks go, and a
    // sheet without sections takes the suggestions that were on screen.
    if (sheet.sections.empty())
        for (const ChordEv& g : e.suggested) sheet.sections.push_back({g.t, one_line(g.name)});
    sheet.sections_found.clear();
    using K = SectionEdit::Kind;
    const int i = e.kind == K::add || e.kind == K::keep ? -1 : find_section(sheet.sections, e.target);
    if ((e.kind == K::rename || e.kind == K::move || e.kind == K::remove) && i < 0) return false;
    switch (e.kind) {
    case K::add: sheet.sections.push_back({std::max(e.t, 0.0f), one_line(e.name)}); break;
    case K::rename: sheet.sections[size_t(i)].name = one_line(e.name); break;
    case K::move: sheet.sections[size_t(i)].t = std::max(e.t, 0.0f); break;
    case K::remove: sheet.sections.erase(sheet.sections.begin() + i); break;
    case K::keep: break;
    }
    // An empty name would be dropped by the reader; it never reaches the file.
    sheet.sections.erase(
        std::remove_if(sheet.sections.begin(), sheet.sections.end(), [](const ChordEv& x) { return x.name.empty(); }),
        sheet.sections.end());
    std::stable_sort(sheet.sections.begin(), sheet.sections.end(),
                     [](const ChordEv& a, const ChordEv& b) { return a.t < b.t; });
    return true;
}

void sections_request(AppState& s, SectionEdit edit) {
    SectionsUi& u = s.sections;
    const std::string& song = s.chord_ui.chords_song;
    if (song.empty()) return;
    // Edits keep their order within a song; each song's queue is saved on its own.
    auto it =
        std::find_if(u.pending.begin(), u.pending.end(), [&](const SectionsPending& p) { return p.song == song; });
    if (it == u.pending.end()) it = u.pending.insert(u.pending.end(), SectionsPending{song, {}});
    it->edits.push_back(std::move(edit));
    sections_flush(s);
}

namespace {

// One song's queued edits saved under its lock; false while the lock is busy.
bool flush_song(AppState& s, SectionsPending& p) {
    // Never waits: while the tool holds the sheet, the edits wait for a later frame.
    ChordsLock lock(p.song, false);
    if (lock.busy) return false;
    const std::string song = p.song;
    const std::string path = chords_path(song);
    ChordSheet sheet;
    const bool had = chords_load(path, sheet);
    std::vector<SectionEdit> edits;
    edits.swap(p.edits);
    if (!had) {
        say(s, "Sections not saved: the song's chord sheet is gone");
        return true;
    }
    bool lost = false;
    for (const SectionEdit& e : edits) lost |= !sections_apply(sheet, e);
    if (!chords_save(path, sheet)) {
        s.sections.save_failed = true;
        say(s, "Could not save the sections to " + path);
        return true;
    }
    if (lost) say(s, "A section was changed meanwhile by another program");
    ChordUi& c = s.chord_ui;
    if (song != c.chords_song) return true;
    if (text_with(c.sheet, sheet) == chords_text(sheet)) {
        // Nothing else changed on disk: take the sections and the file's new
        // time (read under the lock, so no other edit slips in between).
        c.sheet.sections = sheet.sections;
        c.sheet.sections_found = sheet.sections_found;
        c.bars = sheet_bars(c.sheet, c.bars_for);
        c.chord_mtime = chord_mtime(path);
    } else {
        c.chord_mtime = -1;  // the chord tick reads the merged file next frame
        c.next_check = 0.0;
    }
    return true;
}

}  // namespace

bool sections_flush(AppState& s) {
    std::vector<SectionsPending>& pending = s.sections.pending;
    for (size_t i = 0; i < pending.size();) {
        if (flush_song(s, pending[i])) pending.erase(pending.begin() + long(i));
        else ++i;
    }
    return pending.empty();
}

bool sections_flush_at_quit(AppState& s, double wait_sec) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_sec);
    s.sections.save_failed = false;  // failures shown earlier were on screen
    while (!sections_flush(s)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !s.sections.save_failed;
}

void sections_loop(AppState& s, const std::vector<ChordEv>& list, size_t i) {
    if (i >= list.size() || !s.playback.player.loaded()) return;
    const float t0 = std::max(list[i].t, 0.0f), t1 = sections_end(s, list, i);
    if (!(t1 > t0)) return;
    io_apply(s, t0, t1);
    if (!s.io_loop) {
        io_toggle_loop(s);  // seeks to In when the playhead is outside
        return;
    }
    const float t = s.playback.player.position_sec();
    if (!(t >= t0 && t < t1)) {
        s.playback.player.fade(0.0f, 1.0f, io_fade_in_ms(s));
        s.playback.player.seek(t0);
    }
}

bool sections_jump(AppState& s, int dir) {
    if (!s.playback.player.loaded()) return false;
    bool suggested = false;
    const std::vector<ChordEv> list = sections_shown(s, suggested);
    const float t = s.playback.player.position_sec();
    int to = -1;
    if (dir < 0) {
        // Back to this section's start, or past it to the one before when
        // the start was only just left (as a player's Previous does).
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].t < t - 1.0f) to = int(i);
    } else {
        for (size_t i = 0; i < list.size() && to < 0; ++i)
            if (list[i].t > t + 0.05f) to = int(i);
    }
    if (to < 0) return false;
    s.playback.player.seek(std::max(list[size_t(to)].t, 0.0f));
    return true;
}

void sections_guess_tick(AppState& s) {
    const ChordUi& c = s.chord_ui;
    SectionsUi& u = s.sections;
    // Only for a sheet without sections, once per song and run, and not
    // beside the chord detection (both are long and share the cores).
    if (!c.loaded || !c.sheet.sections.empty() || c.chords_song.empty() || u.guess_for == c.chords_song) return;
    if (c.detect_state->load() == kDetectRunning || !s.playback.player.ready()) return;
    // One guess at a time: skipping through songs must not pile up detections.
    if (u.guess && !u.guess->done.load()) return;
    u.guess_for = c.chords_song;
    u.guess = std::make_shared<SectionsGuess>();
    std::shared_ptr<SectionsGuess> guess = u.guess;
    const std::string song = c.chords_song;
    std::thread([guess, song] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        ChordSheet found;
        if (chords_detect(song, found, DetMethod::full)) guess->sections = found.sections;
        guess->done.store(true);
        app_wake();
    }).detach();
}
