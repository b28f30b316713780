// The downloader in the player's content area, and its start and end with
// the player. Main thread only.
#pragma once

struct AppState;

// The downloader view (View::Download).
void draw_download_view(AppState& s);
// Starts the check for spotdl and ffmpeg on a worker, once; called after the
// first frame is shown, so the window never waits for a Python start.
void download_tools_begin(AppState& s);
// Ends a running download when the player quits.
void download_quit(AppState& s);
