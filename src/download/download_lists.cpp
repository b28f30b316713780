/*
 * Builds the spotdl command line and the search PATH for a download. List lookups fall back to the
 * first entry, and the output template nests files by artist and album. The PATH gains a per-user
 * install folder only when that folder actually holds spotdl.
 */
#include "download/download_lists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

// Any existing entry named spotdl counts, since stat does not check that it can be run.
bool has_spotdl(const std::string& bin) {
    struct stat st {};
    return ::stat((bin + "/spotdl").c_str(), &st) == 0;
}

}  // namespace

const char* sp_format(int index) {
    return index >= 0 && size_t(index) < kSpFormats.size() ? kSpFormats[size_t(index)] : kSpFormats[0];
}

const char* sp_quality(int index) {
    return index >= 0 && size_t(index) < kSpQualities.size() ? kSpQualities[size_t(index)] : kSpQualities[0];
}

std::string sp_output_template(const std::string& folder) {
    return folder + "/{artist}/{album}/{artists} - {title}.{output-ext}";
}

std::vector<std::string> sp_spotdl_argv(const std::string& query, const std::string& folder, int format, int quality) {
    return {"spotdl",    "download",
            "--output",  sp_output_template(folder),
            "--format",  sp_format(format),
            "--bitrate", sp_quality(quality),
            "--",        query};
}

std::string sp_tool_path(const std::string& path, const std::string& home_in) {
    // Folders found later go in front, so the ~/.local/bin check, done last, wins: path "/usr/bin"
    // and home "/h" with /h/.local/bin/spotdl give "/h/.local/bin:/usr/bin".
    std::string out = path.empty() ? "/usr/bin:/bin" : path;
    const std::string home = home_in.empty() ? "." : home_in;
    const std::string base = home + "/Library/Python";
    if (DIR* d = ::opendir(base.c_str())) {
        // Every entry is tried, "." and ".." included, and among several matching versions the one
        // readdir returns last ends up first.
        while (dirent* e = ::readdir(d)) {
            std::string bin = base + "/" + e->d_name + "/bin";
            if (has_spotdl(bin)) out = bin + ":" + out;
        }
        ::closedir(d);
    }
    // On Linux, pip --user and pipx put the program in ~/.local/bin.
    if (has_spotdl(home + "/.local/bin")) out = home + "/.local/bin:" + out;
    return out;
}

std::string sp_tool_path_here() {
    const char* p = std::getenv("PATH");
    const char* h = std::getenv("HOME");
    return sp_tool_path(p ? p : "", h ? h : "");
}
