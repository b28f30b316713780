/*
 * Polls a condition every 25 ms until it holds or time runs out.
 */
#include "support/wait.h"

#include <unistd.h>

namespace tsup {

bool wait_for(const std::function<bool()>& ok, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 25) {
        if (ok()) return true;
        sleep_ms(25);
    }
    return ok();
}

void sleep_ms(int ms) { ::usleep(useconds_t(ms) * 1000); }

}  // namespace tsup
