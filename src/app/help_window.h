// The help window: every feature and shortcut of the player, opened from
// the "?" button of the I/O row or with Shift+/.
#pragma once
#include <string>
#include <vector>

struct AppState;

struct HelpRow {
    std::string how;   // key or gesture
    std::string what;  // what it does
};

struct HelpSection {
    std::string title;
    std::vector<HelpRow> rows;
};

// The "?" symbol button (drawn in the I/O row).
void draw_help_button(AppState& state);
// Per frame, after the content: opens on Shift+/, draws while open.
void draw_help_window(AppState& state);
void draw_help_section(const HelpSection& section);
// The six sections, built once.
const std::vector<HelpSection>& help_sections();
std::vector<HelpRow> help_export_rows();
std::vector<HelpRow> help_view_rows();
