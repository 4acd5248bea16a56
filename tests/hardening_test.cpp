// Paths that only show under reloads and in the world modes: a core reload and an unload in the
// middle of a flight, CJ's control lock in a replay, the field of view put back after a flight
// under the camera, the step's clock in a frozen world, the plain raycast callback, the flags of
// the game's line-of-sight tests, and the numbers the core sets in the library's configuration.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace harness;

namespace {

class HardeningTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    // "registered ex|plain|none log EVENTS" of the stand-in library (see main.cpp): the callback
    // it holds and every registration so far; and the casts it made between passes.
    std::string callbacks() {
        const std::string r = ok_answer(game, "ryx_text tb_ryx_raycast");
        return r.substr(0, r.find(" passes "));
    }
    unsigned pass_casts() {
        const std::vector<float> n = numbers(ok_answer(game, "ryx_text tb_ryx_raycast"));
        return n.empty() ? 0u : static_cast<unsigned>(n.back());
    }
    float lock() { return state_float("lock"); }
    // The draw field of view the game keeps.
    float draw_fov() {
        const uint32_t bits = peek32(game, sa::kDrawFov);
        float f = 0;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
};

// A rebuilt core during a flight: the old core's unload stops the flight before anything goes,
// takes its raycast callback back from the library (which keeps calling whatever callback it
// holds after every pass) and unlocks CJ; an unload with no core after it does the same.
TEST_F(HardeningTest, AReloadOrUnloadMidFlightStopsItFirstAndLeavesNoCallbackBehind) {
    start_on_foot();
    fly();
    EXPECT_EQ(callbacks(), "registered ex log ex");
    const unsigned casts = pass_casts();
    EXPECT_GT(casts, 0u) << "the library calls the callback between passes";
    EXPECT_EQ(lock(), 1.0f);

    set_write_time(dir + "\\Tarnfly.core.dll", 5);
    frames("game", 31);
    // The flight ends with its usual lines before the old core says it has gone (the pilot's
    // pose is released too when he was posed already, which depends on how fast passes ran).
    std::vector<std::string> m;
    for (const std::string& line : messages())
        if (line.rfind("pilot: ", 0) != 0)
            m.push_back(line);
    const auto unloaded = std::find(m.begin(), m.end(), "core unloaded");
    ASSERT_NE(unloaded, m.end());
    ASSERT_GE(unloaded - m.begin(), 2);
    EXPECT_EQ(*(unloaded - 2), "audio: stopped");
    EXPECT_EQ(*(unloaded - 1), "drone stopped");
    EXPECT_EQ(count_messages(m, "drone stopped"), 1);
    EXPECT_EQ(callbacks(), "registered none log ex none");
    EXPECT_EQ(lock(), 0.0f);

    // The new core binds the library again and flies; then the core file breaks, so its unload
    // has no core after it, and the library's calls between passes would land in freed code.
    press(VK_F8);
    fly();
    EXPECT_EQ(callbacks(), "registered ex log ex none ex");
    EXPECT_EQ(lock(), 1.0f);
    ASSERT_TRUE(write_file(dir + "\\Tarnfly.core.dll", "broken"));
    set_write_time(dir + "\\Tarnfly.core.dll", 500);
    frames("game", 31);
    frames("game", 10); // the game runs on without the core
    EXPECT_EQ(count_messages(messages(), "core unloaded"), 2);
    EXPECT_EQ(callbacks(), "registered none log ex none ex none");
    EXPECT_EQ(lock(), 0.0f);
}

// CJ's controls are never locked in a replay: not by a flight launched in one, not while a live
// flight sees a replay, not by the library's overlay; once the world is live again a live flight
// locks them again.
TEST_F(HardeningTest, TheLockStaysOffInAReplay) {
    start_on_foot();
    world("mode replay");
    fly();
    EXPECT_EQ(lock(), 0.0f) << "launched in a replay";
    press(VK_F7);
    world("call libryx.dll tb_ryx_set_overlay_open 1");
    frames("game", 2);
    EXPECT_EQ(lock(), 0.0f) << "the overlay without a flight, in a replay";
    world("call libryx.dll tb_ryx_set_overlay_open 0");
    frames("game", 2);

    world("mode live");
    fly();
    EXPECT_EQ(lock(), 1.0f) << "a live flight";
    world("mode replay");
    frames("game", 2);
    EXPECT_EQ(lock(), 0.0f) << "the live flight in a replay";
    ASSERT_EQ(count_messages(messages(), "drone stopped"), 1) << "it goes on";
    world("mode live");
    frames("game", 2);
    EXPECT_EQ(lock(), 1.0f);
}

// A stop under the camera puts back the field of view the game had at the launch: in a frozen
// world the game's camera does not set it again, in a replay not before its next pass.
TEST_F(HardeningTest, AStopUnderTheCameraPutsTheFieldOfViewBack) {
    for (const char* mode : {"frozen", "replay"}) {
        SCOPED_TRACE(mode);
        start_on_foot();
        world(std::string("mode ") + mode);
        world("poke 8D5038 00005C42"); // 55.0, which stays while the camera does not run
        frames("game", 1);
        const float before = draw_fov();
        fly();
        ASSERT_GT(std::abs(draw_fov() - before), 1.0f) << "the drone's own field of view";
        key(VK_F7, true);
        frames("game", 1); // the stop, after the game's camera of this pass
        key(VK_F7, false);
        ASSERT_EQ(count_messages(messages(), "drone stopped"), 1);
        EXPECT_EQ(draw_fov(), before);
        stop(game);
    }
}

// The step's time is real time, at most 0.1 s, also when the world stands still and the camera
// is applied from outside the game's camera processing.
TEST_F(HardeningTest, AFrozenWorldStepsAtMostATenthOfASecond) {
    start_on_foot();
    world("mode frozen");
    fly();
    ok_answer(game, "ryx_text tb_ryx_steps");
    world("sleep 2000");
    frames("game", 1);
    EXPECT_EQ(ok_answer(game, "ryx_text tb_ryx_steps"), "steps 1 last 0.100000 longest 0.100000");
}

// With the plain callback (the autotest's "rayplain") the library's own collisions and its rays
// get the game's answers: the drone rests on the ground, and each kind of thing hit is named.
TEST_F(HardeningTest, ThePlainRaycastCallbackAnswersTheLibraryInAFlight) {
    start_on_foot();
    const std::string car = command(game, "spawn vehicle 10 0 9.8");
    const std::string ped = command(game, "spawn ped 20 0 10");
    const std::string object = command(game, "spawn object 30 0 9.5");
    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    ASSERT_TRUE(write_file(dir + "\\ryx-data\\autotest.txt", "secs=60 still rayplain"));
    ASSERT_TRUE(wait_for("drone launched"));
    ASSERT_TRUE(wait_published());
    frames("game", 2);
    ASSERT_EQ(count_messages(messages(), "drone launched"), 1);
    EXPECT_EQ(callbacks(), "registered plain log plain");
    EXPECT_NEAR(state_vec("cam").z, 9.1f, 0.05f) << "the drone stands on the ground at 9";

    auto handle = [](const std::string& spawned) {
        return static_cast<unsigned>(std::stoi(spawned.substr(spawned.find_last_of(' ') + 1)));
    };
    const struct {
        float x;
        int vehicle;
        unsigned id;
    } cases[] = {
        {10, 1, 0x20000000u | handle(car)},
        {20, 0, 0x10000000u | handle(ped)},
        {30, 0, 0x30000000u | handle(object)},
        {40, 0, 0x40000000u}, // the ground, a building
    };
    for (const auto& c : cases) {
        const std::string r = ok_answer(game, format("ryx_cast %g 0 30 0 0 -1 40 60", c.x));
        EXPECT_EQ(r.substr(0, 6), "hit=1 ") << r;
        EXPECT_NE(r.find(format("n=0.000,0.000,1.000 vehicle=%d object=%08x", c.vehicle, c.id)),
                  std::string::npos)
            << c.x << ": " << r;
        EXPECT_EQ(r.find("pose="), std::string::npos) << "the plain record: " << r;
    }
}

// The library's rays go through the game's line-of-sight test with every kind of thing able to
// block them and none of the three checks; the stand-in's test lets only those kinds block.
TEST_F(HardeningTest, RaysAskTheGameForEveryKindAndNoCheck) {
    start_on_foot();
    fly();
    ok_answer(game, "ryx_cast 40 0 30 0 0 -1 40 60");
    EXPECT_EQ(ok_answer(game, "los_flags"), "11111000");
}

// The cover search's answer from the game's test is what the hook hands back: blocked by a
// building, clear where the flags leave buildings out.
TEST_F(HardeningTest, TheCoverSearchGetsTheGamesAnswer) {
    launch();
    ASSERT_NE(command(game, "box 4 -5 0 5 5 20"), ""); // a wall across the line
    frames("game", 1);
    EXPECT_EQ(command(game, "los 0 0 10 10 0 10 1011001 1"),
              "ok result=0 reached=1 args=0,0,10>10,0,10:1011001");
    EXPECT_EQ(command(game, "los 0 0 10 10 0 10 0011001 1"),
              "ok result=1 reached=1 args=0,0,10>10,0,10:0011001");
}

// The library's own defaults differ from the numbers the core sets, so each one reaching the
// initialisation was set by the core; the library's flags stay.
TEST_F(HardeningTest, TheCoreSetsItsNumbersInTheConfiguration) {
    start_on_foot();
    press(VK_F8);
    const std::string config = ok_answer(game, "ryx_text tb_ryx_config");
    const size_t flags = config.rfind(' ') + 1;
    EXPECT_EQ(config.substr(0, flags),
              "value_8 0 value_12 4 value_16 2 value_20 1 value_32 1 flags ");
    EXPECT_EQ(std::stoul(config.substr(flags), nullptr, 16) & 1u, 1u) << config;
}

} // namespace
