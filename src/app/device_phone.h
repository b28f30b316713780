// What phone cuts need from the player: the phone-cut settings and the songs'
// saved points. Until the I/O mode's state holds them, a copy is loaded here
// once (settings) or whenever the points file changed; the two accessors are
// the only way the device screens read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/phone_cut.h"
#include "core/io_settings.h"
#include "core/points.h"

struct AppState;

struct PhoneCutInputs {
    IoSettings settings;
    bool settings_loaded = false;
    IoStore points;
    int64_t points_mtime_ns = -1;  // of the file last read; -1 = never read
    int64_t points_size = -1;
};

// The phone-cut settings (loaded on first use); the panel edits and saves them.
IoSettings& app_io_settings(AppState& state);
// The saved points of every song, reread when the points file changed.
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
