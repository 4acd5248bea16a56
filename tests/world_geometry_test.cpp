// The arithmetic of what the world does to the drone: rotor discs and downwash, the weather
// wind's speed and lag, the propellers' places, and what reaches them.

#include "world/world_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vec::V3;

// NaN compares false with everything, so a limit written as a plain comparison can let it through.
// The tests below feed it in to pin down a definite answer for such input.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The radius is 0.42 of the larger horizontal side, held between 0.3 and 8 m, and the hub sits at
// the top of the box. A box 5 m wide and 2 m deep gives 5 x 0.42 = 2.1; one 100 m wide would give
// 42 and is cut to 8.
TEST(RotorDisc, ComesFromTheCollisionBoxWithinItsLimits) {
    struct Case {
        float min[3], max[3];
        float radius, hub;
    } cases[] = {
        {{-2.5f, -1, 0}, {2.5f, 1, 3}, 2.1f, 3.0f}, // width 5 m
        {{-1, -6, -1}, {1, 6, 2.5f}, 5.04f, 2.5f},  // depth 12 m wins
        {{0, 0, 0}, {0.1f, 0.1f, 1}, 0.3f, 1.0f},   // tiny: at least 0.3 m
        {{-50, -50, 0}, {50, 50, 4}, 8.0f, 4.0f},   // huge: at most 8 m
    };
    for (const Case& c : cases) {
        const geometry::Disc d = geometry::rotor_disc(true, c.min, c.max);
        EXPECT_NEAR(d.radius, c.radius, 1e-5f) << c.max[0];
        EXPECT_EQ(d.hub_height, c.hub);
    }
    // Without a box the pointers are null, so the flag has to be tested before either corner is
    // read. The fallback is a fixed disc of 4.2 m at 2 m height.
    const geometry::Disc none = geometry::rotor_disc(false, nullptr, nullptr);
    EXPECT_EQ(none.radius, 4.2f);
    EXPECT_EQ(none.hub_height, 2.0f);
    const float broken[3] = {kNaN, kNaN, 0};
    EXPECT_EQ(geometry::rotor_disc(true, broken, broken).radius, 4.2f) << "a box of no numbers";
}

TEST(RotorDisc, DownwashOfAHoveringHelicopter) {
    // 1500 kg over a 2.1 m disc: 1500 x 9.81 over 2.4 pi 2.1^2 = 33.25.
    EXPECT_NEAR(geometry::downwash_speed(1500, 0.15f, 2.1f), 21.04f, 0.02f);
    // The speed is the square root of weight over that area term, 14715 / 33.25 = 442.5, giving
    // 21.04. Spin scales it linearly up to 0.15 and adds nothing beyond, so 0.075 gives half.
    EXPECT_NEAR(geometry::downwash_speed(1500, 0.6f, 2.1f), 21.04f, 0.02f) << "full from 0.15";
    EXPECT_NEAR(geometry::downwash_speed(1500, 0.075f, 2.1f), 10.52f, 0.01f) << "half spin";
    EXPECT_EQ(geometry::downwash_speed(0, 0.2f, 2.1f), 0.0f);
    // A negative mass must be caught before the square root, which would otherwise yield NaN.
    EXPECT_EQ(geometry::downwash_speed(-5, 0.2f, 2.1f), 0.0f) << "no negative mass";
}

// The speed is 11 times the input with a floor of 0.5: 0.04 would give 0.44 and is raised. NaN
// must end at the floor too.
TEST(WeatherWind, IsNeverCalm) {
    EXPECT_EQ(geometry::wind_speed(0.0f), 0.5f);
    EXPECT_EQ(geometry::wind_speed(0.04f), 0.5f);
    EXPECT_NEAR(geometry::wind_speed(0.5f), 5.5f, 1e-6f);
    EXPECT_NEAR(geometry::wind_speed(1.0f), 11.0f, 1e-6f);
    EXPECT_EQ(geometry::wind_speed(kNaN), 0.5f);
}

// The valid flag selects the mode: while false, the first usable direction is normalised and
// stored whole; once true, each call moves the stored vector part of the way to the new one.
TEST(WeatherWind, DirectionIsTakenAtOnceThenFollowsWithFourSeconds) {
    float dir[2] = {0.7071f, 0.7071f};
    bool valid = false;
    geometry::follow_direction(dir, valid, 3.0f, 0.0f, 0.016f);
    EXPECT_TRUE(valid);
    EXPECT_EQ(dir[0], 1.0f) << "normalised";
    EXPECT_EQ(dir[1], 0.0f);
    // Turned 90 degrees: after 4 s of 60 Hz steps about 63 % of the way.
    for (int i = 0; i < 240; ++i)
        geometry::follow_direction(dir, valid, 0.0f, 1.0f, 1.0f / 60.0f);
    // The 240 steps make 4 s, one time constant, leaving e^-1 = 0.368 of the old direction and
    // 0.632 of the new. The stored vector is not renormalised on the way: its length here is about
    // 0.73.
    EXPECT_NEAR(dir[0], std::exp(-1.0f), 0.002f);
    EXPECT_NEAR(dir[1], 1.0f - std::exp(-1.0f), 0.002f);

    // An almost zero direction of the game at the start keeps the one held.
    float kept[2] = {0.0f, -1.0f};
    bool fresh = false;
    geometry::follow_direction(kept, fresh, 0.005f, 0.005f, 0.016f);
    // The flag is set even though the input was too short to normalise, so later calls blend from
    // the held direction.
    EXPECT_TRUE(fresh);
    EXPECT_EQ(kept[1], -1.0f);

    float out[2];
    const float zero[2] = {0.0f, 0.0f};
    // Because blending shortens the stored vector, readers get a normalised copy. A zero vector
    // has no direction and yields the fixed diagonal instead.
    geometry::direction_used(zero, out);
    EXPECT_EQ(out[0], 0.7071f);
    EXPECT_EQ(out[1], 0.7071f);
    const float half[2] = {0.0f, 0.5f};
    geometry::direction_used(half, out);
    EXPECT_EQ(out[1], 1.0f);
}

TEST(Propellers, HubsInTheWorldWithTheDefaultLayout) {
    const float pos[3] = {10, 20, 30};
    // Quaternions are in x, y, z, w order, so a 1 in the last place means no rotation.
    const float level[4] = {0, 0, 0, 1};
    const float c = std::sqrt(0.5f);
    const float yawed[4] = {0, 0, c, c}; // 90 degrees left about z
    // An entry whose x and y are both zero takes the default place, 0.08 m out on each axis. Its z
    // is kept either way, and 0.025 is added for the hub: 30 + 0.03 + 0.025 = 30.055.
    const float given[4][3] = {{0, 0, 0}, {0.1f, 0.2f, 0.03f}, {0, 0, 0.5f}, {0, -0.1f, 0}};
    float out[4][3];
    geometry::prop_positions(pos, level, given, out);
    EXPECT_NEAR(out[0][0], 9.92f, 1e-5f) << "front left by default";
    EXPECT_NEAR(out[0][1], 20.08f, 1e-5f);
    EXPECT_NEAR(out[0][2], 30.025f, 1e-5f);
    EXPECT_NEAR(out[1][0], 10.1f, 1e-5f) << "given";
    EXPECT_NEAR(out[1][2], 30.055f, 1e-5f);
    EXPECT_NEAR(out[2][0], 9.92f, 1e-5f) << "x and y zero: default x and y, its own z";
    EXPECT_NEAR(out[2][1], 19.92f, 1e-5f);
    EXPECT_NEAR(out[2][2], 30.525f, 1e-5f);
    EXPECT_NEAR(out[3][1], 19.9f, 1e-5f) << "x 0 alone is given";
    geometry::prop_positions(pos, yawed, given, out);
    // Front right (x +0.1, y +0.2) turned left: x -0.2, y +0.1.
    EXPECT_NEAR(out[1][0], 9.8f, 1e-5f);
    EXPECT_NEAR(out[1][1], 20.1f, 1e-5f);
}

// A path hits either by crossing the plane within the disc, whose edge lies between 5 and 6.4 cm
// here, or by passing near the centre less than 12 mm from the plane. The slanting shot crosses at
// its midpoint, 3 cm out. A flat or zero-length path has no crossing point, so height decides
// there.
TEST(Bullets, CutAPropellerDiscOrPassItsPlaneClosely) {
    const V3 prop{0, 0, 0}, up{0, 0, 1};
    struct Case {
        V3 s, e;
        bool hit;
        const char* what;
    } cases[] = {
        {{0.05f, 0, 5}, {0.05f, 0, -5}, true, "down through the disc"},
        {{0.064f, 0, 5}, {0.064f, 0, -5}, false, "down just outside"},
        {{-3, 0.03f, 1}, {3, 0.03f, -1}, true, "slanting through"},
        {{-3, 0, 0.011f}, {3, 0, 0.011f}, true, "flat, 11 mm above"},
        {{-3, 0, 0.012f}, {3, 0, 0.012f}, false, "flat, 12 mm above"},
        {{-3, 0, -0.012f}, {3, 0, -0.012f}, false, "flat, 12 mm below"},
        {{0.05f, 0, 5}, {0.05f, 0, 0.5f}, false, "stops short of the disc"},
        {{0.02f, 0, 0.02f}, {0.02f, 0, 0.02f}, false, "no length, 2 cm above"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geometry::bullet_hits_prop(c.s, c.e, prop, up), c.hit) << c.what;
    // A tilted drone: the plane is its own.
    const V3 tilted{0, std::sqrt(0.5f), std::sqrt(0.5f)};
    // Measured along the tilted up vector, this path has height 0 and passes 7 mm from the centre;
    // the next one runs 28 mm above the plane.
    EXPECT_TRUE(
        geometry::bullet_hits_prop({-3, 0.005f, -0.005f}, {3, 0.005f, -0.005f}, prop, tilted));
    EXPECT_FALSE(geometry::bullet_hits_prop({-3, 0.02f, 0.02f}, {3, 0.02f, 0.02f}, prop, tilted));
}

// An explosion reaches as far as its radius but at least 1 m, which is why radius 0 still reaches
// 0.5 m. The function takes the squared distance, and a NaN must count as out of reach.
TEST(Reach, ExplosionsAndFires) {
    struct Boom {
        float radius, distance;
        bool reaches;
    } booms[] = {{0.5f, 0.99f, true}, {0.5f, 1.01f, false}, {4, 3.99f, true},
                 {4, 4.01f, false},   {0, 0.5f, true},      {4, kNaN, false}};
    for (const Boom& b : booms)
        EXPECT_EQ(geometry::explosion_reaches(b.radius, b.distance * b.distance), b.reaches)
            << b.radius << " at " << b.distance;

    // Fire reach is uneven: upwards it ends between 2.4 and 2.6 m, downwards between 0.9 and 1.1
    // m. Sideways 1.3 m is too far on the ground but within reach on an entity.
    const float fire[3] = {100, 100, 10};
    struct Prop {
        float x, y, z;
        bool on_entity, reaches;
    } props[] = {
        {101.1f, 100, 10, false, true}, {101.3f, 100, 10, false, false},
        {101.3f, 100, 10, true, true},  {101.5f, 101.5f, 10, true, false},
        {100, 100, 12.4f, false, true}, {100, 100, 12.6f, false, false},
        {100, 100, 9.1f, false, true},  {100, 100, 8.9f, false, false},
    };
    for (const Prop& p : props) {
        const float at[3] = {p.x, p.y, p.z};
        EXPECT_EQ(geometry::fire_reaches(fire, p.on_entity, at), p.reaches)
            << p.x << " " << p.y << " " << p.z << (p.on_entity ? " on an entity" : "");
    }
}

TEST(Bullets, AimedAtCjAreTurnedTowardsTheDrone) {
    const V3 aim{0, 0, 1}, centre{30, 40, 60};
    // A ped 20 m away shoots at CJ's spine and a little beyond.
    const V3 s{20, 0, 1};
    V3 e{-5, 0, 1};
    // The end point is changed in place and the checks below rely on it, so a refusal stops the
    // test here.
    ASSERT_TRUE(geometry::turn_towards_drone(s, e, aim, centre));
    // Scaled by 25 / 20: the path now passes through the drone.
    EXPECT_NEAR(e.x, -5 + 30 * 1.25f, 1e-4f);
    // The end moves by the offset from aim to drone, (30, 40, 59), times 1.25. CJ lies 20 / 25 =
    // 0.8 along the path, where that shift shrinks back to exactly the offset; unscaled, the path
    // would miss the drone.
    EXPECT_NEAR(e.y, 50.0f, 1e-4f);
    const V3 c = geometry::nearest_on_segment(s, e, centre);
    EXPECT_LT(vec::length(c - centre), 1e-3f);

    V3 wide{-5, 1.6f, 1};
    EXPECT_FALSE(geometry::turn_towards_drone({20, 1.6f, 1}, wide, aim, centre)) << "1.6 m off CJ";
    EXPECT_EQ(wide.y, 1.6f);
    V3 close_e{-5, 0, 1};
    // So close to the aim point the scale would be 5.3 / 0.3, nearly 18, and would throw the end
    // far away.
    EXPECT_FALSE(geometry::turn_towards_drone({0.3f, 0, 1}, close_e, aim, centre))
        << "fired from 0.3 m";
}

// Height is measured along the up vector and radius across it, with a small margin on each: 4.05 m
// still counts for a 4 m disc, 4.07 m does not. The reported radial leaves out the 0.3 m of
// height.
TEST(Rotors, TheDroneInsideTheDisc) {
    const V3 hub{0, 0, 3}, up{0, 0, 1};
    float radial = 0;
    EXPECT_TRUE(geometry::in_rotor_disc(hub, up, 4.0f, {4.05f, 0, 3.3f}, &radial));
    EXPECT_NEAR(radial, 4.05f, 1e-5f);
    EXPECT_FALSE(geometry::in_rotor_disc(hub, up, 4.0f, {4.07f, 0, 3.0f}, &radial)) << "outside";
    EXPECT_FALSE(geometry::in_rotor_disc(hub, up, 4.0f, {1, 0, 3.45f}, &radial)) << "above";
    EXPECT_FALSE(geometry::in_rotor_disc(hub, up, 4.0f, {1, 0, 2.55f}, &radial)) << "below";
}

TEST(Segments, NearestPoint) {
    const V3 a{0, 0, 0}, b{10, 0, 0};
    EXPECT_EQ(geometry::nearest_on_segment(a, b, {4, 3, 0}).x, 4.0f);
    EXPECT_EQ(geometry::nearest_on_segment(a, b, {-4, 3, 0}).x, 0.0f) << "clamped at a";
    EXPECT_EQ(geometry::nearest_on_segment(a, b, {14, 3, 0}).x, 10.0f) << "clamped at b";
    // A segment this short is treated as its start point, which avoids dividing by a tiny squared
    // length. Ordinary clamping would have returned b, 0.0005.
    EXPECT_EQ(geometry::nearest_on_segment(a, {0.0005f, 0, 0}, {4, 3, 0}).x, 0.0f) << "a point";
}

} // namespace
