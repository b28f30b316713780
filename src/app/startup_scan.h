// Start-up library work, on a worker so the window draws from the first
// frame: the first scan of the music folder (songs appear as they are
// found), the lengths of a loaded catalog checked against the length cache
// (only files whose size or modification time changed are measured again),
// and the rest of a first scan that an early quit cut short.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/length_cache.h"
#include "core/track.h"

struct AppState;
class Library;

// Shared by the worker and the frame loop. The worker owns the inputs; the
// results are handed over under `mu`.
struct LibraryJob {
    // Inputs, the worker's own copies.
    std::string root;  // the folder to scan for new songs; empty = no scan
    std::vector<std::pair<std::string, uint32_t>> known;  // the catalog's paths and lengths
    std::string cache_path;
    void (*wake)() = nullptr;  // wakes an idle frame loop when there is news

    std::atomic<bool> cancel{false};
    std::atomic<bool> scanning{false};  // looking for new songs
    std::atomic<bool> walked{false};    // the folder walk ended: `total` is known
    std::atomic<size_t> total{0};       // new files to read
    std::atomic<size_t> read{0};        // of them read so far
    std::atomic<bool> done{false};

    std::mutex mu;
    std::vector<Track> found;  // new songs the loop has not taken yet
    std::vector<std::pair<std::string, uint32_t>> lengths;  // changed lengths of known songs
    LengthCache cache;         // every measured file, as the worker knows it
    bool cache_loaded = false; // the worker has read the old cache into `cache`
    bool cache_changed = false;
    bool scan_complete = false;  // the scan (if any) reached its end
};

// Starts the worker for `library` (already loaded). Scans `root` when the
// catalog is empty or the length cache says its first scan was cut short.
std::shared_ptr<LibraryJob> library_job_start(const Library& library, const std::string& root,
                                              const std::string& cache_path, void (*wake)());
// On the main thread, once: starts the job for the loaded library with its
// scan root, the state folder's length cache and the loop's wake-up.
void library_job_begin(AppState& state);
// On the main thread: moves found songs into the library (at most every
// quarter second while scanning) and applies changed lengths; when the job
// has ended, orders the catalog and saves it and the cache in the
// background. Returns true when the library changed.
bool library_job_tick(AppState& state, double now);
// At quit: stops the job, keeps every song found so far, and saves the
// catalog and the cache (marking an unfinished scan so the next start
// resumes it). False when a file could not be written.
bool library_job_finish(AppState& state);
// The progress line while scanning, "Scanning: 1,234 of 20,400"; empty when not scanning.
std::string library_job_progress(const LibraryJob& job);
// A count with thousands separators ("20,400").
std::string count_text(size_t n);
