// Format choice and the ffmpeg argument list of a cut.
#include "audio/trim.h"

#include "audio/focus_render.h"
#include "core/practice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// Walks the colon-separated entries in order and returns the first ffmpeg found, or "" when there
// is none. Empty entries are skipped, so a leading or doubled colon never means the current
// folder. Example: "/a::/b" tries /a/ffmpeg, /b/ffmpeg, then /usr/local/bin/ffmpeg.
std::string ffmpeg_find(const std::string& path_env) {
    // The conventional local-install folder comes last, after everything on PATH.
    std::string list = path_env + ":/usr/local/bin";
    size_t start = 0;
    // The bound is <= so that the entry after the last colon is still tried. Once start reaches
    // the end, the entry is empty and start moves past the size.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) {
            std::string cand = list.substr(start, end - start) + "/ffmpeg";
            struct stat st {};
            // Both checks are needed: access alone passes a directory named ffmpeg, since X_OK on
            // a directory means it can be searched.
            if (::access(cand.c_str(), X_OK) == 0 && ::stat(cand.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return cand;
        }
        start = end + 1;
    }
    return "";
}

// The search runs once per process under call_once, so concurrent first callers wait for one
// result. Later changes to PATH are not seen, and an empty result stays empty.
const std::string& ffmpeg_path() {
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] {
        const char* env = std::getenv("PATH");
        path = ffmpeg_find(env ? env : "");
    });
    return path;
}

// Picks the format from the lowercased extension: the container, the codec arguments, and whether
// a cover stream can be carried. Any other extension falls back to 16-bit WAV with no cover.
TrimFormat io_trim_format(const std::string& path) {
    std::string ext = path_ext_lower(path);
    if (ext == ".mp3") return {"mp3", {"-c:a", "libmp3lame", "-q:a", "0"}, true};
    if (ext == ".m4a") return {"ipod", {"-c:a", "aac", "-b:a", "256k"}, true};
    if (ext == ".aac") return {"adts", {"-c:a", "aac", "-b:a", "256k"}, false};
    if (ext == ".flac") return {"flac", {"-c:a", "flac"}, true};
    if (ext == ".ogg") return {"ogg", {"-c:a", "libvorbis", "-q:a", "6"}, false};
    if (ext == ".opus") return {"opus", {"-c:a", "libopus", "-b:a", "160k"}, false};
    if (ext == ".wma") return {"asf", {"-c:a", "wmav2", "-b:a", "192k"}, false};
    return {"wav", {"-c:a", "pcm_s16le"}, false};
}

// Example: 12.3456 becomes "12.346".
static std::string secs(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Half-sine fades; the cut's time line starts at the In point. A fade longer
// than the span (a short phone cut with long phone fades) is cut to the span:
// a fade-out starting before 0 makes ffmpeg refuse the whole cut.
static std::string fade_filter(double len, double fade_in, double fade_out) {
    // Example: len 4, fade_in 2, fade_out 6 gives a fade-out clamped to 4 with st=0.000, never
    // negative.
    fade_in = std::min(fade_in, len);
    fade_out = std::min(fade_out, len);
    std::string f;
    if (fade_in > 0) f = "afade=t=in:st=0:d=" + secs(fade_in) + ":curve=hsin";
    if (fade_out > 0) {
        if (!f.empty()) f += ",";
        f += "afade=t=out:st=" + secs(len - fade_out) + ":d=" + secs(fade_out) + ":curve=hsin";
    }
    return f;
}

// Speed, transpose and tuning as ffmpeg's rubberband filter; "" when plain.
static std::string practice_filter(int speed_pct, int semitones, int cents) {
    // Plain settings return no filter, so the cut is not sent through the stretcher at all.
    if (speed_pct == 100 && semitones == 0 && cents == 0) return "";
    char buf[96];
    std::snprintf(buf, sizeof buf, "rubberband=tempo=%.2f:pitch=%.9f", speed_pct / 100.0,
                  practice_pitch_scale(semitones, cents));
    return buf;
}

// The arguments of one cut. `meta` is the song the tags and cover come from
// when the audio is a rendered file (empty: the input itself); len <= 0
// runs to the end of the input.
static std::vector<std::string> cut_args(const std::string& ffmpeg, const std::string& input, const std::string& meta,
                                         const std::string& dst, const TrimFormat& fmt, double in, double len,
                                         double fade_in, double fade_out, const std::string& title, int speed_pct,
                                         int semitones, int cents) {
    const std::string bake = practice_filter(speed_pct, semitones, cents);
    // This is the input index whose tags and cover are copied: 0 is the audio itself, and 1 is the
    // meta song added as a second input.
    const std::string from = meta.empty() ? "0" : "1";
    std::vector<std::string> a = {ffmpeg, "-nostdin", "-y", "-v", "error", "-ss", secs(in)};
    // A stretched cut is longer or shorter than its span: the span is then
    // read from the input, not cut from the output.
    if (len > 0 && !bake.empty()) a.insert(a.end(), {"-t", secs(len)});
    a.insert(a.end(), {"-i", input});
    if (len > 0 && bake.empty()) a.insert(a.end(), {"-t", secs(len)});
    if (!meta.empty()) a.insert(a.end(), {"-i", meta});
    a.insert(a.end(), {"-map", "0:a:0", "-map_metadata", from});
    // The "?" makes the video map optional, so a source without cover art still cuts.
    if (fmt.cover) a.insert(a.end(), {"-map", from + ":v?", "-c:v", "copy"});
    // When len <= 0 the end is unknown, so there is no fade-out. The fade-in is then effectively
    // unclamped.
    std::string filter = len > 0 ? fade_filter(len, fade_in, fade_out) : fade_filter(1e9, fade_in, 0);
    // The fades come before the stretch in the chain, so their lengths are in song time and get
    // stretched with the audio.
    if (!bake.empty()) filter += (filter.empty() ? "" : ",") + bake;
    if (!filter.empty()) a.insert(a.end(), {"-af", filter});
    a.insert(a.end(), fmt.codec.begin(), fmt.codec.end());
    if (!title.empty()) a.insert(a.end(), {"-metadata", "title=" + title});
    a.insert(a.end(), {"-f", fmt.container, dst});
    return a;
}

std::vector<std::string> io_trim_args(const std::string& ffmpeg, const std::string& src, const std::string& dst,
                                      double in, double out, double fade_in, double fade_out, const std::string& title,
                                      int speed_pct, int semitones, int cents) {
    // The span passed on is out - in; this function makes no check on it.
    return cut_args(ffmpeg, src, "", dst, io_trim_format(src), in, out - in, fade_in, fade_out, title, speed_pct,
                    semitones, cents);
}

std::vector<std::string> io_trim_rendered_args(const std::string& ffmpeg, const std::string& wav,
                                               const std::string& src, const std::string& dst,
                                               const std::string& format_path, double len, double fade_in,
                                               double fade_out, const std::string& title, int speed_pct, int semitones,
                                               int cents) {
    // The rendered WAV already starts at the In point, so it is read from 0 for len. The format
    // comes from format_path, and the tags from src.
    return cut_args(ffmpeg, wav, src, dst, io_trim_format(format_path), 0.0, len, fade_in, fade_out, title, speed_pct,
                    semitones, cents);
}

bool io_export_file(const std::string& src, const std::string& dst, const std::string& format_path, double in,
                    double out, double fade_in, double fade_out, const std::string& title, int speed_pct, int semitones,
                    int cents, const FocusMix& focus) {
    const std::string& ff = ffmpeg_path();
    // A positive out must lie after in; out <= 0 means the end of the song. A missing ffmpeg fails
    // before any work is done.
    if ((out > 0 && !(in < out)) || ff.empty()) return false;
    if (focus_plain(focus))
        return io_run_argv(cut_args(ff, src, "", dst, io_trim_format(format_path), in, out > 0 ? out - in : 0, fade_in,
                                    fade_out, title, speed_pct, semitones, cents));
    const std::string wav = dst + ".focus.wav";
    double len = 0;
    // The focus mix is rendered at 44100 Hz. len receives the rendered length and becomes the
    // cut's length.
    if (!focus_render_wav(src, wav, in, out > 0 ? out : 0, focus, 44100, &len)) return false;
    const bool ok = io_run_argv(io_trim_rendered_args(ff, wav, src, dst, format_path, len, fade_in, fade_out, title,
                                                      speed_pct, semitones, cents));
    ::unlink(wav.c_str());
    return ok;
}

bool io_trim_file(const std::string& src, const std::string& dst, double in, double out, double fade_in,
                  double fade_out, const std::string& title, int speed_pct, int semitones, int cents,
                  const FocusMix& focus) {
    // Unlike io_export_file, an end is required here, and the output format follows src itself.
    if (!(in < out)) return false;
    return io_export_file(src, dst, src, in, out, fade_in, fade_out, title, speed_pct, semitones, cents, focus);
}
