// Lyrics come in many scripts: the glyph ranges of the lyric faces (Latin
// with its extensions, Greek, Cyrillic), a face that fills the gaps of a
// face lacking some of them, a CJK face when one is installed, and whether a
// face can draw a text.
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>

#include "app/look/look.h"

namespace {

// Beyond the interface's Latin-1 and symbols: Latin Extended-A and -B,
// Greek, Cyrillic, the rest of general punctuation and the currency signs.
const ImWchar kScriptRanges[] = {0x0100, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000,
                                 0x200F, 0x2028, 0x206F, 0x20A0, 0x20BF, 0};

// The face fontconfig matches for `pattern`, only when it has every one of
// `cps` (fontconfig always answers with something, often a face without them).
std::string match_covering(const char* pattern, std::initializer_list<FcChar32> cps) {
    if (!FcInit()) return "";
    FcPattern* pat = FcNameParse((const FcChar8*)pattern);
    if (!pat) return "";
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    std::string out;
    FcCharSet* cs = nullptr;
    FcChar8* file = nullptr;
    if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        bool all = true;
        for (FcChar32 c : cps) all = all && FcCharSetHasChar(cs, c);
        if (all) out = (const char*)file;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return out;
}

bool skip_codepoint(unsigned c) {
    // Blanks, controls, zero-width marks and variation selectors draw nothing.
    // U+FFFD also stands for everything beyond the 16-bit range ImGui keeps
    // (emoji), which no face here could draw.
    return c < 0x20 || c == 0xFFFD || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

}  // namespace

const ImWchar* fonts_script_ranges() { return kScriptRanges; }

const std::string& fonts_cover_face() {
    // Ж, Ω, ő and ơ: one of each range beyond Latin-1.
    static const std::string f = match_covering("sans-serif:charset=416 3a9 151 1a1", {0x416, 0x3A9, 0x151, 0x1A1});
    return f;
}

const std::string& fonts_cjk_face() {
    // A face with ideographs and kana (一 and あ).
    static const std::string f = [] {
        for (const char* p :
             {"sans-serif:lang=ja", "sans-serif:lang=zh-cn", "sans-serif:lang=zh-tw", "sans-serif:lang=ko"}) {
            std::string m = match_covering(p, {0x4E00, 0x3042});
            if (!m.empty()) return m;
        }
        return std::string();
    }();
    return f;
}

const ImWchar* fonts_cjk_ranges() {
    // Kana and the common ideographs of Japanese and simplified Chinese (about
    // 4,000 glyphs): the full set of 21,000 would not fit a texture.
    static const ImVector<ImWchar> ranges = [] {
        ImFontGlyphRangesBuilder b;
        ImFontAtlas tables;  // only for its static range tables
        b.AddRanges(tables.GetGlyphRangesJapanese());
        b.AddRanges(tables.GetGlyphRangesChineseSimplifiedCommon());
        ImVector<ImWchar> out;
        b.BuildRanges(&out);
        return out;
    }();
    return ranges.Data;
}

bool fonts_can_draw(ImFont* font, const std::string& text) {
    if (!font) return false;
    const char* s = text.c_str();
    const char* end = s + text.size();
    while (s < end) {
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, s, end);
        if (n <= 0) break;
        s += n;
        if (!skip_codepoint(c) && !font->FindGlyphNoFallback((ImWchar)c)) return false;
    }
    return true;
}
