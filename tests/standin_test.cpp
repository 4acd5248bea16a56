// CJ the pilot in the stand-in game: the world follows the drone beyond the start distance, his
// body goes with it safe from harm or he stays in his vehicle, his car is kept, held and
// released, its radio kept on, he is posed with a radio controller in his hands and drawn at
// home, and he is put back when the flight ends, also across a core reload.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace harness;

namespace {

class StandinTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    // The drone launched in front of CJ (on foot at (0, 0, 10), or as start says), in flight.
    void fly_from(const std::function<void()>& start) {
        start();
        press(VK_F8);
        fly();
    }
    void fly_on_foot() {
        fly_from([this] { start_on_foot(); });
    }
    // The drone put at a place; a few steps there.
    void drone_at(float x, float y, float z, int passes = 4) {
        world(format("ryx_place %g %g %g", x, y, z));
        frames("game", passes);
    }
    V3 centre() { return state_vec("centre"); }
    std::string field(const std::string& name) { return state_field(name); }
    int flags() { return std::stoi(field("flags"), nullptr, 16); }
    // The draw calls of the last presented frame.
    std::string draw_calls() { return ok_answer(game, "draw_calls"); }
};

TEST_F(StandinTest, TheStreamingCentreFollowsTheDroneBeyondTheStartDistance) {
    fly_on_foot();
    const V3 player1 = state_vec("player1");
    drone_at(0, 20, 10); // exactly 20 m from CJ: not yet
    EXPECT_NEAR(centre().y, 0.0f, 0.01f) << "CJ";
    EXPECT_EQ(count_messages(messages(), "standin: CJ stands in for the drone"), 0);
    drone_at(0, 20.5f, 10);
    EXPECT_NEAR(centre().y, 20.5f, 0.01f) << "the drone";
    EXPECT_EQ(count_messages(messages(), "standin: CJ stands in for the drone, home 0.00 0.00 "
                                         "10.00"),
              1);
    const V3 other = state_vec("player1");
    EXPECT_EQ(other.x, player1.x) << "a second player's answer is the game's own";
    EXPECT_EQ(other.y, player1.y);
    drone_at(0, 10, 10); // exactly 10 m from home: still
    EXPECT_NEAR(centre().y, 10.0f, 0.01f);
    drone_at(0, 9.5f, 10);
    EXPECT_EQ(count_messages(messages(), "standin: over, CJ back at 0.00 0.00 10.00"), 1);
    EXPECT_NEAR(centre().y, 0.0f, 0.01f) << "CJ again";
}

TEST_F(StandinTest, OnFootHisBodyGoesWithTheDroneSafeFromHarm) {
    fly_on_foot();
    const int before = flags();
    drone_at(30, 40, 15);
    const V3 body = state_vec("cj");
    EXPECT_NEAR(body.x, 30.0f, 0.01f);
    EXPECT_NEAR(body.y, 40.0f, 0.01f);
    EXPECT_NEAR(body.z, 15.0f - 0.6f, 0.05f) << "his spine, not his feet, at the drone";
    EXPECT_EQ(flags() & 0x81, 0) << "no collision, not visible";
    const float health = state_float("hp");
    world("shoot cj 25 22");
    frames("game", 1);
    EXPECT_EQ(state_float("hp"), health);
    EXPECT_EQ(count_messages(messages(),
                             "standin: CJ hit at the drone (weapon 22, 25.0 damage), ignored"),
              1);
    press(VK_F7);
    EXPECT_EQ(flags() & 0x81, before & 0x81) << "restored";
    const V3 home = state_vec("cj");
    EXPECT_NEAR(home.y, 0.0f, 0.01f);
    world("shoot cj 25 22");
    frames("game", 1);
    EXPECT_LT(state_float("hp"), health) << "at home he is hurt again";
}

// Each reason CJ stays in his vehicle: only the answers change, his body stays in its seat and
// is hurt as usual, the car is kept from the population meanwhile and gets its created-by value
// back at the end.
TEST_F(StandinTest, InAVehicleHeStaysForEachOfItsReasons) {
    const struct {
        const char* name;
        const char* car; // the stand-in's car command
        const char* setup;
        const char* reason;
        const char* seat;
    } cases[] = {
        {"a passenger", "car passenger 0 0 10 0", nullptr, "not driving", "passenger"},
        {"on a mission", "car 0 0 10 0", "mission on", "on a mission", "driver"},
        {"could not get out", "car 0 0 10 0", "fail getout on", "didn't get out", "driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop(game);
        fly_from([&] {
            launch();
            world("ground 9");
            world(c.car);
            if (c.setup)
                world(c.setup);
            frames("game", 2);
        });
        drone_at(0, 30, 12);
        EXPECT_EQ(count(format("standin: CJ is in a vehicle (%s); streaming and population "
                               "follow the drone, he and it stay (created by 1)",
                               c.reason)),
                  1);
        EXPECT_EQ(count("standin: CJ out of his vehicle"), 0);
        EXPECT_NEAR(centre().y, 30.0f, 0.01f) << "the world follows the drone";
        EXPECT_EQ(field("seat"), c.seat);
        EXPECT_NEAR(state_vec("cj").y, 0.0f, 0.01f) << "his body stays in the car";
        EXPECT_EQ(field("created_by"), "2");
        const float health = state_float("hp");
        world("shoot cj 25 22");
        frames("game", 1);
        EXPECT_LT(state_float("hp"), health) << "hurt as usual";
        press(VK_F7);
        EXPECT_EQ(count("standin: CJ's car released"), 1);
        EXPECT_EQ(field("seat"), c.seat);
        EXPECT_EQ(field("created_by"), "1");
        EXPECT_NEAR(centre().y, 0.0f, 0.01f) << "CJ again";
    }
}

// A passenger who gets out while his car is held far behind the drone: the car is set down on
// the road and pinned there like any held car (one of a mission's, which the population leaves
// alone, so that the set-down can be seen to its end).
TEST_F(StandinTest, APassengerWhoGetsOutLeavesHisHeldCarSetDown) {
    fly_from([this] {
        launch();
        world("ground 9");
        world("car passenger 0 0 10 0");
        world("car created_by 2");
        frames("game", 2);
    });
    drone_at(0, 130, 12, 10);
    ASSERT_EQ(count("standin: drone 130 m from CJ's car, held at "), 1);
    world("cj getout");
    ASSERT_TRUE(wait_for("standin: CJ's car set down at "));
    EXPECT_EQ(count("standin: CJ's car released (was held)"), 1);
    const std::vector<float> down = numbers(lines("standin: CJ's car set down at ")[0]);
    ASSERT_GE(down.size(), 3u);
    EXPECT_NEAR(down[2], 9.8f, 0.01f) << "on the road: its box, 0.8 m below it, on the ground";
    EXPECT_EQ(field("created_by"), "2");
}

TEST_F(StandinTest, FromHisCarHeIsTakenOutTheCarHeldAndHeIsSeatedAgain) {
    fly_from([this] { start_in_car(0); });
    drone_at(0, 30, 12);
    auto m = messages();
    EXPECT_EQ(count_messages(m, "standin: CJ out of his vehicle (created by 1, seat anim found)"),
              1);
    EXPECT_EQ(field("seat"), "none");
    EXPECT_EQ(field("created_by"), "2") << "kept from the population while he is away";
    EXPECT_EQ(field("radio"), "on");
    EXPECT_EQ(count_messages(m, "standin: CJ's car radio kept on"), 1);
    const V3 car = state_vec("car");
    drone_at(0, 130, 12, 10);
    EXPECT_EQ(count_messages(messages(), "standin: drone 130 m from CJ's car, held at "), 1);
    EXPECT_NEAR(state_vec("car").z, car.z, 0.001f) << "held, whatever is loaded below it";
    EXPECT_NE(field("car"), "none") << "not removed by the population";
    drone_at(0, 50, 12, 4);
    EXPECT_EQ(count_messages(messages(), "standin: drone back near CJ's car, free"), 1);
    press(VK_F7);
    m = messages();
    EXPECT_EQ(count_messages(m, "standin: over, CJ back in his vehicle"), 1);
    EXPECT_EQ(count_messages(m, "standin: over, CJ back in his vehicle (FAILED)"), 0);
    EXPECT_EQ(field("seat"), "driver");
    EXPECT_EQ(field("radio"), "on");
    EXPECT_EQ(field("created_by"), "1");
}

// "Move CJ here" with his car held far behind: the car comes along with him and stays.
TEST_F(StandinTest, MovingCJHereBringsHisHeldCarAlong) {
    fly_from([this] { start_in_car(0); });
    drone_at(0, 130, 12, 10);
    ASSERT_EQ(count_messages(messages(), "standin: drone 130 m from CJ's car, held at "), 1);
    press('Y');
    world("pace 20");
    frames("game", 40); // beyond the half second a car that is set down stays pinned
    EXPECT_EQ(field("seat"), "driver");
    EXPECT_NEAR(state_vec("car").y, 130.0f, 5.0f) << "not back where it was held";
    EXPECT_EQ(count_messages(messages(), "standin: CJ's car set down"), 0);
}

// He cannot be seated in his car again at the end: he goes home on foot, which is beside the
// driver's door, clear of the car's box and on the ground, not inside the car's body.
TEST_F(StandinTest, WhenHeCannotBeSeatedAgainHeStandsBesideTheDriversDoor) {
    fly_from([this] {
        start_in_car(90);                          // facing west: the driver's side is south
        ok_answer(game, "box -3 -3 9 3 -1.5 9.3"); // a kerb 0.3 m high there
    });
    drone_at(0, 30, 12);
    ASSERT_EQ(count("standin: CJ out of his vehicle"), 1);
    world("fail seat on");
    press(VK_F7);
    EXPECT_EQ(count("standin: over, CJ back in his vehicle (FAILED)"), 1);
    EXPECT_EQ(field("seat"), "none");
    const V3 cj = state_vec("cj");
    EXPECT_NEAR(cj.y, -2.0f, 0.01f) << "1 m beyond the car's box, 1 m either side of its centre";
    EXPECT_LE(std::fabs(cj.x), 1.0f) << "within the car's length";
    EXPECT_NEAR(cj.z, 10.3f, 0.01f) << "1 m above the kerb he stands on";
    const auto back = lines("standin: over, CJ back at ");
    ASSERT_EQ(back.size(), 1u);
    const std::vector<float> logged = numbers(back[0]);
    ASSERT_EQ(logged.size(), 3u) << back[0];
    EXPECT_NEAR(logged[0], cj.x, 0.01f);
    EXPECT_NEAR(logged[1], cj.y, 0.01f);
    EXPECT_NEAR(state_float("rot"), 1.5708f, 0.01f) << "facing the car's way";
    EXPECT_EQ(flags() & 0x81, 0x81) << "visible and solid";
}

TEST_F(StandinTest, ADestroyedCarEndsWithCJHomeOnFoot) {
    fly_from([this] { start_in_car(0); });
    drone_at(0, 30, 12);
    world("car destroy");
    frames("game", 2);
    press(VK_F7);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "standin: CJ's car is gone"), 1);
    EXPECT_EQ(count_messages(m, "standin: CJ's vehicle is gone; he stays on foot"), 1);
    EXPECT_EQ(field("seat"), "none");
    const V3 cj = state_vec("cj");
    EXPECT_NEAR(cj.y, 0.0f, 0.01f) << "home, where he stood when the drone left him";
    EXPECT_EQ(flags() & 0x81, 0x81);
}

// The test that looks at the controller's picture runs under each Direct3D 9.
using StandinPictureTest = EachD3d<StandinTest>;
INSTANTIATE_UNDER_EACH_D3D(StandinPictureTest);

TEST_P(StandinPictureTest, HeHoldsThePilotsPoseWithTheControllerAndIsReleasedAfterwards) {
    start_on_foot();
    world("anim keep 6 on"); // a bone kept before the flight stays kept
    press(VK_F8);
    fly();
    world("pace 5"); // the pose blends in with the game's time
    frames("game", 40);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "pilot: requested anim block otb"), 1);
    EXPECT_EQ(count_messages(m, "pilot: anim betslp_loop loaded"), 1);
    EXPECT_EQ(count_messages(m, "pilot: CJ in the pilot's pose"), 1);
    EXPECT_NE(ok_answer(game, "anim").find("betslp_loop"), std::string::npos);

    // Seen from the chase view: CJ posed, the controller in his hands, as he stands a little
    // beyond the drone facing the camera.
    world("cj 0.6 0.8 10 180");
    press('C');
    frames("game", 2);
    const Bitmap b = picture("pilot");
    int dark = 0; // the controller's body and grips between his hands
    for (const Rgb& p : b.pixels)
        dark += p.r < 50 && p.g < 50 && p.b < 60;
    EXPECT_GT(dark, 150);
    const char* kController = "UP type=4 prims=204 stride=16";
    EXPECT_NE(draw_calls().find(kController), std::string::npos);

    press('F'); // the pilot view: he is the player again
    frames("game", 2);
    EXPECT_EQ(count_messages(messages(), "pilot: pose released"), 1);
    EXPECT_EQ(draw_calls().find(kController), std::string::npos) << "not in his hands now";
    const V3 before = state_vec("cj");
    world("cj walk 0 2");
    frames("game", 10);
    world("cj walk 0 0");
    EXPECT_GT(state_vec("cj").y, before.y + 0.1f) << "controllable";
    press(VK_F7);
    press(VK_F7);
    frames("game", 2);
    const std::string anim = ok_answer(game, "anim");
    EXPECT_NE(anim.find(" keep 6 blocks "), std::string::npos) << anim
                                                               << ": only the bone kept "
                                                                  "before the flight";
}

// CJ dies while posed: the flight ends and the bones are let go, but his body is not blended
// back into standing.
TEST_F(StandinTest, ADeadPilotIsLeftLyingAsTheGameHasHim) {
    fly_on_foot();
    ASSERT_TRUE(wait_for("pilot: CJ in the pilot's pose"));
    ASSERT_EQ(count_messages(messages(), "pilot: CJ in the pilot's pose"), 1);
    const auto pose_blend = [this] {
        const std::string anim = ok_answer(game, "anim");
        const size_t at = anim.find("betslp_loop:");
        return at == std::string::npos ? -1.0f : std::stof(anim.substr(at + 12));
    };
    world("cj health 0");
    world("pace 5");
    frames("game", 2);
    const float before = pose_blend();
    frames("game", 20);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "CJ died, drone stopped"), 1);
    EXPECT_EQ(count_messages(m, "pilot: pose released"), 0);
    EXPECT_GE(pose_blend(), before) << "no idle animation blended in over it";
    EXPECT_NE(ok_answer(game, "anim").find(" keep none "), std::string::npos);
}

TEST_F(StandinTest, AReloadMidFlightPutsEverythingBack) {
    fly_on_foot();
    const std::string vanilla = "8B44240833D2";
    for (int i = 1; i <= 3; ++i) {
        if (i > 1) { // the reloaded core binds the library again and flies once more
            press(VK_F8);
            fly();
        }
        drone_at(0, 30, 12);
        ASSERT_EQ(count_messages(messages(), "standin: CJ stands in for the drone"), i);
        EXPECT_TRUE(wait_until([&] { return count("pilot: CJ in the pilot's pose") >= i; }));
        EXPECT_EQ(count_messages(messages(), "pilot: CJ in the pilot's pose"), i);
        EXPECT_NE(peek_hex(game, 0x56E010, 6), vanilla) << "detoured";
        EXPECT_NE(ok_answer(game, "anim").find("otb refs 1 "), std::string::npos);
        set_write_time(dir + "\\Tarnfly.core.dll", 5 + i); // a rebuilt core
        frames("game", 31);
        const auto m = messages();
        EXPECT_EQ(count_messages(m, "core unloaded"), i);
        EXPECT_EQ(count_messages(m, "standin: over, CJ back at 0.00 0.00 10.00"), i);
        EXPECT_EQ(count_messages(m, "pilot: pose released"), i);
        EXPECT_NEAR(state_vec("cj").y, 0.0f, 0.01f);
        const std::string anim = ok_answer(game, "anim");
        EXPECT_NE(anim.find("otb refs 0 "), std::string::npos) << anim << ": no reference left";
    }

    // A broken core file: the running core is unloaded and nothing takes its place.
    ASSERT_TRUE(write_file(dir + "\\Tarnfly.core.dll", "broken"));
    set_write_time(dir + "\\Tarnfly.core.dll", 500);
    frames("game", 31);
    EXPECT_EQ(peek_hex(game, 0x56E010, 6), vanilla) << "every detour's bytes are back";
    EXPECT_EQ(peek_hex(game, 0x4B5AC0, 6), "64A100000000");
}

// Another plug-in detoured the damage response first: CJ's body would be unprotected at the
// drone, so he stays where he is and only the answers change.
TEST_F(StandinTest, WithoutTheDamageHookHisBodyStaysWhereHeIs) {
    fly_from([this] {
        launch("--poke 4B5AC0=E90000000090");
        world("ground 9");
        world("cj 0 0 10 0");
        frames("game", 2);
    });
    auto m = messages();
    EXPECT_EQ(count_messages(m, "patch: unexpected code at 004B5AC0"), 1);
    EXPECT_EQ(count_messages(m, "standin: hooks coors 1 centre 1/1 damage 0 "), 1);
    drone_at(0, 30, 12);
    m = messages();
    EXPECT_EQ(count_messages(m, "standin: CJ's body cannot be protected at the drone (damage 0, "
                                "control 1)"),
              1);
    EXPECT_NEAR(centre().y, 30.0f, 0.01f) << "streaming still follows the drone";
    EXPECT_NEAR(state_vec("cj").y, 0.0f, 0.01f) << "he stays";
}

// The pilot settings come from the library only as far as the size it reports covers them: a
// record of 8 bytes gives its flags, and the default start distance of 20 m.
TEST_F(StandinTest, AShortPilotRecordGivesTheDefaultsBeyondIt) {
    for (const int size : {16, 8}) {
        stop(game);
        start_on_foot();
        press(VK_F8);
        ASSERT_EQ(command(game, "call libryx.dll tb_ryx_set_pilot 3005002"), "ok");
        ASSERT_EQ(command(game, format("call libryx.dll tb_ryx_set_pilot_size %d", size)), "ok");
        fly();
        drone_at(0, 10, 12);
        EXPECT_EQ(count_messages(messages(), "standin: CJ stands in for the drone"),
                  size == 16 ? 1 : 0)
            << "record of " << size << " bytes: start distance " << (size == 16 ? 5 : 20) << " m";
    }
}

} // namespace
