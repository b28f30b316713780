// The full chord detector, the default: the basic detector's front end
// (chroma, onset strength, beat tracking) with a bass-aware decision over a
// larger vocabulary (colours, diminished chords, power chords and slash
// basses), harmony-aware smoothing, tempo octave resolution, and meter
// detection with downbeats that follow it. Pure functions, like det.h.
#pragma once
#include <string>
#include <vector>

#include "chords/det.h"

// --- chroma ---
// Removes the strong upper partials of bass-range notes (up to E3).
void det_unharm_bass(std::vector<DetSemi>& frames);
// Caps every note from C3 up at the third loudest of them: a louder lead
// note counts no more than a chord tone.
void det_unlead(std::vector<DetSemi>& frames);
// Energy of each pitch class among the bass notes (E1..E3), the loudest 1.
std::vector<DetChroma> det_bass_energy(const std::vector<DetSemi>& frames);

// --- tuning and notes ---
// The record's tuning in cents against A = 440 Hz (-50 up to 50), from the
// spectral peaks of every fourth long frame; 0 for silence.
float det_tuning(const std::vector<float>& samples);
// Semitone bands whose centres sit `cents` off concert pitch.
std::vector<DetSemi> det_semis_tuned(const std::vector<float>& samples, float cents);
// How strongly the song's tones sound their upper partials: the level at
// a partial's place against that of the note it comes from, read where
// the partial falls on a note no chord plays.
struct DetPartials {
    float third = 0.6f;    // the 3rd partial, an octave and a fifth up
    float fifth = 0.4f;    // the 5th, two octaves and a major third up
    float seventh = 0.4f;  // the 7th, two octaves and a minor seventh up
};
// The song's partial levels, read from the beats' bands where the chord
// path puts a chord's own partials on notes no chord of the path plays
// (the fifth's third partial is the ninth): what a seventh's place gets
// from the same partials of the third and the root. Defaults with too few
// such places.
DetPartials det_partials(const std::vector<int>& path, const std::vector<DetSemi>& bands);
// A run of a chord beyond its plain triad (7, maj7, 6, add9, a diminished
// chord over a minor third ...) whose own tones, in the mean semitone bands
// of its median beat, heard in the chord's register (from its lowest tone
// from G2 up, or a tone added a step or two under that in the bass's
// register, an octave and a sixth) and beyond what partials of lower notes
// put there, stay under `need` times the mean level of the triad's tones,
// more than a place the same partials reach and no chord plays (the ninth
// against a major seventh), is the plain triad: what sounded there was
// partials of the chord's own notes, or the lead above it. Within a run
// that keeps its colour, two beats or more without it are the plain triad
// (C for a bar, then Cmaj7). A beat where a held chord fades from its
// strike reads the added tone as the strike and the beat after it did: a
// struck piano chord fades and a bass struck under it outsounds it late in
// the bar, while the seventh still rings.
void det_uncolour(std::vector<int>& path, const std::vector<DetSemi>& bands, float need,
                  const DetPartials& partials = {});
// Within a run of a plain triad of at least four beats, the beats where a
// seventh or sixth sounds clearly (twice `need`, by the same register test)
// for two beats or more take that colour: C for a bar, then Cmaj7. Beats
// that fade from a strike read as det_uncolour's do, and a slash bass is
// never the colour (E/D is no E7/D).
void det_colour(std::vector<int>& path, const std::vector<DetSemi>& bands, float need,
                const DetPartials& partials = {});

// --- rhythm features (one value per onset frame) ---
struct DetAccent {
    std::vector<float> onset;  // broadband spectral flux minus local mean
    std::vector<float> low;    // the same below 200 Hz: bass and kick
};
DetAccent det_accent_pcm(const std::vector<float>& samples);
// How much the harmony changes at each frame: the distance between the
// mean chroma of the frames before and after it.
std::vector<float> det_novelty(const std::vector<DetChroma>& treble, const std::vector<DetChroma>& bass, int half = 8);

// --- tempo ---
struct DetPulse {
    float period = 0.0f;     // beat period in onset frames
    std::vector<int> beats;  // beat frames, ascending
    float split = 0.0f;      // onset halfway between beats, against on them
    // How much more strongly groups of three beats repeat than the beats
    // themselves: well above one where the beats are the light divisions
    // of a dotted beat (6/8), about one or below where each beat is struck
    // as a beat (a waltz's oom-pah-pah).
    float grouped = 0.0f;
};
// Beat period and beats: the metrical levels the accent's periodicity
// shows, and among them the beat (the tempo octave). The harmonic novelty,
// when given, tells how many beats of a level each chord holds.
DetPulse det_pulse(const DetAccent& accent, const std::vector<float>& novelty = {});

// --- meter ---
struct DetMeter {
    int meter = 4;  // beats per bar: 3, 4 or 6
    int phase = 0;  // index of the first beat that starts a bar
};
// Per-beat evidence of a bar line: a chord change on the chord path (its
// weight per beat, 0 without a change), harmonic novelty, bass onset, accent.
std::vector<float> det_bar_evidence(const std::vector<int>& beats, const DetAccent& accent,
                                    const std::vector<float>& novelty, const std::vector<float>& changes);
// Meter from the periodicity of the bar evidence. A triple meter is 6/8
// when its beats are fast (`bpm`), not divided (`split`, the onset halfway
// between beats against that on them) and lighter than their groups of
// three (`grouped`, as DetPulse has it; by default as light as a 6/8's
// eighths), else 3/4.
DetMeter det_meter(const std::vector<float>& evidence, float bpm, float split, float grouped = 2.0f);

// --- vocabulary ---
// One chord of the vocabulary: root and quality, and the bass it is heard
// over (the root, or another pitch class for a slash chord).
struct DetChord {
    int root = 0;
    int kind = 0;  // index into det_kinds()
    int bass = 0;
    int tones = 0;       // bit per pitch class of the chord's notes
    float prior = 0.0f;  // penalty of rarer qualities and of slash basses
};
struct DetKind {
    const char* suffix;
    std::vector<int> intervals;
    float prior;
};
const std::vector<DetKind>& det_kinds();
// Every chord of the vocabulary, root position first; "no chord" is the
// state one past the last.
const std::vector<DetChord>& det_vocab();
// The chord's name: D/F#, Bbm7, C#dim7.
std::string det_chord_name(const DetChord& c, bool flat);
// One score per vocabulary chord plus "no chord", from a beat's treble and
// bass chroma: the chroma on the chord's notes, the bass heard under it,
// and the priors.
std::vector<float> det_vocab_scores(const DetChroma& treble, const DetChroma& bass,
                                    const std::vector<float>& key_bonus);
// A bonus for chords by root and third (24 values: roots 0..11 of chords
// over a major third or none, then those over a minor third): roots that
// belong to the key, and more for the key's own triads. Empty or unknown
// keys give no bonus.
std::vector<float> det_key_bonus(const std::string& key);

// --- smoothing ---
struct DetSmooth {
    float change = 0.45f;  // cost of moving to another chord
    float rebass = 0.20f;  // cost of a new bass under the same chord
};
// Best chord path through the beats' scores.
std::vector<int> det_smooth(const std::vector<std::vector<float>>& scores, const DetSmooth& cost);
// Puts a chord back in root position where its bass lasted one beat (a
// walking bass), then gives each run of one chord (the same root, bass and
// triad) the colour (7, maj7, 6, add9 ...) that fits the run as a whole, so
// that a melody note on one beat does not colour the chord.
void det_refine(std::vector<int>& path, const std::vector<std::vector<float>>& scores);

// --- key ---
// The key a musician names, from the chord-note key `key` (det_key over the
// path's chords): the key a fifth below when the chord-note key's tonic
// sounds as a dominant seventh and the song dwells on and resolves to that
// key's tonic more, or, without the seventh, when the song also treats that
// tonic as home more (a tonic moving to its fourth looks like a dominant
// resolving); then major or relative minor by whose tonic chord the
// song dwells on, opens its parts with (`part_starts`, path indices) and
// starts and ends on; last, a key of a neighbouring signature or the other
// mode on the same tonic where the song rests there clearly more.
std::string det_key_home(const std::string& key, const std::vector<int>& path, const std::vector<int>& part_starts);

// --- sections ---
// The song's parts from the beats' chords (a group id per beat: the same
// chord whatever its bass), their chroma and times, and the bar grid:
// boundaries on bar lines every four or eight bars, repeated parts sharing
// a letter, a lead-in and a tail heard once named "Intro" and "Outro".
// Empty for songs under eight bars.
std::vector<ChordEv> det_sections(const std::vector<int>& beat_chords, const std::vector<DetChroma>& beat_chroma,
                                  const std::vector<float>& beat_times, int meter, int phase);

// The whole pipeline; false (sheet untouched) for under 8 long frames.
bool det_detect_full(const std::vector<float>& samples, ChordSheet& sheet);
