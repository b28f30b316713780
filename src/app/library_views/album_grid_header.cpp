// The opened album's header: back button, big cover, title, count and the
// Play pill.
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/library_views/library_views.h"
#include "app/app_state.h"
#include "app/look/look.h"
#include "app/playback/playback.h"

namespace {

// Clearing the key is what sends draw_album_grid back to the grid; the other fields are reset so
// that no stale album stays around.
void close_album(AppState& s) {
    s.views.open_album_key.clear();
    s.views.open_album_title.clear();
    s.views.open_album_artist.clear();
    s.views.open_album_path.clear();
    s.views.open_album_first = -1;
}

}  // namespace

// The close is handled before anything else is drawn, and returning false tells the caller to stop
// drawing this album this frame.
bool draw_album_header(AppState& s) {
    bool back = sf_button("##back", "chevron.left", "Back to Albums (Esc)", kAccent, 17);
    // Esc is the album's only when nothing inside it is open (a text
    // field, a menu, the Display window).
    bool esc = esc_for(s, EscTarget::Album);
    if (back || esc) {
        close_album(s);
        return false;
    }
    ImGui::SameLine(0, 12);
    ImVec2 p = ImGui::GetCursorScreenPos();
    unsigned tex = album_tex(s.views.open_album_key, s.views.open_album_path);
    if (tex) ImGui::Image((ImTextureID)(intptr_t)tex, ImVec2(112, 112));
    else {
        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + 112, p.y + 112), kHover, 6);
        ImGui::Dummy(ImVec2(112, 112));
    }
    ImGui::SameLine(0, 20);
    ImGui::BeginGroup();
    if (s.fonts.title) ImGui::PushFont(s.fonts.title);
    ImGui::TextUnformatted(s.views.open_album_title.c_str());
    if (s.fonts.title) ImGui::PopFont();
    // The count is recomputed each frame from the whole library, ignoring the search, so it shows
    // every song of the album.
    int count = 0;
    for (const Track& t : s.library.tracks) count += album_key(t) == s.views.open_album_key ? 1 : 0;
    std::string line = album_header_line(s.views.open_album_artist, count);
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    ImGui::TextUnformatted(line.c_str());
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(1, 8));
    // Play starts at the tile's first matching track, stored when the album was opened.
    if (album_play_pill("##albplay")) play_album_track(s, s.views.open_album_first);
    ImGui::EndGroup();
    return true;
}
