// Organize journals: the moves of one run, enough to undo it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "cli/cli.h"
#include "cli/org.h"
#include "core/state.h"

std::string org_journal_header(const std::string& path) {
    return "# Lumora Music organize journal \xE2\x80\x94 undo: lumora-music-cli organize --undo " + path + "\n\n";
}

namespace {

// io_toml_esc, and control characters as \u00XX: a line feed in a name must
// not split the entry's line, or the move could not be read back for undo.
std::string journal_esc(const std::string& s) {
    std::string out;
    for (char c : io_toml_esc(s)) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// io_toml_str that also reads journal_esc's \u00XX.
std::string journal_str(const std::string& line) {
    size_t a = line.find('"'), b = line.rfind('"');
    if (a == std::string::npos || b == a) return "";
    std::string out;
    for (size_t i = a + 1; i < b; ++i) {
        if (line[i] != '\\' || i + 1 >= b) {
            out += line[i];
            continue;
        }
        ++i;
        int h[4] = {-1, -1, -1, -1};
        if (line[i] == 'u' && i + 4 < b)
            for (int k = 0; k < 4; ++k) h[k] = hex_digit(line[i + 1 + k]);
        if (h[0] == 0 && h[1] == 0 && h[2] >= 0 && h[3] >= 0) {
            out += static_cast<char>(h[2] * 16 + h[3]);
            i += 4;
        } else {
            out += line[i];
        }
    }
    return out;
}

}  // namespace

std::string org_journal_entry(const Move& m) {
    return "[[move]]\nfrom = \"" + journal_esc(m.from) + "\"\nto = \"" + journal_esc(m.to) +
           "\"\nfile = " + (m.file ? "true" : "false") + "\n\n";
}

std::string org_journal_new_path() {
    std::string dir = state_home() + "/organize";
    state_mkdirs(dir);
    std::string stamp = state_local_time("%Y%m%d-%H%M%S", std::time(nullptr));
    // Two runs within one second must not share (and overwrite) a journal.
    std::string path = dir + "/" + stamp + ".toml";
    for (int n = 2; ::access(path.c_str(), F_OK) == 0; ++n)
        path = dir + "/" + stamp + "-" + std::to_string(n) + ".toml";
    return path;
}

OrgJournal::~OrgJournal() {
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool OrgJournal::open() {
    path = org_journal_new_path();
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && state_write_all(fd, org_journal_header(path));
    if (!ok && error == 0) error = errno;
    return ok;
}

bool OrgJournal::add(const Move& m) {
    if (error != 0 || (fd < 0 && !open())) return false;
    off_t before = ::lseek(fd, 0, SEEK_END);
    if (!state_write_all(fd, org_journal_entry(m))) {
        error = errno ? errno : EIO;
        // A torn entry could read back as a move that never happened.
        if (before >= 0 && ::ftruncate(fd, before) != 0) error = errno;
        return false;
    }
    ++moves;
    return true;
}

void OrgJournal::discard_if_empty() {
    if (fd < 0 || moves > 0) return;
    ::close(fd);
    fd = -1;
    ::unlink(path.c_str());
    path.clear();
}

std::string org_journal_write(const std::vector<Move>& moves) {
    std::string path = org_journal_new_path();
    std::string text = org_journal_header(path);
    for (const Move& m : moves) text += org_journal_entry(m);
    return state_write(path, text) ? path : "";
}

std::vector<Move> org_journal_read(const std::string& path, bool reverse) {
    std::vector<Move> moves;
    std::string text;
    if (!state_read(path, text)) return moves;
    bool in_move = false;
    for (const std::string& line : state_lines(text)) {
        if (line == "[[move]]") {
            moves.push_back({"", "", true, {}});
            in_move = true;
        } else if (!in_move) {
            continue;
        } else if (line.rfind("from", 0) == 0) {
            moves.back().from = journal_str(line);
        } else if (line.rfind("to ", 0) == 0) {
            moves.back().to = journal_str(line);
        } else if (line.rfind("file", 0) == 0) {
            moves.back().file = line.find("true") != std::string::npos;
        }
    }
    // A move cut short (a journal torn by a crash) names no place to go back to.
    std::erase_if(moves, [](const Move& m) { return m.from.empty() || m.to.empty(); });
    if (reverse)
        for (Move& m : moves) std::swap(m.from, m.to);
    return moves;
}
