// Moving songs into place. A file is first hard-linked to its target, so that
// at every moment both the old and the new name hold it: an interruption can
// leave a spare name behind, never a lost file or a record naming nothing.
// The old names go only after the records point at the new ones.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <set>

#include "cli/org.h"
#include "core/file_names.h"
#include "core/state.h"

void org_test_abort(const char* stage, size_t done) {
    const char* at = std::getenv("LUMORA_TEST_ORG_ABORT");
    if (!at) return;
    std::string want = std::string(stage) + ":" + std::to_string(done);
    if (want == at) ::raise(SIGKILL);
}

void org_test_pause(const char* stage) {
    const char* at = std::getenv("LUMORA_TEST_ORG_PAUSE");
    if (!at) return;
    state_write(std::string(at) + ".reached", stage);
    struct stat st {};
    for (int i = 0; i < 6000 && ::stat(at, &st) != 0; ++i) ::usleep(10000);
}

namespace {

bool exists_l(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

bool org_link_or_rename(const std::string& from, const std::string& to, bool& linked) {
    linked = ::link(from.c_str(), to.c_str()) == 0;
    if (linked) return true;
    // Folders without hard links: rename, but never over an existing name.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (exists_l(to)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

bool is_link(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Where a symbolic link leads, as an absolute path (relative links are read
// from the link's own folder).
std::string link_target(const std::string& link) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string t(buf, static_cast<size_t>(n));
    return t[0] == '/' ? t : path_dir(link) + "/" + t;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
    if (S_ISLNK(sa.st_mode) && S_ISLNK(sb.st_mode)) {
        // Two links to one song: the new name was made as a link of its own.
        struct stat ta {
        }, tb{};
        if (::stat(a.c_str(), &ta) == 0 && ::stat(b.c_str(), &tb) == 0)
            return ta.st_dev == tb.st_dev && ta.st_ino == tb.st_ino;
        return link_target(a) == link_target(b);
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The same directory entry under two spellings ("a//b", a symlinked folder).
bool same_entry(const std::string& a, const std::string& b) {
    if (a == b) return true;
    char ra[PATH_MAX], rb[PATH_MAX];
    std::string da = path_dir(a), db = path_dir(b);
    if (!::realpath(da.c_str(), ra) || !::realpath(db.c_str(), rb)) return false;
    return std::strcmp(ra, rb) == 0 && path_name(a) == path_name(b);
}

enum class Placed { Failed, Linked, Renamed, Same };

// Puts `from` at `to` without ever replacing an existing file. A symbolic
// link is not hard-linked (a relative one would dangle in its new folder): a
// new link to the same file is made there instead.
Placed place(const std::string& from, const std::string& to) {
    if (same_entry(from, to)) return exists_l(from) ? Placed::Same : Placed::Failed;
    // The old name must be removable later, as a rename would need.
    if (::access(path_dir(from).c_str(), W_OK) != 0) return Placed::Failed;
    if (same_file(from, to)) return Placed::Linked;  // an earlier, interrupted run placed it
    if (is_link(from)) {
        std::string target = link_target(from);
        if (target.empty() || ::symlink(target.c_str(), to.c_str()) != 0) return Placed::Failed;
        return Placed::Linked;
    }
    bool linked = false;
    if (!org_link_or_rename(from, to, linked)) return Placed::Failed;
    return linked ? Placed::Linked : Placed::Renamed;
}

// Takes a placement back (the journal could not record it).
void unplace(const std::string& from, const std::string& to, Placed how) {
    if (how == Placed::Linked && same_file(from, to) && !same_entry(from, to)) ::unlink(to.c_str());
    if (how == Placed::Renamed) {
        bool linked = false;
        org_link_or_rename(to, from, linked);
        if (linked) ::unlink(to.c_str());
    }
}

// Whether `cand` can take the song `from`: free (or already holding it from
// an interrupted run), and so is every side-file name of it. A stale side
// file of an older song at the target would otherwise stay behind and be
// picked up by the moved song as its own.
bool slot_free(const std::string& from, const std::string& cand) {
    if (exists_l(cand) && !same_file(from, cand)) return false;
    std::string src = path_without_ext(from), dst = path_without_ext(cand);
    for (const std::string& suffix : org_side_suffixes()) {
        if (!exists_l(dst + suffix)) continue;
        if (!exists_l(src + suffix) || !same_file(src + suffix, dst + suffix)) return false;
    }
    return true;
}

// A free target: the planned one, or "stem N.ext" beside it, chosen for the
// song and its side files together.
std::string free_target(const std::string& from, const std::string& to) {
    if (slot_free(from, to)) return to;
    std::string dir = path_dir(to), stem = path_stem(to), ext = path_ext(to);
    for (int n = 2;; ++n) {
        std::string cand = dir + "/" + stem + " " + std::to_string(n) + ext;
        if (slot_free(from, cand)) return cand;
    }
}

struct Placement {
    std::string from, to;
    Placed how;
};

// Places the song's side files beside its new name; returns what was placed.
std::vector<Placement> move_side_files(const std::string& from, const std::string& to, Move& done) {
    std::vector<Placement> placed;
    std::string src_base = path_without_ext(from);
    std::string dst_base = path_without_ext(to);
    for (const std::string& suffix : org_side_suffixes()) {
        std::string src = src_base + suffix;
        if (!exists_l(src)) continue;
        Placed p = place(src, dst_base + suffix);
        if (p == Placed::Linked) done.drop.push_back(src);
        placed.push_back({src, dst_base + suffix, p});
    }
    return placed;
}

}  // namespace

std::vector<Move> org_move_files(const std::vector<Move>& moves, OrgJournal* journal) {
    std::vector<Move> done;
    std::set<std::string> moved;
    for (const Move& m : moves) {
        if (!m.file) {
            if (journal && !journal->add(m)) break;
            done.push_back(m);
            continue;
        }
        state_mkdirs(path_dir(m.to));
        Move d{m.from, free_target(m.from, m.to), true, {}};
        Placed p = moved.count(m.from) ? (errno = ENOENT, Placed::Failed) : place(d.from, d.to);
        if (p == Placed::Failed) {
            std::fprintf(stderr, "skip %s: %s\n", m.from.c_str(), std::strerror(errno));
            continue;
        }
        std::vector<Placement> placed;
        if (p != Placed::Same) placed = move_side_files(d.from, d.to, d);
        placed.insert(placed.begin(), {d.from, d.to, p});
        if (p == Placed::Linked) d.drop.insert(d.drop.begin(), d.from);
        // A move the journal does not hold could never be undone: take it
        // back and stop here.
        if (journal && !journal->add(d)) {
            for (auto it = placed.rbegin(); it != placed.rend(); ++it) unplace(it->from, it->to, it->how);
            break;
        }
        moved.insert(m.from);
        done.push_back(d);
        org_test_abort("move", done.size());
    }
    return done;
}

void org_rename_back(const std::vector<Move>& moves) {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        const Move& m = *it;
        bool linked = std::find(m.drop.begin(), m.drop.end(), m.from) != m.drop.end();
        if (!m.file || linked || same_entry(m.from, m.to) || exists_l(m.from)) continue;
        bool again = false;
        org_link_or_rename(m.to, m.from, again);
        std::string src = path_without_ext(m.from), dst = path_without_ext(m.to);
        for (const std::string& suffix : org_side_suffixes())
            if (exists_l(dst + suffix) && !exists_l(src + suffix))
                org_link_or_rename(dst + suffix, src + suffix, again);
    }
}

void org_drop_sources(const std::vector<Move>& moves) {
    size_t n = 0;
    for (const Move& m : moves) {
        std::string to_base = path_without_ext(m.to);
        for (const std::string& old : m.drop) {
            // Only a name whose file is safe under the new name goes.
            std::string now = old == m.from ? m.to : to_base + old.substr(path_without_ext(m.from).size());
            if (same_file(old, now) && !same_entry(old, now)) ::unlink(old.c_str());
        }
        org_test_abort("drop", ++n);
    }
}
