// CPU time per frame of the lyric band at 1360 x 900 with the player's fonts
// and theme: the sung gradient with its soft edge and hue-ramp context lines
// (the default look), the largest band the settings allow, whole-word snap,
// and the compact layout with chord rows over five lines; against the same
// frame without the band. Also the time to load the fonts (with the scripts
// of the lyric faces) and the size of the glyph texture. Prints median, 95th
// percentile and maximum of each. Then the lyrics tick run at 60 frames a
// second while the service hangs for 10 s before answering, through the
// command-line tool and directly: the longest tick and the ticks over 50 ms.
#include <time.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "app/chord_views/chord_views.h"
#include "app/lyrics_views/lyrics_views.h"
#include "app/look/look.h"
#include "support/app_support.h"
#include "support/standin_support.h"
#include "support/support.h"

namespace {

double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A four-minute song: a lyric line every 4 s, a chord every 2 s.
void fill(AppState& s) {
    const char* words[] = {
        "Over the hills and far away the morning light is breaking", "Жили были дед да баба, и была у них курочка Ряба",
        "We sang it all night long under a sky of falling stars", "Ελληνικά τραγούδια για όλη τη νύχτα"};
    for (int i = 0; i < 60; ++i) {
        LrcLine l;
        l.t = 4.0f * float(i);
        l.text = std::string(words[i % 4]);
        s.lyrics.lines.push_back(std::move(l));
    }
    s.lyrics.loaded = true;
    const char* names[] = {"C", "Am7", "Fmaj7", "G7", "Em", "Dm7/G", "Bb", "E7sus4"};
    ChordSheet& sh = s.chord_ui.sheet;
    sh.key = std::string(1, 'C');  // (a literal here trips a false -Wrestrict in GCC 12)
    sh.bpm = 120;
    for (int i = 0; i < 120; ++i) sh.chords.push_back({2.0f * float(i), names[i % 8]});
    s.chord_ui.loaded = true;
    for (const ChordEv& c : sh.chords) {
        ChordName n;
        s.chord_ui.roots.push_back(chord_parse(c.name, n) ? n.root : -1);
    }
}

void frame(AppState& s, bool band) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##Main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::Dummy(ImVec2(200, 100));  // room for the tallest band the settings allow
    if (band) draw_lyrics(s);
    ImGui::End();
    ImGui::Render();
}

struct Stats {
    double median, p95, max;
};

Stats measure(AppState& s, bool band, int frames) {
    std::vector<double> ms;
    float pos = 10.0f;
    for (int f = 0; f < frames + 5; ++f) {
        // Playback at about twice speed, so lines change and glide often.
        pos += 2.0f / 60.0f;
        s.chord_ui.pos = pos;
        s.chord_ui.cur_chord = chord_at(s.chord_ui.sheet.chords, pos);
        s.lyrics.update(pos);
        const double t0 = thread_cpu_ms();
        frame(s, band);
        if (f >= 5) ms.push_back(thread_cpu_ms() - t0);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back()};
}

// Ticks at 60 a second from the start of a lookup until it is over (the
// service answers after 10 s); wall time of each tick.
struct Ticks {
    double max_ms = 0;
    int over50 = 0, count = 0;
    bool asked = false;
};

Ticks hanging_lookup(const std::string& home, const std::string& cli) {
    using Clock = std::chrono::steady_clock;
    AppState s;
    s.playback.player.init_manual(8000);
    Track t;
    t.path = home + "/Music/hang " + (cli.empty() ? "direct" : "tool") + ".wav";
    t.title = "Hang";
    t.duration = 30;
    tsup::write_wav_const(t.path, 8000 * 30, 8000, 0.0);
    s.library.tracks.push_back(t);
    playback_set(s, 0);
    s.playback.player.load(t.path);
    while (!s.playback.player.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s.lyrics_ui.cli_known = true;
    s.lyrics_ui.cli = cli;
    Ticks r;
    const auto start = Clock::now();
    auto next = start;
    while (std::chrono::duration<double>(Clock::now() - start).count() < 12.0) {
        ImGui::NewFrame();
        const auto t0 = Clock::now();
        update_app_lyrics(s);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ImGui::EndFrame();
        r.max_ms = std::max(r.max_ms, ms);
        r.over50 += ms > 50;
        ++r.count;
        r.asked = r.asked || s.lyrics_ui.lookup->busy;
        if (r.asked && !s.lyrics_ui.lookup->busy) break;
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    return r;
}

void report(const char* what, const Stats& st) {
    std::printf("%-58s median %.3f ms, p95 %.3f ms, max %.3f ms CPU per frame\n", what, st.median, st.p95, st.max);
}

}  // namespace

int main() {
    tsup::TempDir home;
    tsup::ScopedEnv env("HOME", home.path());
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1360, 900);
    io.DeltaTime = 1.0f / 60;
    io.MousePos = ImVec2(700, 100);
    apply_music_theme();
    AppState s;
    s.display.loaded = true;
    const auto f0 = std::chrono::steady_clock::now();
    fonts_cover_face();
    fonts_cjk_face();
    const double match_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
    s.fonts = load_music_fonts();
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    const double font_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - f0).count();
    std::printf(
        "fonts loaded and texture built in %.0f ms (of which %.0f ms finding the script faces): %d x %d "
        "texture, CJK face: %s\n",
        font_ms, match_ms, w, h, fonts_cjk_face().empty() ? "none" : fonts_cjk_face().c_str());
    fill(s);
    const Stats none = measure(s, false, 600);
    const Stats band = measure(s, true, 1200);
    const int band_vertices = ImGui::GetDrawData()->TotalVtxCount;
    s.display.settings.lyr_size = 72;
    s.display.settings.lyr_ctx = 5;
    s.display.settings.lyr_feather = 80;
    const Stats big = measure(s, true, 1200);
    s.display.settings.lyr_snap = true;
    s.display.settings.lyr_ctx_ink = 2;
    const Stats snap = measure(s, true, 1200);
    s.display.settings.show_inline = true;
    s.display.settings.inline_lines = 5;
    const Stats compact = measure(s, true, 1200);
    report("frame without the band", none);
    report("band, default look (gradient sung, soft edge 30, 2 lines)", band);
    report("band, 72 pt, 5 lines each side, soft edge 80", big);
    report("band, as above with whole words and line-chord colours", snap);
    report("compact layout with chord rows over 5 lines", compact);
    std::printf("vertices: %d in a default band frame, %d in a compact one\n", band_vertices,
                ImGui::GetDrawData()->TotalVtxCount);

    tsup::LyricsServer server(home / "srv");
    server.set_routes(R"({"get": {"delay": 10, "body": "{\"syncedLyrics\": null}"}})");
    tsup::ScopedEnv api("LUMORA_LYRICS_API", server.api());
    tsup::ScopedEnv asr("LUMORA_ASR", "lumora-no-such-recogniser");
    for (const char* route : {"tool", "direct"}) {
        Ticks r = hanging_lookup(home.path(), std::string(route) == "tool" ? LUMORA_CLI_BIN : "");
        std::printf("lyrics tick, %-6s lookup hanging 10 s: %d ticks, longest %.3f ms, %d over 50 ms%s\n", route,
                    r.count, r.max_ms, r.over50, r.asked ? "" : " (no lookup started!)");
    }
    std::printf("service requests seen: %zu\n", server.log_lines().size());
    return 0;
}
