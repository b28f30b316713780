#include "audio/trim_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/points_edit.h"
#include "core/state.h"

namespace {

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Test hook: LUMORA_TEST_TRIM_DIE_AT=N ends the process just before the
// N-th rename of a commit, as a crash there would.
void die_before(int n) {
    const char* at = std::getenv("LUMORA_TEST_TRIM_DIE_AT");
    if (at && std::atoi(at) == n) ::_exit(70);
}

}  // namespace

std::string io_trim_journal_file() { return state_path("trim-commit.toml"); }

bool io_trim_commit_begin(const TrimCommit& c) {
    std::string text =
        "# Lumora Music — a trim being committed (finished at the next start)\n"
        "song = \"" +
        io_toml_esc(c.song) + "\"\nmove = " + toml_str_list_write({c.cut, c.song}) + "\n";
    for (const auto& [from, to] : c.sides) text += "move = " + toml_str_list_write({from, to}) + "\n";
    return state_write(io_trim_journal_file(), text);
}

bool io_trim_commit_moves(const TrimCommit& c, int& sides_failed) {
    sides_failed = 0;
    int n = 0;
    die_before(++n);
    if (exists(c.cut) && ::rename(c.cut.c_str(), c.song.c_str()) != 0) return false;
    for (const auto& [from, to] : c.sides) {
        die_before(++n);
        if (!exists(from) || ::rename(from.c_str(), to.c_str()) == 0) continue;
        ::remove(from.c_str());
        ++sides_failed;
    }
    return true;
}

void io_trim_commit_end() { ::unlink(io_trim_journal_file().c_str()); }

std::string io_trim_recover() {
    std::string text;
    if (!state_read(io_trim_journal_file(), text)) return "";
    TrimCommit c;
    bool first = true;
    state_each_line(text, [&](std::string_view v) {
        std::string line(v);
        std::string key = toml_key(line);
        if (key == "song") {
            c.song = io_toml_str(line);
        } else if (key == "move") {
            std::vector<std::string> pair = toml_str_list(line);
            if (pair.size() != 2) return;
            if (first) c.cut = pair[0];
            else c.sides.emplace_back(pair[0], pair[1]);
            first = false;
        }
    });
    if (c.song.empty() || c.cut.empty()) {
        io_trim_commit_end();
        return "";
    }
    int sides_failed = 0;
    if (!io_trim_commit_moves(c, sides_failed)) {
        // The song could not take its cut (its drive is gone, say): it stays
        // as it was, and the parts go with the start-up sweep.
        io_trim_commit_end();
        return "";
    }
    IoEditRequest req;
    req.songs = {c.song};
    req.change = [](const std::string&, IoSaved& p) {
        if (io_points_empty(p)) return IoVerdict::Keep;
        p = IoSaved{};
        return IoVerdict::Write;
    };
    // Kept for the next start to try again when the points cannot be written.
    if (io_points_edit(req).ok) io_trim_commit_end();
    return c.song;
}
