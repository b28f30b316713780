// Finding the faces of the look and building the glyph atlas from them.
// fontconfig answers first; the fixed folders are walked only when it has
// nothing. An atlas is built either into the context's own (at start) or as
// a fresh one on a worker, which touches no ImGui context.
#include "app/look/look.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "core/file_names.h"

namespace fs = std::filesystem;

namespace {

bool font_ext(const fs::path& p) {
    std::string e = path_ext_lower(p.string());
    return e == ".ttf" || e == ".ttc" || e == ".otf";
}

bool is_file(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

// The first sans-looking font file among the first 400 files of a tree.
std::string walk_for_sans(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "";
    int seen = 0;
    auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (++seen > 400) break;
        const fs::path& p = it->path();
        if (font_ext(p) && fonts_looks_sans(p.filename().string())) return p.string();
    }
    return "";
}

const std::string& symbol_face() {
    static const std::string f = fonts_match("sans-serif:charset=2665");
    return f;
}

// Font file bytes read once per build and lent to every face that merges
// them (the CJK file alone is several megabytes, merged into eight faces).
// Without it the atlas reads and owns the files itself.
struct FaceFiles {
    std::map<std::string, std::vector<char>> bytes;
    std::vector<char>* get(const std::string& path) {
        auto it = bytes.find(path);
        if (it != bytes.end()) return it->second.empty() ? nullptr : &it->second;
        std::vector<char>& b = bytes[path];
        std::ifstream in(path, std::ios::binary);
        if (in) b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return b.empty() ? nullptr : &b;
    }
};

ImFont* add_file(ImFontAtlas* atlas, FaceFiles* files, const std::string& path, float px, ImFontConfig& cfg,
                 const ImWchar* ranges) {
    if (!is_file(path)) return nullptr;
    if (!files) return atlas->AddFontFromFileTTF(path.c_str(), px, &cfg, ranges);
    std::vector<char>* b = files->get(path);
    if (!b) return nullptr;
    cfg.FontDataOwnedByAtlas = false;
    return atlas->AddFontFromMemoryTTF(b->data(), int(b->size()), px, &cfg, ranges);
}

// Glyphs merged into the face just added; only the ones it lacks are taken.
void merge_file(ImFontAtlas* atlas, FaceFiles* files, const std::string& path, float px, const ImWchar* ranges,
                int oversample) {
    if (path.empty() || !ranges || !ranges[0]) return;
    ImFontConfig merge;
    merge.MergeMode = true;
    merge.OversampleH = oversample;
    merge.OversampleV = 1;
    add_file(atlas, files, path, px, merge, ranges);
}

// One face with everything it is to carry: Latin-1 and the symbols sampled
// twice across; the common scripts, kana and the characters in use beyond
// them from the face itself, then from the face that covers the scripts,
// then from the CJK face. The added glyphs are sampled once across (large
// lyrics are drawn scaled anyway), which keeps the texture small.
int add_face(ImFontAtlas* atlas, FaceFiles* files, const FontPlan& plan, const std::string& path, float px,
             const ImWchar* in_use) {
    if (path.empty()) return -1;
    ImFontConfig cfg;
    cfg.OversampleH = 2;
    cfg.OversampleV = 1;
    if (!add_file(atlas, files, path, px, cfg, fonts_interface_ranges())) return -1;
    const int index = atlas->Fonts.Size - 1;
    const FontFaces& f = plan.faces;
    if (f.symbol != path) merge_file(atlas, files, f.symbol, px, fonts_symbol_ranges(), 2);
    merge_file(atlas, files, path, px, fonts_script_ranges(), 1);
    merge_file(atlas, files, path, px, in_use, 1);
    if (f.cover != path) {
        merge_file(atlas, files, f.cover, px, fonts_script_ranges(), 1);
        merge_file(atlas, files, f.cover, px, in_use, 1);
    }
    if (f.cjk != path) {
        merge_file(atlas, files, f.cjk, px, fonts_cjk_ranges(), 1);
        merge_file(atlas, files, f.cjk, px, in_use, 1);
    }
    return index;
}

// Linux stand-ins for the original display faces.
const char* face_pattern(const std::string& file) {
    if (file.find("Display") != std::string::npos) return "sans-serif:weight=black";
    if (file.find("Rounded") != std::string::npos) return "sans-serif:weight=heavy";
    if (file.find("NewYork") != std::string::npos) return "serif";
    if (file.find("Menlo") != std::string::npos) return "monospace";
    return "sans-serif:bold";
}

// The first of the fixed places that holds a display face, else what
// fontconfig offers for its Linux stand-in pattern.
std::string display_face(const std::string& file) {
    const char* home = std::getenv("HOME");
    for (std::string p : {"/Library/Fonts/" + file, "/System/Library/Fonts/" + file,
                          std::string(home ? home : ".") + "/Library/Fonts/" + file}) {
        if (is_file(p)) return p;
    }
    return fonts_match(face_pattern(file));
}

// The faces of `plan` added to `atlas`; slot[i] is the index of the i-th face
// of MusicFonts in atlas->Fonts. The characters in use (`in_use`, the ranges
// of plan.in_use, which the atlas reads only when it is built and so must
// outlive that) go to the faces whose slot bit is set in `in_use_faces`.
void add_faces(ImFontAtlas* atlas, FaceFiles* files, const FontPlan& plan, const ImWchar* in_use, unsigned in_use_faces,
               int slot[8]) {
    auto use = [&](int i) { return (in_use_faces >> i) & 1u ? in_use : nullptr; };
    const FontFaces& f = plan.faces;
    slot[0] = add_face(atlas, files, plan, f.sans, 15, use(0));
    slot[1] = add_face(atlas, files, plan, f.sans, 12, use(1));
    slot[2] = add_face(atlas, files, plan, f.sans, 20, use(2));
    slot[3] = add_face(atlas, files, plan, f.bold, 20, use(3));
    if (slot[0] < 0) {
        atlas->AddFontDefault();
        slot[0] = atlas->Fonts.Size - 1;
    }
    if (slot[1] < 0) slot[1] = slot[0];
    if (slot[2] < 0) slot[2] = slot[0];
    if (slot[3] < 0) slot[3] = slot[2];
    const std::string* display[4] = {&f.display, &f.rounded, &f.serif, &f.mono};
    for (int i = 0; i < 4; ++i) {
        slot[4 + i] = add_face(atlas, files, plan, *display[i], 24, use(4 + i));
        if (slot[4 + i] < 0) slot[4 + i] = slot[3];
    }
}

}  // namespace

bool fonts_looks_sans(const std::string& name) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), ::tolower);
    for (const char* k : {"sfns", "helvetica", "inter", "segoeui", "dejavu", "noto sans", "notosans", "liberation",
                          "freesans", "ubuntu", "arial"})
        if (n.find(k) != std::string::npos) return true;
    return false;
}

std::string fonts_match(const std::string& pattern) {
    if (!FcInit()) return "";
    std::string out;
    FcPattern* pat = FcNameParse((const FcChar8*)pattern.c_str());
    if (!pat) return "";
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        std::string f = (const char*)file;
        if (font_ext(f) && is_file(f)) out = f;
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return out;
}

std::string fonts_first_system_sans() {
    if (is_file("/System/Library/Fonts/SFNS.ttf")) return "/System/Library/Fonts/SFNS.ttf";
    std::string f = fonts_match("sans-serif:weight=regular");
    if (!f.empty()) return f;
    for (const char* d : {"/System/Library/Fonts", "/Library/Fonts", "/usr/share/fonts", "/usr/local/share/fonts"}) {
        f = walk_for_sans(d);
        if (!f.empty()) return f;
    }
    return "";
}

std::string fonts_find_bold() {
    const char* home = std::getenv("HOME");
    for (std::string d : {std::string("/Library/Fonts"), std::string(home ? home : ".") + "/Library/Fonts",
                          std::string("/System/Library/Fonts")}) {
        if (is_file(d + "/SF-Pro-Display-Semibold.otf")) return d + "/SF-Pro-Display-Semibold.otf";
    }
    return fonts_match("sans-serif:weight=bold");
}

FontFaces fonts_faces() {
    FontFaces f;
    f.sans = fonts_first_system_sans();
    f.bold = fonts_find_bold();
    f.display = display_face("SF-Pro-Display-Black.otf");
    f.rounded = display_face("SF-Pro-Rounded-Heavy.otf");
    f.serif = display_face("NewYork.ttf");
    f.mono = display_face("Menlo.ttc");
    f.symbol = symbol_face();
    f.cover = fonts_cover_face();
    f.cjk = fonts_cjk_face();
    return f;
}

MusicFonts fonts_of(ImFontAtlas* atlas, const int slot[8]) {
    auto at = [&](int i) { return slot[i] >= 0 && slot[i] < atlas->Fonts.Size ? atlas->Fonts[slot[i]] : nullptr; };
    MusicFonts f;
    f.body = at(0);
    f.small = at(1);
    f.title = at(2);
    f.bold = at(3);
    f.display = at(4);
    f.rounded = at(5);
    f.serif = at(6);
    f.mono = at(7);
    return f;
}

FontAtlasBuild fonts_build_atlas(const FontPlan& plan) {
    const auto t0 = std::chrono::steady_clock::now();
    FontAtlasBuild out;
    // Tried in turn until the texture fits the GPU: everything; the widest
    // texture allowed; the characters in use only on the faces of the song
    // views, the transport and the toasts (body, small, bold).
    const unsigned all = 0xFFu, views = 0x0Bu;
    struct Try {
        unsigned faces;
        bool widest;
    } tries[] = {{all, false}, {all, true}, {views, true}};
    const std::vector<ImWchar> in_use = fonts_ranges_of(plan.in_use);
    FaceFiles files;  // read once for every try: the CJK face alone is megabytes
    for (const Try& t : tries) {
        if (t.widest && plan.max_texture <= 0) break;
        auto* atlas = IM_NEW(ImFontAtlas)();
        atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
        if (t.widest) atlas->TexDesiredWidth = std::min(plan.max_texture, 8192);
        add_faces(atlas, &files, plan, in_use.data(), t.faces, out.slot);
        bool built = atlas->Build();
        // The pixels are made ready for the upload here, not on the main thread.
        unsigned char* px = nullptr;
        if (built) atlas->GetTexDataAsRGBA32(&px, &out.width, &out.height);
        atlas->ClearInputData();
        out.fits =
            built && px && (plan.max_texture <= 0 || (out.width <= plan.max_texture && out.height <= plan.max_texture));
        if (out.fits) {
            out.atlas = atlas;
            out.all_faces = t.faces == all;
            break;
        }
        IM_DELETE(atlas);
    }
    out.build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return out;
}

MusicFonts load_music_fonts(const FontCodepoints* in_use) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    auto glyphs = std::make_shared<FontGlyphs>();
    glyphs->live.faces = fonts_faces();
    if (in_use) glyphs->live.in_use = *in_use;
    glyphs->seen = glyphs->live.in_use;
    glyphs->start_ranges = fonts_ranges_of(glyphs->live.in_use);
    int slot[8];
    add_faces(atlas, nullptr, glyphs->live, glyphs->start_ranges.data(), 0xFFu, slot);
    MusicFonts f = fonts_of(atlas, slot);
    std::copy(slot, slot + 8, glyphs->slot);
    f.glyphs = glyphs;
    ImGui::GetIO().FontDefault = f.body;
    return f;
}

void fonts_free_build_data() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas->TexID == ImTextureID{}) return;
    // An atlas built on a worker comes without its input (cleared there).
    if (atlas->TexPixelsAlpha8 || atlas->TexPixelsRGBA32) atlas->ClearTexData();
    if (!atlas->ConfigData.empty()) atlas->ClearInputData();
}
