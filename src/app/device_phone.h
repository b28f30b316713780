// What phone cuts need from the player: the phone-cut settings and the songs'
// saved points, both the I/O mode's; the two accessors are the only way the
// device screens read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "audio/phone_cut.h"
#include "core/io_settings.h"
#include "core/points.h"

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
