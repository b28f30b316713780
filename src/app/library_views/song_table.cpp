// Drawing the song table: header, columns, sort, and the rows, clipped so
// only the rows on screen are built each frame.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/library_views/library_views.h"
#include "app/dock/dock.h"
#include "app/history/history.h"
#include "app/app_state.h"
#include "app/songs/songs.h"
#include "app/look/look.h"
#include "app/playback/playback.h"
#include "app/trash/trash.h"

namespace {

const char* const kColumns[7] = {"Title", "Artist", "Album", "Time", "Genre", "\xE2\x99\xA5", "Plays"};
const float kWeights[7] = {3, 2, 2, 0.8f, 1.2f, 0.4f, 0.6f};

bool album_open(const AppState& s) { return s.views.view == View::Albums && !s.views.open_album_key.empty(); }

// Text in the current cell, vertically centred on a row of height h.
void cell_text(const std::string& text, float h, ImU32 col) {
    float y = ImGui::GetCursorPosY() + (h - ImGui::GetTextLineHeight()) / 2;
    ImGui::SetCursorPosY(y);
    ImGui::PushStyleColor(ImGuiCol_Text, col);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopStyleColor();
}

}  // namespace

void draw_tracklist(AppState& s) {
    display_settings(s);
    ImVec2 avail = ImGui::GetContentRegionAvail();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 8));
    bool open = ImGui::BeginChild("Content", ImVec2(avail.x, avail.y - under_content_h(s)), false,
                                  ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleVar();
    if (open) {
        bool was_album = album_open(s);
        tracklist_header(s);
        // Closing the album from its header shows the grid from the next frame.
        if (!(was_album && !album_open(s))) {
            ImGui::Spacing();
            ImGui::SetWindowFontScale(s.display.settings.list_zoom);
            const ImGuiTableFlags flags =
                ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Sortable |
                ImGuiTableFlags_NoSavedSettings | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp |
                ImGuiTableFlags_PadOuterX | ImGuiTableFlags_ScrollY | ImGuiTableFlags_SortTristate;
            if (ImGui::BeginTable("Songs", 7, flags)) {
                setup_tracklist_columns(s);
                ImGui::TableSetupScrollFreeze(0, 1);
                ImGui::TableHeadersRow();
                apply_table_sort(s);
                draw_tracklist_rows(s, lower_ascii(s.views.search));
                ImGui::EndTable();
            }
            ImGui::SetWindowFontScale(1.0f);
        }
    }
    ImGui::EndChild();
}

void tracklist_header(AppState& s) {
    if (album_open(s)) {
        draw_album_header(s);
        return;
    }
    if (s.fonts.title) ImGui::PushFont(s.fonts.title);
    ImGui::TextUnformatted(tracklist_title(s.views.view).c_str());
    if (s.fonts.title) ImGui::PopFont();
    draw_trash_toast(s);
    hist_ui_buttons(s);
    // The first scan fills the table as it goes; say how far it is, after the
    // buttons, so its changing text never moves them under the pointer.
    std::string progress = s.library_job ? library_job_progress(*s.library_job) : std::string();
    if (!progress.empty()) {
        ImGui::SameLine(0, 16);
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", progress.c_str());
    }
}

void setup_tracklist_columns(AppState& s) {
    if (!s.views.sort_pref.loaded) s.views.sort_pref = sort_pref_load();
    for (int c = 0; c < 7; ++c) {
        ImGuiTableColumnFlags f = ImGuiTableColumnFlags_WidthStretch;
        if (s.views.sort_pref.column == kColumns[c]) {
            f |= ImGuiTableColumnFlags_DefaultSort;
            if (!s.views.sort_pref.ascending) f |= ImGuiTableColumnFlags_PreferSortDescending;
        }
        ImGui::TableSetupColumn(kColumns[c], f, kWeights[c]);
    }
}

// Sets the header's sort arrow to what a sidebar view asked for; true when it did.
bool take_view_order(AppState& s) {
    if (!s.views.sort_view_pending) return false;
    s.views.sort_view_pending = false;
    ImGuiTable* table = ImGui::GetCurrentTable();
    if (!table) return false;
    for (int c = 0; c < 7; ++c) {
        bool want = s.views.sort_view_column == kColumns[c];
        if (want) ImGui::TableSetColumnSortDirection(c, ImGuiSortDirection_Ascending, false);
        else if (table->Columns[c].SortOrder != -1)
            ImGui::TableSetColumnSortDirection(c, ImGuiSortDirection_None, false);
    }
    return true;
}

void apply_table_sort(AppState& s) {
    const bool from_view = take_view_order(s);
    ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs();
    if (!specs || specs->SpecsCount < 1 || !(specs->SpecsDirty || s.views.table_dirty)) return;
    s.views.table_dirty = false;
    const ImGuiTableColumnSortSpecs& first = specs->Specs[0];
    std::string column = ImGui::TableGetColumnName(first.ColumnIndex);
    bool asc = first.SortDirection != ImGuiSortDirection_Descending;
    int32_t current = s.playback.index;
    table_sort_tracks(s.library.tracks, column, asc, current, s.views.focus);
    library_rows_moved(s);
    specs->SpecsDirty = false;
    // view.toml remembers the user's header clicks, not the views' orders.
    if (!from_view && (column != s.views.sort_pref.column || asc != s.views.sort_pref.ascending)) {
        s.views.sort_pref.column = column;
        s.views.sort_pref.ascending = asc;
        s.views.sort_pref.loaded = true;
        sort_pref_save(s.views.sort_pref);
    }
}

void draw_tracklist_rows(AppState& s, const std::string& query) {
    s.views.table_rows = tracklist_rows(s, query);
    ImGuiListClipper clip;
    clip.Begin((int)s.views.table_rows.size());
    if (s.views.scroll_to_focus) {
        auto it = std::find(s.views.table_rows.begin(), s.views.table_rows.end(), s.views.focus);
        if (it == s.views.table_rows.end()) s.views.scroll_to_focus = false;  // focus not shown: nothing to reach
        else
            clip.ForceDisplayRangeByIndices((int)(it - s.views.table_rows.begin()),
                                            (int)(it - s.views.table_rows.begin()) + 1);
    }
    while (clip.Step())
        for (int k = clip.DisplayStart; k < clip.DisplayEnd; ++k) {
            int32_t i = s.views.table_rows[(size_t)k];
            if ((size_t)i < s.library.tracks.size()) draw_tracklist_row(s, i, s.library.tracks[(size_t)i]);
        }
}

void draw_tracklist_row(AppState& s, int32_t i, const Track& t) {
    float h = 28.0f * s.display.settings.list_zoom;
    ImGui::TableNextRow(ImGuiTableRowFlags_None, h + 6);
    bool playing = i == s.playback.index;
    if (playing) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kAccentSoft);
    ImGui::TableSetColumnIndex(0);
    ImGui::PushID(i);
    ImVec2 start = ImGui::GetCursorScreenPos();
    // No overlap flag: with it ImGui takes a press only when the row was
    // already hovered on the frame before, so a click arriving with the
    // pointer (straight from the search field) only tinted the row. Nothing
    // drawn over the row takes the mouse.
    if (ImGui::Selectable("##sel", track_row_selected(s, i), ImGuiSelectableFlags_SpanAllColumns, ImVec2(0, h)))
        list_click_select(s, i);
    if (s.views.scroll_to_focus && i == s.views.focus) {
        ImGui::SetScrollHereY(0.5f);
        s.views.scroll_to_focus = false;
    }
    bool start_it = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    draw_track_ctx(s, i, t);
    ImGui::SetCursorScreenPos(start);
    draw_row_thumb(t, h);
    ImGui::SameLine(0, 8);
    ImU32 col = playing ? kAccent : kText;
    cell_text(t.title, h, col);
    ImGui::TableSetColumnIndex(1);
    cell_text(t.artist, h, col);
    ImGui::TableSetColumnIndex(2);
    cell_text(t.album, h, col);
    ImGui::TableSetColumnIndex(3);
    const ImVec2 time_at = ImGui::GetCursorScreenPos();
    const std::string length = tracklist_fmt_sec(t.duration);
    cell_text(length, h, col);
    // A song that starts late or ends early says so beside its length.
    draw_row_points_mark(s, t, ImVec2(time_at.x + ImGui::CalcTextSize(length.c_str()).x + 6, time_at.y), h);
    ImGui::TableSetColumnIndex(4);
    cell_text(t.genre, h, col);
    ImGui::TableSetColumnIndex(5);
    cell_text(t.fav ? "\xE2\x99\xA5" : "", h, col);
    ImGui::TableSetColumnIndex(6);
    cell_text(std::to_string(t.plays), h, col);
    ImGui::PopID();
    // Started last: starting a song may change what the row reference shows.
    if (start_it) tracklist_play_idx(s, i);
}
