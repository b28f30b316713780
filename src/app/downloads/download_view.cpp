/*
 * Places the downloader panel in a content child whose negative height leaves room for the dock
 * and transport bar below it, asks for the tool check on every draw, and stops a running download
 * at quit.
 */
#include "app/downloads/downloads.h"

#include <imgui.h>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/dock/dock.h"
#include "download/download_job.h"
#include "download/download_tools.h"

void draw_download_view(AppState& s) {
    download_tools_begin(s);
    ImGui::BeginChild("Content", ImVec2(0, -under_content_h(s)), false, ImGuiWindowFlags_NoScrollbar);
    draw_spotify_panel(s.downloads->config, s.downloads->state, app_wake);
    ImGui::EndChild();
}

void download_tools_begin(AppState& s) { sp_tools_check_async(s.downloads->state->tools, app_wake); }

void download_quit(AppState& s) { sp_download_stop(*s.downloads->state); }
