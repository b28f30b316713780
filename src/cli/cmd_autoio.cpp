// autoio: writes suggested In/Out points, as one undoable history step.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/loudness.h"
#include "core/history.h"
#include "core/points.h"
#include "core/points_edit.h"

namespace {

// An In point counts as set from zero up, but an Out point only above zero, so a stored Out of 0
// stays unset; for example In 0 with Out 0 is an In at the very start and no Out.
bool point_in_set(float v) { return v >= 0; }
bool point_out_set(float v) { return v > 0; }

bool both_set(const IoSaved& p) { return point_in_set(p.in) && point_out_set(p.out); }

// One outcome per song; Failed ends the run in cmd_autoio and prints no line of its own, since its
// error already went to standard error.
enum class Outcome { Kept, NoAsr, Clash, Set, Failed };

// The suggestion merged into the song's points as they are when it is
// written (the player or a set command may have changed them meanwhile).
IoVerdict autoio_merge(IoSaved& p, bool replace, double in, double out, Outcome& outcome) {
    // This is checked again here because the points may have been filled in since the peek in
    // autoio_one.
    if (!replace && both_set(p)) {
        outcome = Outcome::Kept;
        return IoVerdict::Keep;
    }
    IoSaved next;
    // Only the unset points take the suggestion unless replacing. For example, stored In 12.0 and
    // Out 0 with a suggestion of 10.5 and 200.0 give In 12.0 and Out 200.0.
    next.in = replace || !point_in_set(p.in) ? static_cast<float>(in) : p.in;
    next.out = replace || !point_out_set(p.out) ? static_cast<float>(out) : p.out;
    // A kept point can contradict the suggestion. A kept In of 210 with a suggested Out of 200
    // gives 200 <= 210, so nothing is written.
    if (next.out > 0 && next.out <= next.in) {
        outcome = Outcome::Clash;
        return IoVerdict::Keep;
    }
    // The stored entry changes only on Set; Kept and Clash return Keep with p untouched.
    p = next;
    outcome = Outcome::Set;
    return IoVerdict::Write;
}

// One song, written at once so that an interrupted run keeps what it did.
Outcome autoio_one(const Track& t, bool replace, const std::string& store_path, IoSaved& now) {
    // A first look without the lock spares the slow analysis of kept songs.
    IoStore peek = io_store_load(store_path);
    // now is seeded from the peek so that Kept and NoAsr print the stored points; a song with no
    // entry keeps a default IoSaved.
    if (auto it = peek.find(t.path); it != peek.end()) now = it->second;
    if (!replace && both_set(now)) return Outcome::Kept;
    double in = 0, out = 0;
    if (!cli_autoio_suggest(t, in, out)) return Outcome::NoAsr;
    // outcome stays Failed unless the change callback below runs.
    Outcome outcome = Outcome::Failed;
    IoEditRequest req;
    req.songs = {t.path};
    // The callback sees the points as stored at write time, not the peeked ones, and copies the
    // result into now for printing.
    req.change = [&](const std::string&, IoSaved& p) {
        IoVerdict v = autoio_merge(p, replace, in, out, outcome);
        now = p;
        return v;
    };
    IoEditResult r = io_points_edit(req);
    if (!r.ok) {
        std::fprintf(stderr, "autoio: %s\n", r.error.c_str());
        return Outcome::Failed;
    }
    return outcome;
}

void autoio_print(Outcome o, const Track& t, const IoSaved& p) {
    const char* title = t.title.c_str();
    switch (o) {
    case Outcome::Kept: std::printf("kept    %-40s in %.2f out %.2f\n", title, p.in, p.out); break;
    case Outcome::NoAsr: std::printf("no-asr  %-40s (left as is)\n", title); break;
    case Outcome::Clash: std::printf("clash   %-40s kept point vs suggestion\n", title); break;
    case Outcome::Set: std::printf("set     %-40s in %.2f out %.2f\n", title, p.in, p.out); break;
    case Outcome::Failed: break;
    }
    // Flushed per song so each line shows as soon as that song is done.
    std::fflush(stdout);
}

}  // namespace

int cmd_autoio(const CliArgs& args) {
    bool replace = false;
    for (const std::string& a : args) replace = replace || a == "--replace";
    std::vector<Track> songs = cli_resolve(args);
    if (songs.empty()) {
        std::fprintf(stderr, "no matching songs\n");
        return 1;
    }
    // The checkpoint comes before any song is written, so everything up to hist_commit forms one
    // undo step.
    if (!hist_checkpoint()) {
        std::fprintf(stderr, "autoio: could not write the undo history\n");
        return 1;
    }
    std::string store_path = io_store_file();
    int set = 0;
    bool failed = false;
    // A failure stops the loop, but the songs already set stay written.
    for (const Track& t : songs) {
        IoSaved now;
        Outcome o = autoio_one(t, replace, store_path, now);
        autoio_print(o, t, now);
        if (o == Outcome::Set) ++set;
        if (o == Outcome::Failed) {
            failed = true;
            break;
        }
    }
    // For example, --replace with 3 songs set gives "Auto I/O, replace (3 songs)", and 1 set gives
    // "(1 song)".
    std::string label = std::string(replace ? "Auto I/O, replace (" : "Auto I/O (") + std::to_string(set) +
                        (set == 1 ? " song)" : " songs)");
    // The commit also runs after a failure, so the songs written so far remain one undoable step.
    if (!hist_commit(label)) {
        std::fprintf(stderr, "autoio: could not write the undo history\n");
        failed = true;
    }
    if (failed) return 1;
    std::printf("\n%d of %zu set \xE2\x80\x94 check them; suggestions miss skits/tags\n", set, songs.size());
    return 0;
}
