// Flying the drone in the stand-in game with the stand-in library: launch and stop, the views,
// respawn and moving CJ, the world-mode table, the step's clocks, the drone camera and the
// world raycasts. Keys are sent as a player presses them.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace harness;

namespace {

class FlightTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    // The answer lists the sounds by number in the order played. In these tests 1 comes with a
    // launch, 2 with a stop, 3 with a change of view and 4 with a refusal.
    std::string sounds() { return command(game, "sounds"); }
    // Read straight from the library's memory, so it shows the view the library was given and not
    // what the mod believes. C steps through 0, 1 and 2; the pilot view is 3.
    int library_view() {
        return static_cast<int>(peek32(game, symbol(game, "libryx.dll", "tb_ryx_view")));
    }
    // A ray is its start, its direction, its range and the size of the hit record: "0 -1 10 0 1 0
    // 50 60" starts at (0, -1, 10), points north, reaches 50 m and offers 60 bytes.
    std::string cast(const std::string& ray) { return ok_answer(game, "ryx_cast " + ray); }
    // The log without the pilot's and the sound's lines: whether CJ was already posed when the
    // flight ended depends on how fast the passes ran, the pose is released after the stop,
    // and the sound's worker writes its lines from its own thread.
    std::vector<std::string> flight_messages() {
        std::vector<std::string> m;
        for (const std::string& line : messages())
            if (line.rfind("pilot: ", 0) != 0 && line.rfind("audio: ", 0) != 0)
                m.push_back(line);
        return m;
    }
};

// CJ faces north at (0, 0, 10), so 2 m ahead is y = 2, and the height comes from the ground hit at
// 9, not from CJ.
TEST_F(FlightTest, LaunchOnFootSpawnsTwoMetresAheadOnTheGround) {
    start_on_foot();
    launch_drone();
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "drone launched at 0.00 2.00 9.00 heading 0.0 (ground hit, live, "
                                "on foot), input 0 'keyboard'"),
              1);
    EXPECT_EQ(count_messages(m, "libryx info: drone created at 0.00 2.00 9.00 rotation 0.000 0.000 "
                                "0.000 1.000 pilot 0.00 0.00 9.00"),
              1)
        << "the pilot position is CJ's, 1 m lower";
    EXPECT_EQ(sounds(), "ok 1");
    EXPECT_EQ(state_float("lock"), 1.0f) << "CJ's controls are locked while the drone flies";
    press(VK_F7);
    // Lines about the pilot's pose or the sound may still follow the stop, so the last line is
    // looked for in the filtered log.
    EXPECT_EQ(flight_messages().back(), "drone stopped");
    EXPECT_EQ(sounds(), "ok 1 2");
    EXPECT_EQ(state_float("lock"), 0.0f);
}

// Headings turn counterclockwise from north: ahead is (-sin h, cos h), which for -90 degrees is
// (1, 0). In a vehicle the distance is 4 m instead of 2.
TEST_F(FlightTest, LaunchInACarFacingEastSpawnsFourMetresEast) {
    start_in_car(-90);
    launch_drone();
    EXPECT_EQ(count_messages(messages(), "drone launched at 4.00 0.00 9.00 heading -90.0 (ground "
                                         "hit, live, in a vehicle)"),
              1);
}

// Here the camera takes CJ's place as the starting point: from (10, 10) facing 90 degrees, 2 m
// ahead is x = 10 - 2 = 8, and the ray down from there finds the ground at 9.
TEST_F(FlightTest, FrozenWorldLaunchSpawnsAheadOfTheCameraOnTheGroundBelow) {
    start_on_foot();
    world("mode frozen");
    world("camera 10 10 40 90"); // facing west
    frames("game", 1);
    fly();
    EXPECT_EQ(count_messages(messages(), "drone launched at 8.00 10.00 9.00 heading 90.0 (ground "
                                         "hit, frozen world, under the camera)"),
              1);
    frames("game", 2);
    EXPECT_EQ(count_messages(messages(), "camera: applied outside CCamera::Process (frozen world)"),
              1)
        << "the game's camera processing does not run while the world stands still";
    const V3 cam = state_vec("cam");
    EXPECT_NEAR(cam.x, 8.0f, 0.01f);
    EXPECT_NEAR(cam.z, 9.1f, 0.05f);
}

// A live launch is placed from CJ's position, so without him it has to end in a refusal: sound 4
// and no launch line.
TEST_F(FlightTest, LiveLaunchWithoutCJIsRefused) {
    launch();
    world("cj none");
    frames("game", 2);
    launch_drone();
    EXPECT_EQ(count_messages(messages(), "drone launched"), 0);
    EXPECT_EQ(sounds(), "ok 4");
}

TEST_F(FlightTest, ThrottleClimbsAndTheGameCameraFollows) {
    start_on_foot();
    fly();
    world("pace 10");
    const V3 before = state_vec("cam");
    EXPECT_NEAR(before.z, 9.1f, 0.05f) << "the first-person camera sits on the drone";
    EXPECT_NEAR(state_float("fov"), 106.26f, 0.01f) << "90 degrees passed as 2 atan(1 / 0.75)";
    // The near plane is drawn in when something is close to the camera, or the ground would be
    // clipped away. Its upper limit is 0.2, so a drone on the ground must give less.
    const float on_ground = state_float("near");
    EXPECT_GE(on_ground, 0.02f) << "the ground is right under the camera";
    EXPECT_LT(on_ground, 0.2f);
    hold('W', 100);
    const V3 after = state_vec("cam");
    EXPECT_GT(after.z, before.z + 1.0f);
    EXPECT_NEAR(after.x, 0.0f, 0.01f);
    EXPECT_NEAR(after.y, 2.0f, 0.01f);
    EXPECT_NEAR(state_float("near"), 0.2f, 1e-6f) << "nothing within 0.25 m: 0.25 x 0.8";
    frames("game", 60);
    EXPECT_GE(count_messages(messages(), "drone pos "), 1);
}

TEST_F(FlightTest, CCyclesTheViews) {
    start_on_foot();
    fly();
    EXPECT_EQ(library_view(), 0);
    press('C');
    frames("game", 3);
    EXPECT_EQ(library_view(), 1);
    const V3 chase = state_vec("cam");
    // The drone still stands at y = 2 facing north, so 3 m behind it is y = -1.
    EXPECT_NEAR(chase.y, 2.0f - 3.0f, 0.05f) << "the chase camera, 3 m behind";
    press('C');
    frames("game", 2);
    EXPECT_EQ(library_view(), 2);
    press('C');
    frames("game", 2);
    EXPECT_EQ(library_view(), 0);
    EXPECT_EQ(sounds(), "ok 1 3 3 3");
}

TEST_F(FlightTest, RespawnReturnsToTheLaunchPoseUntilThePilotViewWasUsed) {
    start_on_foot();
    fly();
    // The climb makes the respawn visible: the camera has to come back from about 10 to just above
    // the ground at 9, and to the launch position although CJ has moved.
    climb_to(10.0f);        // well below the 20 m from which CJ would stand in
    world("cj 20 20 10 0"); // CJ walked away meanwhile
    press('R');
    frames("game", 10);
    V3 cam = state_vec("cam");
    EXPECT_NEAR(cam.x, 0.0f, 0.01f);
    EXPECT_NEAR(cam.y, 2.0f, 0.01f);
    EXPECT_LT(cam.z, 9.3f);

    // After one pilot view, R places the drone in front of CJ where he is now.
    press('F');
    frames("game", 2);
    // In the pilot view F7 returns to the drone and does not stop the flight, so the R below still
    // has a flight to act on.
    press(VK_F7); // back to the drone
    frames("game", 2);
    press('R');
    frames("game", 10);
    EXPECT_EQ(count_messages(messages(), "drone respawned at 20.00 22.00 9.00, in front of CJ "
                                         "(ground hit)"),
              1);
    cam = state_vec("cam");
    EXPECT_NEAR(cam.x, 20.0f, 0.01f);
    EXPECT_NEAR(cam.y, 22.0f, 0.01f);
}

// CJ's position is his centre, so he is put 1 m above the ground hit: 9 + 1 = 10, not the drone's
// height of 11. The move also ends the flight.
TEST_F(FlightTest, YMovesCJToTheGroundUnderTheDrone) {
    start_on_foot();
    fly();
    climb_to(11.0f);
    press('Y');
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "moved CJ to the drone: 0.00 2.00 9.00 (ground hit) heading "), 1);
    EXPECT_EQ(count_messages(m, "drone stopped"), 1);
    const V3 cj = state_vec("cj");
    EXPECT_NEAR(cj.x, 0.0f, 0.01f);
    EXPECT_NEAR(cj.y, 2.0f, 0.01f);
    EXPECT_NEAR(cj.z, 10.0f, 0.01f) << "1 m above the ground under the drone";
    EXPECT_GE(state_float("loads"), 2.0f) << "the scene and collision were loaded there first";
}

TEST_F(FlightTest, FEntersThePilotViewAndUnlocksCJOnlyAfterRelease) {
    start_on_foot();
    fly();
    const V3 drone_cam = state_vec("cam");
    // F is held over several frames, not tapped, to separate the two steps: the view changes on
    // the press, but CJ's controls stay locked until the release, so the held key cannot act on
    // him.
    key('F', true);
    frames("game", 5);
    EXPECT_EQ(
        count_messages(messages(), "pilot view: back to CJ, the drone left at 0.00 2.00 9.00"), 1);
    EXPECT_EQ(state_float("lock"), 1.0f) << "F is still held";
    EXPECT_EQ(library_view(), 3);
    key('F', false);
    frames("game", 2);
    EXPECT_EQ(state_float("lock"), 0.0f);
    const V3 game_cam = state_vec("cam");
    EXPECT_NEAR(game_cam.y, -4.0f, 0.01f) << "the game's own camera behind CJ";
    EXPECT_NE(game_cam.y, drone_cam.y);
    press(VK_F7);
    EXPECT_EQ(count_messages(messages(), "pilot view over: back to the drone"), 1);
    EXPECT_EQ(state_float("lock"), 1.0f);
}

TEST_F(FlightTest, ThePilotViewPutsTheLibrarysListenerAtTheGameCamera) {
    // "CALLS WHERE" from the stand-in library.
    auto listener = [this](int* calls) {
        // WHERE contains spaces itself, so the answer is split at the first space only.
        const std::string r = ok_answer(game, "ryx_listener");
        const size_t space = r.find(' ');
        *calls = std::stoi(r.substr(0, space));
        return r.substr(space + 1);
    };
    int calls = 0;
    start_on_foot();
    fly();
    EXPECT_EQ(listener(&calls), "none") << "not placed while the drone's view shows";
    press('F');
    world("camera 5 6 7 90"); // the game camera, turned a quarter left
    frames("game", 2);
    // A quarter turn to the left is 90 degrees about the z axis: z = sin 45 = 0.707 and w = cos 45
    // = 0.707.
    EXPECT_EQ(listener(&calls), "at 5.00 6.00 7.00 q 0.000 0.000 0.707 0.707");
    press(VK_F7);
    frames("game", 3);
    EXPECT_EQ(listener(&calls), "cleared");
    // The position alone would not show a listener that is cleared again every frame; the call
    // count has to stand still as well.
    const int after_back = calls;
    frames("game", 5);
    EXPECT_EQ(listener(&calls), "cleared");
    EXPECT_EQ(calls, after_back) << "left alone once the drone's view is back";
}

// The pilot view goes back to CJ, which a flight launched under the camera does not offer. The
// refusal is sound 4 with no sound 2 after it, so the flight goes on.
TEST_F(FlightTest, FOutsideALiveLaunchIsRefused) {
    start_on_foot();
    world("mode frozen");
    launch_drone();
    press('F');
    EXPECT_EQ(count_messages(messages(), "pilot view"), 0);
    EXPECT_EQ(sounds(), "ok 1 4");
}

// Launched in / now: what happens to the flight.
struct ModeCase {
    const char* name;
    const char* launched;
    const char* now;
    const char* ends; // the end line, or null when the flight goes on
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in ModeCase's
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// FlightTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class WorldModeTest : public FlightTest, public ::testing::WithParamInterface<ModeCase> {};

// A flight launched live goes on through each of the listed modes, while one launched in a frozen
// world or a replay ends when that mode does.
TEST_P(WorldModeTest, FollowsTheTable) {
    const ModeCase& c = GetParam();
    start_on_foot();
    world(std::string("mode ") + c.launched);
    launch_drone();
    // Asserted first, because a launch that failed would also leave no "drone stopped" line and
    // pass as a flight that goes on.
    ASSERT_EQ(count_messages(messages(), "drone launched"), 1);
    world(std::string("mode ") + c.now);
    frames("game", 3);
    const auto m = flight_messages();
    if (c.ends) {
        EXPECT_EQ(count_messages(m, c.ends), 1);
        EXPECT_EQ(m.back(), "drone stopped") << "stop writes its line last";
        EXPECT_EQ(sounds(), "ok 1 2");
    } else {
        EXPECT_EQ(count_messages(m, "drone stopped"), 0);
    }
}

// The last argument names each case after its name field. GoogleTest requires these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Flight, WorldModeTest,
    ::testing::Values(ModeCase{"LiveThenFrozen", "live", "frozen", nullptr},
                      ModeCase{"LiveThenSlow", "live", "slow", nullptr},
                      ModeCase{"LiveThenReplay", "live", "replay", nullptr},
                      ModeCase{"FrozenThenLive", "frozen", "live", "frozen world over"},
                      ModeCase{"FrozenThenReplay", "frozen", "replay", "frozen world over"},
                      ModeCase{"ReplayThenLive", "replay", "live", "replay over"},
                      ModeCase{"ReplayThenFrozen", "replay", "frozen", "replay over"},
                      ModeCase{"ReplayStays", "replay", "replay", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FlightTest, CJsDeathStopsTheFlight) {
    start_on_foot();
    launch_drone();
    world("cj health 0");
    frames("game", 1);
    const auto m = flight_messages();
    // The reason is written before the stop's own line, so it is the last line but one.
    EXPECT_EQ(m[m.size() - 2], "CJ died, drone stopped");
    EXPECT_EQ(m.back(), "drone stopped");
    EXPECT_EQ(sounds(), "ok 1") << "no sound";
}

// Without the clamp the 2 s frame would reach the simulation as one huge step.
TEST_F(FlightTest, StepsRunOnRealTimeClampedToATenthOfASecond) {
    start_on_foot();
    launch_drone();
    frames("game", 5);
    const double before = sim_time();
    world("sleep 2000");
    frames("game", 1);
    EXPECT_NEAR(sim_time() - before, 0.1, 1e-6) << "a 2 s frame advances the simulation by 0.1 s";
}

TEST_F(FlightTest, TheFirstStepsPublishNothing) {
    start_on_foot();
    world("camera 50 50 50 0"); // where the game's camera stays without a published frame
    // The key is set by hand so that exactly one frame lies between the press and the checks.
    key(VK_F7, true);
    frames("game", 1); // the launch, and the flight's first step: its frame is held back
    key(VK_F7, false);
    const V3 cam = state_vec("cam");
    EXPECT_EQ(cam.y, 50.0f);
    EXPECT_NEAR(state_float("fov"), 70.0f, 1e-4f) << "the game's own field of view";
    // The 50 ms are simulated time counted from the first step, not a number of frames, so the
    // loop reads the clock again before each check and stops at the first step that reaches the
    // limit.
    const double first = sim_time();
    // Until 50 ms after the first step nothing shows; from then on every frame does.
    for (double t = sim_time(); t < first + 0.05; t = sim_time()) {
        EXPECT_EQ(state_vec("cam").y, 50.0f) << "at " << t << " s, the first step at " << first;
        world("sleep 5");
        frames("game", 1);
    }
    EXPECT_NEAR(state_vec("cam").y, 2.0f, 0.01f) << "published once 50 ms were simulated";
}

// Eight ticks fail in a row: the first five are logged and the other three pass silently.
// Meanwhile the camera keeps its last good place and the flight is not stopped.
TEST_F(FlightTest, FailingTicksAreLoggedFiveTimesAndKeepTheLastFrame) {
    start_on_foot();
    fly();
    const V3 cam = state_vec("cam");
    ASSERT_EQ(command(game, "call libryx.dll tb_ryx_fail_ticks 8"), "ok");
    frames("game", 8);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "ryx_drone_tick: invalid argument"), 5);
    const V3 still = state_vec("cam");
    EXPECT_EQ(still.z, cam.z);
    frames("game", 2);
    EXPECT_EQ(count_messages(messages(), "drone stopped"), 0);
}

// All twenty impacts arrive in one frame; four of them get no line.
TEST_F(FlightTest, AtMostSixteenImpactsAreLogged) {
    start_on_foot();
    fly();
    ASSERT_EQ(command(game, "call libryx.dll tb_ryx_report_impacts 20"), "ok");
    frames("game", 1);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "impact at "), 16);
    EXPECT_EQ(count_messages(m, "impact at 0.00 0.00 0.00 n 0.00 0.00 0.00 speed 17.0 impulse "
                                "0.00 motor 0 object ab00000f"),
              1);
}

// The cap applies before the correction, so the value passed on may exceed it: 175 is cut to 170,
// tan 85 = 11.43, divided by 0.75 is 15.24, and 2 atan of that is about 172.5 degrees.
TEST_F(FlightTest, CameraFovIsCorrectedForTheLensAndCapped) {
    start_on_foot();
    fly();
    ASSERT_EQ(command(game, "call libryx.dll tb_ryx_set_camera_fov 175"), "ok");
    frames("game", 2);
    // 170 degrees at most, passed as 2 atan(tan(85) / 0.75).
    EXPECT_NEAR(state_float("fov"),
                2.0f * std::atan(std::tan(85.0f / 57.29578f) / 0.75f) * 57.29578f, 0.01f);
}

// --- World raycasts through the library's callback ------------------------------------------

TEST_F(FlightTest, RaysPassThroughCJDuringALiveFlight) {
    start_on_foot();
    // The wall's near face is at y = 5 and the ray starts at y = -1, so passing through CJ gives 6
    // m. The 45 characters compared reach exactly to the end of the vehicle field.
    ASSERT_NE(command(game, "box -5 5 0 5 6 20"), ""); // a wall 5 m north of CJ
    launch_drone();
    // From 1 m behind CJ through him: the wall behind him is what the ray meets.
    EXPECT_EQ(cast("0 -1 10 0 1 0 50 60").substr(0, 45),
              "hit=1 d=6.0000 n=0.000,-1.000,0.000 vehicle=0");
    EXPECT_NE(cast("0 -1 10 0 1 0 50 60").find("object=40000000"), std::string::npos);
    // To pass through CJ the callback sets the game's ignore pointer for the length of the cast.
    // Left set, it would make the game's own rays miss him too.
    EXPECT_EQ(peek32(game, sa::kLineOfSightIgnore), 0u) << "the game's pointer is put back";
    press(VK_F7);
    EXPECT_EQ(cast("0 -1 10 0 1 0 50 60"), "no callback") << "the callback goes with the flight";
    // Launched under the camera nothing is passed through: the same ray stops at CJ.
    world("mode frozen");
    launch_drone();
    // CJ's near side is 0.3 m from his centre at y = 0, so the ray from y = -1 meets him after 0.7
    // m.
    EXPECT_EQ(cast("0 -1 10 0 1 0 50 60").substr(0, 45),
              "hit=1 d=0.7000 n=0.000,-1.000,0.000 vehicle=0");
}

TEST_F(FlightTest, RayHitsAtExactlyItsRangeButNotBeyond) {
    start_on_foot();
    launch_drone();
    EXPECT_EQ(cast("0 0 10 0 0 -1 1 60").substr(0, 14), "hit=1 d=1.0000") << "ground at 9";
    // The planted point replaces the game's own answer. It lies 1.001 m down a ray of 1 m, so the
    // callback has to check the distance itself.
    world("colpoint 0 0 8.999 0 0 1 1");
    EXPECT_EQ(cast("0 0 10 0 0 -1 1 60").substr(0, 5), "hit=0") << "1 mm beyond the range";
    // The ray points down from 10, so a point at 10.5 is at -0.5 m along it.
    world("colpoint 0 0 10.5 0 0 1 1");
    EXPECT_EQ(cast("0 0 10 0 0 -1 1 60").substr(0, 5), "hit=0") << "behind the start";
}

TEST_F(FlightTest, BadNormalsAreReplacedByTheReversedRay) {
    start_on_foot();
    launch_drone();
    // A normal is kept if it has unit length and faces the ray; (0, 0.6, 0.8) does, with 0.36 +
    // 0.64 = 1. The minus zeros mark a replacement: they come from negating the ray (0, 0, -1),
    // while a kept normal prints plain zeros.
    const struct {
        const char* normal;
        const char* expected;
    } cases[] = {
        {"0 0 1", "n=0.000,0.000,1.000"},     // a unit normal facing the ray
        {"0 0 0.8", "n=-0.000,-0.000,1.000"}, // |n|^2 = 0.64
        {"0 0 -1", "n=-0.000,-0.000,1.000"},  // pointing along the ray
        {"0 0.6 0.8", "n=0.000,0.600,0.800"},
    };
    for (const auto& c : cases) {
        world(format("colpoint 0 0 9.5 %s 1", c.normal));
        EXPECT_NE(cast("0 0 10 0 0 -1 5 60").find(c.expected), std::string::npos) << c.normal;
    }
}

TEST_F(FlightTest, HitsNameWhatTheyHit) {
    start_on_foot();
    const std::string car = command(game, "spawn vehicle 10 0 9.8");
    const std::string ped = command(game, "spawn ped 20 0 10");
    const std::string object = command(game, "spawn object 30 0 9.5");
    launch_drone();
    // The handle is the last word of the spawn command's answer.
    auto handle = [](const std::string& spawned) {
        return std::stoi(spawned.substr(spawned.find_last_of(' ') + 1));
    };
    // The object number carries the kind of thing in its top hex digit and the handle below it: a
    // vehicle with handle 257 would be 20000101.
    const struct {
        float x;
        unsigned id;
        int vehicle;
    } cases[] = {
        {10, 0x20000000u | static_cast<unsigned>(handle(car)), 1},
        {20, 0x10000000u | static_cast<unsigned>(handle(ped)), 0},
        {30, 0x30000000u | static_cast<unsigned>(handle(object)), 0},
        {40, 0x40000000u, 0}, // the ground, a building
    };
    for (const auto& c : cases) {
        const std::string r = cast(format("%g 0 30 0 0 -1 40 60", c.x));
        EXPECT_NE(r.find(format("vehicle=%d object=%08x", c.vehicle, c.id)), std::string::npos)
            << c.x << ": " << r;
    }
    // The pose of a moving thing only when the record is large enough.
    EXPECT_NE(
        cast("20 0 30 0 0 -1 40 60").find("pose=1 at=20.00,0.00,10.00 q=0.000,0.000,0.000,1.000"),
        std::string::npos);
    // The same ray as above, but a record of 48 bytes has no room for the pose, so the pose fields
    // must be left alone.
    EXPECT_NE(cast("20 0 30 0 0 -1 40 48").find("pose=0 at=0.00,0.00,0.00"), std::string::npos);
    EXPECT_NE(cast("40 0 30 0 0 -1 40 60").find("pose=0"), std::string::npos)
        << "not for buildings";
    EXPECT_GE(count_messages(messages(), "world: hit d "), 5);
}

} // namespace

namespace {

TEST_F(FlightTest, GpsHomeAndPilotPositionFollowCJOrStayAtTheCamera) {
    start_on_foot();
    fly();
    EXPECT_EQ(command(game, "ryx_state"), "ok home 0.00 0.00 10.00 pilot 0.00 0.00 9.00");
    world("cj 5 6 10 0");
    frames("game", 2);
    EXPECT_EQ(command(game, "ryx_state"), "ok home 5.00 6.00 10.00 pilot 5.00 6.00 9.00")
        << "CJ's home is where he stands, the pilot 1 m lower";
    // The way of launching is settled at launch, and a live flight goes on when the world freezes,
    // so a new flight is needed to get the camera's place as home.
    press(VK_F7);
    world("mode frozen");
    world("camera 10 10 40 0");
    fly();
    EXPECT_EQ(command(game, "ryx_state"), "ok home 10.00 10.00 40.00 pilot 10.00 10.00 40.00")
        << "under the camera both stay at the camera's place at launch";
}

TEST_F(FlightTest, TheLensCorrectionWidensAWideLensOnANarrowerScreen) {
    start_on_foot();
    fly();
    world("call libryx.dll tb_ryx_set_lens_aspect 178"); // a 16:9 lens on the 4:3 screen
    world("call libryx.dll tb_ryx_set_lens -25");        // barrel distortion
    frames("game", 2);
    const float fov = state_float("fov");
    EXPECT_GT(fov, 106.3f);
    EXPECT_LT(fov, 170.0f);
    // The distortion is still set here. The field of view returns to 106.26 all the same, so the
    // widening comes from the difference between the two aspects.
    world("call libryx.dll tb_ryx_set_lens_aspect 133"); // the screen's own aspect: no change
    frames("game", 2);
    EXPECT_NEAR(state_float("fov"), 106.26f, 0.05f);
}

} // namespace
