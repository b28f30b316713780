// The help window's rows and its modal. Ctrl stands for the Mac's Cmd and
// Alt for its Option in every row.
#include "app/look/look.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "app/app_state.h"

namespace {

// The popup ID and the title-bar text are the same string. IsPopupOpen, OpenPopup and
// BeginPopupModal must all be given this exact string to refer to the same popup.
constexpr const char* kHelpTitle = "Lumora Music Help";

// Each row pairs a key or gesture with what it does. The vector is built on every call, but
// help_sections calls it only once.
std::vector<HelpRow> playback_rows() {
    return {
        {"Double-click, Return", "Play song (Up / Down move selection)"},
        {"Space", "Play / Pause (12 ms fade, no click)"},
        {"F7 / F8 / F9", "Previous / Play-Pause / Next (also media keys)"},
        {"Shuffle; Repeat (click cycles)",
         "Repeat: off \xE2\x86\x92 loop Album / Playlist / All Songs \xE2\x86\x92 loop Song (1)"},
        {"Seek bar, Left / Right", "Click/drag to jump; arrows 5 s (Shift 15 s)"},
        {"Page Up / Page Down", "Previous / next section of the song"},
        {"Sections strip", "Click a section: In/Out to it and loop; drag an edge to move it"},
        {"Right-click a section, +",
         "Add (at the playhead or where clicked), rename, delete; Keep sections keeps faded suggestions"},
    };
}

std::vector<HelpRow> library_rows() {
    return {
        {"Add...", "Import files or folders"},
        {"Rescan", "Re-read your music folder"},
        {"Drop on window", "Import dropped files/folders"},
        {"Search", "Filter songs as you type"},
        {"Column header", "Click to sort"},
        {"Right-click song", "Add to Playlist / New Playlist / Delete"},
        {"Delete key, Sidebar > Trash", "To app Trash; Restore, or move on to Trash"},
    };
}

std::vector<HelpRow> io_rows() {
    return {
        {"I / O", "Set In / Out at playhead (enters I/O mode)"},
        {"Shift+I, Clear", "Clear both points"},
        {"[ / ]", "Nudge In / Out +0.5 s (Shift: back, Alt: 0.05 s)"},
        {"Drag handles", "Move In / Out on the waveform; a detail of a few seconds shows meanwhile"},
        {"Shift while dragging", "Fine: the point follows at the detail's scale (lay it on an attack)"},
        {"Ctrl+scroll on a handle", "Detail around that point: scroll zooms it"},
        {"Snap", "With a chord sheet's tempo: I / O, [ ] and drags land on beats (Alt drag: free)"},
        {"B, right-click a bar", "Loop this bar; drag across bars in the grid to loop them"},
        {"Ctrl+Z / Ctrl+Shift+Z", "Undo / Redo any point change"},
        {"L, loop button", "Loop In to Out (fades over the seam)"},
        {"Fade in / out", "Ramp length at In / Out; 10 ms default stops clicks"},
        {"Esc, I/O button", "Exit I/O mode (stops loop, keeps points)"},
        {"Memory", "Saved per song: playback starts at In, ends at Out"},
    };
}

std::vector<HelpRow> practice_rows() {
    return {
        {"- / =, Speed buttons", "Slower / faster by 5 % (50-150 %), same pitch; kept per song"},
        {"Shift+- / Shift+=, Pitch buttons", "Transpose what you hear a semitone (-12..+12); chords follow"},
        {"0", "Back to 100 % and no transpose"},
        {"K, Count-in", "One bar of clicks before playing from In and each loop pass"},
        {"M, Click", "A click on every beat of the chord sheet while playing"},
        {"Mix button", "Part focus: Lead, Bass, Drums from off to +6 dB; Mix* when a part is changed"},
        {"Mix sliders", "Snap to off, -12, -6, 0, +3, +6 dB; double-click or 0 dB resets; each change undoable"},
        {"Mix > Channels", "Stereo, mono, left only or right only (a part hard-panned)"},
        {"Trainer", "Start speed, step, every N loop passes, target; a speed set by hand ends it"},
        {"+0 ct (beside Key)", "Fine tuning -50..+50 cents; offers the record's detected tuning"},
        {"Right-click Count-in", "Count in 1 or 2 bars; the beats show large over the view"},
        {"Practice button", "In a narrow window: speed, key, count-in, click and mix in a popover"},
    };
}

std::vector<HelpRow> more_rows() {
    return {
        {"Lyrics", "Synced lyrics for every song: .lrc, LRCLIB, else on-device transcription"},
        {"Chords", "Song.chords.toml beside song: lane / over lyrics; right-click to transpose, capo, Nashville"},
        {"Spotify > Download", "Download playlists with spotdl"},
        {"Devices", "Send songs to iPhone/iPad; Send New skips repeats"},
        {"WiFi Transfer", "Send songs to a phone over WiFi"},
    };
}

}  // namespace

// Unlike the other row builders, this one is outside the unnamed namespace, so other files can
// call it through the declaration in look.h.
std::vector<HelpRow> help_export_rows() {
    return {
        {"Trim song", "Cut this song to In-Out; original is saved"},
        {"Save copy... (or E)", "Name it; saved next to the song, added to library"},
        {"Restore original", "Undo a Trim (button after Trim, or right-click song)"},
        {"Format", "Same as the song (mp3 stays mp3), cover + tags kept"},
        {"Fades", "Applied at In / Out only; song start/end stay untouched"},
        {"No In / Out", "Clip starts at 0:00 / runs to song end"},
    };
}

std::vector<HelpRow> help_view_rows() {
    return {
        {"Ctrl+scroll, Ctrl+= / Ctrl+-", "Zoom area under pointer: songs, album covers, chords, lyrics"},
        {"Shift+Ctrl+scroll, Alt+Ctrl+=", "Lyrics: more / fewer lines shown"},
        {"Ctrl+0", "Reset zoom of that area"},
        {"Drag bars above chords / lyrics", "Resize (double-click resets)"},
        {"Click album cover", "Open album; play badge on hover plays it; Esc goes back"},
        {"Ctrl+,  /  Esc", "Open / close Display settings"},
        {"Ctrl+1 / 2 / 3", "Toggle chord grid / lane / chords over lyrics"},
    };
}

// The order of this list is the order the sections appear in the window.
const std::vector<HelpSection>& help_sections() {
    // Built on first use and kept: the rows never change while the program runs.
    static const std::vector<HelpSection> sections = {
        {"Playback", playback_rows()}, {"Library", library_rows()},    {"I/O points (I/O button)", io_rows()},
        {"Practice", practice_rows()}, {"Export", help_export_rows()}, {"View", help_view_rows()},
        {"More", more_rows()},
    };
    return sections;
}

void draw_help_button(AppState& s) {
    // This only sets the flag; draw_help_window opens the popup on its next call.
    if (sf_button("##help", "questionmark.circle", "Help (Shift+/)", kTextMuted, 13)) s.help_open = true;
    // IsItemHovered refers to the last item submitted, so this line must stay directly after the
    // button.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Help: every feature and shortcut");
}

void draw_help_section(const HelpSection& section) {
    ImGui::Spacing();
    // The section title also serves as the table's ID below, so two sections with the same title
    // would share ImGui table state.
    ImGui::TextDisabled("%s", section.title.c_str());
    ImGui::Separator();
    // BeginTable returns false when the table is not shown. EndTable may only be called after a
    // true return, hence the early return.
    if (!ImGui::BeginTable(section.title.c_str(), 2, ImGuiTableFlags_SizingFixedFit)) return;
    // A fixed 170 px column for keys, with the description column taking the rest of the width.
    ImGui::TableSetupColumn("how", ImGuiTableColumnFlags_WidthFixed, 170);
    ImGui::TableSetupColumn("what", ImGuiTableColumnFlags_WidthStretch);
    for (const HelpRow& r : section.rows) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Each push must be matched by a pop before the next row, or the accent colour would spill
        // into the description column.
        ImGui::PushStyleColor(ImGuiCol_Text, col_vec(kAccent));
        ImGui::TextWrapped("%s", r.how.c_str());
        ImGui::PopStyleColor();
        ImGui::TableNextColumn();
        ImGui::TextWrapped("%s", r.what.c_str());
    }
    ImGui::EndTable();
}

void draw_help_window(AppState& s) {
    const ImGuiIO& io = ImGui::GetIO();
    // Shift+/ is ignored while a text field takes the keys, so typing the character does not open
    // help. Passing false for repeat means holding the keys opens it only once.
    if (!s.help_open && !io.WantTextInput && io.KeyShift && ImGui::IsKeyPressed(GLFW_KEY_SLASH, false))
        s.help_open = true;
    if (!s.help_open) return;
    // The position and size are set only on the frame that opens the popup. SetNextWindow* affects
    // only the next Begin, so later frames leave the window where the user moves it.
    if (!ImGui::IsPopupOpen(kHelpTitle)) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(620, 560), ImGuiCond_Always);
        ImGui::OpenPopup(kHelpTitle);
    }
    bool open = true;
    // The look's windows have no padding; a page of text reads better with some.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 12));
    const bool shown = ImGui::BeginPopupModal(kHelpTitle, &open);
    ImGui::PopStyleVar();
    // BeginPopupModal returns false once the popup is no longer open. Clearing help_open lets
    // Shift+/ open it again; EndPopup must not be called in this case.
    if (!shown) {
        s.help_open = false;
        return;
    }
    // A height of -32 leaves 32 px below the scrolling body for the Close button.
    ImGui::BeginChild("##help_body", ImVec2(0, -32));
    for (const HelpSection& sec : help_sections()) draw_help_section(sec);
    ImGui::EndChild();
    // There are three ways to close: the button, an Esc press that esc_for assigns to the help
    // window, and the title bar's close button, which clears `open`. CloseCurrentPopup must run
    // before EndPopup, and the cleared flag makes the next frame return early.
    if (ImGui::Button("Close") || esc_for(s, EscTarget::Help) || !open) {
        s.help_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
