// The Backups... popup and a restore that reloads what it replaced.
#include <imgui.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "app/songs/songs.h"
#include "app/history/history.h"
#include "app/platform/platform.h"
#include "core/state.h"

namespace {

// The index of the song at `path` in the (reloaded) catalog; -1 when absent.
int32_t index_of(const Library& lib, const std::string& path) {
    if (path.empty()) return -1;
    for (size_t i = 0; i < lib.tracks.size(); ++i)
        if (lib.tracks[i].path == path) return int32_t(i);
    return -1;
}

std::string path_at(const Library& lib, int32_t i) {
    return i >= 0 && size_t(i) < lib.tracks.size() ? lib.tracks[size_t(i)].path : std::string();
}

void reload_catalog(AppState& s) {
    const std::string focus = path_at(s.library, s.views.focus);
    const std::string root = s.library.scan_root;
    s.library.load_catalog();
    // A restored catalog without a music folder keeps the one in use.
    if (s.library.scan_root.empty()) s.library.scan_root = root;
    library_rows_moved(s);
    s.views.focus = index_of(s.library, focus);
    s.views.selection.clear();
    s.views.album_cache.reset();
    s.views.table_dirty = true;
}

// The settings file may be absent from an older backup: then the defaults.
void reload_io_files(AppState& s) {
    IoState& io = s.io;
    if (!io.originals_path.empty()) {
        io.originals = io_originals_load(io.originals_path);
        io.trim_spans = io_originals_spans_load(io.originals_path);
    }
    if (!io.settings.path.empty()) {
        IoSettings fresh;
        fresh.path = io.settings.path;
        io_settings_load(fresh);
        io.settings = fresh;
    }
}

// The restored trash list replaces the one held: its next save would
// otherwise write the old list over it. The Undo offer pointed into the old one.
void reload_trash(AppState& s) {
    s.trash.path.clear();
    trash_load(s.trash);
    s.trash.pending_restore = s.trash.pending_system = -1;
    s.trash.deleted_at = -1;
}

}  // namespace

void hist_ui_backups_popup(AppState& s) {
    HistUi& h = s.hist_ui;
    if (!ImGui::BeginPopup("##backups")) return;
    if (ImGui::Button("Back up now")) {
        std::string r = backup_create("manual");
        hist_ui_say(s, r.empty() ? "Backup failed" : "Backed up: " + r);
        h.backups = backup_list();
    }
    ImGui::Separator();
    if (h.backups.empty()) ImGui::TextDisabled("No backups yet");
    std::string chosen;
    for (const BackupInfo& b : h.backups) {
        ImGui::PushID(b.id.c_str());
        if (ImGui::SmallButton("Restore")) chosen = b.id;
        ImGui::SameLine();
        std::string when = state_local_time("%b %d  %H:%M:%S", b.time);
        ImGui::Text("%s   %-16s %3d songs w/ points", when.c_str(), b.label.c_str(), b.songs);
        ImGui::PopID();
    }
    if (!chosen.empty()) {
        ImGui::CloseCurrentPopup();
        hist_ui_restore(s, chosen);
    }
    ImGui::EndPopup();
}

void hist_ui_restore(AppState& s, const std::string& name) {
    // A catalog save still on its way would land on the restored file.
    saver_wait(*s.saver);
    if (!backup_restore(name, false)) {
        hist_ui_say(s, "Restore failed: " + name);
    } else {
        reload_catalog(s);
        reload_io_files(s);
        reload_trash(s);
        hist_ui_say(s, "Restored " + name + " (previous state backed up)");
        if (s.library.catalog_unreadable) hist_ui_say(s, "Restored " + name + ", but its catalog can't be read");
    }
    s.hist_ui.refresh_at = 0;
}
