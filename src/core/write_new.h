// Creating a file that must never replace one already there (a lookup's
// lyrics beside a song the user may have written lyrics for).
#pragma once
#include <string>

// Writes `content` to a temporary file beside `path`, then moves it to `path`
// only while nothing exists there; false (nothing changed) when `path`
// exists or the file cannot be written. A crash never leaves a cut file.
bool state_write_new(const std::string& path, const std::string& content);
// Moves `from` to `to` only while `to` does not exist; false (nothing moved)
// when it does or the move fails.
bool state_move_if_absent(const std::string& from, const std::string& to);
