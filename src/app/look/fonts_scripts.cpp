// Titles and lyrics come in many scripts: the glyph ranges every face
// carries (Latin with its extensions, Greek, Cyrillic, kana), a face that
// fills the gaps of a face lacking some of them, a CJK face when one is
// installed, and whether a face can draw a text.
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "app/look/look.h"

namespace {

// Latin-1, general punctuation (the dashes and ellipsis of the interface
// texts), arrows, geometric shapes and the card suits (the heart column).
const ImWchar kGlyphRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2660, 0x2665, 0};

// Arrows, shapes and card suits (the heart column) are missing from some
// sans faces; they are merged in from a face that has them.
const ImWchar kSymbolRanges[] = {0x2190, 0x21FF, 0x25A0, 0x25FF, 0x2660, 0x2665, 0};

// Beyond the interface's Latin-1 and symbols: Latin Extended-A and -B, the
// combining accents, Greek, Cyrillic, Latin Extended Additional (Vietnamese),
// the rest of general punctuation and the currency signs.
const ImWchar kScriptRanges[] = {0x0100, 0x024F, 0x0300, 0x036F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x1E00,
                                 0x1EFF, 0x2000, 0x200F, 0x2028, 0x206F, 0x20A0, 0x20BF, 0};

// CJK punctuation, kana and the full-width forms: few, and in nearly every
// Japanese text. Ideographs are taken only as they are used.
const ImWchar kKanaRanges[] = {0x3000, 0x30FF, 0x31F0, 0x31FF, 0xFF00, 0xFFEF, 0};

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

// Every codepoint of the fixed ranges above, one bit each.
const FontCodepoints& fixed_set() {
    static const FontCodepoints set = [] {
        FontCodepoints f;
        for (const ImWchar* r : {kGlyphRanges, kSymbolRanges, kScriptRanges, kKanaRanges})
            for (; r[0]; r += 2)
                for (unsigned c = r[0]; c <= r[1]; ++c) f.bits[c >> 6] |= uint64_t(1) << (c & 63);
        return f;
    }();
    return set;
}

size_t add_codepoint(FontCodepoints& set, unsigned c) {
    if (c > 0xFFFF || skip_codepoint(c) || fonts_holds(fixed_set(), c) || fonts_holds(set, c)) return 0;
    set.bits[c >> 6] |= uint64_t(1) << (c & 63);
    ++set.count;
    return 1;
}

}  // namespace

const ImWchar* fonts_interface_ranges() { return kGlyphRanges; }
const ImWchar* fonts_symbol_ranges() { return kSymbolRanges; }
const ImWchar* fonts_script_ranges() { return kScriptRanges; }

bool fonts_holds(const FontCodepoints& set, unsigned c) { return c <= 0xFFFF && (set.bits[c >> 6] >> (c & 63)) & 1u; }

size_t fonts_collect(FontCodepoints& set, std::string_view text) {
    size_t added = 0;
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        // Plain ASCII is always in the atlas; most titles are nothing else.
        if ((unsigned char)*s < 0x80) {
            ++s;
            continue;
        }
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, s, end);
        if (n <= 0) break;
        s += n;
        added += add_codepoint(set, c);
    }
    return added;
}

size_t fonts_collect_wide(FontCodepoints& set, const ImWchar* text, size_t n) {
    size_t added = 0;
    for (size_t i = 0; i < n && text[i]; ++i) added += add_codepoint(set, text[i]);
    return added;
}

size_t fonts_merge(FontCodepoints& into, const FontCodepoints& from) {
    size_t added = 0;
    for (size_t w = 0; w < into.bits.size(); ++w) {
        uint64_t fresh = from.bits[w] & ~into.bits[w];
        if (!fresh) continue;
        added += size_t(__builtin_popcountll(fresh));
        into.bits[w] |= fresh;
    }
    into.count += added;
    return added;
}

std::vector<ImWchar> fonts_ranges_of(const FontCodepoints& set) {
    std::vector<ImWchar> out;
    for (unsigned c = 1; c <= 0xFFFF; ++c) {
        if (!fonts_holds(set, c)) continue;
        if (!out.empty() && out.back() == c - 1) out.back() = ImWchar(c);
        else {
            out.push_back(ImWchar(c));
            out.push_back(ImWchar(c));
        }
    }
    out.push_back(0);
    return out;
}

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

const ImWchar* fonts_cjk_ranges() { return kKanaRanges; }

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
