#include "app/songs/songs.h"

#include "app/app_state.h"
#include "app/platform/platform.h"

void catalog_save_async(AppState& s, const std::shared_ptr<std::atomic<bool>>& failed) {
    if (s.library.catalog_unreadable || s.library.catalog_path.empty()) return;
    saver_write_async(s.saver, s.library.catalog_path, s.library.catalog_text(), [failed](bool ok) {
        if (ok || !failed) return;
        failed->store(true);
        app_wake();
    });
}
