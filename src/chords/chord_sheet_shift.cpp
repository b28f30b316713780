// A chord sheet moved along with its song when the song is cut.
#include <cmath>

#include "chords/chord_sheet.h"

namespace {

// Entries from `start` on move back by `start`; the one sounding at `start`
// (the last before it) begins the new song; those at or past `length` go.
std::vector<ChordEv> shift_list(const std::vector<ChordEv>& list, float start, float length) {
    std::vector<ChordEv> out;
    const ChordEv* sounding = nullptr;
    for (const ChordEv& e : list) {
        if (e.t < start) {
            sounding = &e;
            continue;
        }
        float t = e.t - start;
        if (sounding && t > 0.0f) out.push_back({0.0f, sounding->name});
        sounding = nullptr;
        if (length > 0 && t >= length) break;
        out.push_back({t, e.name});
    }
    if (sounding) out.push_back({0.0f, sounding->name});
    return out;
}

}  // namespace

ChordSheet chords_shift(const ChordSheet& sheet, float start, float length) {
    ChordSheet out = sheet;
    out.chords = shift_list(sheet.chords, start, length);
    out.sections = shift_list(sheet.sections, start, length);
    // Detected sections stay detection's after the cut: they move alike.
    out.sections_found = shift_list(sheet.sections_found, start, length);
    if (sheet.downbeat >= 0) {
        float d = sheet.downbeat - start;
        if (sheet.bpm > 0) {
            // Any beat 1 will do: keep the bar grid where it was in the music.
            float bar = 60.0f / sheet.bpm * float(sheet.meter);
            d = std::fmod(d, bar);
            if (d < 0) d += bar;
        } else if (d < 0) {
            d = -1.0f;
        }
        out.downbeat = d;
    }
    return out;
}
