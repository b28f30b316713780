// Child processes: started from an argument list (never a shell), with an
// explicit environment, optionally with their output through a pipe, and
// reaped without blocking so the player's frame loop can poll them.
//
// Any thread may start, poll and wait for its own Child; a Child is not shared
// between threads without a lock of the owner's.
#pragma once
#include <csignal>
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Where a child's standard output or error goes.
enum class ChildOut {
    Inherit,  // this program's own stream
    Null,     // /dev/null
    Pipe,     // the pipe read into Child::out (stderr shares stdout's pipe)
};

struct ChildCommand {
    // argv[0] is looked up on PATH unless it holds a '/'.
    std::vector<std::string> argv;
    // "NAME=value" entries; empty means this program's environment as it is.
    std::vector<std::string> env;
    ChildOut out = ChildOut::Inherit;
    ChildOut err = ChildOut::Inherit;
    // Starts the child in a process group of its own, so child_kill reaches
    // the programs it starts too (spotdl's Python, a shell script's children),
    // and a Ctrl+C meant for this program is not delivered to it.
    bool own_group = false;
    // When above 0, child_poll stops reading once `out` holds this many
    // bytes; the owner takes what it needs and polls again. Keeps the memory
    // of a child that writes without end (or without line ends) bounded.
    size_t out_max = 0;
};

class Child {
public:
    Child() = default;
    ~Child();  // closes the pipe; a running child is neither killed nor waited for
    Child(Child&& o) noexcept;
    Child& operator=(Child&& o) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid = -1;       // -1 when not started
    int out_fd = -1;      // read end of the output pipe (non-blocking); -1 when none
    std::string out;      // output read so far
    bool exited = false;  // reaped
    int code = -1;        // exit status once reaped; 128 + signal for a killed child
    bool own_group = false;
    size_t out_max = 0;  // see ChildCommand::out_max
};

// Starts the child; false (nothing running) when it cannot be started, for
// example when the program is not found. With an explicit environment, a
// bare program name is looked up on that environment's PATH: a child whose
// PATH was extended must be found where it will run.
bool child_start(const ChildCommand& cmd, Child& c);
// Reads whatever output is waiting and reaps the child if it has ended;
// never blocks. True once the child has exited (and its pipe is drained;
// with out_max, not before the owner has taken what it read).
bool child_poll(Child& c);
// Blocks until the child has exited, reading its output meanwhile; the exit
// status (see Child::code), or -1 when it was never started.
int child_wait(Child& c);
// Sends a signal to the child (to its whole group when it has one).
void child_kill(Child& c, int sig = SIGTERM);
// Takes the complete lines read so far out of `out` (without their line
// ends; a carriage return also ends a line, as progress bars use it).
std::vector<std::string> child_take_lines(Child& c);

// Runs a program to its end; true when it exited with status 0. `output`,
// when given, receives its standard output; `quiet` sends what is not
// captured to /dev/null.
bool child_run(const std::vector<std::string>& argv, std::string* output = nullptr, bool quiet = false);

// This program's environment with some variables set (replaced when present).
std::vector<std::string> child_env_with(const std::vector<std::pair<std::string, std::string>>& set);
