// The catalog written from the player. A big library's catalog is
// megabytes, so it is written on a worker, and through the saver so that a
// save still in flight from before (the first scan's, an import's) never
// lands over a newer one.
#pragma once
#include <atomic>
#include <memory>

struct AppState;

// Saves the catalog as it is now. A catalog that exists but could not be
// read is never saved over. When the write fails, `failed` (if given) is
// set and the loop woken, so the caller's status line can say so on a later
// frame.
void catalog_save_async(AppState& s, const std::shared_ptr<std::atomic<bool>>& failed);
