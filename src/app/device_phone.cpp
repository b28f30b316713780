// The player's side of phone cuts and the device features' per-frame tick.
#include "app/device_phone.h"

#include <sys/stat.h>

#include <unordered_map>

#include "app/app_state.h"
#include "app/app_window.h"

// The file is read on the first call only; after that the same object is returned, so the panel's
// edits live in it.
IoSettings& app_io_settings(AppState& s) {
    PhoneCutInputs& p = s.phone;
    if (!p.settings_loaded) {
        p.settings.path = io_settings_file();
        io_settings_load(p.settings);
        p.settings_loaded = true;
    }
    return p.settings;
}

// The points file is reloaded only when its nanosecond mtime or size has changed.
const IoStore& app_io_points(AppState& s) {
    PhoneCutInputs& p = s.phone;
    std::string file = io_store_file();
    struct stat st {};
    // -2 stands for "no file", so the file appearing or vanishing also counts as a change.
    int64_t mtime = -2, size = -2;
    if (::stat(file.c_str(), &st) == 0) {
        mtime = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        size = st.st_size;
    }
    if (mtime != p.points_mtime_ns || size != p.points_size) {
        p.points = io_store_load(file);
        p.points_mtime_ns = mtime;
        p.points_size = size;
    }
    return p.points;
}

std::vector<PhoneCut> app_phone_cuts(AppState& s, const std::vector<std::string>& paths) {
    std::vector<PhoneCut> cuts(paths.size());
    const IoSettings& set = app_io_settings(s);
    // With cuts off, each request carries only its source path.
    if (!set.phone_cut) {
        for (size_t i = 0; i < paths.size(); ++i) cuts[i].src = paths[i];
        return cuts;
    }
    const IoStore& points = app_io_points(s);
    std::unordered_map<std::string, uint32_t> duration;
    duration.reserve(s.library.tracks.size());
    // A path-to-length table is built once per call; a path that is not in the library gets length
    // 0.
    for (const Track& t : s.library.tracks) duration.emplace(t.path, t.duration);
    std::string dir = phone_cut_dir(s.library.scan_root);
    for (size_t i = 0; i < paths.size(); ++i) {
        auto it = duration.find(paths[i]);
        double len = it == duration.end() ? 0.0 : it->second;
        cuts[i] = phone_cut_for(points, paths[i], len, set.phone_fade_in_ms, set.phone_fade_out_ms, dir);
    }
    return cuts;
}

PhoneCut app_phone_cut(AppState& s, const std::string& path) { return app_phone_cuts(s, {path}).front(); }

void device_setup(AppState& s) {
    // The lambda holds `s` by reference, so the AppState must outlive the device manager that
    // calls it.
    s.devices.phone_cut = [&s](const std::vector<std::string>& paths) { return app_phone_cuts(s, paths); };
    s.devices.set_wake(app_wake);
    s.kde.wake = app_wake;
    s.device_browser.wake = app_wake;
}

void device_tick(AppState& s) {
    s.devices.tick();
    s.wifi.tick();
    s.kde.tick(s.devices.ledger);
    s.device_browser.tick();
}
