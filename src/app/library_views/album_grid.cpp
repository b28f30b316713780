// Drawing the album grid: tiles with covers, the play badge and the pill,
// and the cover thumbnails of the song table.
#include "app/library_views/library_views.h"

#include <imgui.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/dock/dock.h"
#include "app/playback/playback.h"

namespace {

// Widens the texture number through intptr_t so it fits ImGui's pointer-sized texture id.
ImTextureID tex_id(unsigned t) { return (ImTextureID)(intptr_t)t; }

// A -1 or out-of-range playback index means no tile is playing; otherwise the playing track's
// album key is compared with the tile's key, and only one tile holds each key.
bool tile_playing(const AppState& s, const AlbumTile& tile) {
    if (s.playback.index < 0 || (size_t)s.playback.index >= s.library.tracks.size()) return false;
    return album_key(s.library.tracks[(size_t)s.playback.index]) == tile.key;
}

}  // namespace

// When an album is open, the song table takes the place of the grid. Otherwise the grid is drawn
// in a child window whose height leaves room for under_content_h below it.
void draw_album_grid(AppState& s) {
    if (!s.views.open_album_key.empty()) {
        draw_tracklist(s);
        return;
    }
    display_settings(s);
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // The padding is pushed only around BeginChild so that it reaches the child window, then
    // popped so that later items keep the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 8));
    bool open = ImGui::BeginChild("Albums", ImVec2(avail.x, avail.y - under_content_h(s)), false,
                                  ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    if (open) {
        if (s.fonts.title) ImGui::PushFont(s.fonts.title);
        ImGui::TextUnformatted("Albums");
        if (s.fonts.title) ImGui::PopFont();
        ImGui::Spacing();
        const std::vector<AlbumTile>& tiles = album_tiles(s);
        float size = s.display.settings.album_tile;
        int cols = album_grid_columns(ImGui::GetContentRegionAvail().x, size);
        // Whole rows of tiles are clipped, so only the rows on screen load covers.
        float row_h = size + 2 * ImGui::GetTextLineHeightWithSpacing() + 18;
        // Ceiling division: 10 tiles in 4 columns gives (10 + 3) / 4 = 3 rows, and the last row
        // holds 2 tiles.
        int rows = ((int)tiles.size() + cols - 1) / cols;
        ImGuiListClipper clip;
        clip.Begin(rows, row_h);
        while (clip.Step())
            for (int r = clip.DisplayStart; r < clip.DisplayEnd; ++r) {
                float y0 = ImGui::GetCursorPosY();
                for (int c = 0; c < cols && r * cols + c < (int)tiles.size(); ++c) {
                    if (c) ImGui::SameLine(0, 18);
                    draw_album_tile(s, tiles[(size_t)(r * cols + c)], size);
                }
                // Each row is forced to exactly row_h so it matches the fixed height the clipper
                // was given; otherwise the clipper would pick the wrong rows when scrolling.
                ImGui::SetCursorPosY(y0 + row_h);
            }
    }
    // ImGui requires EndChild whether or not BeginChild reported the child as visible.
    ImGui::EndChild();
}

// The group makes the cover, title and artist hover and click as one item. A click on the badge
// plays the album, and a click anywhere else opens it.
void draw_album_tile(AppState& s, const AlbumTile& tile, float size) {
    // Each tile's first library index is unique, because every tile starts at a different track.
    ImGui::PushID(tile.first);
    ImGui::BeginGroup();
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* l = ImGui::GetWindowDrawList();
    unsigned tex = album_tex(tile.key, tile.path);
    if (tex) ImGui::Image(tex_id(tex), ImVec2(size, size));
    else {
        l->AddRectFilled(p, ImVec2(p.x + size, p.y + size), kHover);
        ImGui::Dummy(ImVec2(size, size));
    }
    // This is read before the group ends, so it means the cover alone; the badge appears only
    // while the cover is hovered.
    bool cover_hov = ImGui::IsItemHovered();
    bool playing = tile_playing(s, tile);
    bool on_badge = tile_play_badge(l, cover_hov, p, size);
    if (playing) l->AddRect(p, ImVec2(p.x + size, p.y + size), kAccent, 4, 0, 2.5f);
    ImFont* f = ImGui::GetFont();
    float fs = ImGui::GetFontSize();
    std::string title = fit_text(f, fs, tile.title, size), artist = fit_text(f, fs, tile.artist, size);
    ImGui::PushStyleColor(ImGuiCol_Text, playing ? kAccent : kText);
    ImGui::TextUnformatted(title.c_str());
    ImGui::PopStyleColor();
    ImGui::PushStyleColor(ImGuiCol_Text, kTextMuted);
    ImGui::TextUnformatted(artist.c_str());
    ImGui::PopStyleColor();
    ImGui::EndGroup();
    // After EndGroup, the item is the whole group, so the hand cursor and the click cover the text
    // as well.
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        if (on_badge) play_album_track(s, tile.first);
        else {
            s.views.open_album_key = tile.key;
            s.views.open_album_title = tile.title;
            s.views.open_album_artist = tile.artist;
            s.views.open_album_path = tile.path;
            s.views.open_album_first = tile.first;
        }
    }
    ImGui::PopID();
}

// The radius is 13% of the tile, clamped to 12..22: a 160 tile gives 20.8, with the centre 10
// pixels in from the bottom-left corner. The hit test accepts a squared distance up to 1.4 r², so
// slightly beyond the disc, and a hovered badge grows by 12%.
bool tile_play_badge(ImDrawList* l, bool hovered, ImVec2 p, float size) {
    if (!hovered) return false;
    float r = std::clamp(size * 0.13f, 12.0f, 22.0f);
    ImVec2 c(p.x + 10 + r, p.y + size - 10 - r);
    ImVec2 m = ImGui::GetIO().MousePos;
    float dx = m.x - c.x, dy = m.y - c.y;
    bool over = dx * dx + dy * dy <= r * r * 1.4f;
    if (over) r *= 1.12f;
    ui_soft_shadow(l, ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r), r, 0.8f);
    l->AddCircleFilled(c, r, IM_COL32(255, 255, 255, 242), 32);
    draw_transport_glyph(l, "play", kAccent, c, r);
    return over;
}

// A 96×32 invisible button with a 16-radius fill, so its ends are round; the accent colour is
// darkened to 90% while hovered and to 82% while held.
bool album_play_pill(const char* id) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton(id, ImVec2(96, 32));
    float b = ImGui::IsItemActive() ? 0.82f : ImGui::IsItemHovered() ? 0.9f : 1.0f;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* l = ImGui::GetWindowDrawList();
    l->AddRectFilled(p, ImVec2(p.x + 96, p.y + 32),
                     ImGui::GetColorU32(ImVec4(kAccentF.x * b, kAccentF.y * b, kAccentF.z * b, 1)), 16);
    draw_transport_glyph(l, "play", kWhite, ImVec2(p.x + 28, p.y + 16), 14);
    ImVec2 ts = ImGui::CalcTextSize("Play");
    l->AddText(ImVec2(p.x + 40, p.y + (32 - ts.y) / 2), kWhite, "Play");
    return clicked;
}
