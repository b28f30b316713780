#include "core/backup.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/history.h"
#include "core/history_locked.h"
#include "core/state.h"

namespace fs = std::filesystem;

const std::vector<std::string>& backup_files() {
    static const std::vector<std::string> files = {"io_points.toml", "library.toml",     "originals.toml",
                                                   "trash.toml",     "io_settings.toml", "practice.toml"};
    return files;
}

std::string backup_slug(const std::string& label) {
    std::string slug = label;
    for (char& c : slug) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) c = '-';
    }
    return slug;
}

constexpr size_t kSlugMax = 80;

static std::string backups_dir() { return state_home() + "/backups"; }

// Claims the first free name by creating its folder: mkdir is atomic, so two
// programs backing up in the same second can never share a folder.
static std::string claim_name(std::time_t now, const std::string& label) {
    std::string date = state_local_time("%Y/%m/%d", now);
    std::string time = state_local_time("%H%M%S", now);
    // A folder name holds at most 255 bytes; the full label stays in meta.toml.
    std::string slug = label.empty() ? "" : "-" + backup_slug(label).substr(0, kSlugMax);
    std::string day = backups_dir() + "/" + date;
    if (!state_mkdirs(day)) return "";
    for (int n = 1; n < 100000; ++n) {
        std::string leaf = time + (n > 1 ? "-" + std::to_string(n) : "") + slug;
        if (::mkdir((day + "/" + leaf).c_str(), 0755) == 0) return date + "/" + leaf;
        if (errno != EEXIST) return "";
    }
    return "";
}

std::string backup_create(const std::string& label) {
    std::string name = claim_name(std::time(nullptr), label);
    if (name.empty()) return "";
    std::string dir = backups_dir() + "/" + name;
    for (const std::string& f : backup_files()) {
        std::string text;
        if (!state_read(state_path(f), text)) continue;  // never written yet
        if (!state_write(dir + "/" + f, text)) return "";
    }
    return state_write(dir + "/meta.toml", state_meta(label)) ? name : "";
}

void backup_daily() {
    struct stat st {};
    std::string today = backups_dir() + "/" + state_local_time("%Y/%m/%d", std::time(nullptr));
    if (::stat(today.c_str(), &st) != 0) backup_create("daily");
}

static int count_songs(const std::string& text) {
    int n = 0;
    for (size_t at = text.find("[[song]]"); at != std::string::npos; at = text.find("[[song]]", at + 8)) ++n;
    return n;
}

static BackupInfo read_info(const fs::path& folder, const fs::path& root) {
    BackupInfo info;
    info.id = folder.lexically_relative(root).string();
    info.label = state_meta_label(folder.string());
    std::string meta, points;
    state_read((folder / "meta.toml").string(), meta);
    // By key, not by searching the text: a label may itself read "time = ...".
    for (const std::string& line : state_lines(meta))
        if (toml_key(line) == "time") info.time = toml_int(toml_value(line));
    if (state_read((folder / "io_points.toml").string(), points)) info.songs = count_songs(points);
    return info;
}

std::vector<BackupInfo> backup_list() {
    std::vector<BackupInfo> list;
    fs::path root = backups_dir();
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == "meta.toml") list.push_back(read_info(it->path().parent_path(), root));
    }
    std::sort(list.begin(), list.end(), [](const BackupInfo& a, const BackupInfo& b) { return a.id > b.id; });
    return list;
}

// Only names made by backup_create are accepted: relative, no way out of the
// backups folder.
static bool name_ok(const std::string& name) {
    return !name.empty() && name[0] != '/' && name.find("..") == std::string::npos;
}

namespace {

// A restore is staged, then switched: the backup's files are first written
// into restore-staging/ (a crash there changes nothing live), then the marker
// restore.toml says the staging is whole, then each staged file is renamed
// over its live one. The next start finishes a switch whose marker is there
// and throws away a staging without one.
std::string staging_dir() { return state_home() + "/restore-staging"; }

std::string marker_path() { return state_path("restore.toml"); }

// Test hook: LUMORA_TEST_RESTORE_DIE_AT="stage:N" or "switch:N" ends the
// process just before the N-th file is staged or switched.
void die_at(const char* step, int n) {
    const char* at = std::getenv("LUMORA_TEST_RESTORE_DIE_AT");
    if (at && std::string(at) == std::string(step) + ":" + std::to_string(n)) ::_exit(70);
}

// Renames every staged file over its live one; false when one could not be.
bool switch_staged(const std::vector<std::string>& files) {
    bool ok = true;
    int n = 0;
    for (const std::string& f : files) {
        die_at("switch", ++n);
        std::string staged = staging_dir() + "/" + f;
        struct stat st {};
        if (::lstat(staged.c_str(), &st) != 0) continue;  // switched before a crash
        if (::rename(staged.c_str(), state_path(f).c_str()) != 0) ok = false;
    }
    return ok;
}

void remove_staging() {
    std::error_code ec;
    fs::remove_all(staging_dir(), ec);
}

}  // namespace

bool backup_restore(const std::string& name, bool points_only) {
    if (!name_ok(name)) return false;
    std::string dir = backups_dir() + "/" + name;
    struct stat st {};
    if (::stat((dir + "/meta.toml").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (backup_create("before-restore").empty()) return false;
    // One locked step from the snapshot to the step's commit: a `set` or the
    // player's save cannot land between them, so the points put back are the
    // backup's and an undo brings back exactly what the restore replaced.
    HistLock lock;
    // What an earlier restore left half done is settled first.
    backup_recover_locked();
    if (!hist_checkpoint_locked()) return false;
    remove_staging();
    // Named first, so even a restore killed before its first file is staged
    // is told about at the next start.
    if (!state_write(staging_dir() + "/backup.name", name)) return false;
    std::vector<std::string> staged;
    int n = 0;
    for (const std::string& f : backup_files()) {
        if (points_only && f != "io_points.toml") continue;
        std::string text;
        if (!state_read(dir + "/" + f, text)) continue;
        die_at("stage", ++n);
        if (!state_write(staging_dir() + "/" + f, text)) {
            remove_staging();
            return false;
        }
        staged.push_back(f);
    }
    std::string marker =
        "# Lumora Music — a backup restore being switched in (finished at the next start)\n"
        "backup = \"" +
        io_toml_esc(name) + "\"\nfiles = " + toml_str_list_write(staged) + "\n";
    if (!state_write(marker_path(), marker)) {
        remove_staging();
        return false;
    }
    bool switched = switch_staged(staged);
    bool committed = hist_commit_locked("Restore " + name);
    if (switched) {
        ::unlink(marker_path().c_str());
        remove_staging();
    }
    return switched && committed;
}

std::string backup_recover_locked() {
    std::string text;
    bool marked = state_read(marker_path(), text);
    struct stat st {};
    bool staging = ::lstat(staging_dir().c_str(), &st) == 0;
    if (!marked && !staging) return "";
    if (!marked) {
        // Killed while staging: nothing live was touched.
        std::string staged_name;
        state_read(staging_dir() + "/backup.name", staged_name);
        remove_staging();
        return "The restore of backup " + staged_name +
               " was interrupted before it changed anything; your files are as they were.";
    }
    std::string name;
    std::vector<std::string> files;
    state_each_line(text, [&](std::string_view line) {
        std::string l(line);
        if (toml_key(l) == "backup") name = io_toml_str(l);
        else if (toml_key(l) == "files") files = toml_str_list(l);
    });
    // Only the backed-up files' names are taken from the marker.
    std::erase_if(files, [](const std::string& f) {
        return std::find(backup_files().begin(), backup_files().end(), f) == backup_files().end();
    });
    if (!switch_staged(files)) return "The restore of backup " + name + " was interrupted and could not be finished.";
    hist_commit_locked("Restore " + name);
    ::unlink(marker_path().c_str());
    remove_staging();
    return "The restore of backup " + name + " was interrupted; it has now been completed.";
}

std::string backup_recover() {
    struct stat st {};
    if (::lstat(marker_path().c_str(), &st) != 0 && ::lstat(staging_dir().c_str(), &st) != 0) return "";
    HistLock lock;
    return backup_recover_locked();
}
