/*
 * Entry point: starts the trace, then runs the player's loop and returns its exit code.
 */
#include "app/app_loop.h"
#include "app/platform/platform.h"

int main() {
    app_trace_start();
    return music_app_run();
}
