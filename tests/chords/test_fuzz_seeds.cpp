// Seeded mutations of small valid inputs through the chord and lyric readers,
// checking the same properties the libFuzzer targets in fuzz/ check.
#include <gtest/gtest.h>

#include <cstdint>

#include "../../fuzz/chords_fuzz_checks.h"

namespace {

// Deterministic byte-level mutator: flips, inserts, deletes, duplicates
// spans and splices in tokens the readers care about.
class Mutator {
public:
    // The whole mutation sequence follows from the seed, so the same seed always produces the same
    // inputs and a failing input recurs on every run.
    explicit Mutator(uint32_t seed) : s_(seed) {}
    std::string operator()(std::string x) {
        // Case 1 splices these whole into the input: brackets, quotes, escapes, line breaks,
        // section headers, field openers, time stamps and number words that the chord, ChordPro,
        // LRC and JSON readers branch on.
        static const char* tokens[] = {"[",           "]",         "{",     "}",           ":",
                                       "=",           "\"",        "\\",    "\n",          "\r",
                                       "/",           "#",         "b",     "[[chord]]\n", "[[section]]\n",
                                       "t = ",        "name = \"", "{key:", "[00:01.00]",  "\"startTime\":",
                                       "\"text\":\"", "nan",       "inf",   "1e39",        "-7",
                                       "\0"};
        // next() % 6 is 0..5, so each call applies between 1 and 6 edits.
        int steps = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < steps; ++i) {
            // pos runs from 0 to size inclusive, so an insertion can also append at the very end;
            // an empty input always edits at 0.
            size_t pos = x.empty() ? 0 : next() % (x.size() + 1);
            switch (next() % 5) {
            case 0:
                // Overwriting needs an existing byte, so pos == size does nothing here.
                if (pos < x.size()) x[pos] = static_cast<char>(next());
                break;
            case 1: x.insert(pos, tokens[next() % (sizeof tokens / sizeof *tokens)]); break;
            case 2:
                // Removes 1 to 8 bytes; std::string::erase clamps the count to what is left, so a
                // span past the end is cut short rather than failing.
                if (pos < x.size()) x.erase(pos, 1 + next() % 8);
                break;
            case 3:
                // Doubles a span of 1 to 32 bytes in place; substr also stops at the end of the
                // string.
                if (pos < x.size()) x.insert(pos, x.substr(pos, 1 + next() % 32));
                break;
            // ' ' is 32, and adding 0..94 gives a printable ASCII byte from 32 to 126.
            default: x.insert(pos, 1, static_cast<char>(' ' + next() % 95));
            }
        }
        return x;
    }

private:
    // Linear congruential step that wraps modulo 2^32; the low bits of such a generator repeat
    // quickly, so only the upper 24 bits are returned (at most 16777215).
    uint32_t next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_ >> 8;
    }
    uint32_t s_;
};

// check returns an empty string when the reader kept its properties for the input, otherwise a
// message describing what broke.
struct Target {
    const char* name;
    std::string (*check)(const std::string&);
    std::vector<std::string> seeds;
};

TEST(FuzzSeeds, ReadersKeepTheirPropertiesUnderMutation) {
    const Target targets[] = {
        {"chord name", fuzzcheck::chord_name, {"Bbm7", "D/F#", "C6/9/E", "F#m7b5/A", "Cb5", "N.C."}},
        {"chord file",
         fuzzcheck::chord_file,
         {"key = \"Am\"\nbpm = 96\nmeter = 3\ndownbeat = 0.5\n\n[[section]]\nt = 1\nname = \"V\"\n"
          "\n[[chord]]\nt = 0.5\nname = \"Am\"\n[[chord]]\nt = 2\nname = \"G\\\"x\"\n",
          "bpm = 120\ndownbeat = 1\n[[chord]]\nt = 0.2\nname = \"C\"\n"}},
        {"chordpro",
         fuzzcheck::chordpro,
         {std::string("[00:01.00]hello there\n[00:05.00]world again\n") + '\0' +
              "{key: Am}\n{tempo: 90}\n[Am]hello [G]there\n[C] [F]\n[Em]world again\n",
          std::string("[00:02.00]one two\n") + '\0' + "[A]one [B]two\n[C]three\n"}},
        {"lrc",
         fuzzcheck::lrc,
         {"[00:01.00]a\n[01:02.5] b\n[ar:x]\n",
          "{\"lines\":[{\"startTime\":1.5,\"text\":\"x\"},{\"text\":\"y\",\"startTime\":2}]}"}},
    };
    for (const Target& t : targets) {
        // A new Mutator per target makes each target's inputs independent of how many targets come
        // before it; the seeds of one target share its sequence.
        Mutator mutate(0xC0FFEEu);
        for (const std::string& seed : t.seeds) {
            // The unmutated seeds must already pass, or a failure below would say nothing about
            // mutation.
            ASSERT_EQ(t.check(seed), "") << t.name << " seed";
            std::string x = seed;
            for (int i = 0; i < 4000; ++i) {
                // Mutations build on the previous input, but every 50th round (including the
                // first) restarts from the seed, so chains stay at most 50 edits long and near
                // valid syntax.
                x = mutate(i % 50 == 0 ? seed : x);
                // Span duplication can double the input; past 4096 bytes it starts over from the
                // seed to keep each check fast.
                if (x.size() > 4096) x = seed;
                std::string err = t.check(x);
                // PrintToString escapes the bytes, including NULs, so a failing input can be
                // copied straight from the report.
                ASSERT_EQ(err, "") << t.name << " input: " << testing::PrintToString(x);
            }
        }
    }
}

}  // namespace
