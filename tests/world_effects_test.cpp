// The game world acting on the flying drone in the stand-in game: the weather wind, helicopter
// downwash and explosion blasts reach the library's wind model; bullets, explosions, water,
// fire and rotors damage its propellers; its impacts hurt, damage and shove what it hits and
// play the game's collision sound on the surface it hit.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <sstream>

using namespace harness;

namespace {

// The drone's place in most tests: 10 m north of CJ, 6 m above the ground.
constexpr float kX = 0.0f, kY = 10.0f, kZ = 15.0f;

// The items of an answer "N; ITEM; ITEM".
std::vector<std::string> items(const std::string& answer) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= answer.size()) {
        const size_t end = answer.find("; ", from);
        out.push_back(answer.substr(from, end == std::string::npos ? end : end - from));
        if (end == std::string::npos)
            break;
        from = end + 2;
    }
    return out;
}

class WorldEffectsTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    // CJ on foot at (0, 0, 10) over the ground at 9 (the game started with options, before
    // run in it before the launch); the drone launched, its frames published (50 ms of steps),
    // and put, level and still, at (kX, kY, kZ).
    void load_and_fly(const std::function<void()>& before = {}, const std::string& options = "") {
        launch(options);
        world("ground 9");
        world("cj 0 0 10 0");
        frames("game", 2);
        if (before)
            before();
        press(VK_F8);
        fly();
        hold_drone_at(kX, kY, kZ);
    }
    void hold_drone_at(float x, float y, float z) {
        ryx("tb_ryx_motion", format("pos %g %g %g", x, y, z));
        ryx("tb_ryx_motion", "vel 0 0 0");
        ryx("tb_ryx_motion", "att 0 0 0 1");
        frames("game", 3);
    }
    // The four propellers' damage in the library.
    std::vector<float> damage() {
        const std::vector<float> n = numbers(ryx("tb_ryx_damage"));
        return n.size() >= 4 ? std::vector<float>(n.begin(), n.begin() + 4) : n;
    }
    // The time of day (ms) of the last log line that holds text.
    long last_ms(const std::string& text) {
        long ms = -1;
        for (const std::string& line : log_lines(dir))
            if (line.find(text) != std::string::npos && log_time_ms(line) >= 0)
                ms = log_time_ms(line);
        EXPECT_GE(ms, 0) << "no log line with " << text;
        return ms;
    }
    // A pool handle from the stand-in's answer to spawn ("... handle H" or its last number).
    int spawn(const std::string& what) {
        const std::string answer = ok_answer(game, "spawn " + what);
        const std::vector<float> n = numbers(answer.substr(answer.rfind(' ') + 1));
        EXPECT_FALSE(n.empty()) << answer;
        return n.empty() ? 0 : static_cast<int>(n.back());
    }
    std::string cast(const std::string& ray) { return ok_answer(game, "ryx_cast " + ray); }
    std::vector<float> body(const std::string& who) {
        return numbers(ok_answer(game, "body " + who));
    }
};

// --- Wind -----------------------------------------------------------------------------------

class WindTest : public WorldEffectsTest {
  protected:
    // The library's record of the wind, one item per line of its answer.
    std::vector<std::string> wind() { return items(ryx("tb_ryx_wind")); }
    std::string wind_line(const std::string& prefix) {
        for (const std::string& line : wind())
            if (line.rfind(prefix, 0) == 0)
                return line;
        ADD_FAILURE() << "no " << prefix << " in the wind record";
        return "";
    }
    // The wind x and y the library was last given, and whether the flags are 3 (interior).
    std::vector<float> wind_xy() { return numbers(wind_line("wind ")); }
};

TEST_F(WindTest, TheWeatherWindBlowsNeverCalmAndIndoorsIsMarked) {
    launch();
    world("ground 9");
    world("cj 0 0 10 0");
    world("weather 1 0 0");
    frames("game", 2);
    press(VK_F8);
    fly();
    // Strength 0 is still half a metre a second, towards the east where the game points.
    std::vector<float> w = wind_xy();
    ASSERT_GE(w.size(), 2u);
    EXPECT_NEAR(w[0], 0.5f, 1e-3f);
    EXPECT_NEAR(w[1], 0.0f, 1e-3f);
    EXPECT_NE(wind_line("wind ").find("flags 00000001 defaults kept 1"), std::string::npos)
        << wind_line("wind ");
    EXPECT_EQ(count("wind: weather 0.00 (0.5 m/s towards 90 deg from north), area 0, 0 rotor "
                    "source(s)"),
              1);

    // Half strength inside an interior: 5.5 m/s, the direction turning slowly to the north.
    world("weather 0 1 0.5");
    world("area 3");
    play_for(480);
    w = wind_xy();
    ASSERT_GE(w.size(), 2u);
    EXPECT_NEAR(std::hypot(w[0], w[1]), 5.5f, 1e-2f);
    EXPECT_GT(w[0], 0.5f * 5.5f) << "after half a second still mostly east";
    EXPECT_GT(w[1], 0.0f) << "but turning north";
    EXPECT_NE(wind_line("wind ").find("flags 00000003 defaults kept 1"), std::string::npos)
        << wind_line("wind ");
    EXPECT_EQ(count("wind: weather "), 1) << "the next line comes 10 s later";
}

TEST_F(WindTest, WithoutTheWindFunctionsThereIsNoWind) {
    install_library("older");
    load_and_fly();
    frames("game", 5);
    EXPECT_EQ(wind_line("sets "), "sets 0 sources 0 blasts 0");
    EXPECT_EQ(count("wind: "), 0);
}

TEST_F(WindTest, HelicoptersNearTheDroneBlowDownOnIt) {
    load_and_fly();
    // A 1500 kg helicopter with a 5 m box: a 2.1 m disc 2.5 m up, about 21 m/s of downwash.
    ok_answer(game, format("heli %g %g %g", kX + 10, kY, 9.0f));
    // Without model information: a 4.2 m disc 2 m up; half spin, half the speed of its box.
    ok_answer(game, format("heli %g %g %g 1500 0.075 5 5 2.5 nomodel", kX - 20, kY, 9.0f));
    ok_answer(game, format("heli %g %g %g", kX + 151, kY, 9.0f)); // too far
    const int idle = spawn(format("vehicle %g %g %g", kX, kY + 30, 9.0f));
    (void)idle;
    const int stopped = [&] {
        const std::vector<float> n =
            numbers(ok_answer(game, format("heli %g %g %g", kX, kY - 30, 9.0f)));
        return n.empty() ? 0 : static_cast<int>(n.back());
    }();
    world(format("vehicle %d rotor 0.01", stopped));
    frames("game", 3);
    const std::string list = wind_line("source list ");
    EXPECT_EQ(list, "source list 2");
    const std::vector<float> a = numbers(wind_line("source 0 "));
    ASSERT_EQ(a.size(), 10u) << wind_line("source 0 ");
    const float expect_a[] = {0, kX + 10, kY, 11.5f, 0, 0, -1, 21.04f, 2.1f, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(a[i], expect_a[i], 0.02f) << "source 0 value " << i;
    const std::vector<float> b = numbers(wind_line("source 1 "));
    ASSERT_EQ(b.size(), 10u) << wind_line("source 1 ");
    // 1500 x 9.81 over 2.4 pi 4.2^2, at half spin.
    const float half = 0.5f * std::sqrt(1500 * 9.81f / 133.00247f);
    const float expect_b[] = {1, kX - 20, kY, 11.0f, 0, 0, -1, half, 4.2f, 0};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(b[i], expect_b[i], 0.02f) << "source 1 value " << i;
}

TEST_F(WindTest, AtMostThirtyTwoRotorsAreGiven) {
    load_and_fly();
    for (int i = 0; i < 33; ++i)
        ok_answer(game, format("heli %d %d 9", -80 + 5 * i, 60));
    frames("game", 2);
    EXPECT_EQ(wind_line("source list "), "source list 32");
    EXPECT_EQ(numbers(wind_line("source 31 "))[1], -80 + 5 * 31.0f) << "in pool order";
}

TEST_F(WindTest, NewExplosionsBlastOnceExceptType1) {
    // Burning at the launch: never blasts.
    load_and_fly([this] { ok_answer(game, "explosion 0 2 10 0"); });
    ryx("tb_ryx_wind", "clear");
    struct Case {
        float x, y, z;
        int type;
        const char* radius;
        const char* line; // null: no blast
        float strength;
    } cases[] = {
        {kX + 30, kY, kZ, 0, "", "wind: blast of explosion type 0 (radius 4.0) 30 m from the drone",
         2.0f},
        {kX, kY + 1, kZ, 11, "", "wind: blast of explosion type 11 (radius 1.0) 1 m from the drone",
         1.0f},
        {kX, kY + 2, kZ, 1, "", nullptr, 0},
        {kX + 299, kY, kZ, 0, "6",
         "wind: blast of explosion type 0 (radius 6.0) 299 m from the drone", 3.0f},
        {kX + 301, kY, kZ, 0, "", nullptr, 0},
    };
    int blasts = 0;
    for (const Case& c : cases) {
        const int before = count("wind: blast ");
        world("explosion clear");
        ok_answer(game, format("explosion %g %g %g %d %s", c.x, c.y, c.z, c.type, c.radius));
        frames("game", 4); // still burning: one blast only
        if (c.line) {
            ++blasts;
            EXPECT_EQ(count(c.line), 1) << c.line;
            const std::vector<float> n = numbers(wind_line(format("blast %d ", blasts - 1)));
            ASSERT_EQ(n.size(), 5u);
            EXPECT_NEAR(n[1], c.x, 0.01f);
            EXPECT_NEAR(n[4], c.strength, 1e-3f);
        } else {
            EXPECT_EQ(count("wind: blast "), before) << "type " << c.type << " at " << c.x;
        }
    }
    EXPECT_EQ(wind_line("sets ").substr(wind_line("sets ").find("blasts")),
              format("blasts %d", blasts));
    EXPECT_EQ(count("wind: blast of explosion type 0 (radius 4.0) 2 m"), 0);
}

// --- Damage ---------------------------------------------------------------------------------

class DamageTest : public WorldEffectsTest {
  protected:
    std::string shoot(const std::string& shooter, float sx, float sy, float sz, float ex, float ey,
                      float ez) {
        return ok_answer(game, format("shoot bullet %s %g %g %g %g %g %g", shooter.c_str(), sx, sy,
                                      sz, ex, ey, ez));
    }
};

// Propeller 0 (front left) of the level drone at (kX, kY, kZ): its hub 9 cm out on both axes,
// raised 4.5 cm with the propeller.
constexpr float kP0x = kX - 0.09f, kP0y = kY + 0.09f, kP0z = kZ + 0.045f;

TEST_F(DamageTest, BulletsBreakThePropellersTheyCrossAndAlwaysHitAsUsual) {
    load_and_fly();
    const int ped = spawn(format("ped %g %g %g", kX - 10, kY + 5, kZ));
    const int car = spawn(format("vehicle %g %g %g", kX + 40, kY + 40, 10.0f));
    struct Case {
        const char* shooter;
        float sx, sy, sz, ex, ey, ez;
        const char* line; // the one line it writes; "" for none
    } cases[] = {
        {"none", kP0x + 0.05f, kP0y, kZ + 5, kP0x + 0.05f, kP0y, kZ - 3,
         "damage: bullet from someone (5 m) through prop 0, broken"},
        {"cj", kX - 30, kY + 1.9f, kZ, kX + 30, kY + 1.9f, kZ,
         "damage: bullet from CJ (30 m) missed the drone by 1.90 m (+0.00 +1.90 +0.00), spine "
         "-1.00 m off"},
        {"none", kX - 30, kY + 2.1f, kZ, kX + 30, kY + 2.1f, kZ, ""},
        // Flat over the propellers' plane: 12 mm above it misses them.
        {"none", kP0x - 5, kP0y, kP0z + 0.013f, kP0x + 0.03f, kP0y, kP0z + 0.013f,
         "damage: bullet from someone (5 m) missed the drone by 0.12 m (-0.06 +0.09 +0.06), spine "
         "-1.00 m off"},
        {"none", kP0x - 5, kP0y, kP0z + 0.008f, kP0x + 0.03f, kP0y, kP0z + 0.008f,
         "damage: bullet from someone (5 m) through prop 0, broken"},
        {"vehicle", kX - 20, kY, kZ, kX + 20, kY, kZ,
         "damage: bullet from a vehicle (20 m) through the body, 0.00 m from the centre"},
        // Stopped by the pedestrian on its way: 10 m short of the drone.
        {"none", kX - 10, kY + 5, kZ + 30, kX - 10, kY + 5, kZ - 30, ""},
    };
    (void)car;
    for (const Case& c : cases) {
        const auto before = messages().size();
        const std::string shooter = std::string(c.shooter) == "vehicle" ? format("vehicle %d", car)
                                                                        : std::string(c.shooter);
        shoot(shooter, c.sx, c.sy, c.sz, c.ex, c.ey, c.ez);
        std::vector<std::string> added;
        const auto m = messages();
        for (size_t i = before; i < m.size(); ++i)
            if (m[i].rfind("damage: bullet", 0) == 0)
                added.push_back(m[i]);
        if (*c.line) {
            ASSERT_EQ(added.size(), 1u) << c.line;
            EXPECT_EQ(added[0], c.line);
        } else {
            EXPECT_TRUE(added.empty()) << added[0];
        }
    }
    // Every bullet reached the game's function; the pedestrian in the way took its hit.
    EXPECT_EQ(items(ok_answer(game, "bullets"))[0], "7");
    EXPECT_EQ(body(format("ped %d", ped))[0], 90.0f);
    frames("game", 2);
    const std::vector<float> d = damage();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0], 1.0f);
    EXPECT_EQ(d[1], 1.0f) << "the bullet through the body";
    EXPECT_EQ(count("damage: props now 1.00 1.00 1.00 1.00"), 1);
}

TEST_F(DamageTest, ABulletAimedAtCjStandingInIsTurnedTowardsTheDrone) {
    load_and_fly();
    hold_drone_at(0, 40, 15);
    frames("game", 3);
    const V3 feet = state_vec("cj");
    ASSERT_NEAR(feet.y, 40.0f, 0.1f) << "CJ stands in at the drone";
    // His spine is at the drone: a shot at him there is a shot at the drone.
    const int ped = spawn("ped 20 40 15");
    shoot(format("ped %d", ped), 20, 40, 15, -5, 40, 15);
    EXPECT_EQ(count("damage: bullet from a ped, aimed at CJ there (20 m) through the body, 0.00 m "
                    "from the centre"),
              1);
    shoot(format("ped %d", ped), 20, 40, feet.z, -5, 40, feet.z);
    EXPECT_EQ(count(format("damage: bullet from a ped, aimed at CJ there (20 m) missed the drone "
                           "by %.2f m (+0.00 +0.00 %+.2f), spine 0.00 m off",
                           15 - feet.z, feet.z - 15)),
              1);
    // Wide of him, or fired by CJ himself: not aimed at him.
    shoot(format("ped %d", ped), 20, 41.7f, 15, -5, 41.7f, 15);
    EXPECT_EQ(count("damage: bullet from a ped (20 m) missed the drone by 1.70 m (+0.00 +1.70 "
                    "+0.00), spine -1.00 m off"),
              1);
    shoot("cj", 20, 40, feet.z, -5, 40, feet.z);
    EXPECT_EQ(count("damage: bullet from CJ (20 m) missed the drone by "), 1);
}

TEST_F(DamageTest, ExplosionsThatReachTheDroneBreakAllProps) {
    // At the launch place, already burning.
    load_and_fly([this] { ok_answer(game, "explosion 0 2 10 0"); });
    EXPECT_EQ(count("damage: explosion"), 0) << "burning before the flight";
    struct Case {
        float dx;
        int type;
        const char* radius;
        const char* line; // null: out of reach
    } cases[] = {
        {0.9f, 0, "0.5",
         "damage: explosion type 0 0.9 m from the drone (radius 0.5), all props +1.00"},
        {1.1f, 0, "0.5", nullptr},
        {3.9f, 0, "",
         "damage: explosion type 0 3.9 m from the drone (radius 4.0), all props +1.00"},
        {4.1f, 0, "", nullptr},
        {1.5f, 1, "",
         "damage: explosion type 1 1.5 m from the drone (radius 2.0), all props +1.00"},
    };
    for (const Case& c : cases) {
        const int before = count("damage: explosion");
        world("explosion clear");
        ok_answer(game, format("explosion %g %g %g %d %s", kX + c.dx, kY, kZ, c.type, c.radius));
        frames("game", 4);
        if (c.line)
            EXPECT_EQ(count(c.line), 1) << c.line;
        else
            EXPECT_EQ(count("damage: explosion"), before) << c.dx;
    }
}

TEST_F(DamageTest, AFlightGetsNoBulletsOrExplosionsWithoutTheLibrarysDamage) {
    install_library("older");
    load_and_fly();
    shoot("none", kX - 20, kY, kZ, kX + 20, kY, kZ);
    ok_answer(game, format("explosion %g %g %g 0", kX, kY, kZ));
    frames("game", 3);
    EXPECT_EQ(count("damage: "), 1) << "only the install line";
    EXPECT_EQ(items(ok_answer(game, "bullets"))[0], "1") << "the game's bullet as usual";
}

TEST_F(DamageTest, AnotherPluginsBulletFunctionLeavesBulletsAlone) {
    load_and_fly({}, "--poke 73B550=6AFF68508E8501");
    shoot("none", kX - 20, kY, kZ, kX + 20, kY, kZ);
    frames("game", 2);
    EXPECT_EQ(count("damage: bullet hook 0"), 1);
    EXPECT_EQ(count("damage: bullet from"), 0);
    EXPECT_EQ(damage()[0], 0.0f);
    // Everything else still works.
    ok_answer(game, format("explosion %g %g %g 0", kX + 1, kY, kZ));
    frames("game", 3);
    EXPECT_EQ(count("damage: explosion type 0 1.0 m"), 1);
}

TEST_F(DamageTest, WaterWearsDownTheDippingPropellerAndEndsWithOneLine) {
    load_and_fly();
    // Propeller 0 hangs 42 cm lower than the others: 0.3 m of water covers it alone.
    ryx("tb_ryx_hubs", "-0.09 0.09 -0.4 0.09 0.09 0.02 -0.09 -0.09 0.02 0.09 -0.09 0.02");
    world(format("water -50 -50 50 50 %g", kZ - 0.3f));
    world("pace 16");
    frames("game", 120);
    world("water none");
    frames("game", 3);
    world("pace 0");
    const auto m = lines("damage: in water for ");
    ASSERT_EQ(m.size(), 1u);
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(m[0], parts,
                                 std::regex("damage: in water for ([0-9.]+) s, props \\+([0-9.]+) "
                                            "\\+0\\.00 \\+0\\.00 \\+0\\.00")))
        << m[0];
    const float seconds = std::stof(parts[1]), added = std::stof(parts[2]);
    EXPECT_GT(seconds, 1.5f);
    EXPECT_NEAR(added, 0.5f * seconds, 0.051f) << "half a unit a second";
    const std::vector<float> d = damage();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_NEAR(d[0], std::fmin(added, 1.0f), 0.011f);
    EXPECT_EQ(d[1], 0.0f);
}

TEST_F(DamageTest, FireBelowReachesByWhereItBurns) {
    load_and_fly();
    const int car = spawn(format("vehicle %g %g %g", kX + 1.6f, kY, kZ - 1.0f));
    struct Case {
        std::string fire;
        bool reaches;
    } cases[] = {
        {format("fire %g %g %g", kX, kY, kZ - 1.0f), true},         // 1 m below
        {format("fire %g %g %g", kX + 1.6f, kY, kZ - 1.0f), false}, // 1.6 m aside on the ground
        {format("fire on vehicle %d", car), true},                  // on the car there
        {format("fire %g %g %g", kX, kY, kZ - 2.6f), false},        // 2.6 m below
    };
    for (const Case& c : cases) {
        const int before = count("damage: in fire for ");
        ryx("tb_ryx_damage", "repair");
        ok_answer(game, c.fire);
        frames("game", 10);
        world("fire none");
        frames("game", 2);
        EXPECT_EQ(count("damage: in fire for "), before + (c.reaches ? 1 : 0)) << c.fire;
        if (c.reaches) {
            const std::vector<float> n = numbers(lines("damage: in fire for ").back());
            ASSERT_EQ(n.size(), 5u);
            EXPECT_GT(n[1], 0.0f);
            EXPECT_EQ(n[1], n[4]) << "all four props alike";
            EXPECT_NEAR(damage()[2], n[3], 0.011f);
        } else {
            EXPECT_EQ(damage()[0], 0.0f) << c.fire;
        }
    }
}

TEST_F(DamageTest, ARotorHitsOncePerQuarterSecondAndTheDamageIsLogged) {
    load_and_fly();
    // Two helicopters whose 2.1 m discs turn right at the drone (hub 2.5 m over their box
    // base), and one whose rotor barely turns.
    ok_answer(game, format("heli %g %g %g", kX + 1.0f, kY, kZ - 2.5f));
    ok_answer(game, format("heli %g %g %g", kX - 1.0f, kY, kZ - 2.5f));
    frames("game", 5);
    EXPECT_EQ(count("damage: helicopter rotor (2.1 m disc, 1.0 m from its hub), all props +1.00"),
              1);
    EXPECT_EQ(count("damage: props now 1.00 1.00 1.00 1.00"), 1);
    // Repairs are followed without a line; a later hit logs again.
    ryx("tb_ryx_damage", "repair");
    frames("game", 14); // past 250 ms of game time
    EXPECT_EQ(count("damage: helicopter rotor "), 2);
    EXPECT_EQ(count("damage: props now 1.00 1.00 1.00 1.00"), 2);
    EXPECT_EQ(count("damage: props now "), 2);
    world("heli none");
    const int slow = static_cast<int>(
        numbers(ok_answer(game, format("heli %g %g %g", kX, kY, kZ - 2.5f))).back());
    world(format("vehicle %d rotor 0.015", slow));
    frames("game", 20);
    EXPECT_EQ(count("damage: helicopter rotor "), 2) << "0.015 does not cut";
}

// --- Effects and sounds ---------------------------------------------------------------------

class EffectsTest : public WorldEffectsTest {
  protected:
    // One impact in the next frame.
    void impact(float x, float y, float z, float nx, float ny, float nz, float speed,
                uint32_t object) {
        ryx("tb_ryx_impact",
            format("%g %g %g %g %g %g %g 0x%08x", x, y, z, nx, ny, nz, speed, object));
    }
    void ped_impact(int handle, float speed) {
        impact(kX, kY + 0.3f, kZ, 0, -1, 0, speed, 0x10000000u | static_cast<uint32_t>(handle));
        frames("game", 2);
    }
};

TEST_F(EffectsTest, APedestrianIsHurtAndShovedAtMostTwiceASecond) {
    load_and_fly();
    const int ped = spawn(format("ped %g %g %g", kX, kY + 0.6f, kZ));
    ryx("tb_ryx_motion", "vel 0 2 0");
    ped_impact(ped, 3.9f);
    EXPECT_EQ(body(format("ped %d", ped))[0], 100.0f) << "too slow";
    EXPECT_EQ(ok_answer(game, "pushes"), "0");
    // Two impacts on him in one frame: the first hurts and shoves him, the second, at the same
    // moment, does nothing (a few passes apart would be more than half a second on a loaded
    // machine).
    impact(kX, kY + 0.3f, kZ, 0, -1, 0, 10.0f, 0x10000000u | static_cast<uint32_t>(ped));
    ped_impact(ped, 10.0f);
    EXPECT_EQ(count(format("effects: ped %d hit at 10.0 m/s, health 100 -> 80", ped)), 1);
    EXPECT_EQ(count(format("effects: ped %d hit", ped)), 1) << "the second: nothing";
    const std::vector<std::string> pushes = items(ok_answer(game, "pushes"));
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0], "1");
    const std::vector<float> force = numbers(pushes[1].substr(pushes[1].find(' ', 4)));
    ASSERT_EQ(force.size(), 3u) << pushes[1];
    EXPECT_NEAR(force[1], 2 * 0.013f, 1e-4f) << pushes[1];
    const std::vector<std::string> hurt = items(ok_answer(game, "ped_damage"));
    ASSERT_EQ(hurt.size(), 2u);
    EXPECT_EQ(hurt[1], format("ped %d cj 49 20 3 0", ped));
    EXPECT_EQ(body(format("ped %d", ped))[0], 80.0f);
    world("sleep 600");
    ped_impact(ped, 10.0f);
    EXPECT_EQ(body(format("ped %d", ped))[0], 60.0f) << "600 ms later: hurt again";
}

TEST_F(EffectsTest, VehiclesAreDamagedObjectsShovedAndNeitherCjNorBuildingsTouched) {
    load_and_fly();
    const int car = spawn(format("vehicle %g %g %g", kX, kY + 3, 10.0f));
    const int crate = spawn(format("object %g %g %g", kX + 2, kY, kZ));
    const uint32_t cj = 0x10000000u | static_cast<uint32_t>(body("cj").back());
    ryx("tb_ryx_motion", "vel 3 0 0");
    impact(kX, kY + 1, kZ, 0, -1, 0, 4.9f,
           0x20000000u | static_cast<uint32_t>(car)); // too slow for a vehicle
    impact(kX + 1, kY, kZ, -1, 0, 0, 1.5f, 0x30000000u | static_cast<uint32_t>(crate));
    impact(kX, kY, kZ - 1, 0, 0, 1, 20.0f, cj);
    impact(kX, kY, kZ - 1, 0, 0, 1, 20.0f, 0x40000000u);
    impact(kX, kY, kZ - 1, 0, 0, 1, 20.0f, 0x20000000u | 0x7FFF00u); // no such vehicle
    frames("game", 2);
    EXPECT_EQ(body(format("vehicle %d", car))[0], 1000.0f);
    EXPECT_EQ(count(format("effects: object %d hit at 1.5 m/s", crate)), 1);
    EXPECT_EQ(count("effects: "), 1);
    EXPECT_EQ(items(ok_answer(game, "pushes")),
              (std::vector<std::string>{"1", format("object %d 0.039 0.000 0.000", crate)}));
    EXPECT_EQ(ok_answer(game, "ped_damage"), "0");
    impact(kX, kY + 1, kZ, 0, -1, 0, 6.0f, 0x20000000u | static_cast<uint32_t>(car));
    frames("game", 2);
    EXPECT_EQ(count(format("effects: vehicle %d hit at 6.0 m/s", car)), 1);
    EXPECT_EQ(body(format("vehicle %d", car))[0], 982.0f) << "3 x the speed";
    const std::vector<std::string> v = items(ok_answer(game, "vehicle_damage"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].rfind(format("vehicle %d cj 49 18", car), 0), 0u) << v[1];
}

// A library's speeds beyond any drone's (a velocity of 1e30, an impact at 3e38 m/s, both
// finite) act as 150 m/s: no shove flings anyone away, no damage is infinite.
TEST_F(EffectsTest, SpeedsBeyondAnyDronesActAs150MetresASecond) {
    load_and_fly();
    const int car = spawn(format("vehicle %g %g %g", kX, kY + 3, 10.0f));
    const int ped = spawn(format("ped %g %g %g", kX, kY + 0.6f, kZ));
    ryx("tb_ryx_motion", "vel 0 1e30 0");
    impact(kX, kY + 1, kZ, 0, -1, 0, 3e38f, 0x20000000u | static_cast<uint32_t>(car));
    impact(kX, kY + 0.3f, kZ, 0, -1, 0, 3e38f, 0x10000000u | static_cast<uint32_t>(ped));
    frames("game", 2);
    const std::vector<std::string> hurt = items(ok_answer(game, "ped_damage"));
    ASSERT_EQ(hurt.size(), 2u);
    EXPECT_EQ(hurt[1], format("ped %d cj 49 300 3 0", ped));
    const std::vector<std::string> v = items(ok_answer(game, "vehicle_damage"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].rfind(format("vehicle %d cj 49 450", car), 0), 0u) << v[1];
    const std::vector<std::string> pushes = items(ok_answer(game, "pushes"));
    ASSERT_EQ(pushes.size(), 3u);
    for (size_t i = 1; i < pushes.size(); ++i) {
        const std::vector<float> n = numbers(pushes[i]); // the handle, then the force
        ASSERT_EQ(n.size(), 4u) << pushes[i];
        EXPECT_NEAR(n[2], 150 * 0.013f, 1e-3f) << pushes[i];
    }
}

TEST_F(EffectsTest, TheHardestImpactSoundsOnItsSurfaceAtMostEvery150Ms) {
    load_and_fly();
    // Two impacts on the ground in one frame: the 8 m/s one sounds.
    impact(kX, kY, 9.0f, 0, 0, 1, 5.0f, 0x40000000u);
    impact(kX + 1, kY, 9.0f, 0, 0, 1, 8.0f, 0x40000000u);
    frames("game", 2);
    std::vector<std::string> hits = items(ok_answer(game, "hits"));
    ASSERT_EQ(hits.size(), 2u) << ok_answer(game, "hits");
    const std::vector<std::string> want = {"building", "building", "68"};
    std::istringstream words(hits[1]);
    for (const std::string& w : want) {
        std::string got;
        words >> got;
        EXPECT_EQ(got, w) << hits[1];
    }
    std::string surface;
    words >> surface;
    const std::vector<float> rest =
        numbers(hits[1].substr(hits[1].find(" " + surface + " ") + surface.size() + 2));
    ASSERT_EQ(rest.size(), 10u) << hits[1];
    EXPECT_NEAR(rest[0], kX + 1, 1e-3f);
    EXPECT_NEAR(rest[2], 9.0f, 1e-3f);
    EXPECT_NEAR(rest[5], 1.0f, 1e-3f) << "the normal";
    EXPECT_NEAR(rest[6], 8.0f / 50.0f, 1e-3f);
    EXPECT_EQ(rest[7], 1.0f);
    EXPECT_EQ(rest[8], 1.0f);
    EXPECT_EQ(rest[9], 0.0f);
    EXPECT_EQ(count("sfx: impact 8.0 m/s on surface " + surface), 1);
    // Too soon after a sound: none. The log's times say whether the next impact came within
    // 130 ms of the sound (a busy machine may take longer over a pass); tried until one does.
    bool soon = false;
    for (int attempt = 0; attempt < 8 && !soon; ++attempt) {
        world("sleep 200");
        const int before = std::stoi(items(ok_answer(game, "hits"))[0]);
        impact(kX, kY, 9.0f, 0, 0, 1, 9.0f, 0x40000000u);
        frames("game", 1);
        ASSERT_EQ(std::stoi(items(ok_answer(game, "hits"))[0]), before + 1);
        impact(kX, kY, 9.0f, 0, 0, 1, 7.0f, 0x40000000u);
        frames("game", 1);
        const long gap = last_ms(" speed 7.0 ") - last_ms("sfx: impact 9.0 ");
        if (gap >= 0 && gap < 130) {
            soon = true;
            EXPECT_EQ(std::stoi(items(ok_answer(game, "hits"))[0]), before + 1)
                << "a sound " << gap << " ms after the last";
        }
    }
    EXPECT_TRUE(soon) << "no impact came within 130 ms of a sound";
    // Too soft, or nothing under it: no sound.
    world("sleep 200");
    const std::string heard = items(ok_answer(game, "hits"))[0];
    impact(kX, kY, 9.0f, 0, 0, 1, 2.5f, 0x40000000u);
    frames("game", 2);
    impact(kX, kY, 12.0f, 0, 0, 1, 9.0f, 0x40000000u);
    frames("game", 2);
    EXPECT_EQ(items(ok_answer(game, "hits"))[0], heard);
    impact(kX, kY, 9.0f, 0, 0, 1, 3.0f, 0x40000000u);
    frames("game", 2);
    EXPECT_EQ(std::stoi(items(ok_answer(game, "hits"))[0]), std::stoi(heard) + 1) << "3 m/s";
    EXPECT_EQ(count("effects: "), 0) << "the ground is nothing to push";
}

TEST_F(EffectsTest, AFrozenWorldIsNotTouchedButTheImpactIsHeard) {
    load_and_fly();
    const int ped = spawn(format("ped %g %g %g", kX, kY + 0.6f, kZ));
    world("mode frozen");
    frames("game", 2);
    // The pedestrian and the ground in one frame: the harder impact, on him, is heard.
    impact(kX, kY + 0.3f, kZ, 0, -1, 0, 10.0f, 0x10000000u | static_cast<uint32_t>(ped));
    impact(kX, kY, 9.0f, 0, 0, 1, 6.0f, 0x40000000u);
    frames("game", 2);
    EXPECT_EQ(body(format("ped %d", ped))[0], 100.0f);
    EXPECT_EQ(count("effects: "), 0);
    EXPECT_EQ(items(ok_answer(game, "hits"))[0], "1");
    EXPECT_EQ(count("sfx: impact 10.0 m/s on surface "), 1);
    world("mode live");
    frames("game", 2);
    ped_impact(ped, 10.0f);
    EXPECT_EQ(body(format("ped %d", ped))[0], 80.0f) << "live again";
}

} // namespace
