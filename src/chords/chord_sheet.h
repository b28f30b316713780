// A song's chord sheet and its file "<stem>.chords.toml" beside the song.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "chords/chord_name.h"

struct ChordSheet {
    std::string key;                // a chord name (Am, Eb); "" = unknown
    float bpm = 0.0f;               // 0 or less = no tempo
    int32_t meter = 4;              // beats per bar, 1..16
    float downbeat = -1.0f;         // time of a beat 1; negative = first chord
    float tuning = 0.0f;            // the record's offset from A = 440 Hz, in cents
    std::vector<ChordEv> chords;    // sorted by t
    std::vector<ChordEv> sections;  // labels, sorted by t
    // The sections detection wrote, as it wrote them (marked "auto" in the
    // file). A section not listed here, or renamed or moved since, is the
    // user's.
    std::vector<ChordEv> sections_found;
};

// Whether `e` is a section detection wrote, unchanged since.
bool chords_section_found(const ChordSheet& sheet, const ChordEv& e);
// What a new detection keeps of the sheet it replaces: sections the user
// made stay, and then detection adds none of its own; without them the
// detected sections stand.
void chords_keep_sections(const ChordSheet& old, ChordSheet& detected);

// "<path without extension>.chords.toml" (a dot only counts after the last '/').
std::string chords_path(const std::string& audio_path);
// The file text of a sheet.
std::string chords_text(const ChordSheet& sheet);
// Parses a sheet file's text into `sheet` (reset first); true with >= 1 chord.
bool chords_parse(const std::string& text, ChordSheet& sheet);
// Reads a sheet file (missing file = default sheet); true with >= 1 chord.
bool chords_load(const std::string& path, ChordSheet& sheet);
// Replaces the file atomically; false (old file untouched) on failure,
// including when the song's folder is gone (its drive unplugged): no folder
// is ever created for a sheet.
bool chords_save(const std::string& path, const ChordSheet& sheet);
// The chord detectors: the full one (slash basses, colours, meter) and the
// basic one (triads and sevenths in 4/4), kept for comparison.
enum class DetMethod { full, basic };

// Holds the edit lock of one song's sheet for a scope, so that a
// load-change-save by the tool or the player never overwrites another
// program's edit made in between. Any thread; waits for the lock.
// With wait = false it gives up at once when another holds the lock
// (`busy`), for a caller that must not block, such as the player's frame.
struct ChordsLock {
    int fd = -1;
    bool busy = false;
    explicit ChordsLock(const std::string& audio_path, bool wait = true);
    ~ChordsLock();
    ChordsLock(const ChordsLock&) = delete;
    ChordsLock& operator=(const ChordsLock&) = delete;
};
// The sheet of a song cut to [start, start + length): times move back by
// `start`, the chord (and section) sounding at `start` opens the cut, what
// lies at or past `length` goes (length <= 0: nothing goes), the bar grid
// stays on the music.
ChordSheet chords_shift(const ChordSheet& sheet, float start, float length);
// Decodes the song and detects its chords into `sheet`; does not save.
// False when the song decodes to nothing or no chord was found.
bool chords_detect(const std::string& audio_path, ChordSheet& sheet, DetMethod method = DetMethod::full);
