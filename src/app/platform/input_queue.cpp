#include "app/platform/platform.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include <bitset>

namespace {

void (*g_note)() = nullptr;

InputQueue* queue_of(GLFWwindow* w) { return static_cast<InputQueue*>(glfwGetWindowUserPointer(w)); }

void push(GLFWwindow* w, InputEvent e) {
    if (g_note) g_note();
    e.at = glfwGetTime();
    if (InputQueue* q = queue_of(w)) q->events.push_back(e);
}

void on_button(GLFWwindow* w, int button, int action, int) {
    if (button < 0 || button >= 5 || action == GLFW_REPEAT) return;
    InputEvent e;
    e.kind = InputEvent::Button;
    e.code = button;
    e.down = action == GLFW_PRESS;
    glfwGetCursorPos(w, &e.x, &e.y);
    push(w, e);
}

void on_key(GLFWwindow* w, int key, int, int action, int) {
    // Held keys repeat inside ImGui itself; only presses and releases count.
    if (key < 0 || key >= 512 || action == GLFW_REPEAT) {
        if (g_note) g_note();
        return;
    }
    InputEvent e;
    e.kind = InputEvent::Key;
    e.code = key;
    e.down = action == GLFW_PRESS;
    push(w, e);
}

void on_char(GLFWwindow* w, unsigned int c) {
    InputEvent e;
    e.kind = InputEvent::Char;
    e.code = int(c);
    push(w, e);
}

void on_scroll(GLFWwindow* w, double x, double y) {
    InputEvent e;
    e.kind = InputEvent::Scroll;
    e.x = x;
    e.y = y;
    push(w, e);
}

void on_focus(GLFWwindow* w, int focused) {
    if (g_note) g_note();
    ImGui_ImplGlfw_WindowFocusCallback(w, focused);
}

void on_enter(GLFWwindow* w, int entered) {
    if (g_note) g_note();
    ImGui_ImplGlfw_CursorEnterCallback(w, entered);
}

// ImGui tells a double-click by the time between the frames that saw the two
// presses; fed a frame apart each, slow frames would push them too far apart.
// A press that came soon enough after the last one by the user's own clock is
// dated back for ImGui by that same interval.
void date_press(InputQueue& q, ImGuiIO& io, const InputEvent& e) {
    int b = e.code;
    double since = e.at - q.last_press[b];
    bool doubled = since < io.MouseDoubleClickTime && !q.last_doubled[b];
    if (doubled) io.MouseClickedTime[b] = ImGui::GetTime() + io.DeltaTime - since;
    q.last_press[b] = e.at;
    q.last_doubled[b] = doubled;
}

void set_modifiers(ImGuiIO& io) {
    io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
    io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
    io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
    io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
}

}  // namespace

void input_queue_install(GLFWwindow* window, InputQueue* queue, void (*note)()) {
    g_note = note;
    glfwSetWindowUserPointer(window, queue);
    glfwSetMouseButtonCallback(window, on_button);
    glfwSetKeyCallback(window, on_key);
    glfwSetCharCallback(window, on_char);
    glfwSetScrollCallback(window, on_scroll);
    glfwSetWindowFocusCallback(window, on_focus);
    glfwSetCursorEnterCallback(window, on_enter);
}

void input_queue_feed(InputQueue& q, ImGuiIO& io) {
    std::bitset<5> buttons_changed;
    std::bitset<512> keys_changed;
    while (!q.events.empty()) {
        const InputEvent& e = q.events.front();
        if (e.kind == InputEvent::Button) {
            // A second change of the same button waits for the next frame, so
            // ImGui sees every press and every release.
            if (buttons_changed[size_t(e.code)]) break;
            buttons_changed[size_t(e.code)] = true;
            if (e.down && !q.buttons[e.code]) date_press(q, io, e);
            q.buttons[e.code] = e.down;
            io.MousePos = ImVec2(float(e.x), float(e.y));
        } else if (e.kind == InputEvent::Key) {
            if (keys_changed[size_t(e.code)]) break;
            keys_changed[size_t(e.code)] = true;
            io.KeysDown[e.code] = e.down;
        } else if (e.kind == InputEvent::Char) {
            io.AddInputCharacter(unsigned(e.code));
        } else {
            io.MouseWheelH += float(e.x);
            io.MouseWheel += float(e.y);
        }
        q.events.pop_front();
    }
    for (int i = 0; i < 5; ++i) io.MouseDown[i] = q.buttons[i];
    set_modifiers(io);
}

bool input_queue_pending(const InputQueue& q) { return !q.events.empty(); }
