#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/state_saver.h"

// The window, its OpenGL 3.2 context and the ImGui backends; presenting a
// frame, optionally saving it as a PNG.

struct GLFWwindow;
struct InputQueue;

// Starts GLFW and opens the 1360 x 900 "Lumora Music" window with the ImGui
// context and backends; null (with a message on stderr) when it cannot.
GLFWwindow* create_music_window();
// The window's queue of input events (app/input_queue.h).
InputQueue& app_input_queue(GLFWwindow* window);
// Shuts the backends down, destroys the context and the window, ends GLFW.
void destroy_music_window(GLFWwindow* window);
// Renders the ImGui frame and swaps; with a path, first writes the frame as a PNG.
void app_loop_present(GLFWwindow* window, const std::string& screenshot = "");
// Writes the current back buffer as an RGB PNG; false when it cannot.
bool app_write_screenshot(GLFWwindow* window, const std::string& path);
// Wakes a loop waiting for events; any thread or a signal handler, harmless
// once the window is gone. Never calls into X or GLFW.
void app_wake();
// Opens what app_wake writes; create_music_window calls it first.
void app_wake_open();
// Main thread: waits up to `timeout_sec` for window events or a wake, then
// handles the window's events (0 only handles what is waiting).
void app_wait_events(double timeout_sec);
// Calls app_wake whenever file `name` of folder `dir` (any file: "") is
// written, replaced or removed; once per folder and name for the process.
void app_wake_on_change(const std::string& dir, const std::string& name);
// How many times app_wake was called (to tell a wake from a timeout).
unsigned long app_wake_count();
// Time (glfwGetTime) of the last user input on the window.
double app_last_input_time();

// The window's input events, queued as they arrive and fed to ImGui with at
// most one change of each mouse button or key per frame. Dear ImGui 1.86's
// GLFW backend keeps only the latest state of each, so a press and release
// inside one slow frame vanished (a double-click became one click, a quick
// key tap nothing); later Dear ImGui versions queue the same way.

struct GLFWwindow;
struct ImGuiIO;

struct InputEvent {
    enum Kind : uint8_t { Button, Key, Char, Scroll };
    Kind kind = Button;
    int code = 0;         // mouse button, GLFW key or Unicode character
    bool down = false;    // press (true) or release, for buttons and keys
    double x = 0, y = 0;  // cursor position at a button event; wheel offsets of a scroll
    double at = 0;        // arrival time (glfwGetTime)
};

struct InputQueue {
    std::deque<InputEvent> events;  // not yet fed, oldest first
    bool buttons[5] = {};           // mouse buttons as fed so far
    // Arrival time of each button's last press fed, and whether that press
    // already made a double-click (a third click must not make another).
    double last_press[5] = {-1e9, -1e9, -1e9, -1e9, -1e9};
    bool last_doubled[5] = {};
};

// Takes the window's button, key, character and scroll events into `queue`
// (focus and cursor-enter go to the backend at once). Call after the ImGui
// backend was set up without its own callbacks; `note` runs on every event.
void input_queue_install(GLFWwindow* window, InputQueue* queue, void (*note)());
// Feeds this frame's share of the queue to `io`: events in order, stopping
// before the second change of one button or key. Call after the backend's
// NewFrame (which sets the buttons from the device) and before ImGui's.
void input_queue_feed(InputQueue& queue, ImGuiIO& io);
// Events still waiting for a later frame (the loop must not sleep then).
bool input_queue_pending(const InputQueue& queue);

// Termination signals as close requests: SIGTERM (logout, `kill`), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal closed) end the player the
// way closing its window does, the catalog saved on the way out.

// Turns SDL's own signal handling off (it swallowed TERM and INT) and installs
// the handlers; call before the audio engine starts.
void app_signals_install();
// True once one of the signals arrived. A second signal of the same kind ends
// the program at once, should the orderly close hang.
bool app_signal_close();

// Timing trace for measurements (LUMORA_TRACE=1): the process id at start,
// the time from entry to the first presented frame, and at exit the longest
// time one frame kept the loop busy (wall and main-thread CPU, which tells
// the loop's own work apart from waiting on a crowded machine). Silent unless enabled.

// Notes the entry time; call first thing in main.
void app_trace_start();
// A step finished (start-up, songs added): prints the time since entry, and
// the longest frame since the previous mark ("span longest").
void app_trace_mark(const char* what);
// CPU seconds used so far by the calling thread.
double app_trace_thread_cpu();
// After each frame: how long the frame's work took (the idle wait excluded),
// in wall time and in the main thread's CPU time.
void app_trace_frame(double work_sec, double cpu_sec);
// At exit: the summary lines (longest frames; song lengths measured and
// decoded in this run).
void app_trace_report();

// Freed heap given back to the system after heavy work. glibc keeps what a
// thread freed in that thread's arena; after the start-up scan (tags, the
// catalog and length texts, their saves) that is about 15 MB a player
// sitting paused for hours would otherwise hold on to.

struct AppState;

// Asks for a trim a few seconds from now, once the saves started by the
// work have finished.
void memory_trim_soon(AppState& s);
// Each frame: when one is due, trims on a short-lived low-priority thread.
void memory_trim_tick(AppState& s);

// The glyph texture: between frames, the fonts' owner takes in the
// characters of what changed, and an atlas built on its worker for new ones
// replaces the one in use: its texture uploaded, the old texture and atlas
// freed (the frame that drew with them has been presented). The largest
// texture side the GPU takes is asked for once and bounds every build.
// True when an atlas was swapped in; `upload_ms`, if given, gets what the
// swap cost this thread.
bool app_fonts_swap(AppState& s, double* upload_ms = nullptr);

// The application icon: an accent rounded square with beamed eighth notes,
// drawn in software so the window icon and the installed PNG are one drawing.

struct GLFWwindow;

// The icon at size x size pixels, straight (not premultiplied) RGBA rows.
std::vector<unsigned char> icon_pixels(int size);
// Sets the icon on the window (null: the one whose context is current), at several sizes.
void set_dock_icon(GLFWwindow* window);

// Writing state files off the frame thread, in order: a newer text of a file
// is never overwritten by an older one that was handed over earlier but
// written later.
