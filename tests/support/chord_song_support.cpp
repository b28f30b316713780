/*
 * Renders a chord progression by building one ffmpeg aevalsrc expression in t and running ffmpeg
 * once. Each chord becomes a sum of sines gated by which chord slot t falls in. The sum is shaped
 * by a per-beat decay and a short noise click is added. Commas are escaped so the expression
 * survives the filter-graph parser.
 */
#include "support/chord_song_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "support/support.h"

namespace tsup {

namespace {

std::string num(double v) {
    char b[32];
    // Four decimals, so 261.6256 Hz is written as "261.6256".
    std::snprintf(b, sizeof b, "%.4f", v);
    return b;
}

// MIDI note 69 is 440 Hz; note 60 gives about 261.63 Hz.
double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The partials of one chord as an expression of t.
std::string chord_expr(const SongChord& c) {
    const int third = c.minor ? 3 : 4;
    std::string e;
    // Root, third and fifth above middle C, at 0.11 each.
    for (int iv : {0, third, 7}) e += "+0.11*sin(2*PI*" + num(midi_hz(60 + c.root + iv)) + "*t)";
    // The bass is the root two octaves below, at 0.13.
    e += "+0.13*sin(2*PI*" + num(midi_hz(36 + c.root)) + "*t)";
    // substr(1) drops the leading '+'.
    return "(" + e.substr(1) + ")";
}

}  // namespace

void make_chord_song(const std::string& path, const std::vector<SongChord>& chords, int beats_each, float bpm,
                     int cycles, const std::vector<std::string>& extra) {
    // At 120 bpm with 4 beats each, a beat is 0.5 s and a span is 2 s; 3 chords and 2 cycles make
    // 12 s.
    const double beat = 60.0 / bpm, span = beat * beats_each;
    const double seconds = span * double(chords.size()) * cycles;
    // k = index of the chord sounding at t; each chord is gated by eq(k, i).
    const std::string k = "mod(floor(t/" + num(span) + ")," + std::to_string(chords.size()) + ")";
    std::string tone;
    for (size_t i = 0; i < chords.size(); ++i)
        tone += "+eq(" + k + "," + std::to_string(i) + ")*" + chord_expr(chords[i]);
    // Decays from 1 to about exp(-3), roughly 0.05, across each beat, then restarts.
    const std::string env = "exp(-3*mod(t," + num(beat) + ")/" + num(beat) + ")";
    // For 10 ms after each beat, adds noise between -0.5 and 0.5.
    const std::string click = "0.5*lt(mod(t," + num(beat) + "),0.01)*(2*random(0)-1)";
    std::string expr = "(" + tone.substr(1) + ")*" + env + "+" + click;
    // Commas separate filters in a filter graph, so they are escaped.
    for (size_t at = expr.find(','); at != std::string::npos; at = expr.find(',', at + 2)) expr.insert(at, "\\");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<std::string> argv{
        "ffmpeg", "-nostdin", "-v",
        "error",  "-y",       "-f",
        "lavfi",  "-i",       "aevalsrc=exprs=" + expr + ":sample_rate=22050:duration=" + num(seconds)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    RunResult r = run(argv);
    // ASSERT_EQ in a void function fails the test and returns.
    ASSERT_EQ(r.status, 0) << "ffmpeg failed for " << path << ": " << r.err;
}

}  // namespace tsup
