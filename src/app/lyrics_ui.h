// State of the lyrics of the loaded song in the player (their lookups and the
// glide of the lines) and of the Display window. Members of AppState.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/child.h"
#include "lyrics/lyrics_lookup.h"

struct LyricsUi {
    int32_t lyrics_for = -1;  // index of the song whose lyrics AppState::lyrics holds
    // Path of that song: a song that only moved in the list keeps its lyrics.
    std::string lyrics_song;
    // Modification time of that song's .lrc when read (0 = none), and when
    // it is next checked (interface clock): an .lrc rewritten while the song
    // is loaded (by the tool, a trim, by hand) shows within a second.
    int64_t lrc_mtime = 0;
    double lrc_next_check = 0.0;
    // Song for which a lookup was last started (or found an .lrc it must not
    // replace): each song is looked up at most once until another one is.
    std::string lrclib_path;
    // Flags shared with the direct lookup's worker.
    std::shared_ptr<LyricsLookup> lookup = std::make_shared<LyricsLookup>();
    // The command-line tool: where it is ("" = not beside the player), found
    // on first use; its running lookup, polled by the tick, with its request
    // number and start time (interface clock) for the time limit.
    bool cli_known = false;
    std::string cli;
    Child cli_run;
    uint64_t cli_request = 0;
    double cli_started = 0.0;
    // Glide of the lines after the current one changes: the index last seen,
    // the offset (20 = one line) and its spring velocity; -2 = none seen yet.
    int32_t glide_last = -2;
    float glide = 0.0f;
    float glide_vel = 0.0f;
};

struct DisplayUi {
    int32_t page = 0;  // 0 Lyrics, 1 Views, 2 Chords, 3 Grid, 4 Song
    // Last frame's window rectangle; width 0 = not shown yet.
    float pos[2] = {};
    float size[2] = {};
    bool open_lyrics = false;  // open (or turn) to the Lyrics page next frame
    std::string song_error;    // the Song page's last failed save, shown under it
};
