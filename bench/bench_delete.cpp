// Deleting 200 selected songs of a 20,000-song library in the player's frame
// loop, and "Restore All" bringing them back: the wall time of every frame
// (the trash tick, the Delete key, the song table and the Trash view drawn
// without the GPU, with the player's fonts), and how many times the catalog
// and the trash index were written (counted with inotify; the catalog is
// written on a worker, waited for before counting). The 200 are real
// files in a temporary HOME. Prints medians over the runs and the worst frame.
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/trash/trash.h"
#include "app/library_views/library_views.h"
#include "app/playback/playback.h"
#include "support/app_support.h"
#include "support/support.h"

namespace {

constexpr int kSongs = 20000, kDeleted = 200, kRuns = 7;

double wall_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Files moved into place in the state folder, by name.
struct Saves {
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int catalog = 0, trash = 0;
    explicit Saves(const std::string& dir) { ::inotify_add_watch(fd, dir.c_str(), IN_MOVED_TO); }
    ~Saves() { ::close(fd); }
    void take() {
        alignas(inotify_event) char buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                std::string name = ev->len ? ev->name : "";
                catalog += name == "library.toml";
                trash += name == "trash.toml";
                off += ssize_t(sizeof(inotify_event) + ev->len);
            }
    }
};

double frame(AppState& s) {
    double t0 = wall_ms();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    trash_ui_tick(s);
    handle_delete_key(s);
    if (s.views.view == View::Trash) draw_trash_panel(s);
    else draw_tracklist(s);
    draw_transport(s);
    ImGui::End();
    ImGui::Render();
    return wall_ms() - t0;
}

void fill(AppState& s, const std::string& music) {
    for (int i = 0; i < kSongs; ++i) {
        Track t;
        t.path = music + "/artist" + std::to_string(i % 400) + "/album" + std::to_string(i / 12) + "/" +
                 std::to_string(i) + ".wav";
        t.title = "Song number " + std::to_string(i) + " with a longer title";
        t.artist = "Artist " + std::to_string(i % 400);
        t.album = "Album " + std::to_string(i / 12);
        t.duration = 120 + i % 300;
        t.track_num = i % 12 + 1;
        s.library.tracks.push_back(t);
    }
    // Ten playlists of 1,000 songs each, which the deleted songs leave too.
    for (int p = 0; p < 10; ++p) {
        Playlist pl;
        pl.name = "List " + std::to_string(p);
        for (int i = p; i < kSongs; i += 20) pl.paths.push_back(s.library.tracks[size_t(i)].path);
        s.library.playlists.push_back(pl);
    }
}

struct Run {
    double delete_frame = 0, worst_delete = 0, restore_frame = 0;
    int catalog_saves = 0, trash_saves = 0, restore_catalog_saves = 0;
};

bool run_once(AppState& s, const std::vector<std::string>& chosen, Saves& saves, Run& r) {
    s.views.view = View::Songs;
    for (int i = 0; i < 3; ++i) frame(s);  // first sort settles
    // 200 songs spread over the list, selected, the Delete key held one frame.
    s.views.selection = std::set<std::string>(chosen.begin(), chosen.end());
    s.views.focus = s.library.find_path(*s.views.selection.begin());
    saves.take();
    int c0 = saves.catalog, t0 = saves.trash;
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_DELETE] = true;
    frame(s);  // the key files the requests
    io.KeysDown[GLFW_KEY_DELETE] = false;
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) ms.push_back(frame(s));  // the first carries them out
    saver_wait(*s.saver);                                // the catalog is written on a worker
    frame(s);                                            // which reports a failed write in the status
    saves.take();
    r.delete_frame = ms[0];
    r.worst_delete = *std::max_element(ms.begin(), ms.end());
    r.catalog_saves = saves.catalog - c0;
    r.trash_saves = saves.trash - t0;
    if (s.library.tracks.size() != size_t(kSongs - kDeleted) || s.trash.entries.size() != size_t(kDeleted) ||
        s.trash.status.find("not saved") != std::string::npos) {
        std::fprintf(stderr, "bench_delete: delete failed: %zu songs left, %zu in the trash, status \"%s\"\n",
                     s.library.tracks.size(), s.trash.entries.size(), s.trash.status.c_str());
        return false;
    }
    // Restore All from the Trash view.
    s.views.view = View::Trash;
    frame(s);
    c0 = saves.catalog;
    s.trash.restore_all = true;
    r.restore_frame = frame(s);
    saver_wait(*s.saver);
    frame(s);
    saves.take();
    r.restore_catalog_saves = saves.catalog - c0;
    if (s.library.tracks.size() != size_t(kSongs) || !s.trash.entries.empty() ||
        s.trash.status.find("not saved") != std::string::npos) {
        std::fprintf(stderr, "bench_delete: restore failed: status \"%s\"\n", s.trash.status.c_str());
        return false;
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    tsup::ScopedEnv xdg("XDG_DATA_HOME", home / ".local/share");
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 900);
    io.DeltaTime = 1.0f / 60;
    apply_music_theme();
    AppState s;
    s.fonts = load_music_fonts();
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    fill(s, home / "Music");
    std::vector<std::string> chosen;
    for (int k = 0; k < kDeleted; ++k) chosen.push_back(s.library.tracks[size_t(k * (kSongs / kDeleted))].path);
    for (const std::string& p : chosen) tsup::write_file(p, "x");
    s.library.catalog_path = home / ".lumoramusic/library.toml";
    if (!s.library.save_catalog()) {
        std::fprintf(stderr, "bench_delete: could not write the catalog %s\n", s.library.catalog_path.c_str());
        return 1;
    }
    // For reference: one catalog save of the whole library on its own.
    std::vector<double> alone;
    for (int i = 0; i < kRuns; ++i) {
        double t0 = wall_ms();
        if (!s.library.save_catalog()) {
            std::fprintf(stderr, "bench_delete: could not write the catalog\n");
            return 1;
        }
        alone.push_back(wall_ms() - t0);
    }
    // For reference: frames of the song table when nothing happens.
    std::vector<double> idle;
    for (int i = 0; i < 60; ++i) idle.push_back(frame(s));
    Saves saves(home / ".lumoramusic");
    std::vector<double> del, worst, restore;
    int most_catalog = 0, most_trash = 0, most_restore = 0;
    for (int run = 0; run < kRuns; ++run) {
        Run r;
        if (!run_once(s, chosen, saves, r)) return 1;
        del.push_back(r.delete_frame);
        worst.push_back(r.worst_delete);
        restore.push_back(r.restore_frame);
        most_catalog = std::max(most_catalog, r.catalog_saves);
        most_trash = std::max(most_trash, r.trash_saves);
        most_restore = std::max(most_restore, r.restore_catalog_saves);
    }
    std::printf(
        "delete %d of %d songs: the frame carrying it out median %.1f ms (max %.1f), worst of the 5 frames "
        "after the key median %.1f ms (max %.1f); catalog saves per delete (most) %d, trash index saves %d\n",
        kDeleted, kSongs, median(del), *std::max_element(del.begin(), del.end()), median(worst),
        *std::max_element(worst.begin(), worst.end()), most_catalog, most_trash);
    std::printf(
        "one catalog save of %d songs alone: median %.1f ms; a song-table frame with nothing to do: "
        "median %.1f ms\n",
        kSongs, median(alone), median(idle));
    std::printf("Restore All of %d: frame median %.1f ms (max %.1f), catalog saves (most) %d\n", kDeleted,
                median(restore), *std::max_element(restore.begin(), restore.end()), most_restore);
    ImGui::DestroyContext();
    return 0;
}
