// Titles in Greek, Cyrillic and Japanese as the real player draws them in
// its song table on a private desktop. Each title has a twin row that is
// the same in every column but whose title is as many "?" as it has
// letters: a face without the letters draws its fallback "?" there, and the
// two rows come out alike to the pixel. Drawn right, no two rows are alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/look/look.h"
#include "core/library.h"
#include "support/desktop_support.h"
#include "support/standin_support.h"
#include "support/wait.h"

namespace {

using tsup::wait_for;

// Rows of the song table: 42 pixels apart, the first one centred here.
int row_y(int row) { return 77 + 42 * row; }
// The table from the sidebar's edge to the window's.
constexpr int kTableX0 = 240, kTableX1 = 1350;

const char* kGreek = "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1";     // Ωμέγα
const char* kCyrillic = "\xd0\x96\xd0\xb8\xd0\xb7\xd0\xbd\xd1\x8c";  // Жизнь
// Ideographs only: kana are always in the atlas, ideographs only once in use.
const char* kJapanese = "\xe6\x9d\xb1\xe4\xba\xac\xe5\xa4\x9c\xe7\xa9\xba";  // 東京夜空

// A row as ink: how much darker than the row's own background each pixel
// is (rows alternate in background, and the edges of letters take it in).
std::vector<int> row_ink(const tsup::RgbImage& img, int row) {
    std::vector<int> ink;
    const int y0 = row_y(row) - 16, y1 = row_y(row) + 16;
    if (img.w < kTableX1 || img.h < y1) return ink;
    auto lum = [&](int x, int y) {
        const unsigned char* p = &img.px[(size_t(y) * size_t(img.w) + size_t(x)) * 3];
        return (p[0] + p[1] + p[2]) / 3;
    };
    const int bg = lum(kTableX1 - 2, row_y(row));
    for (int y = y0; y < y1; ++y)
        for (int x = kTableX0; x < kTableX1; ++x) ink.push_back(std::max(0, bg - lum(x, y)));
    return ink;
}

// Two rows drawn alike: the same letters in the same places (a pixel or two
// of a letter's edge may differ with the background).
bool alike(const std::vector<int>& a, const std::vector<int>& b) {
    int inked = 0, differ = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        inked += a[i] > 60;
        differ += (a[i] > 60) != (b[i] > 60) && std::abs(a[i] - b[i]) > 30;
    }
    return differ <= std::max(4, inked / 100);
}

// What is wrong with the first `rows` rows: one without text, or two alike.
std::string table_fault(const tsup::RgbImage& img, int rows) {
    std::vector<std::vector<int>> ink;
    for (int r = 0; r < rows; ++r) {
        ink.push_back(row_ink(img, r));
        if (std::count_if(ink.back().begin(), ink.back().end(), [](int v) { return v > 60; }) < 40)
            return "row " + std::to_string(r) + " is empty";
    }
    std::ostringstream out;
    for (int a = 0; a < rows; ++a)
        for (int b = a + 1; b < rows; ++b)
            if (alike(ink[size_t(a)], ink[size_t(b)])) out << " rows " << a << " and " << b << " are drawn alike;";
    return out.str();
}

std::string marks(const std::string& text) {
    size_t letters = 0;
    for (unsigned char c : text) letters += (c & 0xC0) != 0x80;
    return std::string(letters, '?');
}

struct FontsE2e : ::testing::Test {
    tsup::TempDir home;
    tsup::DesktopSession desk{home / "desk"};
    std::string music = home / "Music";

    void SetUp() override {
        ASSERT_TRUE(desk.ready()) << "no Xvfb or dbus-daemon";
        if (fonts_cjk_face().empty())
            GTEST_SKIP() << "fontconfig has no face with Japanese (fc-list :lang=ja): run scripts/setup.sh";
    }
    std::string song(const std::string& name) {
        std::string path = music + "/" + name + ".wav";
        tsup::write_wav_const(path, 8000, 8000, 0.1);
        return path;
    }
    Track track(const std::string& file, const std::string& title, const std::string& artist) {
        Track t;
        t.path = song(file);
        t.title = title;
        t.artist = artist;
        t.album = "Record";
        t.duration = 1;
        return t;
    }
    // Screenshots until the first `rows` rows show no fault; the last fault.
    std::string settle(int rows) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string fault;
        do {
            tsup::RgbImage img = desk.screenshot();
            fault = img.w ? table_fault(img, rows) : "no screenshot";
        } while (!fault.empty() && std::chrono::steady_clock::now() < until);
        return fault;
    }
    std::vector<std::string> saved_titles() {
        std::vector<std::string> out;
        for (const Track& t : tsup::read_catalog(home.path()).tracks) out.push_back(t.title);
        return out;
    }
};

TEST_F(FontsE2e, TitlesInThreeScriptsAreDrawnNotAsQuestionMarks) {
    std::vector<Track> tracks;
    int n = 0;
    for (auto [text, artist] : {std::pair{kGreek, "A Greek"}, {kCyrillic, "B Cyrillic"}, {kJapanese, "C Japanese"}}) {
        tracks.push_back(track("s" + std::to_string(n++), text, artist));
        tracks.push_back(track("s" + std::to_string(n++), marks(text), artist));
    }
    tsup::write_catalog(home.path(), tracks, music);
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    EXPECT_EQ(settle(int(tracks.size())), "");
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}

TEST_F(FontsE2e, AnImportInANewScriptIsDrawnWithoutARestart) {
    tsup::write_catalog(home.path(), {track("first", "Zulu", "Zed Band")}, home.path());
    ASSERT_TRUE(desk.start_player(home.path())) << desk.player_err();
    ASSERT_EQ(settle(1), "");
    // The watcher of the music folder takes both in; without tags their
    // titles are their names, and their other columns are alike.
    song(kJapanese);
    song(marks(kJapanese));
    ASSERT_TRUE(wait_for([&] { return saved_titles().size() == 3; }, 20000)) << "the new files never came in";
    EXPECT_EQ(settle(3), "");
    EXPECT_EQ(desk.quit_player(), 0) << desk.player_err();
}

}  // namespace
