// Freed heap given back to the system after heavy work. glibc keeps what a
// thread freed in that thread's arena; after the start-up scan (tags, the
// catalog and length texts, their saves) that is about 15 MB a player
// sitting paused for hours would otherwise hold on to.
#pragma once

struct AppState;

// Asks for a trim a few seconds from now, once the saves started by the
// work have finished.
void memory_trim_soon(AppState& s);
// Each frame: when one is due, trims on a short-lived low-priority thread.
void memory_trim_tick(AppState& s);
