// The desktop's file chooser for "Add Files..." and "Add Folder...": zenity
// or kdialog as a child process, waited for on a worker so the window keeps
// drawing while it is open.
#include <cstdlib>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "app/songs/songs.h"
#include "core/child.h"

namespace {

constexpr const char* kTitle = "Add to Library";

std::string home_dir() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/";
}

void pick_run(std::shared_ptr<PickJob> job, std::vector<std::vector<std::string>> commands) {
    bool answered = false;
    for (const auto& argv : commands) {
        ChildCommand cmd;
        cmd.argv = argv;
        cmd.out = ChildOut::Pipe;
        cmd.err = ChildOut::Null;
        Child c;
        if (!child_start(cmd, c)) continue;
        // 0: chosen; 1: cancelled. Anything else means this chooser could
        // not show itself (no display it can use), so the next one is tried.
        int code = child_wait(c);
        if (code == 0) job->paths = import_pick_parse(c.out);
        if (code == 0 || code == 1) {
            answered = true;
            break;
        }
    }
    job->no_chooser = !answered;
    job->done.store(true, std::memory_order_release);
    app_wake();
}

std::string trim_blanks(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\"'");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\"'");
    return s.substr(a, b - a + 1);
}

}  // namespace

std::vector<std::vector<std::string>> import_pick_commands(bool folder, const std::string& start_dir) {
    std::string dir = start_dir.empty() || start_dir.back() == '/' ? start_dir : start_dir + "/";
    // Paths may hold "|" (zenity's usual separator), never a line feed: the
    // catalog cannot store one, so a line feed separates them safely.
    std::vector<std::string> zenity = {"zenity", "--file-selection", std::string("--title=") + kTitle,
                                       "--filename=" + dir};
    if (folder) zenity.push_back("--directory");
    else zenity.insert(zenity.end(), {"--multiple", "--separator=\n"});
    std::vector<std::string> kdialog = {"kdialog", "--title", kTitle};
    if (folder) kdialog.insert(kdialog.end(), {"--getexistingdirectory", start_dir});
    else kdialog.insert(kdialog.end(), {"--getopenfilename", start_dir, "--multiple", "--separate-output"});
    return {zenity, kdialog};
}

std::vector<std::string> import_pick_parse(const std::string& out) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
        start = end + 1;
    }
    return paths;
}

std::vector<std::string> import_path_field_parse(const std::string& text) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\n;", start);
        if (end == std::string::npos) end = text.size();
        std::string p = trim_blanks(text.substr(start, end - start));
        if (p == "~" || p.rfind("~/", 0) == 0) p = home_dir() + p.substr(1);
        if (!p.empty()) paths.push_back(p);
        start = end + 1;
    }
    return paths;
}

void import_pick_start(AppState& s, bool folder) {
    if (s.imports.pick) return;  // one chooser at a time
    auto job = std::make_shared<PickJob>();
    job->folder = folder;
    std::string start = s.library.scan_root.empty() ? home_dir() : s.library.scan_root;
    s.imports.pick = job;
    std::thread(pick_run, job, import_pick_commands(folder, start)).detach();
}
