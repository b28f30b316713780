// Which tracks are rows of the current view (the opened album, the selected
// playlist and the search filter), and the mark of a row whose song has points.
#include <algorithm>
#include <unordered_set>

#include "app/library_views/library_views.h"
#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"

namespace {

const Playlist* shown_playlist(const AppState& s) {
    if (s.views.view != View::Playlist || s.views.playlist_sel < 0 ||
        (size_t)s.views.playlist_sel >= s.library.playlists.size())
        return nullptr;
    return &s.library.playlists[(size_t)s.views.playlist_sel];
}

bool album_filter(const AppState& s) { return s.views.view == View::Albums && !s.views.open_album_key.empty(); }

}  // namespace

std::string lower_ascii(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = fold_ascii(c);
    return out;
}

bool track_row_visible(const AppState& s, const Track& t, const std::string& q) {
    if (album_filter(s) && album_key(t) != s.views.open_album_key) return false;
    if (const Playlist* p = shown_playlist(s)) {
        if (std::find(p->paths.begin(), p->paths.end(), t.path) == p->paths.end()) return false;
    }
    return q.empty() || album_query_hit(t, q);
}

std::vector<int32_t> tracklist_rows(const AppState& s, const std::string& q) {
    // Same rule as track_row_visible, with the playlist looked up through a
    // set so a large library stays cheap every frame.
    std::vector<int32_t> rows;
    const Playlist* p = shown_playlist(s);
    std::unordered_set<std::string> in_list;
    if (p) in_list.insert(p->paths.begin(), p->paths.end());
    bool by_album = album_filter(s);
    const auto& tracks = s.library.tracks;
    rows.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        if (by_album && album_key(t) != s.views.open_album_key) continue;
        if (p && !in_list.count(t.path)) continue;
        if (!q.empty() && !album_query_hit(t, q)) continue;
        rows.push_back((int32_t)i);
    }
    return rows;
}

bool track_row_points(const AppState& s, const Track& t, float& in, float& out) {
    // The playing song's points may be ahead of the store (a change on its way to the file).
    if (!s.io.path.empty() && t.path == s.io.path) {
        in = s.io_in;
        out = s.io_out;
    } else {
        // One lookup per row drawn: the table clips to the rows on screen.
        auto it = s.io.store.find(t.path);
        if (it == s.io.store.end()) return false;
        in = it->second.in;
        out = it->second.out;
    }
    return in >= 0.0f || out > 0.0f;
}

std::string track_points_tip(float in, float out) {
    std::string tip;
    if (in >= 0.0f) tip = "In " + transport_fmt_time(in);
    if (out > 0.0f) tip += (tip.empty() ? "" : " \xE2\x80\x93 ") + ("Out " + transport_fmt_time(out));
    return tip;
}

float draw_row_points_mark(const AppState& s, const Track& t, ImVec2 p, float h) {
    float in = -1.0f, out = -1.0f;
    if (!track_row_points(s, t, in, out)) return 0.0f;
    // A span with a tick at each end that is set: |--| for both, |-- or --|.
    // Drawn only, never an item: nothing over the row may take its clicks.
    const float w = 12.0f, line = ImGui::GetTextLineHeight();
    const float top = p.y + (h - line) / 2, mid = top + line / 2, tick = 4.0f;
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddLine(ImVec2(p.x + 1, mid), ImVec2(p.x + w - 1, mid), kAccent, 1.5f);
    if (in >= 0.0f) l->AddLine(ImVec2(p.x + 1, mid - tick), ImVec2(p.x + 1, mid + tick), kAccent, 2.0f);
    if (out > 0.0f) l->AddLine(ImVec2(p.x + w - 1, mid - tick), ImVec2(p.x + w - 1, mid + tick), kAccent, 2.0f);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImVec2(p.x - 2, top), ImVec2(p.x + w + 2, top + line)))
        ImGui::SetTooltip("%s", track_points_tip(in, out).c_str());
    return w;
}
