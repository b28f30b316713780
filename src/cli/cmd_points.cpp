// `points` and `set`: show and write songs' In/Out points.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

#include "cli/commands.h"
#include "core/history.h"
#include "core/library.h"
#include "core/points.h"
#include "core/points_edit.h"
#include "core/state.h"

int cmd_points(const CliArgs& args) {
    IoStore store = io_store_load(io_store_file());
    std::vector<Track> songs = cli_resolve(args);
    for (const Track& t : songs) {
        IoSaved p;
        if (auto it = store.find(t.path); it != store.end()) p = it->second;
        std::printf("[[song]]\ntitle = \"%s\"\nin = %.2f\nout = %.2f\n\n", io_toml_esc(t.title).c_str(), p.in, p.out);
    }
    return songs.empty() ? 1 : 0;
}

// "-" clears (-1); anything else is a lenient number ("abc" reads as 0).
static float set_value(const std::string& v) {
    if (v == "-") return -1.0f;
    double d = toml_num(v);
    return std::isfinite(d) && std::fabs(d) <= FLT_MAX ? static_cast<float>(d) : 0.0f;
}

int cmd_set(const CliArgs& args) {
    std::optional<float> new_in, new_out;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--in") new_in = set_value(args[i + 1]);
        else if (args[i] == "--out") new_out = set_value(args[i + 1]);
    }
    if (!new_in && !new_out) return cli_usage();

    // Songs are found before the lock is taken (reading the catalog must not
    // hold up the player's saves) and the edit checks, under the lock, that
    // the catalog is still the one they were found in: an organize that moved
    // them meanwhile would leave points under a path nothing reads. Then the
    // songs are found again.
    IoEditResult r;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string catalog = default_catalog();
        const IoFileStamp catalog_at = io_file_stamp(catalog);
        std::vector<Track> songs = cli_resolve(args);
        if (songs.empty()) {
            hist_checkpoint();  // the state before the command stays reachable
            std::fprintf(stderr, "no matching songs\n");
            return 1;
        }
        IoEditRequest req;
        for (const Track& t : songs) req.songs.push_back(t.path);
        size_t next = 0;  // songs repeat, so the title goes by position
        req.change = [&](const std::string&, IoSaved& p) {
            const Track& t = songs[next++];
            if (new_in) p.in = *new_in;
            if (new_out) p.out = *new_out;
            if (p.in >= 0 && p.out > 0 && p.in >= p.out) {
                std::fprintf(stderr, "skip %s: In %.2f >= Out %.2f\n", t.title.c_str(), p.in, p.out);
                return IoVerdict::Refuse;
            }
            std::printf("set %-40s in %.2f out %.2f\n", t.title.c_str(), p.in, p.out);
            return IoVerdict::Write;
        };
        req.still_valid = [&] { return io_file_stamp(catalog) == catalog_at; };
        req.checkpoint = true;
        size_t n = songs.size();
        req.label = "Set I/O (" + std::to_string(n) + (n == 1 ? " song)" : " songs)");
        r = io_points_edit(req);
        if (!r.stale) break;
    }
    if (r.ok) return 0;
    if (!r.refused) std::fprintf(stderr, "set failed: %s\n", r.error.c_str());
    return 1;
}
