// How points may move: setting at the playhead, nudging and dragging.
#include <gtest/gtest.h>

#include "core/points_rules.h"

namespace {

// A negative time marks an unset point, as in the points store.
constexpr float kUnset = -1.0f;

// cur is the pair before the rule runs; want holds the expected pair, note and changed flag.
struct RuleCase {
    const char* what;
    IoSaved cur;
    IoRuleResult want;
};

void expect_rule(const RuleCase& c, const IoRuleResult& got) {
    SCOPED_TRACE(c.what);
    EXPECT_FLOAT_EQ(got.points.in, c.want.points.in);
    EXPECT_FLOAT_EQ(got.points.out, c.want.points.out);
    EXPECT_EQ(got.note, c.want.note);
    EXPECT_EQ(got.changed, c.want.changed);
}

// Points closer than 0.1 s to the start are refused with AtStart or TooEarly, and changed stays
// false. A new point within 0.1 s of the other one, or past it, clears that other one and says
// which in the note. For example, In at 29.95 with Out at 30 leaves a gap of 0.05, so Out is
// cleared.
TEST(PointsRules, SettingAtThePlayhead) {
    using N = IoRuleNote;
    struct Case {
        bool out_side;
        float t;
        RuleCase rule;
    };
    const Case cases[] = {
        {false, 0.05f, {"In in the first 0.1 s", {kUnset, 30}, {{kUnset, 30}, N::AtStart, false}}},
        {false, 12.0f, {"In before Out", {kUnset, 30}, {{12, 30}, N::None, true}}},
        {false, 29.95f, {"In within 0.1 s of Out clears Out", {5, 30}, {{29.95f, kUnset}, N::OutCleared, true}}},
        {false, 40.0f, {"In after Out clears Out", {5, 30}, {{40, kUnset}, N::OutCleared, true}}},
        {true, 0.09f, {"Out in the first 0.1 s", {kUnset, kUnset}, {{kUnset, kUnset}, N::TooEarly, false}}},
        {true, 20.0f, {"Out after In", {5, kUnset}, {{5, 20}, N::None, true}}},
        {true, 5.05f, {"Out within 0.1 s of In clears In", {5, 30}, {{kUnset, 5.05f}, N::InCleared, true}}},
    };
    for (const Case& c : cases)
        expect_rule(c.rule, c.out_side ? io_rule_set_out(c.rule.cur, c.t) : io_rule_set_in(c.rule.cur, c.t));
}

TEST(PointsRules, Nudging) {
    using N = IoRuleNote;
    struct Case {
        bool out_side;
        float delta, length;
        RuleCase rule;
    };
    const Case cases[] = {
        {false, 0.5f, 60, {"In moves on", {10, 30}, {{10.5f, 30}, N::None, true}}},
        {false, -0.05f, 60, {"In moves back finely", {10, 30}, {{9.95f, 30}, N::None, true}}},
        {false, 0.5f, 60, {"In stops 0.1 s before Out", {29.8f, 30}, {{29.9f, 30}, N::None, true}}},
        {false, -0.5f, 60, {"In stops at the start", {0.2f, 30}, {{0, 30}, N::None, true}}},
        // The tool accepts an Out this close to the start; In must not go below 0 for it.
        {false, 0.5f, 60, {"In never below 0 under a tiny Out", {0.0f, 0.05f}, {{0, 0.05f}, N::None, true}}},
        {false, 0.5f, 60, {"no In to nudge", {kUnset, 30}, {{kUnset, 30}, N::NeedIn, false}}},
        {true, 0.5f, 60, {"Out moves on", {10, 30}, {{10, 30.5f}, N::None, true}}},
        {true, 0.5f, 30.2f, {"Out stops at the end", {10, 30}, {{10, 30.2f}, N::None, true}}},
        {true, 0.5f, 0, {"unknown length: no end", {10, 30}, {{10, 30.5f}, N::None, true}}},
        {true, -0.5f, 60, {"Out stops 0.1 s after In", {10, 10.3f}, {{10, 10.1f}, N::None, true}}},
        {true, -0.5f, 60, {"Out without In stops at 0.1 s", {kUnset, 0.3f}, {{kUnset, 0.1f}, N::None, true}}},
        {true, 0.5f, 60, {"no Out to nudge", {10, kUnset}, {{10, kUnset}, N::NeedOut, false}}},
    };
    for (const Case& c : cases) expect_rule(c.rule, io_rule_nudge(c.rule.cur, c.out_side, c.delta, c.length));
}

// Drag returns only the new time, under the same bounds as nudging. An In with no Out is bounded
// by the length, and an Out with no In by 0.1.
TEST(PointsRules, Dragging) {
    struct Case {
        const char* what;
        IoSaved cur;
        bool out_side;
        float x, length, want;
    };
    const Case cases[] = {
        {"In follows the pointer", {10, 30}, false, 12, 60, 12},
        {"In stops 0.1 s before Out", {10, 30}, false, 45, 60, 29.9f},
        {"In without Out stops at the end", {10, kUnset}, false, 75, 60, 60},
        {"In stops at 0", {10, 30}, false, -3, 60, 0},
        {"Out stops 0.1 s after In", {10, 30}, true, 4, 60, 10.1f},
        {"Out without In stops at 0.1 s", {kUnset, 30}, true, -1, 60, 0.1f},
        {"Out stops at the end", {10, 30}, true, 90, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(io_rule_drag(c.cur, c.out_side, c.x, c.length), c.want);
    }
}

}  // namespace
