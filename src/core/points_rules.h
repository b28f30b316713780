// How a point may move: the rules every way of setting, nudging or dragging
// In and Out keeps, so no writer can produce a pair the others refuse.
#pragma once
#include "core/points.h"

// In and Out stay at least this far apart, and a song's first stretch of
// this length needs no point.
constexpr float kIoMinGap = 0.1f;

// What a rule did besides moving the point.
enum class IoRuleNote {
    None,
    AtStart,     // In asked for in the first kIoMinGap: nothing changes
    TooEarly,    // Out asked for in the first kIoMinGap: nothing changes
    OutCleared,  // In went past Out, so Out was cleared
    InCleared,   // Out went before In, so In was cleared
    NeedIn,      // nudging an In that is not set: nothing changes
    NeedOut,     // nudging an Out that is not set: nothing changes
};

struct IoRuleResult {
    IoSaved points;
    IoRuleNote note = IoRuleNote::None;
    bool changed = false;  // false when the note refused the action
};

// In at the playhead t.
IoRuleResult io_rule_set_in(IoSaved cur, float t);
// Out at the playhead t.
IoRuleResult io_rule_set_out(IoSaved cur, float t);
// In (or Out) moved by `delta` seconds; Out stops at `length` when it is
// known (> 0). Neither point ever goes below 0.
IoRuleResult io_rule_nudge(IoSaved cur, bool out_side, float delta, float length);
// Where a dragged In (or Out) may sit for the pointer at `x` seconds.
float io_rule_drag(IoSaved cur, bool out_side, float x, float length);
