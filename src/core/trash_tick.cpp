// The trash's per-frame step: all file work happens here, between frames,
// on the player's main thread; the panel only files requests.
#include "core/library.h"
#include "core/trash.h"

void trash_tick(TrashState& state, Library& lib, IoOriginals& originals, const std::string& originals_path, double now,
                const TrashHooks& hooks) {
    if (state.path.empty()) {
        trash_load(state);
        // A delete cut short by a crash is settled before anything else.
        std::vector<std::string> forget = trash_recover(state, lib);
        if (!forget.empty()) {
            if (hooks.forget_songs) hooks.forget_songs(forget);
            else trash_forget_tracks(lib, forget);
            if (hooks.save_catalog) hooks.save_catalog();
            else lib.save_catalog();
        }
    }
    // A request carried out shows its result afresh even when the text is
    // the same as last time's ("Moved 2 songs to Trash" twice).
    bool acted = false;
    if (!state.pending_delete.empty()) {
        std::vector<std::string> paths;
        paths.swap(state.pending_delete);
        if (hooks.delete_songs) hooks.delete_songs(paths);
        else
            for (const std::string& p : paths) trash_song(state, lib, p);
        acted = true;
    }
    size_t songs = lib.tracks.size();
    if (state.pending_restore >= 0) {
        trash_restore(state, lib, state.pending_restore, hooks.save_catalog);
        state.pending_restore = -1;
        acted = true;
    }
    if (state.pending_system >= 0) {
        trash_to_system(state, state.pending_system, originals, originals_path);
        state.pending_system = -1;
        acted = true;
    }
    if (state.restore_all) {
        state.restore_all = false;
        trash_restore_all(state, lib, hooks.save_catalog);
        acted = true;
    }
    if (lib.tracks.size() != songs && hooks.restored) hooks.restored();
    if (acted || state.status != state.status_shown) {
        state.status_shown = state.status;
        state.status_time = now;
    }
}
