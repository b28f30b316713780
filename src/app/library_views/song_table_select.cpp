// Row selection with the mouse and the keyboard. The selection holds paths,
// so it survives re-sorting; `focus` is the keyboard cursor and the anchor
// of Shift-click.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "app/app_state.h"
#include "app/library_views/library_views.h"
#include "app/playback/playback.h"
#include "app/trash/trash.h"

namespace {

bool valid(const AppState& s, int32_t i) { return i >= 0 && (size_t)i < s.library.tracks.size(); }

const std::string& path_of(const AppState& s, int32_t i) { return s.library.tracks[(size_t)i].path; }

std::string query_of(const AppState& s) { return lower_ascii(s.views.search); }

}  // namespace

// The playing track and the focused row draw as selected even when the selection set does not hold
// them.
bool track_row_selected(const AppState& s, int32_t i) {
    if (!valid(s, i)) return false;
    return i == s.playback.index || i == s.views.focus || s.views.selection.count(path_of(s, i)) != 0;
}

// Walks from `from` by step through tracks the view shows; returns start when none is left. With
// no focus and step -1, start becomes n, so Up from nothing lands on the last shown row (n=10
// tries 9 first).
int32_t list_step_visible(const AppState& s, int32_t from, int32_t step) {
    int32_t n = (int32_t)s.library.tracks.size();
    int32_t start = from < 0 && step < 0 ? n : from;
    std::string q = query_of(s);
    for (int32_t i = start + step; i >= 0 && i < n; i += step)
        if (track_row_visible(s, s.library.tracks[(size_t)i], q)) return i;
    return start;
}

void list_click_select_mods(AppState& s, int32_t i, bool shift, bool cmd) {
    if (!valid(s, i)) return;
    // Shift rebuilds the selection as the shown rows from focus to i, and focus stays as the
    // anchor. The loop stops when stepping no longer moves or passes i, e.g. focus 2, click 5, row
    // 4 hidden: 2, 3 and 5.
    if (shift && valid(s, s.views.focus)) {
        s.views.selection.clear();
        s.views.selection.insert(path_of(s, s.views.focus));
        int32_t step = i >= s.views.focus ? 1 : -1;
        for (int32_t j = s.views.focus; j != i;) {
            int32_t nj = list_step_visible(s, j, step);
            if (nj == j || (step > 0 ? nj > i : nj < i)) break;
            j = nj;
            s.views.selection.insert(path_of(s, j));
        }
        s.views.selection.insert(path_of(s, i));
        return;
    }
    if (cmd) {
        // With nothing selected, the focused row joins first so it stays selected beside the
        // Cmd-clicked one; then the click toggles i and moves the focus there.
        if (s.views.selection.empty() && valid(s, s.views.focus)) s.views.selection.insert(path_of(s, s.views.focus));
        const std::string& p = path_of(s, i);
        if (!s.views.selection.erase(p)) s.views.selection.insert(p);
        s.views.focus = i;
        return;
    }
    // A plain click empties the set; the row still draws as selected through the focus.
    s.views.selection.clear();
    s.views.focus = i;
}

void list_click_select(AppState& s, int32_t i) {
    const ImGuiIO& io = ImGui::GetIO();
    list_click_select_mods(s, i, io.KeyShift, io.KeyCtrl || io.KeySuper);
}

std::vector<std::string> list_selection_paths(const AppState& s, int32_t i) {
    // A negative i means the focused row.
    if (i < 0) i = s.views.focus;
    if (!valid(s, i)) return {};
    // Rows the view does not show are never acted on, selected or not: a
    // search typed after selecting must not let Delete reach a hidden song.
    std::vector<int32_t> rows = tracklist_rows(s, query_of(s));
    // binary_search relies on tracklist_rows returning indices in ascending order.
    if (!std::binary_search(rows.begin(), rows.end(), i)) return {};
    if (!s.views.selection.count(path_of(s, i))) return {path_of(s, i)};
    std::vector<std::string> out;
    for (int32_t r : rows)
        if (s.views.selection.count(path_of(s, r))) out.push_back(path_of(s, r));
    return out;
}

bool list_table_view(const AppState& s) {
    return list_keys_view(s) || (s.views.view == View::Albums && !s.views.open_album_key.empty());
}

void list_drop_hidden(AppState& s) {
    // Only the song table's views prune: the device panel sends the songs
    // selected in the library, so leaving for it must keep them.
    if (!list_table_view(s)) return;
    // The hash covers what decides the shown rows, so the rebuild and pruning below run only when
    // one of those changes. The mixing step follows the well-known hash_combine formula.
    size_t sig = std::hash<std::string>{}(s.views.search);
    auto mix = [&sig](size_t v) { sig ^= v + 0x9e3779b97f4a7c15ULL + (sig << 6) + (sig >> 2); };
    mix(size_t(s.views.view));
    mix(size_t(s.views.playlist_sel));
    mix(std::hash<std::string>{}(s.views.open_album_key));
    mix(s.library.tracks.size());
    if (s.views.view == View::Playlist && s.views.playlist_sel >= 0 &&
        size_t(s.views.playlist_sel) < s.library.playlists.size())
        mix(s.library.playlists[size_t(s.views.playlist_sel)].paths.size());
    sig |= 1;  // 0 stays "never pruned"
    if (sig == s.views.shown_sig) return;
    s.views.shown_sig = sig;
    std::vector<int32_t> rows = tracklist_rows(s, query_of(s));
    // A hidden focus goes to -1, and every selected path outside the shown rows is erased.
    if (valid(s, s.views.focus) && !std::binary_search(rows.begin(), rows.end(), s.views.focus)) s.views.focus = -1;
    if (s.views.selection.empty()) return;
    std::unordered_set<std::string_view> shown;
    shown.reserve(rows.size());
    for (int32_t r : rows) shown.insert(path_of(s, r));
    for (auto it = s.views.selection.begin(); it != s.views.selection.end();)
        it = shown.count(*it) ? std::next(it) : s.views.selection.erase(it);
}

bool list_keys_view(const AppState& s) {
    return s.views.view == View::Recent || s.views.view == View::Songs || s.views.view == View::Artists ||
           s.views.view == View::Playlist;
}

void list_select_all(AppState& s) {
    std::vector<int32_t> rows = tracklist_rows(s, query_of(s));
    s.views.selection.clear();
    for (int32_t i : rows) s.views.selection.insert(path_of(s, i));
    if (!rows.empty()) s.views.focus = rows.front();
}

void handle_list_keys(AppState& s) {
    // First, even while the search field takes the keys: the rows it hides
    // leave the selection in the frame the text changes.
    list_drop_hidden(s);
    const ImGuiIO& io = ImGui::GetIO();
    // Typing or any modifier but Shift leaves the keys below to others.
    if (io.WantTextInput || io.KeyCtrl || io.KeyAlt || io.KeySuper) return;
    // Left and Right seek 5 s, 15 s with Shift, clamped to 0 through len-0.5, e.g. len 200 at 198
    // with Right lands on 199.5. This runs in every view, before the view check.
    float len = s.playback.player.loaded() ? s.playback.player.duration_sec() : 0.0f;
    if (len > 0) {
        float d = io.KeyShift ? 15.0f : 5.0f;
        int dir = ImGui::IsKeyPressed(GLFW_KEY_RIGHT, true) ? 1 : ImGui::IsKeyPressed(GLFW_KEY_LEFT, true) ? -1 : 0;
        if (dir)
            s.playback.player.seek(
                std::clamp(s.playback.player.position_sec() + dir * d, 0.0f, std::max(0.0f, len - 0.5f)));
    }
    if (!list_keys_view(s)) return;
    int step = ImGui::IsKeyPressed(GLFW_KEY_DOWN, true) ? 1 : ImGui::IsKeyPressed(GLFW_KEY_UP, true) ? -1 : 0;
    if (step) {
        int32_t next = list_step_visible(s, s.views.focus, step);
        // Up and Down also empty the selection and ask the table to scroll the focus into view on
        // its next draw.
        if (valid(s, next)) s.views.focus = next;  // nothing visible: keep the focus
        s.views.selection.clear();
        s.views.scroll_to_focus = true;
    }
    if ((ImGui::IsKeyPressed(GLFW_KEY_ENTER, false) || ImGui::IsKeyPressed(GLFW_KEY_KP_ENTER, false)) &&
        s.views.focus >= 0)
        tracklist_play_idx(s, s.views.focus);
}

void handle_select_all(AppState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    if (!(io.KeyCtrl || io.KeySuper) || io.WantTextInput || !list_keys_view(s)) return;
    if (ImGui::IsKeyPressed(GLFW_KEY_A, false)) list_select_all(s);
}

void handle_delete_key(AppState& s) {
    // Skipped while typing or while the help or export window is open; -1 makes the focused row
    // the target.
    if (ImGui::GetIO().WantTextInput || s.help_open || s.io.export_open || !list_keys_view(s)) return;
    if (!ImGui::IsKeyPressed(GLFW_KEY_DELETE, false) && !ImGui::IsKeyPressed(GLFW_KEY_BACKSPACE, false)) return;
    std::vector<std::string> paths = list_selection_paths(s, -1);
    if (!paths.empty()) song_delete_request(s, paths);
}
