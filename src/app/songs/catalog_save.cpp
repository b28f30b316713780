#include "app/songs/songs.h"

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "audio/waveform_peaks.h"

void catalog_save_async(AppState& s, const std::shared_ptr<std::atomic<bool>>& failed) {
    if (s.library.catalog_unreadable || s.library.catalog_path.empty()) return;
    std::vector<std::string> songs;
    songs.reserve(s.library.tracks.size());
    for (const Track& t : s.library.tracks) songs.push_back(t.path);
    // Every change of the catalog passes here: the waveforms of songs that
    // left it go with the save, on the saver's worker.
    saver_write_async(s.saver, s.library.catalog_path, s.library.catalog_text(), [failed, songs](bool ok) {
        if (ok) wave_cache_prune(wave_cache_dir(), songs);
        if (ok || !failed) return;
        failed->store(true);
        app_wake();
    });
}
