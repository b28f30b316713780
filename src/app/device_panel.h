// The device view: the sidebar's "Devices" group and the panel with the
// phone-cut settings, KDE Connect sharing, the selected device's card, the
// send buttons, the transfers, a browser of the device's media folder, and
// the Wi-Fi server.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "device/device.h"

struct AppState;

// The sidebar group: "Devices", the "WiFi Transfer" row and one row per device.
// Also keeps device detection running.
void draw_device_sidebar(AppState& state);
// The main area while the device view is shown.
void draw_device_panel(AppState& state);

// The sections, top to bottom.
void draw_phone_cut(AppState& state);
void draw_kde_panel(AppState& state);
void draw_device_info_card(const DeviceInfo& info);
void draw_send_buttons(AppState& state, const std::string& udid);
void draw_transfer_progress(AppState& state);
void draw_device_files(AppState& state);
void draw_wifi_transfer(AppState& state);

// --- decisions kept apart from drawing ---

// "%.1f GB" from 1 GiB up, "%llu B" below 1 MiB, else "%.1f MB" (binary units).
std::string device_size_text(uint64_t bytes);
// "<free> free of <total>", or "" when the total is unknown.
std::string device_storage_text(const DeviceInfo& info);
// The selected songs in library order.
std::vector<std::string> device_selected_paths(const AppState& state);
// Every song's path in library order.
std::vector<std::string> device_all_paths(const AppState& state);
// The row label of a device: its name, "iPhone" when it has none, and
// "(not trusted)" while this computer is not paired with it.
std::string device_row_label(const DeviceInfo& info);
