// Finding a widget of the headless harness by its id: the mouse is moved
// over a window until ImGui says the item is hovered, as a user's pointer
// would find it, without pressing anything on the way.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>

#include "headless_ui.h"

// The id of `label` in `window` after pushing the integer ids `ints` (as PushID(int)).
ImGuiID ui_item_id(ImGuiWindow* window, const char* label, std::initializer_list<int> ints = {});
// A point over the item, or nothing when it is not shown in the window.
std::optional<ImVec2> ui_find(HeadlessUi& ui, const std::function<void()>& draw, ImGuiWindow* window, ImGuiID id);
// The active window whose name contains `part` (child windows are named after their parents).
ImGuiWindow* ui_window(const char* part);
// The open popup window, if any.
ImGuiWindow* ui_popup();
