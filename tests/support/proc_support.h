// What the measuring programs read of another process.
#pragma once

namespace tsup {

// User plus system CPU seconds the process `pid` has used so far (its
// threads included); -1 when it cannot be read.
double process_cpu_seconds(int pid);

}  // namespace tsup
