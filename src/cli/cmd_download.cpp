// download: runs spotdl into the scan root and adds what arrived to the catalog.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/download.h"
#include "core/child.h"
#include "download/download_lists.h"

// The tool may set its own PATH: the downloader run inherits it.
void cli_spotdl_path() { ::setenv("PATH", sp_tool_path_here().c_str(), 1); }

std::vector<std::string> cli_new_audio(const std::string& root, time_t since) {
    // The scanner's walk: folder links are not followed, so a link back up
    // the tree ("loop -> .") can neither list a file twice nor never end.
    std::vector<std::string> out;
    for (std::string& f : library_walk(root)) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0 && st.st_mtime >= since) out.push_back(std::move(f));
    }
    return out;
}

int cmd_download(const CliArgs& args) {
    if (args.empty()) return cli_usage();
    std::string query;
    for (const std::string& a : args) query += (query.empty() ? "" : " ") + a;
    Library lib = cli_library();
    if (lib.catalog_unreadable) return cli_catalog_unreadable(lib);
    if (lib.scan_root.empty()) {
        std::fprintf(stderr, "library has no scan_root\n");
        return 1;
    }
    cli_spotdl_path();
    time_t since = std::time(nullptr) - 2;
    // mp3 at 192k: the first format and the second quality of the player's lists.
    child_run(sp_spotdl_argv(query, lib.scan_root, 0, 1));
    std::vector<std::string> fresh = cli_new_audio(lib.scan_root, since);
    Library again = cli_library();
    if (again.catalog_unreadable) return cli_catalog_unreadable(again);
    if (fresh.empty()) {
        std::fprintf(stderr, "nothing new downloaded (not found, or already in library)\n");
        return 1;
    }
    again.add_paths(fresh);
    for (const std::string& f : fresh) std::printf("added %s\n", f.c_str());
    if (!again.save_catalog()) {
        std::fflush(stdout);
        std::fprintf(stderr, "can't save the catalog %s\n", again.catalog_path.c_str());
        return 1;
    }
    return 0;
}
