// State directory, whole-file reading and writing, and the small TOML subset
// every state file is written in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// "$HOME/.lumoramusic" (no trailing slash; "./.lumoramusic" without HOME);
// creates the folder on every call.
std::string state_home();
// A file inside the state directory, e.g. state_path("io_points.toml").
std::string state_path(const std::string& name);

// Reads a whole file; false (and empty `out`) when it cannot be opened or a
// read fails part way (a half-read file must not pass for the whole).
bool state_read(const std::string& path, std::string& out);
// Atomic replace: writes a temporary file beside `path`, then renames it over.
// Creates missing parent folders. A killed program never leaves a cut or
// empty file; the text is not forced to the disk (no fsync), so a power cut
// right after a save may still bring back the file as it was before.
// When `path` is a symbolic link, the file it leads to is replaced and the
// link stays.
bool state_write(const std::string& path, const std::string& content);
// state_write for a file beside a song (chord sheet, lyrics): never creates
// folders, since a missing folder means the song's drive is not mounted and a
// local stand-in tree would hide the drive's files once it is back.
bool state_write_beside(const std::string& path, const std::string& content);
// The end of every temporary name state_write makes:
// "<name>.<pid>-<n>.lumora-tmp".
constexpr const char* kStateTmpSuffix = ".lumora-tmp";
// Removes temporaries that killed state_write calls left in `dir` (not below
// it), whose process is gone or that are older than a day:
// "<name>.<pid>-<n>.lumora-tmp", and the older scheme "<name>.<pid>-<n>.tmp"
// only where it is surely ours: anywhere in a folder of our own
// (`own_folder`, the state folder), and beside songs only for the side files
// written there (".chords.toml", ".lrc"). A user's "setlist.2024-05.tmp"
// stays. Returns how many went.
int state_sweep_tmp(const std::string& dir, bool own_folder = false);
// The start-up sweep: the state folder with everything below it, and the
// folders of these songs (their chord sheets and lyrics are written there).
void state_sweep_all(const std::vector<std::string>& song_paths);

// The whole of `data` to a descriptor (short writes and EINTR retried).
bool state_write_all(int fd, std::string_view data);
// Appends everything up to end of file to `out`; false on a read error.
bool state_read_all(int fd, std::string& out);
// Local time as strftime text ("%Y%m%d-%H%M%S").
std::string state_local_time(const char* fmt, long long unix_seconds);
// Creates a folder and its missing ancestors (mode 0755); true when it exists afterwards.
bool state_mkdirs(const std::string& dir);

// Text of a meta.toml: label = "..." and time = <unix seconds>.
std::string state_meta(const std::string& label);
// Label of dir/meta.toml, or "" when unreadable or absent.
std::string state_meta_label(const std::string& dir);

// Backslash before every backslash and double quote; nothing else changes.
std::string io_toml_esc(const std::string& s);
// The quoted value of a `key = "value"` line (first to last double quote).
std::string io_toml_str(const std::string& line);
// A one-line array of strings: ["a", "b\"c"].
std::vector<std::string> toml_str_list(const std::string& line);
// Writes a one-line array of strings, escaping each with io_toml_esc.
std::string toml_str_list_write(const std::vector<std::string>& items);

// Key of a `key = value` line: text up to the first blank or '='.
std::string toml_key(const std::string& line);
// Everything after the first '=' ("" when there is none).
std::string toml_value(const std::string& line);
// Lenient numbers: leading blanks skipped, reading stops at the first character
// that cannot belong to the number, 0 for no number at all.
double toml_num(const std::string& value);
long long toml_int(const std::string& value);
// Six significant digits, no trailing zeros (12.5 -> "12.5").
std::string toml_fmt(double v);

// Splits `content` into lines (see state_each_line for what ends a line).
std::vector<std::string> state_lines(const std::string& content);

// Whether a line is the record header `header` ("[[track]]"): the header alone
// once blanks are trimmed, with at most a comment after it. A header inside a
// value (a file named "Live [[track]] 01.wav") is not one.
bool state_is_header(std::string_view line, std::string_view header);

// The one line splitter of every reader. A line ends at a line feed, a
// carriage return and line feed, or a carriage return alone: files saved on
// other systems (CRLF) or by old Mac programs (CR only) read like the same
// file with LF.
struct StateLineSplit {
    std::string_view text;
    size_t pos = 0;
    size_t next_lf = 0;  // the next line feed at or after pos (npos: none); kept so CR-only text stays linear
    bool lf_known = false;

    explicit StateLineSplit(std::string_view t) : text(t) {}
    // The next line (without its end) and the end that closed it ("\n",
    // "\r\n", "\r", or "" for a last line without one); false after the last.
    bool next(std::string_view& line, std::string_view& eol) {
        if (pos >= text.size()) return false;
        // Two memchr passes (line feed, then a carriage return before it)
        // stay far faster on a big catalog than a byte loop testing for both.
        if (!lf_known || (next_lf != std::string_view::npos && next_lf < pos)) {
            next_lf = text.find('\n', pos);
            lf_known = true;
        }
        size_t end = next_lf == std::string_view::npos ? text.size() : next_lf;
        size_t cr = text.substr(pos, end - pos).find('\r');
        if (cr != std::string_view::npos) end = pos + cr;
        line = text.substr(pos, end - pos);
        size_t eol_len = 0;
        if (end < text.size()) eol_len = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        eol = text.substr(end, eol_len);
        pos = end + eol_len;
        return true;
    }
};

// Calls fn(line) for every line of `text` (a last line without an end
// counts), as views into `text`, split by StateLineSplit.
template <class Fn>
void state_each_line(std::string_view text, Fn&& fn) {
    StateLineSplit split(text);
    std::string_view line, eol;
    while (split.next(line, eol)) fn(line);
}
