// The player's side of phone cuts and the device features' per-frame tick.
#include "app/devices/devices.h"

#include <unordered_map>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/points/points.h"

// The I/O mode's copies: its settings are the ones the I/O row edits, and
// its points follow the points file through its watcher.
IoSettings& app_io_settings(AppState& s) {
    io_load_once(s);
    return s.io.settings;
}

const IoStore& app_io_points(AppState& s) {
    io_load_once(s);
    // A send started in the frame the tool saved still gets the new points.
    io_store_watch(s);
    return s.io.store;
}

std::vector<PhoneCut> app_phone_cuts(AppState& s, const std::vector<std::string>& paths) {
    std::vector<PhoneCut> cuts(paths.size());
    const IoSettings& set = app_io_settings(s);
    if (!set.phone_cut) {
        for (size_t i = 0; i < paths.size(); ++i) cuts[i].src = paths[i];
        return cuts;
    }
    const IoStore& points = app_io_points(s);
    std::unordered_map<std::string, uint32_t> duration;
    duration.reserve(s.library.tracks.size());
    for (const Track& t : s.library.tracks) duration.emplace(t.path, t.duration);
    std::string dir = phone_cut_dir(s.library.scan_root);
    for (size_t i = 0; i < paths.size(); ++i) {
        auto it = duration.find(paths[i]);
        double len = it == duration.end() ? 0.0 : it->second;
        cuts[i] = phone_cut_for(points, paths[i], len, set.phone_fade_in_ms, set.phone_fade_out_ms, dir);
        if (s.practice.phone_bake && !cuts[i].dir.empty()) {
            PracticeSet p = practice_for(s, paths[i]);
            cuts[i].speed_pct = p.speed_pct;
            cuts[i].semitones = p.semitones;
            cuts[i].cents = p.cents;
            cuts[i].focus = focus_mix_of(p);
        }
    }
    return cuts;
}

PhoneCut app_phone_cut(AppState& s, const std::string& path) { return app_phone_cuts(s, {path}).front(); }

void device_setup(AppState& s) {
    s.phones->manager.phone_cut = [&s](const std::vector<std::string>& paths) { return app_phone_cuts(s, paths); };
    s.phones->manager.set_wake(app_wake);
    s.phones->kde.wake = app_wake;
    s.phones->browser.wake = app_wake;
}

void device_tick(AppState& s) {
    s.phones->manager.tick();
    s.phones->wifi.tick();
    s.phones->kde.tick(s.phones->manager.ledger);
    s.phones->browser.tick();
}
