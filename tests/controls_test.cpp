// The drone controller's keys and the library's overlay: forwarding to the library, the
// pilot view, the overlay's hold on CJ and its "Move CJ here" button, and moving CJ.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace {

class ControlsTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    void load_library() { press(VK_F8); }
    std::string keys_sent() { return ok_answer(game, "ryx_keys"); }
    float lock() { return state_float("lock"); }
    void overlay(bool open) {
        world(format("call libryx.dll tb_ryx_set_overlay_open %d", open ? 1 : 0));
    }
};

TEST_F(ControlsTest, KeysAreForwardedOnChangeAndAKeyHeldWhileLoadingIsNoPress) {
    start_on_foot();
    key('W', true);
    load_library();
    frames("game", 2);
    EXPECT_EQ(keys_sent(), "") << "the first pass only records what is held";
    key('W', false);
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:0");
    press('W');
    press(VK_UP);
    press(VK_SPACE);
    EXPECT_EQ(keys_sent(), "87:1 87:0 258:1 258:0 32:1 32:0")
        << "W by its position, the arrows and Space, also without a flight";
}

TEST_F(ControlsTest, ThePilotViewHoldsFlightKeysUpUnlessTheOverlayWantsThem) {
    start_on_foot();
    load_library();
    fly();
    keys_sent();
    key('W', true);
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:1");
    press('F');
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:0") << "in the pilot view a held flight key reads as up";
    press(VK_SPACE);
    EXPECT_EQ(keys_sent(), "32:1 32:0") << "Space is always forwarded";
    overlay(true);
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:1") << "the overlay takes every key";
    key('W', false);
}

TEST_F(ControlsTest, WhileTheOverlayWantsInputTheFlightKeysDoNothing) {
    start_on_foot();
    load_library();
    fly();
    overlay(true);
    for (int vk : {int('C'), int('R'), int('F'), int('Y')})
        press(vk);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "pilot view"), 0);
    EXPECT_EQ(count_messages(m, "moved CJ"), 0);
    EXPECT_EQ(count_messages(m, "drone stopped"), 0);
    EXPECT_EQ(command(game, "sounds"), "ok 1") << "no view change, no refusal";
    // The overlay's own button still moves CJ.
    world("call libryx.dll tb_ryx_choose_action 1");
    frames("game", 1);
    EXPECT_EQ(count_messages(messages(), "moved CJ to the drone: 0.00 2.00 9.00 (ground hit)"), 1);
}

TEST_F(ControlsTest, TheOverlayHoldsCJWithoutAFlight) {
    start_on_foot();
    load_library();
    EXPECT_EQ(lock(), 0.0f);
    overlay(true);
    frames("game", 1);
    EXPECT_EQ(lock(), 1.0f);
    overlay(false);
    frames("game", 1);
    EXPECT_EQ(lock(), 0.0f);
}

TEST_F(ControlsTest, MoveCJHereBringsHisCarAlong) {
    start_in_car(0);
    load_library();
    fly();
    climb_to(10.5f);
    press('Y');
    EXPECT_EQ(count_messages(messages(), "moved CJ and his vehicle to the drone: 0.00 4.00 9.00 "
                                         "(ground hit) heading "),
              1);
    const std::string car = command(game, "matrix car");
    EXPECT_EQ(car.substr(car.size() - 18), "0.000 4.000 10.500")
        << "1.5 m above the ground under the drone";
    EXPECT_EQ(command(game, "sounds"), "ok 1 1");
}

TEST_F(ControlsTest, MoveCJHereIsRefusedUnderTheCamera) {
    start_on_foot();
    world("mode frozen");
    load_library();
    fly();
    press('Y');
    EXPECT_EQ(count_messages(messages(), "moved CJ"), 0);
    EXPECT_EQ(count_messages(messages(), "drone stopped"), 0) << "the flight goes on";
    EXPECT_EQ(command(game, "sounds"), "ok 1 4");
}

TEST_F(ControlsTest, TheViewWindowScaleIsLearnedOnce) {
    start_on_foot();
    world("view_window_factor 0.7");
    load_library();
    fly();
    const auto m = messages();
    ASSERT_EQ(count_messages(m, "camera: view window "), 1);
    EXPECT_EQ(count_messages(m, "camera: view window 0.9333 for SetFOV 106.26: scale 0.7000 (was "
                                "0.7500)"),
              1);
    EXPECT_EQ(state_field("fov"), "110.016") << "2 atan(1 / 0.7)";
}

} // namespace

namespace {

TEST_F(ControlsTest, AFailedCreationIsReportedAndNothingFlies) {
    start_on_foot();
    load_library();
    world("call libryx.dll tb_ryx_fail_creates 1");
    launch_drone();
    const auto m = messages();
    EXPECT_EQ(m.back(), "ryx_drone_create: invalid argument (the testbed was told to refuse this "
                        "drone)");
    EXPECT_EQ(command(game, "help"), "ok 1 RYX: drone creation failed, see Tarnfly.log");
    EXPECT_EQ(command(game, "sounds"), "ok 4");
    EXPECT_EQ(lock(), 0.0f);
    launch_drone(); // the next one flies
    EXPECT_EQ(count_messages(messages(), "drone launched at "), 1);
}

// The first ten hits are always traced, then up to fifty more for a change of entity.
TEST_F(ControlsTest, HitTracesAreLimited) {
    start_on_foot();
    ASSERT_NE(command(game, "spawn ped 20 0 10"), "");
    load_library();
    world("mode frozen"); // nothing is passed through, and the drone rests under the camera
    launch_drone();
    auto traced = [&] { return count_messages(messages(), "world: hit d "); };
    const int before = traced(); // the launch's and the first steps' own rays
    for (int i = 0; i < 30; ++i)
        command(game, "ryx_cast 0 -1 10 0 1 0 50 60"); // CJ, the same entity each time
    // Up to ten in all; past ten only the first hit on CJ, a change of entity, is traced.
    EXPECT_EQ(traced(), before < 10 ? 10 : before + 1);
    for (int i = 0; i < 60; ++i)
        command(game, i % 2 ? "ryx_cast 0 -1 10 0 1 0 50 60" : "ryx_cast 20 -1 10 0 1 0 50 60");
    EXPECT_EQ(traced(), 60);
    for (int i = 0; i < 10; ++i)
        command(game, i % 2 ? "ryx_cast 0 -1 10 0 1 0 50 60" : "ryx_cast 20 -1 10 0 1 0 50 60");
    EXPECT_EQ(traced(), 60) << "nothing after sixty lines";
}

} // namespace

namespace {

// The window in front is asked for only while a key is down; F8 still loads nothing while
// another program has the focus.
TEST_F(ControlsTest, F8WithAnotherWindowInFrontLoadsNothing) {
    start_on_foot();
    ASSERT_EQ(command(game, "focus other"), "ok");
    load_library();
    frames("game", 2);
    EXPECT_EQ(count_messages(messages(), "F8 pressed"), 0);
    ASSERT_EQ(command(game, "focus back"), "ok");
    load_library();
    EXPECT_EQ(count_messages(messages(), "F8 pressed, loading libryx"), 1);
}

TEST_F(ControlsTest, AnotherWindowInFrontReleasesEveryForwardedKey) {
    start_on_foot();
    load_library();
    fly();
    keys_sent();
    key('W', true);
    key(VK_SPACE, true);
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:1 32:1");
    ASSERT_EQ(command(game, "focus other"), "ok");
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:0 32:0") << "released while another program has the focus";
    frames("game", 3);
    EXPECT_EQ(keys_sent(), "");
    ASSERT_EQ(command(game, "focus back"), "ok");
    // Back in front the keys count again. (Wine may take the keys' state from the X keyboard
    // when the focus returns, so the test presses them anew.)
    key('W', false);
    key(VK_SPACE, false);
    frames("game", 1);
    keys_sent();
    key('W', true);
    frames("game", 1);
    EXPECT_EQ(keys_sent(), "87:1");
    key('W', false);
}

} // namespace

namespace {

TEST_F(ControlsTest, SmallScaleChangesAreIgnoredAndOnlyTenChangesAreLogged) {
    start_on_foot();
    world("view_window_factor 0.7515"); // within 0.002 of the initial 0.75
    load_library();
    fly();
    EXPECT_EQ(count_messages(messages(), "camera: view window "), 0);
    for (int i = 0; i < 15; ++i) {
        world(format("view_window_factor %.2f", 0.60 + 0.02 * i));
        frames("game", 3);
    }
    EXPECT_EQ(count_messages(messages(), "camera: view window "), 10)
        << "the first ten changes only";
    // The last factor, 0.88, has been learned all the same: 2 atan(1 / 0.88).
    EXPECT_NEAR(state_float("fov"), 2.0f * std::atan(1.0f / 0.88f) * 57.29578f, 0.01f);
}

} // namespace
