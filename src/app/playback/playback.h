#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <memory>
#include <functional>
#include <deque>
#include <imgui.h>
#include <string>
#include <vector>

#include "audio/player.h"
#include "core/practice.h"

// Which song plays: starting a track (skipping unplayable ones), the play
// queue implied by where playback started, and stepping through it.

struct AppState;
struct Track;

// What the player keeps between runs in session.toml: the master volume, the
// click's level and where playback stood (the song, its position, its loop
// and whether I/O mode was on), so the next start opens there, paused.
struct SessionRecord {
    float volume = 1.0f;  // master volume, 0..1
    bool muted = false;
    int click_volume = 60;  // percent
    std::string song;       // empty: nothing to open
    double position = 0.0;  // seconds into the song
    bool loop = false;      // looping between In and Out
    bool io_mode = false;   // I/O editing mode on
    bool operator==(const SessionRecord&) const = default;
};

struct SessionUi {
    SessionRecord start;       // as read at start; `start.song` waits for the catalog
    bool resumed = false;      // the start's song is opened, or given up on
    SessionRecord written;     // the last record handed to the saver
    double written_at = -1e9;  // when (the frames' clock)
    bool written_playing = false;
    double settle_at = 0.0;  // a volume or paused-position change is written then; 0 = none
};

// What plays: the engine, the loaded song (by path: rows move when songs are
// deleted, sorted or restored), the queue and its modes. Main thread only.
struct Playback {
    Player player;
    std::string path;    // the loaded song; empty when none
    int32_t index = -1;  // its row in library.tracks; playback_sync keeps it
    // The queue: where the user started playing from.
    std::string queue_album;      // album key; empty when the queue is not an album
    int32_t queue_playlist = -1;  // playlist index; -1 when none
    bool shuffle = false;
    int32_t repeat = 0;      // 0 off, 1 loop the list, 2 loop the song
    std::string play_error;  // last "Can't play" message; cleared when a song starts
    // Grows with every change the desktop's Now Playing shows; the frame
    // loop publishes when it moved.
    uint64_t revision = 0;
    uint64_t published = 0;          // the revision Now Playing shows
    bool published_playing = false;  // and whether it showed the song playing
    float bar_px = 0.0f;             // the seek bar's width as last drawn (0: not yet), which paces frames
    float volume = 1.0f;             // the master volume as the slider and MPRIS show it, 0..1
    bool muted = false;              // the speaker's mute; the volume is kept for unmuting
    SessionUi session;
};

// The loaded song's catalog entry; null when none is loaded.
const Track* playback_track(const AppState& state);
Track* playback_track(AppState& state);
// Makes the track at `index` the loaded song (-1: none), path and row
// together, and marks the change for Now Playing.
void playback_set(AppState& state, int32_t index);
// Marks a change the desktop's Now Playing shows (play, pause, modes, rate).
inline void playback_changed(Playback& playback) { ++playback.revision; }

// The master volume: heard at once (sliding, never a click), kept in
// session.toml and announced to the desktop. Clamped to 0..1; NaN is
// ignored. Setting a volume unmutes.
void playback_set_volume(AppState& state, float volume);
void playback_set_muted(AppState& state, bool muted);
// The level heard: the volume, or 0 while muted.
float playback_volume(const AppState& state);

// "$HOME/.lumoramusic/session.toml".
std::string session_file();
std::string session_text(const SessionRecord& record);
// Lenient like every state file: unknown keys and comments are skipped, a
// bad value falls back to its default, and a song whose position is not a
// time drops the whole resume part (the volume and click level stay).
SessionRecord session_parse(const std::string& text);
// At start, before the engine plays: volume, mute and click level from the
// file; the song waits for the catalog (session_tick).
void session_load(AppState& state);
// Per frame: opens the start's song, paused at its place, once the catalog
// knows it (given up quietly when it left the catalog or its file is gone);
// then writes the record when the song, its loop or I/O mode change, on
// pause, every few seconds while playing, and shortly after a volume change.
void session_tick(AppState& state, double now);
// At quit: the record as it stands now, written on this thread.
bool session_flush(AppState& state);

// Loads and plays the track at `index`; on failure tries index + skip, and so
// on (skip 0: no retry). The index that started, or -1 (player stopped).
int32_t track_start(AppState& state, int32_t index, int32_t skip);
// Start from the song table: the queue follows the view (album, playlist, none).
void tracklist_play_idx(AppState& state, int32_t index);
// Start from an album tile or an opened album: the queue is that album.
void play_album_track(AppState& state, int32_t index);

// Track indices of the current queue; empty when there is none.
std::vector<int32_t> play_queue(const AppState& state);
// The queue entry after `from` by `step` (+1, -1; 0 = a shuffle pick that is
// never `from`'s position): a track index, -1 without a queue, -2 past the end
// without `wrap`.
int32_t queue_step(const AppState& state, int32_t from, int32_t step, bool wrap);
// What repeat mode 1 loops: "Album", "Playlist" or "All Songs".
std::string repeat_list_name(const AppState& state);
// A pseudo-random non-negative integer for shuffle picks.
uint32_t queue_random();

// Play/pause, next and previous, from the keyboard and from the desktop's
// media keys (MPRIS), debounced so one press arriving twice acts once.

struct AppState;

void media_toggle(AppState& state);
void media_next(AppState& state);
void media_prev(AppState& state);

// Commands: 0 previous, 1 play/pause, 2 next. Dropped before a state is
// installed, above 2, or within 0.12 s of the same command.
void media_apply(int command);
// The same with an explicit clock (seconds), for callers that have one.
void media_apply_at(int command, double now);

// Per-frame keys: Space toggles; F7/F8/F9 are previous, play/pause, next.
void handle_space_key(AppState& state);
void handle_media_keys(AppState& state);

// Stores the state for the platform callbacks (keys and remote commands).
void install_media_tap(AppState& state);
// Forgets the state.
void media_uninstall();
// The installed state, or null.
AppState* media_state();

// Practice in the player: the playing song's speed and transpose (kept per
// song in practice.toml), the count-in and the click track, and their keys.

struct AppState;
struct ChordSheet;
struct ClickPlan;

// Practice changes on their way to practice.toml: the frame files them, one
// worker at a time writes them in order, each as its own undoable step.
struct PracticeSaves {
    struct Change {
        std::string path;
        PracticeSet want;
        std::string label;
    };
    std::mutex mu;  // guards everything below
    std::deque<Change> queue;
    bool running = false;   // a worker is writing
    bool finished = false;  // a worker ended since the frame last looked
    std::string error;      // the last failure, for the frame
    PracticeStore store;    // the file as the worker left it
    int64_t stamp_ns = -1;  // and its modification time
};

struct PracticeUi {
    PracticeStore store;  // the settings as heard: the file plus changes still on their way
    bool loaded = false;
    int64_t stamp_ns = -1;          // practice.toml's modification time when read (0 = none)
    bool count_in = false;          // a bar of clicks before playing from In and each loop pass
    bool click = false;             // a click on every beat while playing
    int click_volume = 60;          // percent
    bool phone_bake = false;        // phone cuts at each song's practice speed and key
    std::string plan_for;           // song whose beat grid the engine's click plan holds
    int64_t plan_sheet_beats = -1;  // and the sheet it came from (tempo, meter, downbeat)
    int plan_bars = 1;              // and the bars it counts in
    std::string message;            // why the last change could not be saved
    std::shared_ptr<PracticeSaves> saves = std::make_shared<PracticeSaves>();  // shared with its worker
    // A Mix slider held down (heard, not yet kept) and the song it is for.
    std::optional<PracticeSet> mix_drag;
    std::string mix_drag_song;
    // The speed trainer as it runs: the song, the settings it started with,
    // the engine's loop turns then, and where it stands now.
    std::string trainer_song;
    PracticeTrainer trainer_from;
    uint64_t trainer_base = 0;
    TrainerAt trainer_at;
    PracticeTrainer trainer_edit;   // the Trainer popover's fields before they are kept
    std::optional<int> cents_drag;  // the tuning slider held down (heard, not yet kept)
};

// Writes the filed practice changes on a worker unless one runs already;
// `wake` is called on the worker when it ends.
void practice_saves_start(const std::shared_ptr<PracticeSaves>& saves, const std::function<void()>& wake);
// Waits until the filed changes are written (at quit).
void practice_saves_wait(PracticeSaves& saves);

// The song's settings from the store (plain when none).
PracticeSet practice_for(const AppState& s, const std::string& path);
// Per frame: rereads practice.toml when another program changed it (the
// tool, an undo) and keeps the engine to the playing song's settings and
// beat grid.
void practice_tick(AppState& s);
// Gives the loaded song its settings at once (before it starts to play).
void practice_apply(AppState& s);
// Changes the playing song's speed by `d_speed` percent and transpose by
// `d_semis`; saved as one undoable step. `reset` goes back to 100 % and 0
// (the part focus stays).
void practice_change(AppState& s, int d_speed, int d_semis, bool reset = false);
// Sets the playing song's speed to `pct` (MPRIS Rate); saved like a change.
// A speed set by hand (here or with practice_change) ends the trainer.
void practice_set_speed(AppState& s, int pct);
// The engine's click plan for a sheet (no tempo: 4/4 at 120 BPM).
ClickPlan practice_click_plan(const PracticeUi& p, const ChordSheet& sheet, double song_sec, int count_in_bars = 1);
// The speed the playing song is heard at: the trainer's while it runs, else
// the kept speed.
int practice_heard_speed(const AppState& s, const PracticeSet& set);
// "Trainer 80 % → 100 %, pass 1 of 2", "Trainer at 100 %"; "" when the
// playing song has no trainer.
std::string practice_trainer_line(const AppState& s);
// Keeps `t` as the playing song's trainer (start_pct 0: off); it starts again
// from its first pass.
void practice_set_trainer(AppState& s, const PracticeTrainer& t);
// Keeps the playing song's fine tuning (cents); ends a slider drag.
void practice_set_cents(AppState& s, int cents);
// While the tuning slider is held: heard at `cents`, nothing kept.
void practice_cents_drag(AppState& s, int cents);
// Keeps how many bars the playing song counts in (1 or 2).
void practice_set_count_in_bars(AppState& s, int bars);
// The cents that bring the playing song's record to concert pitch, from its
// chord sheet's detected tuning; 0 when it has none.
int practice_tuning_offer(const AppState& s);
// Part focus (the Mix popover): a slider runs from off through -24 to +6 dB
// and snaps to the levels a musician aims for.
constexpr int kPracticeMixDetents[] = {-12, -6, 0, 3, 6};
constexpr float kPracticeMixSnapDb = 0.75f;   // how near a detent snaps to it
constexpr float kPracticeMixPosMin = -30.0f;  // the slider's off end
// The level a slider position stands for: off below -24, a detent when near.
int practice_mix_detent(float pos);
// The slider position of a level.
float practice_mix_pos(int db);
// The undo label of going from `cur` to `want` ("Speed 95%", "Lead off",
// "Bass -6 dB", "Channels mono"), named after the first setting that differs.
std::string practice_change_label(const PracticeSet& cur, const PracticeSet& want);
// While a slider is held: the playing song is heard with `want`'s mix;
// nothing is kept.
void practice_mix_drag(AppState& s, const PracticeSet& want);
// Keeps `want`'s part focus and channels for the playing song (its speed and
// key untouched) as one undoable step; ends a drag.
void practice_mix_set(AppState& s, const PracticeSet& want);
// Keys: - and = speed, Shift with them transpose, 0 back to 100 % and no
// transpose, K the count-in, M the click.
void handle_practice_keys(AppState& s);

// The transport bar at the bottom of the content column and its drawing kit
// (round icon buttons, the seek slider and the transport glyphs), which the
// album grid reuses.

struct AppState;

// Bar height: taller in I/O editing mode to make room for its buttons.
float transport_h(const AppState& state);
void draw_transport(AppState& state);
void draw_now_playing(AppState& state, float width);
void draw_transport_controls(AppState& state, float width);
void transport_repeat(AppState& state, float radius);
void draw_transport_seek(AppState& state, float width);
// The master volume at the bar's right (speaker: mute; wheel: steps of 5 %),
// and the click's level beside it while the click or count-in is on.
void draw_transport_volume(AppState& state, float width);
// Where the volume goes in a bar `width` wide: the speaker's x, and the
// slider's width (0: the speaker alone); nothing when even that has no room.
// `button` is the Practice button's width, which a bar too narrow for the
// practice box shows at its right end.
struct VolumeLayout {
    bool shown = false;
    float x = 0.0f;
    float slider = 0.0f;
};
VolumeLayout transport_volume_layout(float width, float button = 0.0f);
// The volume after `wheel` notches of the mouse wheel: 5 % a notch, on the 5 % grid.
float transport_volume_step(float volume, float wheel);
// The practice controls at the bar's right: speed and transpose steppers,
// the count-in and click toggles.
void draw_transport_practice(AppState& state, float width);
// Width of the Practice button a narrow bar shows instead of the box.
float practice_button_w();

// Round button of radius r; filled draws a disc in `colour` with a white glyph.
bool icon_button(const char* id, const char* glyph, bool filled, float r, ImU32 colour);
// Horizontal slider b wide; writes `value` and returns true while held.
bool seek_bar(const char* id, double& value, double max, float b, ImU32 track, ImU32 fill);

// --- decisions kept apart from drawing ---

// Slider value for a mouse x: max (at least 1 when not positive) times the
// clamped fraction of the width.
double seek_bar_value(float mouse_x, float left, float width, double max);
// "m:ss" of whole seconds, truncated toward zero; negative times read 0:00.
std::string transport_fmt_time(double seconds);
// Repeat mode after a click: off -> list -> song -> off.
int transport_repeat_next(int repeat);
// Tooltip of the repeat button for a mode and the looped list's name.
std::string transport_repeat_tip(int repeat, const std::string& list_name);
