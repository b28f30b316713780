/*
 * Reads practice.toml, applies the request's change to each listed song and writes the new text
 * together with a history step. All of this happens under the history lock, which is taken here
 * unless the caller already holds it. Each changed set is clamped as the parser would clamp it,
 * and a set that comes back plain loses its entry. The result carries the store as saved, or busy
 * or an error when nothing was written.
 */
#include "core/practice_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "core/history_locked.h"
#include "core/state.h"

PracticeEditResult practice_edit(const PracticeEditRequest& req) {
    PracticeEditResult r;
    std::optional<HistLock> lock;
    if (!req.lock_held) lock.emplace(req.wait);
    // A lock that could not be taken returns busy before the file is read.
    if (lock && lock->busy) {
        r.busy = true;
        r.error = "another program is saving; try again";
        return r;
    }
    const std::string path = practice_file();
    std::string text;
    struct stat st {};
    // A file that is there but cannot be read must not be saved over.
    const bool had_file = state_read(path, text);
    // stat tells an absent file, which starts an empty store, from one that exists but could not
    // be read.
    if (!had_file && ::stat(path.c_str(), &st) == 0) {
        r.error = "can't read " + path;
        return r;
    }
    PracticeStore store = practice_parse(text);
    for (const std::string& song : req.songs) {
        // The store is updated as the loop goes, so a repeated song sees its earlier change.
        PracticeSet s = practice_of(store, song);
        const PracticeSet before = s;
        if (!req.change || !req.change(song, s)) continue;
        s.speed_pct = practice_speed_clamp(s.speed_pct);
        s.semitones = practice_semis_clamp(s.semitones);
        s.cents = practice_cents_clamp(s.cents);
        s.count_in_bars = std::clamp(s.count_in_bars, 1, kPracticeCountInBarsMax);
        s.trainer = practice_trainer_clamp(s.trainer);
        // Compared after clamping: speed 150 asked to become 160 clamps back to 150 and counts as
        // no change.
        if (s == before) continue;
        if (practice_plain(s)) store.erase(song);
        else store[song] = s;
        ++r.changed;
    }
    // Nothing is written when no song changed.
    if (r.changed > 0) {
        const HistStep step =
            hist_write_step_locked(path, practice_text(store), text, had_file, !req.label.empty(), req.label);
        if (step != HistStep::Done) {
            r.error = step == HistStep::WriteFailed ? "can't save " + path
                                                    : "can't record the history step; nothing was changed";
            return r;
        }
    }
    r.ok = true;
    r.store = std::move(store);
    return r;
}
