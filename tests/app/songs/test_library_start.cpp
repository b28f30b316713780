// The real player under Xvfb on generated libraries: a mixed library of all
// eight types (tags, covers, damaged files) scanned with the right tags and
// lengths; a large first scan that draws at once, fills the table and keeps
// what it found when closed half-way; and a later start that decodes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "core/duration.h"
#include "core/library.h"
#include "core/length_cache.h"
#include "support/app_support.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

struct PlayerRun {
    int status = -1;
    std::string err;
};

PlayerRun run_player(const std::string& home, const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env = {
        {"HOME", home},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home + "/no-bus"},
        {"LUMORA_TRACE", "1"},
    };
    for (const auto& [k, v] : extra) env[k] = v;
    tsup::Background app({"xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", LUMORA_APP_BIN}, env, {}, home + "/app");
    PlayerRun r;
    r.status = app.wait(240);
    r.err = app.err();
    return r;
}

Library saved_catalog(const std::string& home) {
    Library lib;
    lib.load_catalog_text(tsup::read_file(home + "/.lumoramusic/library.toml"));
    return lib;
}

// A number the trace printed after `label` ("first frame 312.5 ms" -> 312.5); -1 when absent.
double trace_value(const std::string& err, const std::string& label) {
    size_t at = err.find("trace: " + label + " ");
    if (at == std::string::npos) return -1;
    return std::strtod(err.c_str() + at + 8 + label.size(), nullptr);
}

// Title, artist and album as ffprobe reads them (format tags, then stream tags).
std::map<std::string, std::string> probe_tags(const std::string& path) {
    tsup::RunResult r = tsup::run({"ffprobe", "-v", "error", "-show_entries",
                                   "format_tags=title,artist,album:stream_tags=title,artist,album", "-of",
                                   "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> tags;
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t nl = r.out.find('\n', pos);
        std::string line = r.out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? r.out.size() : nl + 1;
        if (line.rfind("TAG:", 0) != 0) continue;
        size_t eq = line.find('=');
        std::string key = line.substr(4, eq - 4);
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!tags.count(key)) tags[key] = line.substr(eq + 1);
    }
    return tags;
}

uint32_t decoded_seconds(const std::string& path) {
    DurationFrames d;
    if (!duration_frames_decoded(path, d) || d.rate <= 0) return 0;
    return uint32_t((d.frames + d.rate / 2) / d.rate);
}

// Version 2.2 ID3 tag with the frames older iTunes libraries carry.
std::string id3v22(const std::vector<std::pair<std::string, std::string>>& frames) {
    std::string body;
    for (const auto& [id, text] : frames) {
        std::string payload = std::string(1, '\0') + text;
        size_t n = payload.size();
        body += id + char(n >> 16) + char(n >> 8) + char(n) + payload;
    }
    size_t n = body.size();
    std::string size{char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return std::string("ID3\x02\0\0", 6) + size + body;
}

// All eight types with tags, two with cover pictures, old-style ID3 tags and
// a few damaged files. Lengths keep clear of the half second, where a codec
// frame of padding could tip the rounding.
std::vector<std::string> make_mixed(const std::string& music) {
    std::vector<std::string> files;
    std::string cover = music + "/cover-src.png";
    fs::create_directories(music);
    tsup::RunResult png = tsup::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "color=c=red:s=32x32", "-frames:v", "1", cover});
    EXPECT_EQ(png.status, 0) << png.err;
    const char* types[] = {"mp3", "flac", "m4a", "wav", "ogg", "aac", "wma", "opus"};
    int n = 0;
    for (const char* ext : types) {
        for (int k = 0; k < 2; ++k, ++n) {
            std::string title = std::string("Song ") + ext + " " + std::to_string(k + 1);
            std::string path = music + "/" + ext + "/" + std::to_string(k + 1) + " song." + ext;
            std::vector<std::string> opts = {
                "-metadata", "title=" + title, "-metadata", std::string("artist=Band ") + ext,
                "-metadata", "album=Mixed",    "-metadata", "track=" + std::to_string(k + 1)};
            bool with_cover = k == 0 && (std::string(ext) == "mp3" || std::string(ext) == "m4a");
            if (with_cover) {
                std::vector<std::string> c = {"-i",   cover,  "-map",           "0:a",         "-map", "1:v",
                                              "-c:v", "copy", "-disposition:v", "attached_pic"};
                opts.insert(opts.begin(), c.begin(), c.end());
            }
            tsup::make_tone(path, 2.2 + 1.5 * (n % 5), 330 + 20 * n, opts);
            files.push_back(path);
        }
    }
    // An iTunes-era MP3 with an ID3v2.2 tag, and one with only an ID3v1 tag.
    std::string raw = music + "/raw.mp3";
    tsup::make_tone(raw, 3.2, 500, {"-id3v2_version", "0", "-write_xing", "0"});
    std::string audio = tsup::read_file(raw);
    fs::remove(raw);
    tsup::write_file(music + "/old/v22.mp3",
                     id3v22({{"TT2", "Old Title"}, {"TP1", "Old Band"}, {"TAL", "Old Album"}, {"TRK", "3"}}) + audio);
    tsup::write_file(music + "/old/v1.mp3", audio + tsup::id3v1_tag("V1 Title", "V1 Band", "V1 Album", "1999"));
    files.push_back(music + "/old/v22.mp3");
    files.push_back(music + "/old/v1.mp3");
    // Damaged: a cut MP3, text named M4A, an empty Ogg, noise named WMA.
    std::string mp3 = tsup::read_file(files[0]);
    tsup::write_file(music + "/bad/cut.mp3", mp3.substr(0, mp3.size() * 3 / 5));
    tsup::write_file(music + "/bad/text.m4a", "not a song at all\n");
    tsup::write_file(music + "/bad/empty.ogg", "");
    std::string noise(20000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3);
    tsup::write_file(music + "/bad/noise.wma", noise);
    for (const char* b : {"cut.mp3", "text.m4a", "empty.ogg", "noise.wma"}) files.push_back(music + "/bad/" + b);
    fs::remove(cover);
    return files;
}

TEST(LibraryStart, MixedLibraryIsScannedWithFfprobesTagsAndDecodedLengthsAndLaterStartsDecodeNothing) {
    tsup::TempDir home;
    std::vector<std::string> files = make_mixed(home / "Music");
    PlayerRun first = run_player(home.path(), {{"LUMORA_QUIT_WHEN_LOADED", "1"}});
    ASSERT_EQ(first.status, 0) << first.err;
    Library lib = saved_catalog(home.path());
    ASSERT_EQ(lib.tracks.size(), files.size()) << first.err;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        int i = lib.find_path(f);
        ASSERT_GE(i, 0);
        const Track& t = lib.tracks[size_t(i)];
        EXPECT_EQ(t.duration, decoded_seconds(f));
        std::map<std::string, std::string> tags = probe_tags(f);
        EXPECT_EQ(t.title, tags.count("title") ? tags["title"] : path_stem(f));
        EXPECT_EQ(t.artist, tags["artist"]);
        EXPECT_EQ(t.album, tags["album"]);
    }
    // Lengths come from the containers: only the damaged files were decoded.
    EXPECT_EQ(trace_value(first.err, "song lengths measured"), double(files.size())) << first.err;
    size_t decoded_at = first.err.find(", decoded ", first.err.find("trace: song lengths measured"));
    ASSERT_NE(decoded_at, std::string::npos) << first.err;
    EXPECT_LE(std::strtod(first.err.c_str() + decoded_at + 10, nullptr), 4.0) << first.err;
    EXPECT_EQ(length_cache_load(home / ".lumoramusic/lengths.toml").files.size(), files.size());

    // A later start on the unchanged library measures and decodes nothing.
    PlayerRun second = run_player(home.path(), {{"LUMORA_QUIT_WHEN_LOADED", "1"}});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("trace: song lengths measured 0, decoded 0"), std::string::npos) << second.err;
    EXPECT_EQ(saved_catalog(home.path()).tracks.size(), files.size());
}

TEST(LibraryStart, LargeFirstScanDrawsAtOnceFillsTheTableAndKeepsWhatItFoundWhenClosedHalfWay) {
    tsup::TempDir home;
    std::string music = home / "Music";
    std::string one = home / "one.mp3";
    tsup::make_tone(one, 20.0, 440, {"-metadata", "artist=Many", "-metadata", "album=Copies"});
    // A large library: hard links to one file, in folders of 100.
    const int kSongs = 20000;
    for (int i = 0; i < kSongs; ++i) {
        std::string dir = music + "/d" + std::to_string(i / 100);
        if (i % 100 == 0) fs::create_directories(dir);
        ASSERT_EQ(::link(one.c_str(), (dir + "/s" + std::to_string(i) + ".mp3").c_str()), 0);
    }
    std::string shot = home / "shot.png";
    // Closed while scanning, once the table shows 2,000 songs.
    // Each file is made to take 0.5 ms longer, so that however slow the
    // frames of a crowded test machine, the scan is still running at 2,000.
    PlayerRun early = run_player(
        home.path(),
        {{"LUMORA_QUIT_AFTER_SONGS", "2000"}, {"LUMORA_SCREENSHOT", shot}, {"LUMORA_TEST_SCAN_PACE_US", "500"}});
    ASSERT_EQ(early.status, 0) << early.err;
    // The first frame comes before any scanning: the work the player does
    // until it is shown (its process CPU, which a crowded test machine does
    // not inflate as it does the wall time) stays far under a second.
    double first_frame = trace_value(early.err, "first frame");
    ASSERT_GT(first_frame, 0) << early.err;
    size_t cpu_at = early.err.find("process CPU ", early.err.find("trace: first frame"));
    ASSERT_NE(cpu_at, std::string::npos) << early.err;
    EXPECT_LT(std::strtod(early.err.c_str() + cpu_at + 12, nullptr), 1000.0) << early.err;
    EXPECT_LT(first_frame, 5000.0) << early.err;
    size_t kept = saved_catalog(home.path()).tracks.size();
    EXPECT_GE(kept, 2000u) << "songs found before the close are kept";
    EXPECT_LT(kept, size_t(kSongs)) << "the scan was expected to be still running";
    EXPECT_EQ(length_cache_load(home / ".lumoramusic/lengths.toml").scan_pending, music);
    // The table showed songs while scanning: many lines of text in the content column.
    tsup::RgbImage img = tsup::read_png(shot);
    ASSERT_GT(img.w, 0);
    int dark_rows = 0;
    for (int y = 80; y < img.h * 7 / 10; ++y) {
        for (int x = 220; x < 1000; ++x) {
            const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
            if (p[0] < 110 && p[1] < 110 && p[2] < 110) {
                ++dark_rows;
                break;
            }
        }
    }
    EXPECT_GT(dark_rows, 100) << "few rows of text: the table did not fill";

    // The next start finds the rest, and the one after measures nothing.
    PlayerRun rest = run_player(home.path(), {{"LUMORA_QUIT_WHEN_LOADED", "1"}});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(saved_catalog(home.path()).tracks.size(), size_t(kSongs));
    EXPECT_TRUE(length_cache_load(home / ".lumoramusic/lengths.toml").scan_pending.empty());
    PlayerRun later = run_player(home.path(), {{"LUMORA_QUIT_WHEN_LOADED", "1"}});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_NE(later.err.find("trace: song lengths measured 0, decoded 0"), std::string::npos) << later.err;
}

}  // namespace
