// The worker's side of the trim, save-copy and restore jobs: copies, the cut
// itself (through ffmpeg), side files moved along with the cut, and the
// length of the new file. Touches only the job record and the files it names.
#include <filesystem>
#include <system_error>

#include "audio/trim_job.h"
#include "audio/trim.h"
#include "chords/chord_sheet.h"
#include "core/duration.h"
#include "core/state.h"
#include "lyrics/lrc.h"

namespace fs = std::filesystem;

namespace {

bool is_file(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The whole of `from` at `to`, replacing it: a copy under a temporary name,
// then a rename, so `to` is never a half copy.
bool copy_whole(const std::string& from, const std::string& to) {
    std::string tmp = to + ".lumora-copy.tmp";
    std::error_code ec;
    if (!fs::copy_file(from, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, to, ec);
    if (ec) fs::remove(tmp, ec);
    return !ec;
}

constexpr IoSide kSides[] = {IoSide::Chords, IoSide::Lyrics};

// The song's side files shifted to the cut [in, out), written next to them
// under `suffix` and listed as moves for the commit.
bool write_shifted_sides(IoJob& job, const char* suffix) {
    for (IoSide side : kSides) {
        std::string from = io_side_path(side, job.src);
        if (!is_file(from)) continue;
        std::string text, tmp = from + suffix;
        if (!state_read(from, text)) return false;
        if (side == IoSide::Chords) {
            ChordSheet sheet;
            chords_parse(text, sheet);
            text = chords_text(chords_shift(sheet, job.in, job.out - job.in));
        } else {
            text = lrc_shift_text(text, job.in, job.out - job.in);
        }
        if (!state_write(tmp, text)) return false;
        job.moves.push_back(IoMove{tmp, side});
    }
    return true;
}

bool replace_steps(IoJob& job) {
    if (!job.backup.empty()) {
        // The original and its side files, kept side by side for Restore (a
        // side file left there by an earlier original must not come back).
        if (!copy_whole(job.src, job.backup)) return false;
        for (IoSide side : kSides) {
            std::string from = io_side_path(side, job.src), kept = io_side_path(side, job.backup);
            if (is_file(from)) {
                if (!copy_whole(from, kept)) return false;
            } else {
                std::error_code ec;
                fs::remove(kept, ec);
                if (ec) return false;
            }
        }
    }
    if (!io_trim_file(job.src, job.dst, job.in, job.out, job.fade_in, job.fade_out, job.title)) return false;
    return write_shifted_sides(job, ".lumora-trim.part");
}

bool copy_steps(IoJob& job) {
    if (!io_trim_file(job.src, job.dst, job.in, job.out, job.fade_in, job.fade_out, job.title, job.speed_pct,
                      job.semitones, job.cents, job.focus))
        return false;
    // A copy at another speed or pitch would not match the song's chords and
    // lyrics; it goes without them rather than with wrong times and names.
    // A fine tuning alone moves neither.
    if (job.speed_pct != 100 || job.semitones != 0) return true;
    return write_shifted_sides(job, ".lumora-copy.part");
}

bool restore_steps(IoJob& job) {
    if (!copy_whole(job.backup, job.dst)) return false;
    for (IoSide side : kSides) {
        std::string saved = io_side_path(side, job.backup);
        if (!is_file(saved)) continue;
        std::string tmp = io_side_path(side, job.src) + ".lumora-restore.part";
        if (!copy_whole(saved, tmp)) return false;
        job.moves.push_back(IoMove{tmp, side});
    }
    return true;
}

// Nothing of a failed job stays beside the song (a new-songs scan would
// take a stray copy for a song of its own).
void remove_written(IoJob& job) {
    std::error_code ec;
    if (fs::exists(job.dst, ec) && !desktop_trash(job.dst)) fs::remove(job.dst, ec);
    for (const IoMove& m : job.moves) fs::remove(m.from, ec);
    job.moves.clear();
}

}  // namespace

std::string io_side_path(IoSide side, const std::string& song) {
    return side == IoSide::Chords ? chords_path(song) : lrc_path(song);
}

void io_job_work(IoJob& job) {
    bool ok = false;
    switch (job.kind) {
    case IoJobKind::Replace: ok = replace_steps(job); break;
    case IoJobKind::NewCopy: ok = copy_steps(job); break;
    case IoJobKind::Restore: ok = restore_steps(job); break;
    }
    if (ok) job.duration = estimate_mp3_duration(job.dst);
    else remove_written(job);
    job.ok = ok;
    job.done.store(true, std::memory_order_release);
}
