// The warhead ending's record: the library's choice with the test overrides, and its deadline
// on a clock that wraps.

#include "drone/kamikaze.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A standard choice of style 0, 3 s and follow-up 0 goes through with_overrides, and make_ending
// turns the result into a record that starts at clock 1000. A negative override leaves its field
// alone, but 0 counts as set: a duration of 0.0 puts the deadline at 1000 itself, and 0.25 s gives
// 1250.
TEST(Ending, OverridesReplaceTheChoiceOnlyWhereSet) {
    const kamikaze::Choice standard{0, 3.0f, 0};
    const struct {
        int style;
        float duration;
        int then;
        bool no_signal, los_view;
        int32_t follows, deadline;
    } cases[] = {
        {-1, -1.0f, -1, true, false, 0, 4000}, // the choice as it is
        {1, -1.0f, -1, false, true, 0, 4000},  // cutscene
        {-1, 0.0f, -1, true, false, 0, 1000},  // no time at all
        {-1, 0.25f, 1, true, false, 1, 1250},  // recall
        {-1, -1.0f, 2, true, false, 2, 4000},  // nothing
        {-1, -1.0f, 7, true, false, 0, 4000},  // anything else respawns
        {0, 10.0f, 0, true, false, 0, 11000},
    };
    for (const auto& c : cases) {
        const kamikaze::Ending e = kamikaze::make_ending(
            kamikaze::with_overrides(standard, c.style, c.duration, c.then), 1000, 2);
        EXPECT_TRUE(e.playing);
        EXPECT_TRUE(e.has_deadline);
        EXPECT_EQ(e.no_signal, c.no_signal) << c.style;
        EXPECT_EQ(e.los_view, c.los_view) << c.style;
        EXPECT_EQ(e.then, c.follows) << c.then;
        EXPECT_EQ(e.deadline, c.deadline) << c.duration;
        EXPECT_EQ(e.view, 2);
    }
}

TEST(Ending, TheDeadlineComesAcrossTheClocksWrap) {
    // From 1000 ms below INT_MAX, a 3 s ending takes 1000 ms to INT_MAX, one more to INT_MIN and
    // the other 1999 beyond it.
    const int32_t start = INT_MAX - 1000;
    const kamikaze::Ending e = kamikaze::make_ending({0, 3.0f, 0}, start, 0);
    EXPECT_EQ(e.deadline, INT_MIN + 1999);
    // The wrapped deadline is numerically below the start, so a plain "now >= deadline" would
    // already hold here.
    EXPECT_FALSE(kamikaze::deadline_reached(e, start));
    EXPECT_FALSE(kamikaze::deadline_reached(e, INT_MAX));
    EXPECT_FALSE(kamikaze::deadline_reached(e, INT_MIN + 1998));
    EXPECT_TRUE(kamikaze::deadline_reached(e, INT_MIN + 1999));
    EXPECT_TRUE(kamikaze::deadline_reached(e, INT_MIN + 5000));

    kamikaze::Ending open = e;
    // The record still holds its passed deadline; the cleared flag alone must keep it from
    // counting.
    open.has_deadline = false;
    EXPECT_FALSE(kamikaze::deadline_reached(open, INT_MIN + 5000));
}

} // namespace
