#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "app/app_loop.h"
#include "app/desktop/desktop.h"
#include "app/platform/platform.h"
#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/devices/devices.h"
#include "app/downloads/downloads.h"
#include "app/playback/playback.h"
#include "app/points/points.h"
#include "app/sections/sections.h"
#include "app/look/look.h"
#include "app/songs/songs.h"
#include "core/backup.h"
#include "core/state.h"

namespace {

// How long the close waits for a chord sheet the tool has locked: a tool's
// load-change-save takes milliseconds, so this only runs out on a stuck tool.
constexpr double kQuitLockWaitSec = 3.0;

std::string app_default_root() {
    const char* home = std::getenv("HOME");
    return home ? std::string(home) + "/Music" : std::string(".");
}

// Temporaries left by saves that were killed, in the state folder and beside
// the songs, are cleared on a worker (it only reads folders and removes them).
void sweep_stale_temporaries(const Library& library) {
    std::vector<std::string> paths;
    paths.reserve(library.tracks.size());
    for (const Track& t : library.tracks) paths.push_back(t.path);
    std::thread([paths = std::move(paths)] { state_sweep_all(paths); }).detach();
}

// Catalog, daily backup and order. The first scan and the length check run
// on a worker that the loop starts once the first frame is shown, and whose
// results it takes, so the window draws at once however large the library.
void app_load_library(AppState& state) {
    // A backup restore that a crash cut short is settled before any state file is read.
    if (std::string told = backup_recover(); !told.empty()) state.playback.play_error = told;
    state.library.catalog_path = default_catalog();
    state.library.load_catalog();
    if (state.library.catalog_unreadable) {
        // Whatever it holds stays: the songs are shown from a scan, and
        // nothing is saved over the file.
        state.playback.play_error = "Can't read the catalog " + state.library.catalog_path + "; changes won't be saved";
        std::fprintf(stderr, "lumora-music: can't read the catalog %s; it is left as it is\n",
                     state.library.catalog_path.c_str());
    }
    app_trace_mark("catalog loaded");
    backup_daily();
    app_trace_mark("daily backup");
    if (state.library.scan_root.empty()) state.library.scan_root = app_default_root();
    state.library.sort_natural();
    sweep_stale_temporaries(state.library);
}

}  // namespace

int music_app_run() {
    app_signals_install();
    GLFWwindow* window = create_music_window();
    if (!window) return 1;
    app_trace_mark("window");
    set_dock_icon(window);
    auto state = std::make_unique<AppState>();
    state->fonts = load_music_fonts();
    app_trace_mark("fonts");
    // The glyph texture (thousands of glyphs with the lyric scripts) is
    // rasterised on the side while the catalog loads; nothing may use ImGui
    // until it is joined.
    std::thread atlas([fonts = ImGui::GetIO().Fonts] { fonts->Build(); });
    app_load_library(*state);
    session_load(*state);  // the volume is set before the first sound
    state->downloads->config.out_dir = state->library.scan_root;
    device_setup(*state);
    install_media_tap(*state);
    state->playback.player.on_ready = app_wake;
    const bool audio = state->playback.player.init();
    atlas.join();
    app_trace_mark("glyph texture");
    if (!audio) {
        std::fprintf(stderr, "lumora-music: the audio engine could not start\n");
        media_uninstall();
        destroy_music_window(window);
        return 1;
    }
    install_media_remote(*state);
    install_drop_handler(window, *state);
    int result = app_main_loop(window, *state);
    download_quit(*state);
    io_persist_wait(*state);  // points changed in the last moment before the close
    // Sheet edits held back while the tool had the sheet locked are not
    // dropped with the window: they wait a little for the lock.
    const bool sections_saved = sections_flush_at_quit(*state, kQuitLockWaitSec);
    const bool song_page_saved = display_song_flush_at_quit(*state, kQuitLockWaitSec);
    if (!sections_saved || !song_page_saved) {
        std::fprintf(
            stderr,
            "lumora-music: chord sheet edits were not saved: the sheet stayed locked or could not be written\n");
        result = 1;
    }
    // Songs found and lengths measured by now are kept, even mid-scan. A
    // save that fails at quit makes the exit status say so.
    if (!library_job_finish(*state)) {
        std::fprintf(stderr, "lumora-music: could not save the length cache %s\n", length_cache_path().c_str());
        result = 1;
    }
    if (!state->library.catalog_unreadable &&
        !saver_write_now(*state->saver, state->library.catalog_path, state->library.catalog_text())) {
        std::fprintf(stderr, "lumora-music: could not save the catalog %s\n", state->library.catalog_path.c_str());
        result = 1;
    }
    if (!session_flush(*state)) {
        std::fprintf(stderr, "lumora-music: could not save %s\n", session_file().c_str());
        result = 1;
    }
    practice_saves_wait(*state->practice.saves);
    if (!display_settings_flush(*state)) {
        std::fprintf(stderr, "lumora-music: could not save the display settings\n");
        result = 1;
    }
    saver_wait(*state->saver);
    uninstall_media_remote();
    state->playback.player.shutdown();
    destroy_music_window(window);
    return result;
}
