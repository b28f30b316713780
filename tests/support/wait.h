// Polling helpers for tests that watch another process work.
#pragma once
#include <functional>

namespace tsup {

// Polls `ok` every 25 ms for up to `timeout_ms`; its last answer.
bool wait_for(const std::function<bool()>& ok, int timeout_ms = 5000);
void sleep_ms(int ms);

}  // namespace tsup
