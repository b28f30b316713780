// Cutting songs with the ffmpeg program: format choice, the argument list,
// running child processes without a shell, and the start-up sweep.
#pragma once
#include <string>
#include <vector>

#include "audio/part_focus.h"
#include "core/file_names.h"
#include "core/system_trash.h"

class Library;

struct TrimFormat {
    std::string container;           // ffmpeg "-f" value
    std::vector<std::string> codec;  // codec arguments
    bool cover = false;              // container carries the cover picture
};

// Full path of ffmpeg found on PATH (then /usr/local/bin), "" when none.
// Looked up once per process.
const std::string& ffmpeg_path();
// The same lookup for a given PATH value, uncached.
std::string ffmpeg_find(const std::string& path_env);
// Output format by the source's extension (any case); WAV for unknown ones.
TrimFormat io_trim_format(const std::string& path);
// The whole ffmpeg argument list of a cut (first element = `ffmpeg`). A
// speed other than 100 %, a transpose or a fine tuning (cents) bakes them
// into the cut (ffmpeg's rubberband filter, after the fades, so the fades
// stretch with the song).
std::vector<std::string> io_trim_args(const std::string& ffmpeg, const std::string& src, const std::string& dst,
                                      double in, double out, double fade_in, double fade_out, const std::string& title,
                                      int speed_pct = 100, int semitones = 0, int cents = 0);
// Cuts src [in, out) (seconds) to dst with half-sine fades (seconds); true when
// ffmpeg exited 0. False without running anything for in >= out or no ffmpeg.
// Blocks; call from a worker thread in the player.
// A part focus other than plain is rendered first (focus_render_wav, into a
// temporary file beside dst) and that is what ffmpeg cuts and encodes, with
// the song's tags and cover.
bool io_trim_file(const std::string& src, const std::string& dst, double in, double out, double fade_in,
                  double fade_out, const std::string& title, int speed_pct = 100, int semitones = 0, int cents = 0,
                  const FocusMix& focus = FocusMix{});
// io_trim_file with the format chosen by `format_path`'s extension instead
// of the source's (a song written out as another kind of file); out <= 0
// runs to the end of the song.
bool io_export_file(const std::string& src, const std::string& dst, const std::string& format_path, double in,
                    double out, double fade_in, double fade_out, const std::string& title, int speed_pct, int semitones,
                    int cents, const FocusMix& focus);
// The argument list when the audio comes from a rendered file `wav` (already
// cut, `len` seconds) and the tags and cover from the song `src`.
std::vector<std::string> io_trim_rendered_args(const std::string& ffmpeg, const std::string& wav,
                                               const std::string& src, const std::string& dst,
                                               const std::string& format_path, double len, double fade_in,
                                               double fade_out, const std::string& title, int speed_pct, int semitones,
                                               int cents);
// Runs args[0] with args, no shell, inherited environment and streams; waits.
// True exactly for a normal exit with status 0.
bool io_run_argv(const std::vector<std::string>& args);
// Moves what interrupted trims, copies and restores left (".lumora-trim.part",
// ".lumora-restore.part", ".lumora-copy.part" beside the catalog's songs and
// their side files) to the desktop's Trash.
void io_sweep_parts(const Library& lib);
