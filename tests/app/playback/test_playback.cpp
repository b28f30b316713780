// The playing song is known by its path: whatever moves the catalog's rows
// (a sort, a delete, a restored catalog) leaves it on the same song, and
// Now Playing is published once per change, from the frame loop alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_state.h"
#include "app/desktop/desktop.h"
#include "app/songs/songs.h"
#include "app/views_fixture.h"
#include "core/library.h"

namespace {

AppState& five_songs(AppState& s) {
    const char* titles[] = {"Echo", "Alpha", "Delta", "Bravo", "Charlie"};
    const char* artists[] = {"Zed", "Abba", "Moby", "Bjork", "Cher"};
    for (int i = 0; i < 5; ++i)
        s.library.tracks.push_back(views_track("/m/" + std::to_string(i) + ".mp3", titles[i], artists[i], "R", i + 1));
    return s;
}

TEST(PlaybackRows, ThePlayingSongFollowsItsPathWhenRowsMove) {
    struct Case {
        const char* what;
        void (*move)(AppState&);
        bool stays;
    };
    const Case cases[] = {
        {"sort by artist", [](AppState& s) { library_sort_keep(s, &Library::sort_by_artist); }, true},
        {"reversed rows",
         [](AppState& s) {
             std::reverse(s.library.tracks.begin(), s.library.tracks.end());
             library_rows_moved(s);
         },
         true},
        {"an earlier row erased",
         [](AppState& s) {
             s.library.tracks.erase(s.library.tracks.begin());
             library_rows_moved(s);
         },
         true},
        {"the song itself erased",
         [](AppState& s) {
             s.library.tracks.erase(s.library.tracks.begin() + 2);
             library_rows_moved(s);
         },
         false},
        {"a restored catalog without it",
         [](AppState& s) {
             std::vector<Track> other(s.library.tracks.begin(), s.library.tracks.begin() + 2);
             s.library.tracks = other;
             library_rows_moved(s);
         },
         false},
    };
    for (const Case& c : cases) {
        AppState s;
        five_songs(s);
        playback_set(s, 2);
        const std::string playing = s.library.tracks[2].path;
        const uint64_t rev = s.playback.revision;
        c.move(s);
        if (c.stays) {
            ASSERT_GE(s.playback.index, 0) << c.what;
            EXPECT_EQ(s.library.tracks[size_t(s.playback.index)].path, playing) << c.what;
            EXPECT_EQ(s.playback.path, playing) << c.what;
            ASSERT_NE(playback_track(s), nullptr) << c.what;
            EXPECT_EQ(playback_track(s)->path, playing) << c.what;
            EXPECT_EQ(s.playback.revision, rev) << c.what << ": nothing the desktop shows changed";
        } else {
            EXPECT_EQ(s.playback.index, -1) << c.what;
            EXPECT_EQ(s.playback.path, "") << c.what;
            EXPECT_EQ(playback_track(s), nullptr) << c.what;
            EXPECT_GT(s.playback.revision, rev) << c.what << ": Now Playing must hear that it stopped";
        }
    }
}

TEST(PlaybackRows, AStaleRowIsNeverTakenForThePlayingSong) {
    AppState s;
    five_songs(s);
    playback_set(s, 1);
    // Rows moved and nobody said so yet: the accessor does not hand out the
    // song that now sits at the old row.
    std::swap(s.library.tracks[0], s.library.tracks[1]);
    EXPECT_EQ(playback_track(s), nullptr);
    library_rows_moved(s);
    ASSERT_NE(playback_track(s), nullptr);
    EXPECT_EQ(playback_track(s)->title, "Alpha");
}

TEST(PlaybackPublish, OneAnnouncementPerChange) {
    AppState s;
    five_songs(s);
    // Without a session bus the publish is quietly off, but it still keeps
    // count of what it has announced.
    mpris_publish_changes(s);
    EXPECT_EQ(s.playback.published, s.playback.revision);
    playback_set(s, 3);
    playback_set(s, 4);
    EXPECT_NE(s.playback.published, s.playback.revision);
    mpris_publish_changes(s);
    EXPECT_EQ(s.playback.published, s.playback.revision);
    const uint64_t after = s.playback.revision;
    mpris_publish_changes(s);
    EXPECT_EQ(s.playback.revision, after) << "no change, nothing new to publish";
    // The engine stopping or starting by itself (an Out point, a song's end)
    // counts as a change too.
    s.playback.player.playing = true;
    mpris_publish_changes(s);
    EXPECT_GT(s.playback.revision, after);
    EXPECT_EQ(s.playback.published, s.playback.revision);
}

}  // namespace
