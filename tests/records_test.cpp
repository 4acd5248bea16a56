// Size-prefixed records of the simulation library: a field counts only when the reported
// size covers it.

#include "sim/ryx_types.h"

#include <gtest/gtest.h>

namespace {

TEST(Records, VideoBlockNeedsMoreThan4595Bytes) {
    ryx_frame f{};
    const struct {
        uint32_t size;
        // The columns build on one another, so a true flag never follows a false one: at 4616 the
        // aspect counts, while the rows still fail at 4619, one byte short of 4620.
        bool video, upset, aspect, rows;
    } cases[] = {
        {0, false, false, false, false},    {1940, false, false, false, false},
        {4595, false, false, false, false}, {4596, true, false, false, false},
        {4611, true, false, false, false},  {4612, true, true, false, false},
        {4616, true, true, true, false},    {4619, true, true, true, false},
        {4620, true, true, true, true},     {sizeof(ryx_frame), true, true, true, true},
    };
    for (const auto& c : cases) {
        // Only the size changes between cases; the rest of the frame stays zero, so a differing
        // answer can come from nothing else.
        f.size = c.size;
        EXPECT_EQ(ryx::has_video_block(f), c.video) << c.size;
        EXPECT_EQ(ryx::has_upset(f), c.upset) << c.size;
        EXPECT_EQ(ryx::has_display_aspect(f), c.aspect) << c.size;
        EXPECT_EQ(ryx::has_osd_rows(f), c.rows) << c.size;
    }
}

TEST(Records, AtMostSixteenImpactsAreRead) {
    ryx_frame f{};
    // A count above sixteen is cut, not rejected: 17 and the largest 32-bit value both give 16,
    // while 5 stays 5.
    for (const auto& [count, read] :
         {std::pair{0u, 0u}, {5u, 5u}, {16u, 16u}, {17u, 16u}, {0xFFFFFFFFu, 16u}}) {
        f.impact_count = count;
        EXPECT_EQ(ryx::impacts_to_read(f), read) << count;
    }
}

TEST(Records, HitPoseNeedsSixtyBytes) {
    ryx_raycast_hit_ex h{};
    // One byte short, then exactly enough: the limit itself counts as covered.
    h.size = 59;
    EXPECT_FALSE(ryx::has_pose(h));
    h.size = 60;
    EXPECT_TRUE(ryx::has_pose(h));
}

} // namespace
