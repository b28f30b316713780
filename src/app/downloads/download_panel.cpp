// Index: the panel; title icon; options; progress and button; log window.
#include "app/downloads/downloads.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <string>
#include <vector>

#include "download/download_job.h"
#include "download/download_lists.h"

namespace {

// Colors of the icon, title, option labels, status line and missing-tool warning.
const ImVec4 kSpGreen(0.114f, 0.725f, 0.329f, 1.0f);
const ImVec4 kSpTitle(0.13f, 0.13f, 0.13f, 1.0f);
const ImVec4 kSpLabel(0.4f, 0.4f, 0.4f, 1.0f);
const ImVec4 kSpStatus(0.5f, 0.5f, 0.5f, 1.0f);
const ImVec4 kSpMissing(0.85f, 0.2f, 0.2f, 1.0f);

// A drop-down over one of the fixed lists.
template <size_t N>
void list_combo(const char* id, const std::array<const char*, N>& items, int& index) {
    ImGui::SetNextItemWidth(80);
    // An out-of-range index is reset to 0 before indexing, and that 0 is written back to the
    // caller's field.
    if (index < 0 || size_t(index) >= N) index = 0;
    if (ImGui::BeginCombo(id, items[size_t(index)])) {
        for (size_t i = 0; i < N; ++i)
            if (ImGui::Selectable(items[i], size_t(index) == i)) index = int(i);
        ImGui::EndCombo();
    }
}

// What the tool check says, for the line beside the status; empty when both answer.
std::string missing_tools(const SpToolCheck& t) {
    // With both missing this gives "spotdl ffmpeg"; with only spotdl missing it keeps a trailing
    // space.
    std::string m;
    if (!t.spotdl) m += "spotdl ";
    if (!t.ffmpeg) m += "ffmpeg";
    return m;
}

}  // namespace

void draw_spotify_panel(SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                        const std::function<void()>& wake) {
    // The padding applies to the child begun next and is popped at once; the log window is begun
    // after EndChild, outside the panel.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 16));
    ImGui::BeginChild("SpotifyPanel", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    draw_sp_icon();
    ImGui::Spacing();
    draw_sp_options(config, *state);
    ImGui::Spacing();
    draw_sp_progress(config, state, wake);
    ImGui::EndChild();
    draw_sp_log(*state);
}

void draw_sp_icon() {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 c(p.x + 18, p.y + 18);
    // An 18 px green disc with three white arcs of growing radius and width, centred 3 px below
    // its middle and spanning about −116° to −64°, the upper side, since screen y points down.
    dl->AddCircleFilled(c, 18, ImGui::GetColorU32(kSpGreen), 32);
    const float radii[3] = {7, 11, 15}, widths[3] = {1.6f, 1.8f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        dl->PathArcTo(ImVec2(c.x, c.y + 3), radii[i], -2.02f, -1.12f, 12);
        dl->PathStroke(IM_COL32_WHITE, 0, widths[i]);
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x + 44, p.y + 4));
    ImGui::PushStyleColor(ImGuiCol_Text, kSpTitle);
    ImGui::TextUnformatted("Spotify Downloader");
    ImGui::PopStyleColor();
    // The cursor moves to 40 px below the top and a Dummy registers that position, so the next
    // item starts below the icon.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 40));
    ImGui::Dummy(ImVec2(0, 0));
}

void draw_sp_options(SpDownloadConfig& config, SpDownloadState& state) {
    ImGui::SetNextItemWidth(-1);
    // The link is edited in place in the state's fixed char buffer, bounded by its size.
    ImGui::InputTextWithHint("##spurl", "Paste Spotify URL (playlist / album / track)...", state.url, sizeof state.url);
    ImGui::PushStyleColor(ImGuiCol_Text, kSpLabel);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Format");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    list_combo("##spfmt", kSpFormats, config.format);
    ImGui::SameLine(0, 20);
    ImGui::PushStyleColor(ImGuiCol_Text, kSpLabel);
    ImGui::TextUnformatted("Quality");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    list_combo("##spqual", kSpQualities, config.quality);
    ImGui::SameLine(0, 20);
    ImGui::PushStyleColor(ImGuiCol_Text, kSpLabel);
    ImGui::TextUnformatted("To:");
    ImGui::PopStyleColor();
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    // The folder is a std::string, edited through imgui_stdlib; a width of −1 takes the rest of
    // the line.
    ImGui::InputText("##spdir", &config.out_dir);
}

void draw_sp_progress(const SpDownloadConfig& config, const std::shared_ptr<SpDownloadState>& state,
                      const std::function<void()>& wake) {
    SpDownloadState& s = *state;
    float progress;
    std::string status;
    bool running;
    {
        std::lock_guard<std::mutex> lock(s.mu);
        progress = s.progress;
        status = s.status;
        running = s.running;
    }
    ImGui::ProgressBar(progress, ImVec2(-1, 14), "");
    ImGui::PushStyleColor(ImGuiCol_Text, kSpStatus);
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopStyleColor();
    const SpToolCheck& tools = *s.tools;
    // The tool flags are read only after done is seen true with acquire ordering.
    const bool checked = tools.done.load(std::memory_order_acquire);
    const std::string missing = checked ? missing_tools(tools) : std::string();
    if (!checked || !missing.empty()) {
        // The note is right-aligned 160 px from the content's right edge, on the status line.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 160);
        if (!checked) ImGui::TextDisabled("Looking for spotdl...");
        else ImGui::TextColored(kSpMissing, "Missing: %s", missing.c_str());
    }
    // Download stays disabled while a download runs, before the check finishes, with a tool
    // missing, or with an empty link; the press is tested against blocked as well.
    const bool blocked = running || !checked || !missing.empty() || s.url[0] == '\0';
    ImGui::BeginDisabled(blocked);
    if (ImGui::Button("Download", ImVec2(ImGui::GetContentRegionAvail().x - 100, 32)) && !blocked)
        sp_start_download(s.url, config, state, wake);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::Checkbox("Log", &s.show_log);
    // Install hints appear only once the check is done.
    if (checked && !tools.spotdl)
        ImGui::TextDisabled(
            "Install spotdl with \"pipx install spotdl\" (or pip install --user spotdl), "
            "then restart Lumora Music.");
    if (checked && !tools.ffmpeg) ImGui::TextDisabled("Install ffmpeg with \"sudo apt install ffmpeg\".");
}

void draw_sp_log(SpDownloadState& s) {
    if (!s.show_log) return;
    ImGui::SetNextWindowSize(ImVec2(600, 300), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Download Log", &s.show_log)) {
        std::vector<std::string> lines;
        {
            std::lock_guard<std::mutex> lock(s.mu);
            // The log is copied under the lock and then drawn unlocked; the clipper submits only
            // the visible lines.
            lines = s.log;
        }
        // Measured before this frame's lines are added: a view already at the end follows new
        // lines, while one scrolled up stays where it is.
        const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
        ImGuiListClipper clip;
        clip.Begin(int(lines.size()));
        while (clip.Step())
            for (int i = clip.DisplayStart; i < clip.DisplayEnd; ++i) ImGui::TextUnformatted(lines[size_t(i)].c_str());
        if (at_bottom) ImGui::SetScrollHereY(1.0f);
    }
    // End is called whatever Begin returned, as ImGui requires.
    ImGui::End();
}
