// Files and folders dropped onto the window are imported.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/songs/songs.h"

namespace {

// The window's user pointer belongs to its input queue, so the one player
// state a drop goes to is kept here (set once at start, main thread only:
// GLFW calls the drop callback while polling events).
AppState* g_drop_state = nullptr;

}  // namespace

void install_drop_handler(GLFWwindow* window, AppState& state) {
    g_drop_state = &state;
    glfwSetDropCallback(window, on_drop);
}

void on_drop(GLFWwindow*, int count, const char** paths) {
    if (!g_drop_state || count <= 0 || !paths) return;
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
        if (paths[i] && *paths[i]) list.emplace_back(paths[i]);
    import_paths(*g_drop_state, list);
}
