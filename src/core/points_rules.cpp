/*
 * Applies the In/Out rules to a copy of the saved pair and returns the new pair with a note and
 * whether anything changed; nothing here writes anything. Set and nudge refuse with a note and
 * hand back the pair untouched, while drag only clamps a position.
 */
#include "core/points_rules.h"

#include <algorithm>

namespace {

// In at 0 counts as set and Out at 0 does not; -1 is what the rules below write to clear either.
bool in_set(const IoSaved& p) { return p.in >= 0; }
bool out_set(const IoSaved& p) { return p.out > 0; }

IoRuleResult refuse(IoSaved cur, IoRuleNote note) { return {cur, note, false}; }

}  // namespace

IoRuleResult io_rule_set_in(IoSaved cur, float t) {
    // Written as !(t >= gap) so a NaN playhead is refused as well.
    if (!(t >= kIoMinGap)) return refuse(cur, IoRuleNote::AtStart);
    IoRuleResult r{cur, IoRuleNote::None, true};
    // Example: Out at 5.0 and t 4.95 > 4.9, so Out is cleared rather than left only 0.05 after In.
    if (out_set(cur) && t > cur.out - kIoMinGap) {
        r.points.out = -1;
        r.note = IoRuleNote::OutCleared;
    }
    r.points.in = t;
    return r;
}

IoRuleResult io_rule_set_out(IoSaved cur, float t) {
    if (!(t >= kIoMinGap)) return refuse(cur, IoRuleNote::TooEarly);
    IoRuleResult r{cur, IoRuleNote::None, true};
    if (in_set(cur) && t < cur.in + kIoMinGap) {
        r.points.in = -1;
        r.note = IoRuleNote::InCleared;
    }
    r.points.out = t;
    return r;
}

IoRuleResult io_rule_nudge(IoSaved cur, bool out_side, float delta, float length) {
    IoRuleResult r{cur, IoRuleNote::None, true};
    if (!out_side) {
        if (!in_set(cur)) return refuse(cur, IoRuleNote::NeedIn);
        float x = cur.in + delta;
        // In stops kIoMinGap before a set Out: In 2.8, Out 3.0, delta 0.5 gives 2.9.
        if (out_set(cur)) x = std::min(x, cur.out - kIoMinGap);
        // An Out closer to the start than the gap (the tool allows it) must
        // not drag In below the start of the song.
        r.points.in = std::max(x, 0.0f);
        return r;
    }
    if (!out_set(cur)) return refuse(cur, IoRuleNote::NeedOut);
    float y = cur.out + delta;
    // A length of 0 or less means unknown, so Out is then bounded only from below.
    if (length > 0 && y > length) y = length;
    r.points.out = std::max(y, in_set(cur) ? cur.in + kIoMinGap : kIoMinGap);
    return r;
}

float io_rule_drag(IoSaved cur, bool out_side, float x, float length) {
    if (!out_side) {
        float hi = out_set(cur) ? cur.out - kIoMinGap : length;
        return std::max(std::min(x, hi), 0.0f);
    }
    float lo = in_set(cur) ? cur.in + kIoMinGap : kIoMinGap;
    // The floor is applied last and wins over length: In at 10 and length 5 put Out at 10.1.
    return std::max(std::min(x, length), lo);
}
