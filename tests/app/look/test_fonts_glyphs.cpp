// The characters in use and the atlas rebuilt for them: what a text adds to
// the set, an atlas built on a worker from the installed faces, and songs,
// lyrics or typed text in new scripts made drawable in a running state
// without a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/app_state.h"
#include "app/look/look.h"

namespace {

TEST(FontsCollect, WhatATextAddsToTheSet) {
    struct Case {
        const char* name;
        std::string text;
        size_t added;
        std::vector<unsigned> held;  // codepoints the set holds afterwards
    } cases[] = {
        {"plain Latin", "Hello, Caf\xc3\xa9 Zo\xc3\xab", 0, {}},
        {"Greek is always carried", "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1", 0, {}},     // Ωμέγα
        {"Cyrillic is always carried", "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c", 0, {}},  // Жизнь
        {"kana are always carried", "\xe3\x81\x82\xe3\x82\xab", 0, {}},                     // あカ
        {"ideographs are taken as used",
         "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c\xe6\x9d\xb1",
         3,
         {0x6771, 0x4EAC, 0x591C}},                                                           // 東京の夜東
        {"Hebrew", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4, {0x05E9, 0x05DC, 0x05D5, 0x05DD}},  // שלום
        {"emoji beyond 16 bits draw nothing", "\xf0\x9f\x8e\xb5 song \xf0\x9f\x98\x80", 0, {}},
        {"a combining accent is carried", "e\xcc\x81", 0, {}},
        {"zero-width marks and controls", "a\xe2\x80\x8b\tb\xef\xbb\xbf", 0, {}},
        {"invalid bytes", "\xff\xfe abc \xc0\x80 \xed\xa0\x80", 0, {}},
        {"a sequence cut at the end", "\xe6\x9d", 0, {}},
        {"a valid character after invalid bytes", "\xff\xe4\xb8\x80", 1, {0x4E00}},
    };
    for (const Case& c : cases) {
        FontCodepoints set;
        EXPECT_EQ(fonts_collect(set, c.text), c.added) << c.name;
        EXPECT_EQ(set.count, c.added) << c.name;
        for (unsigned cp : c.held) EXPECT_TRUE(fonts_holds(set, cp)) << c.name << " " << std::hex << cp;
        // The same text again adds nothing.
        EXPECT_EQ(fonts_collect(set, c.text), 0u) << c.name;
    }
}

TEST(FontsCollect, RangesAndMergesOfASet) {
    FontCodepoints a, b;
    fonts_collect(a, "\xe4\xb8\x80\xe4\xb8\x81\xe4\xb8\x83");  // 一丁七: U+4E00, 4E01, 4E03
    EXPECT_EQ(fonts_ranges_of(a), (std::vector<ImWchar>{0x4E00, 0x4E01, 0x4E03, 0x4E03, 0}));
    EXPECT_EQ(fonts_ranges_of(b), std::vector<ImWchar>{0});
    const ImWchar typed[] = {0x4E03, 0x4E09, 0x3042, 0};  // 七三あ
    EXPECT_EQ(fonts_collect_wide(b, typed, 3), 2u);
    EXPECT_EQ(fonts_merge(a, b), 1u);
    EXPECT_EQ(a.count, 4u);
    EXPECT_TRUE(fonts_holds(a, 0x4E09));
}

// A Japanese face is needed for the ideographs; the setup installs one.
bool have_cjk() { return !fonts_cjk_face().empty(); }

const char* kJapanese = "\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xae\xe5\xa4\x9c";  // 東京の夜
const char* kGreek = "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1";             // Ωμέγα
const char* kCyrillic = "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c";          // Жизнь

TEST(FontsBuild, AnAtlasForTheCharactersInUseOnEveryFace) {
    if (!have_cjk()) GTEST_SKIP() << "fontconfig has no face with Japanese (fc-list :lang=ja): run scripts/setup.sh";
    FontPlan plan;
    plan.faces = fonts_faces();
    fonts_collect(plan.in_use, kJapanese);
    plan.max_texture = 16384;
    FontAtlasBuild b = fonts_build_atlas(plan);
    ASSERT_NE(b.atlas, nullptr);
    EXPECT_TRUE(b.all_faces);
    MusicFonts f = fonts_of(b.atlas, b.slot);
    for (ImFont* face : {f.body, f.small, f.title, f.bold, f.display, f.rounded, f.serif, f.mono})
        for (const char* text : {kJapanese, kGreek, kCyrillic}) EXPECT_TRUE(fonts_can_draw(face, text)) << text;
    // Ideographs not in use stay out of the texture.
    EXPECT_FALSE(fonts_can_draw(f.body, "\xe6\xb5\xb7"));  // 海
    IM_DELETE(b.atlas);
}

TEST(FontsBuild, ATextureTooLargeForTheGpuFallsBackOrIsRefused) {
    if (!have_cjk()) GTEST_SKIP() << "fontconfig has no face with Japanese (fc-list :lang=ja): run scripts/setup.sh";
    FontPlan plan;
    plan.faces = fonts_faces();
    // 6,000 ideographs on eight faces are far beyond a 2048 texture.
    for (unsigned c = 0x4E00; c < 0x4E00 + 6000; ++c) {
        ImWchar w = ImWchar(c);
        fonts_collect_wide(plan.in_use, &w, 1);
    }
    plan.max_texture = 2048;
    FontAtlasBuild b = fonts_build_atlas(plan);
    if (b.atlas) {
        EXPECT_LE(b.width, 2048);
        EXPECT_LE(b.height, 2048);
        EXPECT_FALSE(b.all_faces);
        IM_DELETE(b.atlas);
    } else {
        EXPECT_FALSE(b.fits);
    }
    // A small set fits the same limit on every face.
    FontPlan small = plan;
    small.in_use = FontCodepoints();
    fonts_collect(small.in_use, kJapanese);
    FontAtlasBuild s = fonts_build_atlas(small);
    ASSERT_NE(s.atlas, nullptr);
    EXPECT_TRUE(s.all_faces);
    EXPECT_LE(s.height, 2048);
    IM_DELETE(s.atlas);
}

Track song(const std::string& path, const std::string& title, const std::string& artist) {
    Track t;
    t.path = path;
    t.title = title;
    t.artist = artist;
    t.album = "Album";
    return t;
}

// A running state: the atlas of the start-up build in the ImGui context.
struct LiveFonts : ::testing::Test {
    ImGuiContext* ctx = nullptr;
    AppState s;
    double now = 100.0;
    void SetUp() override {
        ctx = ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        s.fonts = load_music_fonts();
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
        s.library.tracks.push_back(song("/m/a.mp3", "Plain", "Band"));
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }
    void tick() {
        now += 1.0;
        fonts_glyphs_tick(s, now);
    }
    // Ticks until a build is ready and swaps it in as the loop does.
    bool swap_in() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        FontAtlasBuild b;
        while (!fonts_build_ready(s, b)) {
            if (!fonts_building(s) || std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ImFontAtlas* old = fonts_adopt(s, b);
        IM_DELETE(old);
        return true;
    }
    // One frame drawn with the atlas in use.
    void frame(const std::string& text) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::PushFont(s.fonts.small);
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopFont();
        ImGui::Render();
    }
};

TEST_F(LiveFonts, NewTitlesLyricsOrTypedTextBecomeDrawableWithoutARestart) {
    if (!have_cjk()) GTEST_SKIP() << "fontconfig has no face with Japanese (fc-list :lang=ja): run scripts/setup.sh";
    tick();
    EXPECT_FALSE(fonts_building(s)) << "nothing new: no build";
    EXPECT_TRUE(fonts_can_draw(s.fonts.body, std::string(kGreek) + kCyrillic));

    struct Source {
        const char* name;
        std::string text;  // ideographs the atlas lacks so far
        std::function<void(AppState&, const std::string&)> put;
    } sources[] = {
        {"an import", std::string(kJapanese) + " " + kGreek,
         [](AppState& st, const std::string& t) {
             st.library.tracks.push_back(song("/m/j.mp3", t, "\xe6\xad\x8c\xe6\x89\x8b"));  // 歌手
         }},
        {"a lyric loaded", "\xe6\x98\x9f\xe7\xa9\xba",  // 星空
         [](AppState& st, const std::string& t) {
             st.lyrics.lines = {LrcLine{1.0f, t}};
         }},
        {"the search field", "\xe9\x9b\xa8",  // 雨
         [](AppState& st, const std::string& t) {
             std::snprintf(st.views.search, sizeof st.views.search, "%s", t.c_str());
         }},
    };
    int builds = 0;
    for (const Source& src : sources) {
        EXPECT_FALSE(fonts_can_draw(s.fonts.body, src.text)) << src.name << ": the fault this guards against";
        src.put(s, src.text);
        tick();
        ASSERT_TRUE(fonts_building(s)) << src.name;
        ASSERT_TRUE(swap_in()) << src.name;
        EXPECT_EQ(s.fonts.glyphs->builds, ++builds);
        EXPECT_EQ(ImGui::GetIO().Fonts, s.fonts.body->ContainerAtlas);
        for (ImFont* face : {s.fonts.body, s.fonts.small, s.fonts.title, s.fonts.bold, s.fonts.display, s.fonts.rounded,
                             s.fonts.serif, s.fonts.mono})
            EXPECT_TRUE(fonts_can_draw(face, src.text)) << src.name;
        frame(src.text);
    }
    // What came before stays drawable after later builds.
    EXPECT_TRUE(fonts_can_draw(s.fonts.body, s.library.tracks.back().artist));
    tick();
    EXPECT_FALSE(fonts_building(s)) << "nothing new since: no build";
}

}  // namespace
