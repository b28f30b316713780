// A chord-progression song rendered by ffmpeg from sine partials, for tests
// and measurements that play a song whose chords must be detected.
#pragma once
#include <string>
#include <vector>

namespace tsup {

// One chord of the progression: a root pitch class (C = 0) and whether it is minor.
struct SongChord {
    int root;
    bool minor;
};

// Renders `cycles` rounds of the progression, each chord `beats_each` beats
// long at `bpm`, as a 22,050 Hz mono file (the extension picks the format):
// the triad around middle C, the root two octaves down, a decaying envelope
// and a short noise click on every beat. Fails the test when ffmpeg fails.
void make_chord_song(const std::string& path, const std::vector<SongChord>& chords, int beats_each, float bpm,
                     int cycles, const std::vector<std::string>& extra = {});

}  // namespace tsup
