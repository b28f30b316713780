// What track start asks of the I/O editing mode.
#pragma once
#include <cstdint>
#include <string>

struct AppState;

// Where a song starts playing: its stored In point when it has one above 0
// (with or without I/O mode), else 0. Loads the points on first use.
float io_start_at(AppState& state, const std::string& path);
// Length of the fade-in used when starting at an In point (the I/O fade-in).
uint32_t io_fade_in_ms(const AppState& state);
