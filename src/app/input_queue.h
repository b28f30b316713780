// The window's input events, queued as they arrive and fed to ImGui with at
// most one change of each mouse button or key per frame. Dear ImGui 1.86's
// GLFW backend keeps only the latest state of each, so a press and release
// inside one slow frame vanished (a double-click became one click, a quick
// key tap nothing); later Dear ImGui versions queue the same way.
#pragma once
#include <cstdint>
#include <deque>

struct GLFWwindow;
struct ImGuiIO;

struct InputEvent {
    enum Kind : uint8_t { Button, Key, Char, Scroll };
    Kind kind = Button;
    int code = 0;       // mouse button, GLFW key or Unicode character
    bool down = false;  // press (true) or release, for buttons and keys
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
