// The faces, as the player loads them from the fonts installed here (the
// setup installs DejaVu, Noto and a Japanese face): every face draws Greek,
// Cyrillic and extended Latin, and ideographs in use get glyphs from a CJK
// face when one is installed, or else a clear note.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/look/look.h"
#include "app/lyrics_views/lyrics_views.h"

namespace {

const std::string kIdeographLine = "\xe4\xbd\xa0\xe5\xa5\xbd \xe3\x81\x82";  // 你好 あ

struct RealFonts : ::testing::Test {
    ImGuiContext* ctx = nullptr;
    MusicFonts f;
    void SetUp() override {
        ctx = ImGui::CreateContext();
        FontCodepoints in_use;
        fonts_collect(in_use, kIdeographLine);
        f = load_music_fonts(&in_use);
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    }
    void TearDown() override { ImGui::DestroyContext(ctx); }
};

TEST_F(RealFonts, EveryLyricFaceDrawsGreekCyrillicAndExtendedLatin) {
    ASSERT_FALSE(fonts_cover_face().empty()) << "no face with Cyrillic and Greek: is fonts-dejavu-core installed?";
    const char* lines[] = {"Привет, мир! Жизнь прекрасна", "Ελληνικά: Ωμέγα", "Łódź, Šťastný, Őrző, Ơn",
                           "Café — “quoted” … €5"};
    struct Face {
        const char* name;
        ImFont* font;
    } faces[] = {{"body", f.body},       {"title", f.title}, {"bold", f.bold}, {"display", f.display},
                 {"rounded", f.rounded}, {"serif", f.serif}, {"mono", f.mono}, {"small", f.small}};
    for (const Face& face : faces) {
        ASSERT_NE(face.font, nullptr) << face.name;
        for (const char* line : lines) EXPECT_TRUE(fonts_can_draw(face.font, line)) << face.name << ": " << line;
    }
    // The fallback '?' is not what a Cyrillic letter gets.
    const ImFontGlyph* zhe = f.bold->FindGlyphNoFallback(0x0416);
    ASSERT_NE(zhe, nullptr);
    EXPECT_NE(zhe, f.bold->FindGlyphNoFallback('?'));
}

TEST_F(RealFonts, IdeographsNeedTheCjkFaceOrSaySo) {
    AppState s;
    s.fonts = f;
    const std::string& line = kIdeographLine;
    if (fonts_cjk_face().empty()) {
        EXPECT_FALSE(fonts_can_draw(lyric_face_for(s, line), line));
    } else {
        // Any typeface choice falls back to the face that carries them.
        for (int i = 0; i <= 4; ++i) {
            s.display.settings.lyr_font = i;
            EXPECT_TRUE(fonts_can_draw(lyric_face_for(s, line), line)) << i;
        }
    }
    // Latin lines keep the chosen face.
    s.display.settings.lyr_font = 3;
    EXPECT_EQ(lyric_face_for(s, "Plain words"), f.serif);
    // Blanks, zero-width marks and what no face could hold never count as missing.
    EXPECT_TRUE(fonts_can_draw(f.bold, "a\tb\xe2\x80\x8b c \xf0\x9f\x8e\xb5"));
}

}  // namespace
