// The characters the player has to show, and the atlas rebuilt for them.
// The catalog is read when it changes (an import, the first scan), the
// lyrics when another song's are loaded, typed text every turn (it is
// short). New characters start one build at a time on a worker; the loop
// swaps the finished atlas in between frames, so no frame waits for it.
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <thread>

#include "app/app_state.h"
#include "app/look/look.h"

struct FontJob {
    FontPlan plan;
    FontAtlasBuild result;
    std::atomic<bool> done{false};
    ~FontJob() {
        // A build nobody took (the player quit meanwhile, or it was refused).
        if (result.atlas) IM_DELETE(result.atlas);
    }
};

namespace {

// A scan adding songs changes the catalog every frame; it is reread at most
// this often (a full read of 20,000 songs takes a few milliseconds).
constexpr double kCatalogEverySec = 0.25;

void collect_catalog(FontGlyphs& g, const Library& lib) {
    for (const Track& t : lib.tracks) {
        fonts_collect(g.seen, t.title);
        fonts_collect(g.seen, t.artist);
        fonts_collect(g.seen, t.album);
        fonts_collect(g.seen, t.genre);
    }
    for (const Playlist& p : lib.playlists) fonts_collect(g.seen, p.name);
}

// The text field being edited, as ImGui holds it while it has the keys.
void collect_typing(FontGlyphs& g) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (!ctx) return;
    const ImGuiInputTextState& in = ctx->InputTextState;
    if (ctx->ActiveId == 0 || in.ID != ctx->ActiveId) return;
    fonts_collect_wide(g.seen, in.TextW.Data, size_t(in.TextW.Size));
}

void start_build(FontGlyphs& g) {
    auto job = std::make_shared<FontJob>();
    job->plan = g.live;
    job->plan.in_use = g.seen;
    g.job = job;
    std::function<void()> wake = g.wake;
    std::thread([job, wake] {
        job->result = fonts_build_atlas(job->plan);
        job->done.store(true, std::memory_order_release);
        if (wake) wake();
    }).detach();
}

}  // namespace

void fonts_glyphs_tick(AppState& s, double now) {
    FontGlyphs* g = s.fonts.glyphs.get();
    if (!g) return;
    const Library& lib = s.library;
    const bool catalog_changed =
        lib.tracks.data() != g->tracks_at || lib.tracks.size() != g->tracks_n || lib.playlists.size() != g->playlists_n;
    if (catalog_changed && now >= g->catalog_next) {
        collect_catalog(*g, lib);
        g->tracks_at = lib.tracks.data();
        g->tracks_n = lib.tracks.size();
        g->playlists_n = lib.playlists.size();
        g->catalog_next = now + kCatalogEverySec;
    }
    if (s.lyrics.lines.data() != g->lyrics_at || s.lyrics.lines.size() != g->lyrics_n) {
        for (const LrcLine& l : s.lyrics.lines) fonts_collect(g->seen, l.text);
        g->lyrics_at = s.lyrics.lines.data();
        g->lyrics_n = s.lyrics.lines.size();
    }
    fonts_collect(g->seen, std::string_view(s.views.search, strnlen(s.views.search, sizeof s.views.search)));
    collect_typing(*g);
    if (g->job || g->seen.count == g->live.in_use.count || g->seen.count == g->refused) return;
    start_build(*g);
}

bool fonts_building(const AppState& s) { return s.fonts.glyphs && s.fonts.glyphs->job; }

bool fonts_build_ready(AppState& s, FontAtlasBuild& out) {
    FontGlyphs* g = s.fonts.glyphs.get();
    if (!g || !g->job || !g->job->done.load(std::memory_order_acquire)) return false;
    std::shared_ptr<FontJob> job = std::move(g->job);
    g->last_build_ms = job->result.build_ms;
    if (!job->result.atlas) {
        // Too large for the GPU even in its smallest form: the atlas in use
        // stays, and no build is tried again until more characters come.
        g->refused = job->plan.in_use.count;
        return false;
    }
    out = job->result;
    job->result.atlas = nullptr;
    g->live.in_use = job->plan.in_use;
    return true;
}

ImFontAtlas* fonts_adopt(AppState& s, FontAtlasBuild& build) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* old = io.Fonts;
    io.Fonts = build.atlas;
    build.atlas = nullptr;
    std::shared_ptr<FontGlyphs> glyphs = s.fonts.glyphs;
    s.fonts = fonts_of(io.Fonts, build.slot);
    s.fonts.glyphs = glyphs;
    std::copy(build.slot, build.slot + 8, glyphs->slot);
    glyphs->builds += 1;
    io.FontDefault = s.fonts.body;
    old->Locked = false;
    return old;
}
