// Running a child program without a shell, and the start-up sweep of
// temporary files left by interrupted jobs.
#include <sys/stat.h>

#include "audio/trim.h"
#include "chords/chord_sheet.h"
#include "core/child.h"
#include "core/library.h"
#include "core/system_trash.h"
#include "lyrics/lrc.h"

bool io_run_argv(const std::vector<std::string>& args) {
    // Callers name the program by its full path; a bare name is refused
    // rather than looked up, so PATH never decides which ffmpeg runs.
    if (args.empty() || args[0].find('/') == std::string::npos) return false;
    return child_run(args);
}

void io_sweep_parts(const Library& lib) {
    for (const Track& t : lib.tracks) {
        for (const std::string& base : {t.path, chords_path(t.path), lrc_path(t.path)}) {
            for (const char* suffix : {".lumora-trim.part", ".lumora-restore.part", ".lumora-copy.part"}) {
                std::string part = base + suffix;
                struct stat st {};
                if (::lstat(part.c_str(), &st) == 0) desktop_trash(part);
            }
        }
    }
}
