// The catalog's rows move (a delete, a sort, a restored backup, a scan's
// order): the one place that finds the playing song's row again.
#include <string>

#include "app/app_state.h"
#include "app/songs/songs.h"

void library_rows_moved(AppState& s) {
    Playback& p = s.playback;
    if (p.path.empty()) {
        p.index = -1;
        return;
    }
    const auto& tracks = s.library.tracks;
    if (p.index >= 0 && size_t(p.index) < tracks.size() && tracks[size_t(p.index)].path == p.path) return;
    p.index = s.library.find_path(p.path);
    if (p.index < 0) {
        // The song left the catalog: nothing of it may be shown or played on.
        p.player.stop();
        p.path.clear();
        ++p.revision;
    }
}

void library_sort_keep(AppState& s, void (Library::*sort)()) {
    const auto& tracks = s.library.tracks;
    const int32_t f = s.views.focus;
    const std::string focus = f >= 0 && size_t(f) < tracks.size() ? tracks[size_t(f)].path : std::string();
    (s.library.*sort)();
    s.views.focus = -1;
    for (size_t i = tracks.size(); !focus.empty() && i-- > 0;)
        if (tracks[i].path == focus) {
            s.views.focus = int32_t(i);
            break;
        }
    library_rows_moved(s);
}
