// Index: waking on history changes; labels; buttons; undo, redo and keys.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/history/history.h"
#include "app/look/look.h"
#include "core/history.h"
#include "core/points.h"
#include "core/state.h"

namespace {

constexpr double kMessageSec = 4.0;
// Labels are also read now and then without a change seen, in case a write
// kept the same size within the file system's time resolution.
constexpr double kSafetyReadSec = 5.0;

// The tool records its step in pos.toml after writing the points file, so
// the points file's own wake can come too early: this wakes an idle frame
// loop for the step itself. One watcher per process, blocked in read().
void hist_watch_wake_start() {
    std::string dir = state_home() + "/history";
    ::mkdir(state_home().c_str(), 0755);
    ::mkdir(dir.c_str(), 0755);
    app_wake_on_change(dir, "");
}

// The id after "###" stays the same as the label changes, so hover and
// press are not lost when the tool records a step meanwhile.
bool small_button(const char* word, const std::string& label, const char* id, const char* tip) {
    std::string text = std::string(word) + (label.empty() ? "" : " " + label) + id;
    ImGui::BeginDisabled(label.empty());
    bool pressed = ImGui::SmallButton(text.c_str());
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tip);
    return pressed && !label.empty();
}

}  // namespace

void hist_ui_say(AppState& s, const std::string& text) {
    s.hist_ui.message = text;
    s.hist_ui.message_time = ImGui::GetTime();
}

void hist_ui_refresh(AppState& s) {
    HistUi& h = s.hist_ui;
    hist_watch_wake_start();
    // Two stats a frame: far cheaper than reading the labels, which read the
    // points file and a snapshot.
    IoFileStamp pos = io_file_stamp(state_home() + "/history/pos.toml");
    IoFileStamp points = io_file_stamp(io_store_file());
    const double now = ImGui::GetTime();
    if (pos == h.pos_stamp && points == h.points_stamp && now < h.refresh_at) return;
    h.pos_stamp = pos;
    h.points_stamp = points;
    h.refresh_at = now + kSafetyReadSec;
    h.undo_label = hist_undo_label();
    h.redo_label = hist_redo_label();
}

void hist_ui_buttons(AppState& s) {
    HistUi& h = s.hist_ui;
    hist_ui_refresh(s);
    ImGui::SameLine(0, 24);
    if (small_button("Undo", h.undo_label, "###hu", "Ctrl+Z")) hist_ui_undo(s);
    ImGui::SameLine();
    if (small_button("Redo", h.redo_label, "###hr", "Ctrl+Shift+Z")) hist_ui_redo(s);
    ImGui::SameLine();
    if (ImGui::SmallButton("Backups...##hb")) {
        h.backups = backup_list();
        ImGui::OpenPopup("##backups");
    }
    hist_ui_backups_popup(s);
    if (ImGui::GetTime() - h.message_time < kMessageSec) {
        ImGui::SameLine(0, 12);
        ImGui::PushStyleColor(ImGuiCol_Text, kAccent);
        ImGui::TextUnformatted(h.message.c_str());
        ImGui::PopStyleColor();
    }
}

namespace {

// One step, never waiting: while the command line holds the history the
// step waits (said in the row) and is tried again on later frames.
void hist_ui_step(AppState& s, int dir) {
    HistUi& h = s.hist_ui;
    bool busy = false;
    const std::string r = dir < 0 ? hist_undo_try(busy) : hist_redo_try(busy);
    if (busy) {
        if (h.waiting != dir) hist_ui_say(s, "Waiting for the command line...");
        h.waiting = dir;
        return;
    }
    h.waiting = 0;
    if (dir < 0) hist_ui_say(s, r.empty() ? "Nothing to undo" : "Undid: " + r);
    else hist_ui_say(s, r.empty() ? "Nothing to redo" : "Redid: " + r);
    h.refresh_at = 0;
}

}  // namespace

void hist_ui_undo(AppState& s) { hist_ui_step(s, -1); }

void hist_ui_redo(AppState& s) { hist_ui_step(s, +1); }

void hist_ui_retry(AppState& s) {
    HistUi& h = s.hist_ui;
    if (h.waiting == 0) return;
    hist_ui_step(s, h.waiting);
    // Keeps the message up while it waits.
    if (h.waiting != 0) h.message_time = ImGui::GetTime();
}

void hist_ui_keys(AppState& s) {
    hist_ui_retry(s);
    const ImGuiIO& io = ImGui::GetIO();
    // In the I/O mode Ctrl+Z undoes the loaded song's own edits instead.
    if (io.WantTextInput || s.help_open || s.io.export_open || s.io.active) return;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    if (!(io.KeyCtrl || io.KeySuper) || !ImGui::IsKeyPressed(GLFW_KEY_Z, false)) return;
    if (io.KeyShift) hist_ui_redo(s);
    else hist_ui_undo(s);
}
