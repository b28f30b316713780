// Termination signals as close requests: SIGTERM (logout, `kill`), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal closed) end the player the
// way closing its window does, the catalog saved on the way out.
#pragma once

// Turns SDL's own signal handling off (it swallowed TERM and INT) and installs
// the handlers; call before the audio engine starts.
void app_signals_install();
// True once one of the signals arrived. A second signal of the same kind ends
// the program at once, should the orderly close hang.
bool app_signal_close();
