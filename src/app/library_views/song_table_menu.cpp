// The row's right-click menu and the playlist edits it makes. Playlists
// reach the catalog file with its next save.
#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/points/points.h"
#include "app/library_views/library_views.h"
#include "app/trash/trash.h"

// Adds each path through the playlist's own add_track and returns how many of those calls reported
// true; an index outside the playlist list returns 0 and changes nothing.
int playlist_add_paths(AppState& s, int32_t pl, const std::vector<std::string>& paths) {
    if (pl < 0 || (size_t)pl >= s.library.playlists.size()) return 0;
    int n = 0;
    for (const std::string& p : paths) n += s.library.playlists[(size_t)pl].add_track(p) ? 1 : 0;
    return n;
}

// The name counts the existing playlists, so with two already present the new one is "Playlist 3".
// The playlist is appended even when paths is empty, and its index is the last one.
int32_t playlist_new_with(AppState& s, const std::vector<std::string>& paths) {
    Playlist p;
    p.name = "Playlist " + std::to_string(s.library.playlists.size() + 1);
    s.library.playlists.push_back(p);
    int32_t idx = (int32_t)s.library.playlists.size() - 1;
    playlist_add_paths(s, idx, paths);
    return idx;
}

// One path gives "Clear I/O (1 song)" and three give "Clear I/O (3 songs)"; the label comes back
// only when io_clear_songs_points reports true, otherwise an empty string.
std::string list_clear_io(AppState& s, const std::vector<std::string>& paths) {
    std::string label = "Clear I/O (" + std::to_string(paths.size()) + (paths.size() == 1 ? " song)" : " songs)");
    // Whatever was there before becomes an undo step of its own first; the
    // loaded song's live points go too.
    return io_clear_songs_points(s, paths, label) ? label : std::string();
}

void draw_track_ctx(AppState& s, int32_t i, const Track& t) {
    std::string id = "##ctx" + std::to_string(i);
    // The popup id carries the row index, so every row keeps its own context menu.
    if (!ImGui::BeginPopupContextItem(id.c_str())) return;
    // The clicked row alone when it is not selected, otherwise every selected row the view shows.
    std::vector<std::string> items = list_selection_paths(s, i);
    if (ImGui::BeginMenu("Add to Playlist")) {
        for (size_t k = 0; k < s.library.playlists.size(); ++k) {
            // The playlist index is the id, so two playlists with the same name still get separate
            // menu items.
            ImGui::PushID((int)k);
            if (ImGui::MenuItem(s.library.playlists[k].name.c_str())) playlist_add_paths(s, (int32_t)k, items);
            ImGui::PopID();
        }
        ImGui::Separator();
        if (ImGui::MenuItem("New Playlist...")) playlist_new_with(s, items);
        ImGui::EndMenu();
    }
    // Only two or more songs get a count, e.g. " (3 songs)"; a single song leaves the labels
    // plain.
    std::string suffix = items.size() >= 2 ? " (" + std::to_string(items.size()) + " songs)" : "";
    ImGui::Separator();
    draw_autoio_menu_items(s, items, suffix);
    if (ImGui::MenuItem(("Clear I/O" + suffix).c_str())) list_clear_io(s, items);
    // This acts on the clicked track only, not the selection, and appears only when its path has
    // an entry in originals.
    if (s.io.originals.count(t.path) && ImGui::MenuItem("Restore Original")) io_restore_original(s, t.path);
    ImGui::Separator();
    if (ImGui::MenuItem(("Delete" + suffix).c_str())) song_delete_request(s, items);
    ImGui::EndPopup();
}
