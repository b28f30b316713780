// `backup`, `backups` and `restore`: dated copies of the state files.
#include <cstdio>
#include <ctime>

#include "cli/commands.h"
#include "core/backup.h"
#include "core/state.h"

int cmd_backup(const CliArgs& args) {
    std::string label;
    // The words are joined by single spaces, so `backup before gig` gives the label "before gig";
    // with no words the label is "manual".
    for (size_t i = 0; i < args.size(); ++i) label += (i ? " " : "") + args[i];
    if (label.empty()) label = "manual";
    std::string name = backup_create(label);
    // An empty name from backup_create is its sign of failure.
    if (name.empty()) {
        std::fprintf(stderr, "backup failed\n");
        return 1;
    }
    std::printf("backup %s\n", name.c_str());
    return 0;
}

int cmd_backups(const CliArgs&) {
    std::vector<BackupInfo> list = backup_list();
    for (const BackupInfo& b : list) {
        // Each backup's time is shown in local time, beside its id, its count of songs with
        // points, and its label.
        std::string when = state_local_time("%Y-%m-%d %H:%M:%S", b.time);
        std::printf("%-40s  %s  %3d songs w/ points  %s\n", b.id.c_str(), when.c_str(), b.songs, b.label.c_str());
    }
    if (list.empty()) std::printf("no backups\n");
    return 0;
}

int cmd_restore(const CliArgs& args) {
    bool points_only = false;
    std::string name;
    for (const std::string& a : args) {
        // --points-only may appear anywhere, and the last other word is taken as the backup name.
        if (a == "--points-only") points_only = true;
        else name = a;
    }
    if (name.empty()) return cli_usage();
    // A full restore is refused while cli_app_running reports the app open; a points-only restore
    // goes ahead regardless.
    if (!points_only && cli_app_running()) {
        std::fprintf(stderr, "Lumora Music is open: use its Backups menu, quit it, or add --points-only\n");
        return 1;
    }
    if (!backup_restore(name, points_only)) {
        std::fprintf(stderr, "restore failed: %s\n", name.c_str());
        return 1;
    }
    std::printf("restored %s%s (previous state saved as a before-restore backup; undo reverts points)\n", name.c_str(),
                points_only ? " (points only)" : "");
    return 0;
}
