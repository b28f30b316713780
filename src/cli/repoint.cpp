// Repointing every record that names a song's file after organize or relocate:
// catalog tracks and playlists, points, originals, the app trash and the
// speech cache.
#include <sys/stat.h>

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "cli/asr.h"
#include "cli/org.h"
#include "core/originals.h"
#include "core/points.h"
#include "core/history_locked.h"
#include "core/points_edit.h"
#include "core/practice_edit.h"
#include "core/state.h"
#include "core/trash.h"

namespace {

using PathMap = std::unordered_map<std::string, std::string>;

bool remap_one(const PathMap& map, std::string& path) {
    auto it = map.find(path);
    if (it == map.end() || it->second == path) return false;
    path = it->second;
    return true;
}

bool saved(bool ok, const std::string& path) {
    if (!ok) std::fprintf(stderr, "can't save %s\n", path.c_str());
    return ok;
}

// True when a track or playlist entry changed.
bool remap_catalog(Library& lib, const PathMap& map) {
    bool changed = false;
    for (Track& t : lib.tracks) changed = remap_one(map, t.path) || changed;
    for (Playlist& pl : lib.playlists) {
        std::vector<std::string> paths;
        std::unordered_set<std::string> in_list(pl.paths.begin(), pl.paths.end());
        for (std::string p : pl.paths) {
            bool moved = remap_one(map, p);
            changed = moved || changed;
            if (moved && !in_list.insert(p).second) continue;
            paths.push_back(p);
        }
        pl.paths = std::move(paths);
    }
    return changed;
}

// Rebuilt rather than edited in place, so that a chain of moves (a to b, b to c)
// repoints each record once.
template <class Map>
bool remap_keys(Map& m, const PathMap& map) {
    bool changed = false;
    Map out;
    for (auto& [key, value] : m) {
        std::string k = key;
        changed = remap_one(map, k) || changed;
        out[k] = value;
    }
    if (changed) m = std::move(out);
    return changed;
}

// Points move through the one point-edit path, which holds the history lock
// from reading the file to saving it: a `set` or an undo running at the same
// time is neither lost nor overwritten, and a points file that cannot be read
// is never saved over. Every old name gives up its points before any new name
// takes some, so a chain of moves (a to b, b to c) carries each song's once.
bool remap_points(const PathMap& map) {
    std::vector<std::string> from;
    IoEditRequest req;
    for (const auto& [old_name, new_name] : map) {
        if (old_name == new_name) continue;
        from.push_back(old_name);
        req.songs.push_back(old_name);
    }
    for (const std::string& f : from) req.songs.push_back(map.at(f));
    std::unordered_map<std::string, IoSaved> taken;
    size_t call = 0;
    req.change = [&](const std::string& song, IoSaved& p) {
        const size_t i = call++;
        if (i < from.size()) {
            // Points no program would use stay where they are.
            if (io_points_empty(p) || !io_points_valid(p)) return IoVerdict::Keep;
            taken[song] = p;
            p = IoSaved{};
            return IoVerdict::Write;
        }
        auto it = taken.find(from[i - from.size()]);
        if (it == taken.end()) return IoVerdict::Keep;
        p = it->second;
        return IoVerdict::Write;
    };
    req.lock_held = true;  // org_remap holds it until the catalog names the new paths
    IoEditResult r = io_points_edit(req);
    if (!r.ok) std::fprintf(stderr, "can't move the points: %s\n", r.error.c_str());
    return r.ok;
}

// Practice settings move the same way, under the same hold of the lock.
bool remap_practice(const PathMap& map) {
    std::vector<std::string> from;
    PracticeEditRequest req;
    for (const auto& [old_name, new_name] : map) {
        if (old_name == new_name) continue;
        from.push_back(old_name);
        req.songs.push_back(old_name);
    }
    for (const std::string& f : from) req.songs.push_back(map.at(f));
    std::unordered_map<std::string, PracticeSet> taken;
    size_t call = 0;
    req.change = [&](const std::string& song, PracticeSet& s) {
        const size_t i = call++;
        if (i < from.size()) {
            if (practice_plain(s)) return false;
            taken[song] = s;
            s = PracticeSet{};
            return true;
        }
        auto it = taken.find(from[i - from.size()]);
        if (it == taken.end()) return false;
        s = it->second;
        return true;
    };
    req.lock_held = true;
    PracticeEditResult r = practice_edit(req);
    if (!r.ok) std::fprintf(stderr, "can't move the practice settings: %s\n", r.error.c_str());
    return r.ok;
}

bool remap_originals(const PathMap& map) {
    std::string path = io_originals_file();
    IoOriginals originals = io_originals_load(path);  // empty when there is no file
    IoTrimSpans spans = io_originals_spans_load(path);
    remap_keys(spans, map);
    return !remap_keys(originals, map) || saved(io_originals_save(originals, path, &spans), path);
}

// The trash index is rewritten from its text, so entries whose files are out of
// reach right now (an unplugged drive) keep their records.
bool remap_trash(const PathMap& map) {
    std::string path = trash_index_file();
    std::string text;
    if (!state_read(path, text)) return true;
    std::vector<TrashEntry> entries = trash_parse(text);
    bool changed = false;
    for (TrashEntry& e : entries) changed = remap_one(map, e.track.path) || changed;
    return !changed || saved(state_write(path, trash_text(entries)), path);
}

// Points, practice settings, originals and trash, in that order; stops at the first failed save.
// `saves` counts the files saved (for the test hook).
bool remap_stores(const PathMap& map, size_t& saves) {
    using Step = bool (*)(const PathMap&);
    for (Step step : {Step(remap_points), Step(remap_practice), Step(remap_originals), Step(remap_trash)}) {
        if (!step(map)) return false;
        org_test_abort("remap", ++saves);
    }
    return true;
}

}  // namespace

void org_remap_asr(const std::vector<Move>& moves) {
    for (const Move& m : moves) {
        if (!m.file) continue;
        struct stat st {};
        if (::stat(m.to.c_str(), &st) != 0) continue;
        auto size = static_cast<uint64_t>(st.st_size);
        std::string old_dir = asr_dir(m.from, size), new_dir = asr_dir(m.to, size);
        struct stat ds {};
        if (::stat(old_dir.c_str(), &ds) != 0 || ::stat(new_dir.c_str(), &ds) == 0) continue;
        if (::rename(old_dir.c_str(), new_dir.c_str()) != 0) continue;
        // A file given a free name ("x 2.mp3") is looked up by its new stem.
        std::string old_json = new_dir + "/" + path_stem(m.from) + ".json";
        std::string new_json = new_dir + "/" + path_stem(m.to) + ".json";
        if (old_json != new_json) ::rename(old_json.c_str(), new_json.c_str());
    }
}

bool org_remap(Library& library, const std::vector<Move>& moves, bool catalog_changed) {
    PathMap map, back;
    for (const Move& m : moves) map[m.from] = m.to;
    for (const Move& m : moves) back[m.to] = m.from;
    size_t saves = 0;
    // The history lock is held from the points' move until the catalog names
    // the new paths: a `set` in between would resolve a song to its old path
    // and write points nothing reads any more. (`set` also checks, under the
    // lock, that the catalog it resolved from is still the one on disk.)
    HistLock lock;
    if (!remap_stores(map, saves)) {
        remap_stores(back, saves);
        return false;
    }
    org_test_pause("remap");
    // The catalog last: until it is saved, the old names it lists still exist.
    Library before = library;
    catalog_changed = remap_catalog(library, map) || catalog_changed;
    if (catalog_changed && !saved(library.save_catalog(), library.catalog_path)) {
        library = std::move(before);
        remap_stores(back, saves);
        return false;
    }
    org_test_abort("remap", ++saves);
    org_remap_asr(moves);
    return true;
}
