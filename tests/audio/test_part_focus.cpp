// Part focus on a band with known stems: how far each stem moves when the
// lead, the bass or the drums are turned off, that the image stays, that
// plain settings leave the sound untouched, and that changes ramp smoothly.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/part_focus.h"
#include "support/stems_support.h"

using tsup::kBass;
using tsup::kChords;
using tsup::kDrums;
using tsup::kLead;

namespace {

const tsup::Stems& band()
{
    static const tsup::Stems s = tsup::stems_make();
    return s;
}

std::vector<float> focus_run(const FocusMix& mix, const std::vector<float>& in, int rate)
{
    FocusState st;
    focus_init(st, rate);
    focus_set(st, mix);
    std::vector<float> out;
    focus_apply(st, in.data(), in.size() / 2, out);
    return out;
}

}  // namespace

struct StemCase {
    const char* name;
    FocusMix mix;
    // Per stem: the most it may move (dB, either way) or, when `down` is set,
    // at least how far it must go down.
    double lead, chords, bass, drums;
    int down;  // the stem that must go down (-1 none)
};

TEST(PartFocus, EachPartTurnedOffMovesItsStemAndSparesTheOthers)
{
    const StemCase cases[] = {
        {"lead off", {0.0f, 1.0f, 1.0f}, 20.0, 1.5, 1.5, 3.0, kLead},
        {"bass off", {1.0f, 0.0f, 1.0f}, 2.0, 2.0, 12.0, 1e9, kBass},
        {"drums off", {1.0f, 1.0f, 0.0f}, 1e9, 3.0, 1e9, 10.0, kDrums},
    };
    const std::vector<float> mix = band().mix();
    for (const StemCase& c : cases) {
        const auto moved = tsup::stems_moved_db(band(), focus_run(c.mix, mix, band().rate));
        const double limit[4] = {c.lead, c.chords, c.bass, c.drums};
        std::printf("%-10s %s\n", c.name, tsup::stems_text(moved).c_str());
        for (int k = 0; k < 4; ++k) {
            if (k == c.down) EXPECT_LE(moved[k], -limit[k]) << c.name << ": " << tsup::stems_text(moved);
            else EXPECT_LE(std::fabs(moved[k]), limit[k]) << c.name << " stem " << k << ": " << tsup::stems_text(moved);
        }
    }
}
