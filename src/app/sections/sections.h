#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "chords/chord_sheet.h"

// The sections strip of the transport bar: the parts of the playing song's
// chord sheet (Verse, Chorus) as spans over the song. A click loops a part
// (In and Out set to it), an edge is dragged to move a part's start, the
// context menu adds, renames and deletes; Page Up and Page Down jump between
// parts. Every edit is one locked load-change-save of the sheet, like the
// tool's `chords --section`, so an edit the tool made meanwhile stays. A sheet
// without parts of the user's shows the ones detection suggests, faded, to
// keep as they are or by editing one.

struct AppState;

// One change to a song's sections, applied to the sheet as read from disk.
struct SectionEdit {
    enum class Kind { add, rename, move, remove, keep };
    Kind kind = Kind::keep;
    ChordEv target;  // rename, move, remove: the section as last shown
    float t = 0.0f;  // add: its start; move: the new start
    std::string name;
    // The faded suggestions shown when the edit was made: an edit keeps them
    // all (they are written to a sheet that has no sections of its own).
    std::vector<ChordEv> suggested;
};

// Sections a detection run suggests for a sheet that has none; its worker
// fills `sections` and then sets `done`.
struct SectionsGuess {
    std::atomic<bool> done{false};
    std::vector<ChordEv> sections;
};

// Edits of one song waiting for its sheet's lock.
struct SectionsPending {
    std::string song;
    std::vector<SectionEdit> edits;
};

struct SectionsUi {
    // Oldest song first; a song switch while the tool holds a sheet never
    // drops the edits of the song before.
    std::vector<SectionsPending> pending;
    bool save_failed = false;  // a sheet could not be written (the close says so)
    std::string message;       // the strip's last failure, shown for a while
    double message_time = -10.0;
    // A press on the strip: the section under it, and whether it took an edge.
    int press = -1;
    bool press_edge = false;
    float drag_t = 0.0f;  // the dragged edge's time while held
    // The context menu's section (-1 none) and the time under the pointer.
    int menu = -1;
    float menu_t = 0.0f;
    // The rename field: its section and text; open it on the next frame.
    ChordEv rename_target;
    bool rename_open = false;
    char rename_text[64] = {};
    std::shared_ptr<SectionsGuess> guess;
    std::string guess_for;
};

// Room the strip takes at the bottom of the transport bar (0 without a song).
float sections_strip_h(const AppState& state);
// The strip at (x, y) of the current window, `width` wide; also the keys and
// the saving of edits. One call a frame.
void draw_sections_strip(AppState& state, float x, float width, float y);

// What the strip shows: the sheet's sections, or detection's suggestions
// (`suggested` true; they are drawn faded).
std::vector<ChordEv> sections_shown(const AppState& state, bool& suggested);
// End of section i of `list`: the next one's start or the song's length.
float sections_end(const AppState& state, const std::vector<ChordEv>& list, size_t i);
// Index of the section at time t, -1 before the first.
int sections_at(const std::vector<ChordEv>& list, float t);

// Applies one edit to a sheet; false when its section is no longer there (an
// edit made meanwhile by another program), which changes nothing.
bool sections_apply(ChordSheet& sheet, const SectionEdit& edit);
// Queues an edit of the playing song's sheet and saves at once when the
// sheet's lock is free (else on a later frame).
void sections_request(AppState& state, SectionEdit edit);
// Saves the queued edits under each sheet's lock without waiting for it;
// true when nothing is left waiting.
bool sections_flush(AppState& state);
// At quit: keeps trying for up to `wait_sec` while another program holds a
// sheet; false when edits are still unsaved or a sheet could not be written.
bool sections_flush_at_quit(AppState& state, double wait_sec);
// In and Out set to section i and the loop turned on.
void sections_loop(AppState& state, const std::vector<ChordEv>& list, size_t i);
// Seeks to the previous (dir < 0) or next section's start; false when there is none.
bool sections_jump(AppState& state, int dir);
// For a sheet without sections, once per song and run: a detection run on a
// worker whose sections are then suggested.
void sections_guess_tick(AppState& state);
