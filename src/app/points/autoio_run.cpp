/*
 * Runs the lyrics tool's autoio command over chosen songs in the background and offers it from
 * menus. list_bulk_autoio claims the shared busy flag and hands the command to a detached thread,
 * which waits for the child, stores its exit code, clears the flag and wakes the app. While the
 * flag is set, the menu shows one disabled item instead.
 */
#include "app/points/points.h"

#include <imgui.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "app/app_state.h"
#include "app/platform/platform.h"
#include "core/child.h"
#include "lyrics/lyrics_lookup.h"

namespace {

// PATH with /usr/local/bin in it, so the tool finds the recogniser and
// ffmpeg installed there; set for the child only.
std::string autoio_path_env() {
    const char* p = std::getenv("PATH");
    std::string path = p && *p ? p : "/usr/bin:/bin";
    // The colons on both sides make only a whole entry match, so "/usr/local/bin2" does not count.
    if ((":" + path + ":").find(":/usr/local/bin:") == std::string::npos) path = "/usr/local/bin:" + path;
    return path;
}

void autoio_wait(std::shared_ptr<AutoIoRun> run, ChildCommand cmd) {
    Child c;
    // An exit code of -1 means the child never started.
    int code = child_start(cmd, c) ? child_wait(c) : -1;
    run->last_code.store(code);
    run->busy.store(false);
    app_wake();
}

}  // namespace

std::string list_cli_path() { return lyrics_cli_beside_exe(); }

std::vector<std::string> autoio_argv(const std::string& cli, const std::vector<std::string>& paths, bool replace) {
    std::vector<std::string> argv = {cli, "autoio"};
    // A relative path starting with "-" would read as an option.
    for (const std::string& p : paths) argv.push_back(!p.empty() && p[0] == '-' ? "./" + p : p);
    if (replace) argv.push_back("--replace");
    return argv;
}

bool list_bulk_autoio(AppState& s, const std::vector<std::string>& paths, bool replace) {
    std::string cli = list_cli_path();
    if (cli.empty() || paths.empty()) return false;
    // The exchange sets the flag and returns its old value, so a second request while a run is
    // going starts nothing.
    if (s.autoio->busy.exchange(true)) return false;
    ChildCommand cmd;
    cmd.argv = autoio_argv(cli, paths, replace);
    cmd.env = child_env_with({{"PATH", autoio_path_env()}});
    cmd.out = cmd.err = ChildOut::Null;
    // The thread holds its own shared_ptr, which keeps the run state alive until it finishes.
    std::thread(autoio_wait, s.autoio, std::move(cmd)).detach();
    return true;
}

void draw_autoio_menu_items(AppState& s, const std::vector<std::string>& items, const std::string& suffix) {
    if (s.autoio->busy.load()) {
        ImGui::MenuItem("Auto I/O running...", nullptr, false, false);
        return;
    }
    if (ImGui::MenuItem(("Auto I/O" + suffix).c_str())) list_bulk_autoio(s, items, false);
    if (ImGui::MenuItem(("Auto I/O, replace existing" + suffix).c_str())) list_bulk_autoio(s, items, true);
}
