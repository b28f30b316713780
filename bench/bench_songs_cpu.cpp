// CPU of `songs` over a 20,000-song catalog, paired run by run with a single
// awk pass that prints the same records, and `songs WORDS` paired with
// `songs`. Each figure is the CPU time (user + system) of the whole process.
//
//   bench_songs_cpu [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/library.h"
#include "support/support.h"

extern char** environ;

namespace {

// Sorts a copy and takes index size/2; with the default 21 runs that is index 10, the true middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// CPU seconds of one run of argv (output to /dev/null), or -1.
double cpu_of(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers point into argv's strings, which outlive the spawn.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH, so "env" and "awk" are found by name; only standard output is
    // discarded, and standard error still shows.
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int st = 0;
    rusage ru{};
    wait4(pid, &st, 0, &ru);
    // User plus system seconds; for example, 0.25 s user and 0.05 s system gives 0.3 s.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// The same [[song]] records as `songs` prints, from the catalog file.
const char* kAwk =
    "/\\[\\[track\\]\\]/ { if (p != \"\") printf \"[[song]]\\ntitle = \\\"%s\\\"\\nartist = \\\"%s\\\"\\npath = "
    "\\\"%s\\\"\\n\\n\", t, a, p; p=\"\"; t=\"\"; a=\"\"; next }\n"
    "/^path = / { p = substr($0, 9, length($0) - 9); next }\n"
    "/^title = / { t = substr($0, 10, length($0) - 10); next }\n"
    "/^artist = / { a = substr($0, 11, length($0) - 11); next }\n"
    "END { if (p != \"\") printf \"[[song]]\\ntitle = \\\"%s\\\"\\nartist = \\\"%s\\\"\\npath = \\\"%s\\\"\\n\\n\", t, "
    "a, p }\n";

// a and b run back to back in each round so both see the same machine state; a ratio is kept only
// when b's time is positive, which excludes a failed spawn (-1).
void pair(const char* label, const std::vector<std::string>& a, const std::vector<std::string>& b, int runs) {
    std::vector<double> ca, cb, ratio;
    for (int i = 0; i < runs; ++i) {
        double x = cpu_of(a), y = cpu_of(b);
        ca.push_back(x);
        cb.push_back(y);
        if (y > 0) ratio.push_back(x / y);
    }
    std::printf("%s: CPU %.1f ms vs %.1f ms, ratio median %.2f (min %.2f, max %.2f) over %d pairs\n", label,
                median(ca) * 1e3, median(cb) * 1e3, median(ratio), *std::min_element(ratio.begin(), ratio.end()),
                *std::max_element(ratio.begin(), ratio.end()), runs);
}

}  // namespace

int main(int argc, char** argv) {
    // At least 3 runs, and 21 when no count is given.
    int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    tsup::TempDir home;
    Library lib;
    lib.catalog_path = home / ".lumoramusic/library.toml";
    lib.scan_root = "/home/me/Music";
    for (int i = 0; i < 20000; ++i) {
        Track t;
        std::string n = std::to_string(i);
        t.path = "/home/me/Music/Artist " + std::to_string(i % 500) + "/Album " + std::to_string(i % 1500) + "/" + n +
                 " Some Song Title.mp3";
        t.title = "Some Song Title " + n;
        t.artist = "Artist " + std::to_string(i % 500);
        t.album = "Album " + std::to_string(i % 1500);
        t.duration = 180 + i % 120;
        lib.tracks.push_back(t);
    }
    tsup::write_file(lib.catalog_path, "");
    if (!lib.save_catalog()) return 1;
    tsup::write_file(home / "songs.awk", kAwk);
    // env sets HOME only for the child and then execs the tool in the same process, so wait4
    // reports the tool's CPU plus env's brief start.
    std::vector<std::string> songs = {"env", "HOME=" + home.path(), LUMORA_CLI_BIN, "songs"};
    // Appends search words to the plain "songs" command line.
    auto with = [&](std::vector<std::string> words) {
        std::vector<std::string> v = songs;
        v.insert(v.end(), words.begin(), words.end());
        return v;
    };
    // This first run's time is discarded so that file-cache warm-up does not land in the first
    // measured pair.
    cpu_of(songs);  // warm-up
    pair("songs (20,000 songs) vs awk printing the same records", songs,
         {"awk", "-f", home / "songs.awk", lib.catalog_path}, runs);
    pair("songs some title (every song matches) vs songs", with({"some", "title"}), songs, runs);
    pair("songs title 1999 (one song matches) vs songs", with({"title", "1999"}), songs, runs);
    return 0;
}
