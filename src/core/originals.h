// Index of replaced songs whose untrimmed originals were kept
// (~/.lumoramusic/originals.toml, files in ~/.lumoramusic/originals/).
#pragma once
#include <map>
#include <string>

#include "core/points.h"

// Song path -> path of its saved original.
using IoOriginals = std::map<std::string, std::string>;
// Song path -> where the trimmed file's start and end lie in its original,
// in the original's seconds (in below 0: the original's start; out at or
// below 0: its end). Restore gives the song its points back in that time.
using IoTrimSpans = std::map<std::string, IoSaved>;

// State folder + "/originals" (created, with the state folder, mode 0755).
std::string io_originals_dir();
// State folder + "/originals.toml".
std::string io_originals_file();
// Reads the index; pairs whose saved file has gone are dropped.
IoOriginals io_originals_load(const std::string& path);
// The trim spans the index records (only for songs it pairs with a backup).
IoTrimSpans io_originals_spans_load(const std::string& path);
// Rewrites the index (atomically); false without writing for an empty path.
// Without `spans`, the spans already in the file are kept for the songs
// still listed, so writers that know nothing of them lose none.
bool io_originals_save(const IoOriginals& map, const std::string& path, const IoTrimSpans* spans = nullptr);
// Saved originals that the index does not name (copies left by trims that
// never reached their commit, and their side files) go to the system Trash,
// as leftover parts do. Nothing happens when the index cannot be read.
// Call at start, before any trim runs. Returns how many files went.
int io_originals_sweep(const std::string& index_path);
