// Trim, save-copy and restore jobs: one at a time, cut or copied on a worker
// thread, committed on the main thread (renames, originals, catalog, the
// playing song reloaded in place), reported in the I/O status line.
#pragma once
#include <memory>
#include <string>

#include "app/io_state.h"

struct AppState;

// A job for the current song's span, or null with the reason in the message.
std::shared_ptr<IoJob> io_export_prep(AppState& state, IoJobKind kind);
// Trims the loaded song to its points, keeping the first original.
void io_export_replace(AppState& state);
// The file stem of a copy named `name` (':' and '/' become '-').
std::string io_clip_stem(const std::string& name);
// Saves the span as a new song named `name` beside the loaded one.
void io_export_new(AppState& state, const std::string& name);
// Puts the saved original of `path` back (also from the song table's menu).
void io_restore_original(AppState& state, const std::string& path);
// Starts the worker for a prepared job.
void io_job_run(AppState& state, const std::shared_ptr<IoJob>& job);
// Collects a finished job and commits or reports it (every frame, from io_tick).
void io_job_poll(AppState& state);
void io_new_commit(AppState& state, const IoJob& job);
void io_replace_commit(AppState& state, const IoJob& job);
void io_restore_commit(AppState& state, const IoJob& job);
// A song's file changed: its length in the catalog (when known), and when it
// is playing, reload it so the same music keeps playing `shift` seconds earlier.
void io_reload_song(AppState& state, const std::string& path, float shift, uint32_t duration);

// The worker's part of a job, on the calling thread: the cut or copy, the
// side files, and on failure the removal of what it wrote. Sets ok, then done.
void io_job_work(IoJob& job);
// Where a side file of `song` lives.
std::string io_side_path(IoSide side, const std::string& song);

// --- drawing (the I/O row and the song table's menu) ---
void draw_io_export_buttons(AppState& state);
void draw_io_export_popup(AppState& state);
void draw_io_restore_button(AppState& state);
