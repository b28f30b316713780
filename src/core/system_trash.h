// The desktop's Trash (the freedesktop.org Trash layout): home trash in
// $XDG_DATA_HOME/Trash, per-volume $mount/.Trash-$UID for other file systems.
#pragma once
#include <string>
#include <vector>

// Moves a file or folder to the Trash with its .trashinfo record; true on success.
bool desktop_trash(const std::string& path);
// The same for a file that stands in for another: the record names
// `original` as where it came from and the Trash shows it under original's
// file name, so the desktop's "Restore" puts it there (a song kept in the
// app trash goes back to its music folder, under its own name).
bool desktop_trash_as(const std::string& path, const std::string& original);
// Mount point of the file system holding `path` (from /proc/self/mountinfo);
// "" when it cannot be found.
std::string sys_mount_point(const std::string& path);
// Folder part of a path ("/a/b" -> "/a", "/b" -> "/", "b" -> ".").
std::string path_dir_of(const std::string& path);
