// `songs`: list catalog songs as [[song]] records. The catalog is read as
// views and printed straight from them: a 20,000-song list costs about what
// reading the file once does.
#include <cstdio>

#include "cli/commands.h"
#include "core/state.h"

namespace {

void append_esc(std::string& out, std::string_view v) {
    if (v.find_first_of("\\\"") == std::string_view::npos) {
        out += v;
        return;
    }
    for (char c : v) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
}

void append_song(std::string& out, std::string_view title, std::string_view artist, std::string_view path) {
    out += "[[song]]\ntitle = \"";
    append_esc(out, title);
    out += "\"\nartist = \"";
    append_esc(out, artist);
    out += "\"\npath = \"";
    append_esc(out, path);
    out += "\"\n\n";
}

}  // namespace

int cmd_songs(const CliArgs& args) {
    const std::string text = cli_catalog_text();
    const std::vector<TrackView> catalog = catalog_views(text);
    std::string out;
    out.reserve(catalog.size() * 160);  // untouched pages of it cost nothing
    size_t listed = 0;
    if (args.empty()) {
        for (const TrackView& t : catalog) append_song(out, t.title, t.artist, t.path);
        listed = catalog.size();
    } else {
        for (const CliHit& h : cli_resolve_hits(args, catalog)) {
            if (h.index >= 0) {
                const TrackView& t = catalog[size_t(h.index)];
                append_song(out, t.title, t.artist, t.path);
            } else {
                append_song(out, path_stem(h.path), "", h.path);
            }
            ++listed;
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return listed == 0 ? 1 : 0;
}
