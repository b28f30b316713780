#include <cstdio>
#include <cstring>

#include "cli/commands.h"
#include "core/backup.h"
#include "core/state.h"

namespace {

// Every command that resolves songs takes "--artist NAME".
const CliFlag kArtist{"--artist", true};

}  // namespace

// The command words, compared in this order, case-sensitively, with the
// options each knows: anything else starting with "--" is a usage error, so
// a mistyped option never becomes a song word.
const std::vector<CliCommand>& cli_commands() {
    static const std::vector<CliCommand> table = {
        {"songs", cmd_songs, {kArtist}},
        {"points", cmd_points, {kArtist}},
        {"set", cmd_set, {kArtist, {"--in", true}, {"--out", true}}},
        {"analyze", cmd_analyze, {kArtist, {"--secs", true}, {"--tail", true}}},
        {"organize", cmd_organize, {{"--apply", false}, {"--undo", true}}},
        {"relocate", cmd_relocate, {{"--to", true}, {"--apply", false}}},
        {"download", cmd_download, {}},
        {"autoio", cmd_autoio, {kArtist, {"--replace", false}}},
        {"undo", cmd_undo, {}},
        {"redo", cmd_redo, {}},
        {"history", cmd_history, {}},
        {"backup", cmd_backup, {}},
        {"backups", cmd_backups, {}},
        {"restore", cmd_restore, {{"--points-only", false}}},
        {"lyrics", cmd_lyrics, {kArtist, {"--missing", false}, {"--replace", false}}},
        {"phonecut", cmd_phonecut, {kArtist, {"--fade-in", true}, {"--fade-out", true}}},
        {"chords",
         cmd_chords,
         {kArtist,
          {"--import", true},
          {"--add", true},
          {"--del", true},
          {"--clear", false},
          {"--key", true},
          {"--bpm", true},
          {"--meter", true},
          {"--downbeat", true},
          {"--section", true},
          {"--detect", false},
          {"--basic", false},
          {"--missing", false}}},
        {"practice",
         cmd_practice,
         {kArtist,
          {"--speed", true},
          {"--transpose", true},
          {"--lead", true},
          {"--bass", true},
          {"--drums", true},
          {"--channels", true},
          {"--cents", true},
          {"--count-in", true},
          {"--trainer", true}}},
        {"export", cmd_export, {kArtist, {"--to", true}, {"--span", false}, {"--practice", false}}},
    };
    return table;
}

std::string cli_unknown_option(const CliCommand& command, const CliArgs& args) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) != 0) continue;
        const CliFlag* known = nullptr;
        for (const CliFlag& f : command.flags)
            if (a == f.name) known = &f;
        if (!known) return a;
        // A value is taken as it stands, as the command reads it, even when
        // it starts with "--".
        if (known->value) ++i;
    }
    return "";
}

int cli_main(int argc, char** argv) {
    if (argc < 2) return cli_usage();
    CliArgs args(argv + 2, argv + argc);
    for (const CliCommand& c : cli_commands()) {
        if (std::strcmp(argv[1], c.word) != 0) continue;
        std::string unknown = cli_unknown_option(c, args);
        if (!unknown.empty()) {
            std::fprintf(stderr, "%s: unknown option %s\n\n", c.word, unknown.c_str());
            return cli_usage();
        }
        // Temporaries that killed saves left in the state folder (one
        // listing; the player also sweeps below it and beside the songs).
        state_sweep_tmp(state_home(), true);
        // A backup restore that a crash cut short is settled (and said) first.
        if (std::string told = backup_recover(); !told.empty()) std::fprintf(stderr, "%s\n", told.c_str());
        return c.handler(args);
    }
    return cli_usage();
}
