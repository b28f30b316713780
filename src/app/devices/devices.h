#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/phone_cut.h"
#include "core/io_settings.h"
#include "core/points.h"
#include "device/device.h"
#include "device/device_browser.h"
#include "device/device_manager.h"
#include "device/kdeconnect.h"
#include "device/wifi_server.h"

// The device view: the sidebar's "Devices" group and the panel with the
// phone-cut settings, KDE Connect sharing, the selected device's card, the
// send buttons, the transfers, a browser of the device's media folder, and
// the Wi-Fi server.

struct AppState;

// Phones: detection and sends, the Wi-Fi server, KDE Connect and the panel's
// choices.
struct Phones {
    DeviceManager manager;
    WifiServer wifi;
    KdeConnect kde;
    DeviceBrowser browser;
    std::string sel;                                // udid of the selected device; empty = the "WiFi Transfer" row
    char app_bundle[128] = "org.videolan.vlc-ios";  // app whose documents "Send to App" fills
};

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

// What phone cuts need from the player: the phone-cut settings and the songs'
// saved points, both the I/O mode's; the two accessors are the only way the
// device screens read them.

struct AppState;

// The phone-cut settings (the I/O mode's, loaded on first use); the panel
// edits and saves them.
IoSettings& app_io_settings(AppState& state);
// The saved points of every song, as the points file holds them now.
const IoStore& app_io_points(AppState& state);
// The phone-cut request for a song: no cut when the setting is off, else its
// points with the phone fades, cut into the folder beside the music folder.
PhoneCut app_phone_cut(AppState& state, const std::string& path);
// The same for many songs at once (one catalog lookup table for all).
std::vector<PhoneCut> app_phone_cuts(AppState& state, const std::vector<std::string>& paths);
// Connects the device manager to the player: phone cuts and frame wake-ups.
void device_setup(AppState& state);
// Per-frame tick of the device features: finished sends recorded in the
// ledger, the Wi-Fi server reaped, KDE Connect shares recorded, the browser's
// listing taken in.
void device_tick(AppState& state);
