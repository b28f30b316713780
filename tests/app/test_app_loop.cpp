// How long a playing song's picture may stay as it is between frames.
#include <gtest/gtest.h>

#include "app/app_loop.h"

namespace {

struct StillCase {
    const char* what;
    double pos, end, out, speed, bar_px;
    double want;  // wall seconds
};

TEST(AppStillSec, WaitsForThePixelTheSecondOrTheOut) {
    const StillCase cases[] = {
        // 240 s over 1,600 px: a pixel every 0.15 s of song.
        {"next pixel first", 10.07, 240, -1, 1.0, 1600, 0.13},
        {"next second first", 10.95, 240, -1, 1.0, 100, 0.05},
        {"a short song's bar moves faster than the time", 1.004, 16, -1, 1.0, 1600, 0.006},
        {"Out ahead comes first", 29.5, 240, 29.7, 1.0, 100, 0.2},
        {"Out behind the playhead is ignored", 31.20, 240, 30.0, 1.0, 1, 0.8},
        {"the end comes first", 239.3, 239.5, -1, 1.0, 1, 0.2},
        {"past the end: at once", 241.0, 240, -1, 1.0, 1600, 0.0},
        {"half speed doubles the wait", 10.07, 240, -1, 0.5, 1600, 0.26},
        {"no length yet: only the time text", 3.25, 0, -1, 1.0, 1600, 0.75},
        {"no speed: at once", 3.25, 240, -1, 0.0, 1600, 0.0},
    };
    for (const StillCase& c : cases)
        EXPECT_NEAR(app_still_sec(c.pos, c.end, c.out, c.speed, c.bar_px), c.want, 1e-6) << c.what;
}

// A paused picture must be redrawn before the next song starts or a loop
// turns: waiting a whole second there would start the next song late.
TEST(AppStillSec, NeverWaitsPastTheEndOrOut) {
    for (double pos = 0.0; pos < 60.0; pos += 0.37) {
        const double still = app_still_sec(pos, 60.0, 45.0, 1.0, 800);
        EXPECT_LE(pos + still, 60.0 + 1e-9) << pos;
        if (pos < 45.0) EXPECT_LE(pos + still, 45.0 + 1e-9) << pos;
        EXPECT_LE(still, 60.0 / 800 + 1e-9) << pos;
    }
}

}  // namespace
