// The selected device: its card, the send buttons, the transfer list and the
// browser of its media folder.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/app_state.h"
#include "app/devices/devices.h"
#include "app/look/look.h"
#include "core/track.h"

namespace {

// Text colour of failed transfer rows.
const ImVec4 kRed(0.9f, 0.2f, 0.2f, 1.0f);

// "Title" for one song, "<n> songs" for several.
std::string selection_label(const AppState& s, const std::vector<std::string>& paths) {
    // Any count other than one gives "<n> songs", e.g. three paths give "3 songs". A single path
    // uses its library title, or the file's stem when `find_path` returns a negative index because
    // the path is not in the library.
    if (paths.size() != 1) return std::to_string(paths.size()) + " songs";
    int i = s.library.find_path(paths.front());
    return i >= 0 ? s.library.tracks[size_t(i)].title : path_stem(paths.front());
}

}  // namespace

// The storage line and bar appear only when the total is known; a device without a name is shown
// as "iPhone".
void draw_device_info_card(const DeviceInfo& info) {
    ImGui::TextUnformatted(info.name.empty() ? "iPhone" : info.name.c_str());
    ImGui::TextDisabled("Model: %s", info.product_type.c_str());
    ImGui::TextDisabled("iOS: %s", info.ios_version.c_str());
    if (info.total_bytes != 0) {
        ImGui::TextDisabled("%s", device_storage_text(info).c_str());
        // The used fraction is one minus free over total, e.g. 16 GiB free of 64 GiB gives 0.75.
        // The clamp keeps the bar between 0 and 1 even if free exceeds total.
        float used = 1.0f - float(double(info.free_bytes) / double(info.total_bytes));
        ImGui::ProgressBar(std::clamp(used, 0.0f, 1.0f), ImVec2(-1, 4), "");
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// The buttons keep their places; what they would send and how the check of
// the phone goes are said after them, so no text moves a button.
void draw_send_buttons(AppState& s, const std::string& udid) {
    std::vector<std::string> selected = device_selected_paths(s);
    ImGui::BeginDisabled(selected.empty());
    // The `!selected.empty()` check repeats the disabled state, so a click can never send an empty
    // list.
    if (ImGui::Button("Send Selected") && !selected.empty()) s.phones->manager.send_tracks(udid, selected);
    ImGui::EndDisabled();
    // While a plan exists it is the "Send New" check of the phone in progress; Send New stays
    // disabled until it ends, so two checks never overlap.
    const auto& plan = s.phones->manager.planning();
    if (!s.library.tracks.empty()) {
        ImGui::SameLine(0, 20);
        if (ImGui::Button("Send All")) s.phones->manager.send_tracks(udid, device_all_paths(s));
        ImGui::SameLine(0, 10);
        ImGui::BeginDisabled(bool(plan));
        if (ImGui::Button("Send New") && !plan) s.phones->manager.send_new_tracks(udid, device_all_paths(s));
        ImGui::EndDisabled();
        // `AllowWhenDisabled` lets the tooltip show even while a check has the button disabled.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Sends only songs this phone has not received from this computer.");
    }
    ImGui::SameLine(0, 14);
    ImGui::TextDisabled("%s", selected.empty() ? "Select a track to send" : selection_label(s, selected).c_str());
    // While checking, live progress (checked songs over cuts) replaces the last plan note.
    if (plan && !s.library.tracks.empty()) {
        ImGui::SameLine(0, 14);
        ImGui::TextDisabled("Checking songs %zu of %zu\xE2\x80\xA6", plan->checked.load(), plan->cuts.size());
    } else if (!s.phones->manager.plan_note.empty()) {
        ImGui::SameLine(0, 14);
        ImGui::TextDisabled("%s", s.phones->manager.plan_note.c_str());
    }
    ImGui::Spacing();
    ImGui::SetNextItemWidth(250);
    // The buffer size comes from `sizeof app_bundle`, so the input cannot write past the 128-byte
    // array.
    ImGui::InputTextWithHint("##appid", "App Bundle ID", s.phones->app_bundle, sizeof s.phones->app_bundle);
    ImGui::SameLine();
    // This button is never disabled; with nothing selected, a click simply does nothing.
    if (ImGui::Button("Send to App") && !selected.empty())
        s.phones->manager.send_to_app(udid, s.phones->app_bundle, selected);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copies the selected songs into the app's Documents folder.");
}

void draw_transfer_progress(AppState& s) {
    std::vector<JobPtr>& jobs = s.phones->manager.jobs;
    if (jobs.empty()) return;
    size_t failed = 0, waiting = 0;
    for (const JobPtr& j : jobs) {
        // A job counts as failed only once it is done with its failed flag set; any job not yet
        // started counts as waiting.
        failed += j->done.load() && j->failed.load();
        waiting += !j->started.load();
    }
    ImGui::TextUnformatted("Transfers");
    // The button before the count, which changes as transfers start.
    if (failed > 1) {
        ImGui::SameLine();
        if (ImGui::SmallButton("Clear Failed"))
            jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [](const JobPtr& j) { return j->failed.load(); }),
                       jobs.end());
    }
    if (waiting) {
        ImGui::SameLine();
        ImGui::TextDisabled("%zu waiting", waiting);
    }
    // Each row takes a frame height with spacing plus 4 px, with 8 px extra, capped at 220. For
    // example, three jobs with a 26 px frame give 3×30+8 = 98 px.
    float h = std::min(220.0f, float(jobs.size()) * (ImGui::GetFrameHeightWithSpacing() + 4) + 8);
    ImGui::BeginChild("##transfers", ImVec2(0, h), false);
    // A Dismiss click is only remembered here and acted on after the loop, so `jobs` is not
    // changed while the clipper is walking it.
    JobPtr dismissed;
    // The clipper draws only the rows that are visible, so a long queue costs little per frame.
    ImGuiListClipper clip;
    clip.Begin(int(jobs.size()));
    while (clip.Step()) {
        for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) {
            const JobPtr& j = jobs[size_t(i)];
            // Rows are keyed by the job's pointer, so two jobs with the same name still get
            // separate Dismiss buttons.
            ImGui::PushID(j.get());
            if (j->done.load() && j->failed.load()) {
                ImGui::TextColored(kRed, "%s \xE2\x80\x94 %s", j->name.c_str(), j->error.c_str());
                ImGui::SameLine();
                if (ImGui::SmallButton("Dismiss")) dismissed = j;
            } else if (!j->started.load()) {
                ImGui::TextDisabled("%s \xE2\x80\x94 waiting", j->name.c_str());
            } else {
                uint64_t total = j->total.load(), sent = j->sent.load();
                ImGui::TextUnformatted(j->name.c_str());
                // A job with an unknown total (zero) shows an empty bar instead of dividing by
                // zero.
                ImGui::ProgressBar(total ? float(double(sent) / double(total)) : 0.0f, ImVec2(-1, 6), "");
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    if (dismissed) s.phones->manager.dismiss(dismissed);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

void draw_device_files(AppState& s) {
    DeviceBrowser& b = s.phones->browser;
    // The refresh runs at the top of the frame, so a Refresh click from the previous frame is
    // listed before drawing.
    if (b.needs_refresh) b.refresh(s.phones->manager.layer());
    // The buttons lead, so the folder's name does not move them.
    if (ImGui::SmallButton("Up") && b.folder != "/") b.open(b.udid, device_parent(b.folder));
    ImGui::SameLine();
    if (ImGui::SmallButton("Refresh")) b.needs_refresh = true;
    ImGui::SameLine();
    ImGui::Text("Device: %s", b.folder.c_str());
    if (b.loading) {
        ImGui::SameLine();
        ImGui::TextDisabled("Loading\xE2\x80\xA6");
    }
    ImGui::Spacing();
    if (!b.error.empty()) ImGui::TextDisabled("%s", b.error.c_str());
    // Opening a folder replaces `listing`, so the click is held until the loop over it has
    // finished.
    std::string open_path;
    for (const DeviceFile& f : b.listing) {
        ImGui::PushID(f.path.c_str());
        if (f.is_dir) {
            std::string label = "[DIR] " + f.name;
            if (ImGui::Selectable(label.c_str())) open_path = f.path;
        } else {
            // Sizes are in KiB with one decimal, e.g. 1536 bytes shows as "1.5 KB".
            ImGui::TextDisabled("%s  (%.1f KB)", f.name.c_str(), double(f.size) / 1024.0);
        }
        ImGui::PopID();
    }
    if (!open_path.empty()) b.open(b.udid, open_path);
}
