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
// Creates missing parent folders. A crash never leaves a cut or empty file.
// When `path` is a symbolic link, the file it leads to is replaced and the
// link stays.
bool state_write(const std::string& path, const std::string& content);
// state_write for a file beside a song (chord sheet, lyrics): never creates
// folders, since a missing folder means the song's drive is not mounted and a
// local stand-in tree would hide the drive's files once it is back.
bool state_write_beside(const std::string& path, const std::string& content);
// Removes temporaries that killed state_write calls left in `dir` (not below
// it): "<name>.<pid>-<n>.tmp" whose process is gone, or older than a day.
// Returns how many went.
int state_sweep_tmp(const std::string& dir);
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

// Splits `content` into lines at '\n' (a trailing line without '\n' is kept;
// one carriage return before the line feed is dropped).
std::vector<std::string> state_lines(const std::string& content);

// Whether a line is the record header `header` ("[[track]]"): the header alone
// once blanks are trimmed, with at most a comment after it. A header inside a
// value (a file named "Live [[track]] 01.wav") is not one.
bool state_is_header(std::string_view line, std::string_view header);

// Calls fn(line) for every line of `text` (split at '\n'; a last line without
// one counts), as views into `text`. One carriage return at the end of a line
// is dropped, so a file saved with CRLF line ends (edited on another system)
// reads like the same file with LF.
template <class Fn>
void state_each_line(std::string_view text, Fn&& fn)
{
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        size_t len = end - pos;
        if (len > 0 && text[end - 1] == '\r') --len;
        fn(text.substr(pos, len));
        pos = end + 1;
    }
}
