// What the downloader asks spotdl for, shared by the player's downloader
// panel and the tool's download command: the format and quality lists, the
// output template, the command line and where a per-user spotdl is found.
#pragma once
#include <array>
#include <string>
#include <vector>

inline constexpr std::array<const char*, 4> kSpFormats = {"mp3", "flac", "opus", "m4a"};
inline constexpr std::array<const char*, 4> kSpQualities = {"128k", "192k", "256k", "320k"};

// The entry of the list at `index`, or the first one when it is out of range.
const char* sp_format(int index);
const char* sp_quality(int index);
// folder + "/{artist}/{album}/{artists} - {title}.{output-ext}".
std::string sp_output_template(const std::string& folder);
// spotdl download --output T --format F --bitrate Q -- QUERY: the options
// first and "--" before the query, so that a query starting with "-" is
// searched for, never taken as an option.
std::vector<std::string> sp_spotdl_argv(const std::string& query, const std::string& folder, int format, int quality);
// `path` with the folders of per-user spotdl installs (~/Library/Python/*/bin,
// ~/.local/bin) that hold the program put in front. An empty `path` reads as
// "/usr/bin:/bin", an empty `home` as ".".
std::string sp_tool_path(const std::string& path, const std::string& home);
// sp_tool_path of this program's PATH and HOME.
std::string sp_tool_path_here();
