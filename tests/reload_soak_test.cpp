// Hot reloads of the core in the middle of a flight with every subsystem at work: each core
// gives back what it took, so the process's handles and threads stay where they were.

#include "reload_flight.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace harness;

namespace {

class ReloadSoakTest : public ReloadFlightTest {};

// Two reloads warm up what the platform keeps after its first use; after them every flight
// has the threads of the third and its handles give or take two (the sound device's events
// come and go while it plays). A core that left one handle per load behind would be 17 up by
// the end, and out of that band after the third.
TEST_F(ReloadSoakTest, TwentyReloadsInFlightLeaveHandlesAndThreadsFlat) {
    start_flight();
    for (int i = 0; i < 2; ++i)
        reload();
    const ProcessFigures warm = reload();
    for (int i = 4; i <= 20; ++i) {
        const ProcessFigures f = reload();
        EXPECT_LE(std::labs(f.handles - warm.handles), 2)
            << "reload " << i << ": " << f.handles << " handles, " << warm.handles << " after 3";
        EXPECT_EQ(f.threads, warm.threads) << "reload " << i;
    }
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "core unloaded"), 20);
    EXPECT_EQ(count_messages(m, "autotest: aborted"), 20);
    EXPECT_EQ(count_messages(m, "audio: stopped"), 20);
    EXPECT_EQ(count_messages(m, "standin: over, CJ back at"), 20);
    EXPECT_EQ(count_messages(m, "pilot: pose released"), 20);
}

} // namespace
