// Replacing a song by its cut as one recoverable step. The cut and its
// shifted side files are complete before the commit starts; a journal naming
// every move is written first, so a crash between the renames is finished at
// the next start instead of leaving the cut song with its old chord sheet,
// lyrics timing and In point.
#pragma once
#include <string>
#include <utility>
#include <vector>

struct TrimCommit {
    std::string song;                                        // the song being replaced
    std::string cut;                                         // the finished cut, moved over the song
    std::vector<std::pair<std::string, std::string>> sides;  // finished side file -> its place
};

// State folder + "/trim-commit.toml".
std::string io_trim_journal_file();
// Writes the journal; false when it cannot be written (then nothing may move).
bool io_trim_commit_begin(const TrimCommit& commit);
// The renames: the cut over the song, then each side file over its own (one
// that cannot be moved is removed and counted in `sides_failed`). A part no
// longer there was moved before a crash and is skipped. False when the cut
// could not be moved; the sides then stay where they are.
bool io_trim_commit_moves(const TrimCommit& commit, int& sides_failed);
// The commit is over (done, or abandoned with the song unchanged).
void io_trim_commit_end();
// At start, before the points and the leftover parts are looked at: finishes
// a commit a crash cut short (the renames, then the song's points cleared,
// since the whole file is now the span). Returns the song ("" for none).
std::string io_trim_recover();
