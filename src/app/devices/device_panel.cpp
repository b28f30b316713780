// The device view's frame: the sidebar group, the panel's layout, the
// phone-cut settings and the Wi-Fi server section.
//
// Index: decisions; sidebar group; panel; phone cuts; Wi-Fi.
#include "app/devices/devices.h"

#include <imgui.h>

#include <cstdio>

#include "app/app_state.h"
#include "app/sidebar.h"
#include "app/platform/platform.h"
#include "app/look/look.h"
#include "app/dock/dock.h"
#include "core/state.h"

namespace {

// Text colours for a running server, the link and errors.
const ImVec4 kGreen(0.2f, 0.7f, 0.2f, 1.0f);
const ImVec4 kLink(0.1f, 0.4f, 0.9f, 1.0f);
const ImVec4 kRed(0.9f, 0.2f, 0.2f, 1.0f);

void section_break() {
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// The folder of the catalog file: what the Wi-Fi server is given.
std::string catalog_folder(const AppState& s) {
    // For example, "/music/catalog" gives "/music", "/catalog" gives "/", and a bare "catalog"
    // gives ".".
    const std::string& p = s.library.catalog_path;
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

}  // namespace

// --- decisions ---

std::string device_size_text(uint64_t bytes) {
    char buf[64];
    // Binary units: 3221225472 gives "3.0 GB", 1048575 gives "1048575 B", and 1572864 gives "1.5
    // MB".
    if (bytes >= (1ULL << 30)) std::snprintf(buf, sizeof buf, "%.1f GB", double(bytes) / double(1ULL << 30));
    else if (bytes < (1ULL << 20)) std::snprintf(buf, sizeof buf, "%llu B", static_cast<unsigned long long>(bytes));
    else std::snprintf(buf, sizeof buf, "%.1f MB", double(bytes) / double(1ULL << 20));
    return buf;
}

std::string device_storage_text(const DeviceInfo& info) {
    // A total of 0 means the device reported no storage, so nothing is shown.
    if (info.total_bytes == 0) return "";
    return device_size_text(info.free_bytes) + " free of " + device_size_text(info.total_bytes);
}

std::vector<std::string> device_selected_paths(const AppState& s) {
    std::vector<std::string> out;
    if (s.views.selection.empty()) return out;
    // Walks the library, not the selection set, so the order follows the library and selected
    // paths that are not in it are dropped.
    for (const Track& t : s.library.tracks)
        if (s.views.selection.count(t.path)) out.push_back(t.path);
    return out;
}

std::vector<std::string> device_all_paths(const AppState& s) {
    std::vector<std::string> out;
    out.reserve(s.library.tracks.size());
    for (const Track& t : s.library.tracks) out.push_back(t.path);
    return out;
}

std::string device_row_label(const DeviceInfo& info) {
    // An unnamed device shows as "iPhone"; for example, an unpaired one shows "iPhone (not
    // trusted)".
    std::string name = info.name.empty() ? "iPhone" : info.name;
    return info.paired ? name : name + " (not trusted)";
}

// --- sidebar group ---

void draw_device_sidebar(AppState& s) {
    // Polled every frame the sidebar is drawn, which keeps device detection running.
    s.phones->manager.poll();
    ImGui::Spacing();
    ImGui::Spacing();
    if (s.fonts.small) ImGui::PushFont(s.fonts.small);
    ImGui::Indent(10);
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    ImGui::TextUnformatted("Devices");
    ImGui::PopStyleColor();
    ImGui::Unindent(10);
    if (s.fonts.small) ImGui::PopFont();
    ImGui::Spacing();
    const bool shown = s.views.view == View::Device;
    // The Wi-Fi row counts as selected while the device view is open with no device chosen;
    // clicking it clears the choice.
    if (nav_row("WiFi Transfer", shown && s.phones->sel.empty(), kAccent, "wifi", 0)) {
        s.views.view = View::Device;
        s.phones->sel.clear();
    }
    // Iterates a copy, so the list stays steady while detection changes the live one.
    for (const DeviceInfo& d : s.phones->manager.devices_copy()) {
        // Scoping each row by udid keeps identical labels from clashing in ImGui.
        ImGui::PushID(d.udid.c_str());
        std::string label = device_row_label(d);
        if (nav_row(label.c_str(), shown && s.phones->sel == d.udid, kAccent, "iphone", 0)) {
            s.views.view = View::Device;
            s.phones->sel = d.udid;
        }
        ImGui::PopID();
    }
}

// --- panel ---

void draw_device_panel(AppState& s) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 16));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    // Buttons with a visible face and accent progress bars: this panel is a
    // page of actions rather than a toolbar.
    ImGui::PushStyleColor(ImGuiCol_Button, kHover);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kBorder);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kAccent);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, kAccent);
    // The negative height leaves room for the content drawn below the panel.
    ImGui::BeginChild("DevicePanel", ImVec2(0, -under_content_h(s)), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    draw_phone_cut(s);
    draw_kde_panel(s);
    if (s.phones->sel.empty()) {
        draw_wifi_transfer(s);
    } else {
        DeviceInfo info;
        bool found = false;
        // Looks up the chosen udid in a fresh copy; a device unplugged since it was chosen is not
        // found.
        for (const DeviceInfo& d : s.phones->manager.devices_copy())
            if (d.udid == s.phones->sel) {
                info = d;
                found = true;
            }
        if (!found) {
            ImGui::TextDisabled("This device is not connected. Plug it in again, or choose another row.");
        } else {
            draw_device_info_card(info);
            if (!info.paired) {
                ImGui::TextDisabled("Unlock the phone and tap \"Trust\" to let this computer send songs to it.");
            } else {
                draw_send_buttons(s, info.udid);
                section_break();
                draw_transfer_progress(s);
                // The browser is reopened at the device's root whenever a different device is
                // shown.
                if (s.phones->browser.udid != info.udid) s.phones->browser.open(info.udid, "/");
                draw_device_files(s);
            }
        }
    }
    ImGui::EndChild();
    // The counts match the four colours and two style variables pushed above.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(2);
}

// --- phone cuts ---

void draw_phone_cut(AppState& s) {
    IoSettings& set = app_io_settings(s);
    // A save is requested when the box toggles or a drag ends, not on every frame of a drag.
    bool save = ImGui::Checkbox("Cut to I/O points for phone", &set.phone_cut);
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("Sends In\xE2\x86\x92Out with fades. Songs on this computer keep full length + points.");
    if (set.phone_cut) {
        ImGui::SameLine(0, 14);
        ImGui::TextDisabled("Fade in");
        ImGui::SameLine(0, 4);
        ImGui::SetNextItemWidth(70);
        // The drag moves in 10 ms steps and is clamped to 0–5000 ms, even for typed values.
        ImGui::DragInt("##ph_fi", &set.phone_fade_in_ms, 10, 0, 5000, "%d ms", ImGuiSliderFlags_AlwaysClamp);
        save = save || ImGui::IsItemDeactivatedAfterEdit();
        ImGui::SameLine(0, 6);
        ImGui::TextDisabled("out");
        ImGui::SameLine(0, 4);
        ImGui::SetNextItemWidth(70);
        ImGui::DragInt("##ph_fo", &set.phone_fade_out_ms, 10, 0, 5000, "%d ms", ImGuiSliderFlags_AlwaysClamp);
        save = save || ImGui::IsItemDeactivatedAfterEdit();
        ImGui::SameLine(0, 14);
        // This setting lives in the practice state and is not part of the settings that get saved.
        ImGui::Checkbox("At practice speed and key", &s.practice.phone_bake);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("Cuts of slowed or transposed songs keep their speed and key (this session)");
    }
    // The error shows only in the frame whose save failed.
    if (save && !io_settings_save(set)) ImGui::TextColored(kRed, "Could not save the phone-cut settings");
    section_break();
}

// --- Wi-Fi ---

namespace {

// The link's QR code, dark modules on white with the quiet zone readers need.
void draw_wifi_qr(const WifiQr& qr) {
    // A code with no modules draws nothing and reserves no space.
    if (qr.size <= 0) return;
    constexpr int kQuiet = 4;
    const float module = 4.0f;
    // With a 4-module quiet zone on each side, a size-25 code is (25 + 8) × 4 = 132 px across.
    const float side = float(qr.size + 2 * kQuiet) * module;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(at, ImVec2(at.x + side, at.y + side), IM_COL32(255, 255, 255, 255));
    for (int y = 0; y < qr.size; ++y)
        for (int x = 0; x < qr.size; ++x)
            if (qr.at(x, y)) {
                ImVec2 a(at.x + float(x + kQuiet) * module, at.y + float(y + kQuiet) * module);
                dl->AddRectFilled(a, ImVec2(a.x + module, a.y + module), IM_COL32(0, 0, 0, 255));
            }
    // The drawing does not move the cursor, so this reserves the square for the layout.
    ImGui::Dummy(ImVec2(side, side));
}

}  // namespace

void draw_wifi_transfer(AppState& s) {
    ImGui::TextUnformatted("WiFi Transfer");
    ImGui::Spacing();
    WifiServer& w = s.phones->wifi;
    // While the server runs, its address, code and stop button replace the start controls.
    if (w.running.load()) {
        if (w.ready) ImGui::TextColored(kGreen, "Server running");
        else ImGui::TextDisabled("Starting server\xE2\x80\xA6");
        ImGui::TextUnformatted("Open on iPhone:");
        ImGui::TextColored(kLink, "%s", w.url.c_str());
        ImGui::Text("Code: %s", wifi_code_text(w.code).c_str());
        draw_wifi_qr(w.qr);
        ImGui::TextDisabled("Same WiFi network required; scan the code with the phone's camera");
        if (ImGui::Button("Stop Server")) w.stop();
        return;
    }
    if (ImGui::Button("Start WiFi Server")) {
        // The server lists the songs of the catalog file: bring it up to date
        // first, in order with the saves still in flight (one write, on a click).
        const bool saved =
            s.library.catalog_unreadable || saver_write_now(*s.saver, s.library.catalog_path, s.library.catalog_text());
        w.start(catalog_folder(s), 8888);
        // A status the server set on its own start takes precedence over the catalog warning.
        if (!saved && w.status.empty()) w.status = "Catalog not saved: the server lists the songs saved before";
    }
    if (!w.status.empty()) ImGui::TextColored(kRed, "%s", w.status.c_str());
    ImGui::TextDisabled("Serves your library over WiFi");
    ImGui::TextDisabled("iPhone downloads via Safari");
    ImGui::TextDisabled("Only the songs of your library are served, nothing else of this computer.");
}
