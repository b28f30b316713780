// First scan of a mixed library paired with a music server's full database
// build: 600 files of the eight catalog types (3 to 4 minutes each, tagged),
// scanned by Library::scan_folder in its own process and by MPD (mpd + mpc,
// installed by `scripts/setup.sh --bench`) from an empty database, in turn,
// A B A B. Prints each side's wall and CPU medians, the ratio pair by pair,
// and the scan's cost per file by type.
//
// With --player, the library is 240 files (30 of each type) and a third side
// runs: the player itself under Xvfb (Mesa's software renderer) starting on
// an empty catalog, timed from its first frame to its complete saved catalog.
//
//   bench_first_scan [--player] [--keep DIR] [RUNS]   reuse (or create once) the library in DIR/Music
//   bench_first_scan --scan DIR            one scan (the measured process)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/library.h"
#include "core/track.h"
#include "support/support.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

const char* kTypes[] = {"mp3", "flac", "m4a", "wav", "ogg", "aac", "wma", "opus"};
constexpr int kSources = 3;  // distinct recordings per type: 3:00, 3:30, 4:00
int g_copies = 25;           // hard links of each: 600 files in all, or 240 with --player

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double now_s() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The distinct recordings live beside the music folder, not in it.
std::string source_path(const std::string& base, const char* ext, int k) {
    return base + "/sources/" + std::to_string(k) + "." + ext;
}

bool make_library(const std::string& base) {
    const std::string root = base + "/Music";
    const std::string mark = base + "/complete" + std::to_string(g_copies);
    if (tsup::exists(mark)) return true;
    fs::remove_all(root);
    fs::create_directories(base + "/sources");
    for (const char* ext : kTypes) {
        for (int k = 0; k < kSources; ++k) {
            std::string src = source_path(base, ext, k);
            if (tsup::exists(src)) fs::remove(src);
            std::string artist = std::string("Artist ") + ext;
            tsup::RunResult r = tsup::run({"ffmpeg",
                                           "-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=" + std::to_string(220 + 55 * k) +
                                               ":sample_rate=44100:duration=" + std::to_string(180 + 30 * k),
                                           "-ac",
                                           "2",
                                           "-metadata",
                                           "title=Song " + std::to_string(k),
                                           "-metadata",
                                           "artist=" + artist,
                                           "-metadata",
                                           "album=Album " + std::string(ext),
                                           "-metadata",
                                           "track=" + std::to_string(k + 1),
                                           src});
            if (r.status != 0) {
                std::fprintf(stderr, "ffmpeg failed for %s: %s\n", src.c_str(), r.err.c_str());
                return false;
            }
            for (int c = 0; c < g_copies; ++c) {
                std::string dir = root + "/" + artist + "/Album " + std::to_string(c);
                fs::create_directories(dir);
                fs::create_hard_link(src, dir + "/" + std::to_string(k + 1) + " Song." + ext);
            }
        }
    }
    tsup::write_file(mark, "");
    return true;
}

struct Usage {
    double wall = 0, cpu = 0;
    int status = -1;
};

// Runs argv to its end; wall time and the CPU of it and every child it waited for.
Usage timed(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    Usage u;
    double t0 = now_s();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) return u;
    posix_spawn_file_actions_destroy(&fa);
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    u.wall = now_s() - t0;
    u.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    u.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return u;
}

// A shell script that builds MPD's database of `music` from nothing and exits
// when the update has ended; its CPU includes the server's.
std::vector<std::string> mpd_build(const std::string& music, const std::string& work) {
    fs::create_directories(work);
    tsup::write_file(work + "/mpd.conf", "music_directory \"" + music + "\"\ndb_file \"" + work + "/db\"\nlog_file \"" +
                                             work + "/log\"\nbind_to_address \"" + work +
                                             "/socket\"\naudio_output {\n  type \"null\"\n  name \"null\"\n}\n");
    std::string script = "rm -f '" + work + "/db' '" + work + "/socket'; mpd --no-daemon '" + work +
                         "/mpd.conf' & p=$!; i=0; while [ ! -S '" + work +
                         "/socket' ] && [ $i -lt 200 ]; do "
                         "sleep 0.01; i=$((i+1)); done; mpc -q -h '" +
                         work +
                         "/socket' --wait update; "
                         "mpc -h '" +
                         work + "/socket' stats > '" + work + "/stats'; kill $p; wait $p";
    return {"sh", "-c", script};
}

int mpd_songs(const std::string& work) {
    std::string s = tsup::exists(work + "/stats") ? tsup::read_file(work + "/stats") : "";
    size_t at = s.find("Songs:");
    return at == std::string::npos ? -1 : std::atoi(s.c_str() + at + 6);
}

double trace_at(const std::string& err, const std::string& key) {
    size_t at = err.find("trace: " + key + " ");
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + 8 + key.size());
}

// The player's first scan: a fresh home whose Music folder links to the
// library, the player under Xvfb with the quit-when-loaded hook, from its
// first frame until the scan is taken in and the catalog handed to its
// writer (the write of 240 songs adds about a millisecond; the catalog is
// read back afterwards to check it is complete). Its CPU is the whole
// process's, Xvfb's not included.
Usage player_scan(const std::string& music, const std::string& work) {
    fs::remove_all(work);
    fs::create_directories(work + "/.lumoramusic");
    fs::create_directory_symlink(music, work + "/Music");
    const std::string err = work + "/err";
    const std::string script =
        "HOME='" + work + "' XDG_DATA_HOME='" + work +
        "/.local/share' SDL_AUDIODRIVER=dummy LUMORA_TRACE=1 LUMORA_QUIT_WHEN_LOADED=1 "
        "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent xvfb-run -a -s '-screen 0 1600x1000x24' "
        "/usr/bin/time -f 'cpu %U %S' '" LUMORA_APP_BIN "' 2>'" +
        err + "'";
    Usage u = timed({"sh", "-c", script});
    const std::string text = tsup::exists(err) ? tsup::read_file(err) : "";
    const double first = trace_at(text, "first frame"), saved = trace_at(text, "library scanned at");
    size_t at = text.rfind("cpu ");
    double user = 0, sys = 0;
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "cpu %lf %lf", &user, &sys);
    u.cpu = user + sys;
    u.wall = first >= 0 && saved >= first ? (saved - first) / 1000.0 : -1.0;
    Library lib;
    lib.catalog_path = work + "/.lumoramusic/library.toml";
    if (!lib.load_catalog()) u.status = -1;
    else u.status = int(lib.tracks.size());
    return u;
}

// Cost of reading one song (tags and length) by type, one thread, median.
void per_type(const std::string& base) {
    std::printf("scan cost per file by type (tags + length, one thread, median of 30):\n");
    for (const char* ext : kTypes) {
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            std::string p = source_path(base, ext, i % kSources);
            double t0 = now_s();
            Track t = track_from_file(p);
            ms.push_back((now_s() - t0) * 1000);
        }
        std::printf("  %-5s %.2f ms\n", ext, median(ms));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scan") {
        Library lib;
        lib.scan_folder(argv[2]);
        std::printf("%zu\n", lib.tracks.size());
        return lib.tracks.empty() ? 1 : 0;
    }
    std::string keep;
    int runs = 5;
    bool player = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--player") player = true, g_copies = 10;
        else if (std::string(argv[i]) == "--keep" && i + 1 < argc) keep = argv[++i];
        else runs = std::max(1, std::atoi(argv[i]));
    }
    tsup::TempDir tmp;
    std::string base = keep.empty() ? tmp.path() : keep;
    std::string root = base + "/Music";
    double t0 = now_s();
    if (!make_library(base)) return 1;
    std::printf("library of %zu files ready in %.0f s\n", library_walk(root).size(), now_s() - t0);

    std::string self = fs::canonical("/proc/self/exe");
    std::vector<double> aw, ac, bw, bc, rw, rc, pw, pc, prw;
    int found_player = -1;
    int found_mpd = -1;
    timed({self, "--scan", root});  // warm-up: page cache, dynamic loading
    timed(mpd_build(root, tmp / "mpd"));
    for (int r = 0; r < runs; ++r) {
        Usage a = timed({self, "--scan", root});
        Usage b = timed(mpd_build(root, tmp / "mpd"));
        found_mpd = mpd_songs(tmp / "mpd");
        aw.push_back(a.wall);
        ac.push_back(a.cpu);
        bw.push_back(b.wall);
        bc.push_back(b.cpu);
        rw.push_back(a.wall / b.wall);
        rc.push_back(a.cpu / b.cpu);
        if (player) {
            Usage c = player_scan(root, tmp / "player");
            found_player = c.status;
            pw.push_back(c.wall);
            pc.push_back(c.cpu);
            prw.push_back(c.wall / b.wall);
            std::fprintf(stderr, "run %d: scan %.3f s, MPD %.3f s, player %.3f s (%d songs)\n", r, a.wall, b.wall,
                         c.wall, c.status);
        }
    }
    std::printf("first scan, Library::scan_folder (its own process): wall %.3f s, CPU %.3f s (median of %d)\n",
                median(aw), median(ac), runs);
    std::printf("MPD database build from empty (mpd + mpc update --wait): wall %.3f s, CPU %.3f s; %d songs\n",
                median(bw), median(bc), found_mpd);
    std::printf("ratio scan / MPD, pair by pair: wall median %.3f (min %.3f, max %.3f), CPU median %.3f\n", median(rw),
                *std::min_element(rw.begin(), rw.end()), *std::max_element(rw.begin(), rw.end()), median(rc));
    if (player) {
        std::printf(
            "player's first scan under Xvfb, first frame to saved catalog: wall %.3f s (process CPU %.3f s, whole "
            "run); %d songs\n",
            median(pw), median(pc), found_player);
        std::printf("ratio player / MPD, pair by pair: wall median %.3f (min %.3f, max %.3f)\n", median(prw),
                    *std::min_element(prw.begin(), prw.end()), *std::max_element(prw.begin(), prw.end()));
    }
    per_type(base);
    return 0;
}
