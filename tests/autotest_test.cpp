// Scripted flights in the stand-in game: a trigger file written into the game folder while the
// game runs starts a run, whose outcome is read from the log, the library's channels and the
// game's state.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

using namespace harness;

namespace {

class AutotestTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    std::string data() const { return dir + "\\ryx-data"; }
    // Writes the trigger file with a last-write time of its own.
    void trigger(const std::string& text, int seconds_from_now = 0) {
        CreateDirectoryA(data().c_str(), nullptr);
        ASSERT_TRUE(write_file(data() + "\\autotest.txt", text));
        static int bump = 0;
        set_write_time(data() + "\\autotest.txt", seconds_from_now + ++bump);
    }
    // CJ on foot at (0, 0, 10) over the ground at 9, facing north; the library loaded.
    void ready() {
        start_on_foot();
        press(VK_F8);
    }
    // Passes at about 60 a second until done() holds (the runs go by the clock, and the flight
    // steps as in a game); false when it does not in a minute.
    template <class Done> bool paced_until(Done done) {
        world("pace 16");
        const bool held = wait_until(done, 0);
        world("pace 0");
        return held;
    }
    // The same until a log line begins with prefix.
    bool until(const std::string& prefix) {
        return paced_until([&] { return count(prefix) > 0; });
    }
    std::string last(const std::string& prefix) {
        const auto l = lines(prefix);
        return l.empty() ? "" : l.back();
    }
    // The time of day (ms) of the first log line that begins with prefix.
    long ms_of(const std::string& prefix) {
        for (const std::string& line : log_lines(dir))
            if (line.size() > 13 && line.compare(13, prefix.size(), prefix) == 0 &&
                log_time_ms(line) >= 0)
                return log_time_ms(line);
        ADD_FAILURE() << "no log line " << prefix;
        return 0;
    }
    // The drone's position in the last "drone pos" line of the log.
    std::vector<float> drone_pos() { return numbers(last("drone pos ")); }
};

TEST_F(AutotestTest, APlainRunHoldsItsHeightCruisesTurnsTakesItsShotsAndIsDone) {
    ready();
    trigger("secs=8.6 height=1.5 pitch=0.4 cruise=7 yaw=7 yawdur=0.8 shots=1,4.8,8.2");
    frames("game", 1);
    ASSERT_EQ(count("autotest: config 'secs=8.6 height=1.5 pitch=0.4 cruise=7 yaw=7 yawdur=0.8 "
                    "shots=1,4.8,8.2' -> 9 s, 3 shots"),
              1);
    EXPECT_EQ(count("autotest: flying"), 1) << "without at= the launch comes at once";
    // (A tick comes at its own moment: the log gives the time of the tick that took the shot,
    // which on a loaded machine may be a few tenths after the moment asked for.)
    ASSERT_TRUE(paced_until([&] { return count("autotest: shot at ") >= 2; }));
    // Armed after 2 s, climbing from 3 s towards 1.5 m above the height at 0.5 s, and not yet
    // cruising: the shot's line gives the drone's place. (The run goes by the clock, the
    // flight by the simulation, which falls behind the clock where passes take over 0.1 s: on
    // a loaded machine the drone has climbed less by then, so the height it holds is checked
    // at the end.)
    const std::string shot = lines("autotest: shot at ")[1];
    const std::vector<float> hover = numbers(shot.substr(shot.find("drone ")));
    ASSERT_GE(hover.size(), 3u) << shot;
    EXPECT_GT(hover[2], 9.0f + 0.3f) << shot << ": climbing";
    EXPECT_LT(hover[2], 9.0f + 1.5f + 0.4f) << shot;
    EXPECT_NEAR(hover[1], 2.0f, 0.3f) << "not cruising yet";
    ASSERT_TRUE(until("autotest: done"));
    const std::vector<float> end = drone_pos();
    EXPECT_GT(end[1], hover[1] + 1.0f) << "cruised north, the way it faces";
    EXPECT_NEAR(end[2], 9.0f + 1.5f, 0.4f) << "held 1.5 m above the start through the cruise";
    EXPECT_EQ(count("autotest: shot at 1."), 1);
    EXPECT_EQ(count("autotest: shot at "), 3);
    // The yaw pulse at 7 s turned it right: its camera looks east of north at the last shot.
    const std::string turned = last("autotest: shot at ");
    const std::vector<float> fwd = numbers(turned.substr(turned.find(" fwd ")));
    ASSERT_GE(fwd.size(), 2u) << turned;
    EXPECT_GT(fwd[0], 0.3f) << turned;
    EXPECT_EQ(count("drone stopped"), 1) << "done stops the drone";
    EXPECT_EQ(count("autotest: drone gone"), 0);
    // Each shot moment asked the screenshot module for one picture.
    frames("game", 12);
    WIN32_FIND_DATAA found;
    int shots = 0;
    HANDLE h = FindFirstFileA((data() + "\\shots\\*.bmp").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            ++shots;
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    EXPECT_EQ(shots, 3);
    // The channels of the run do not outlive it.
    const auto calls = [this] {
        const std::string c = ok_answer(game, "ryx_do tb_ryx_channels");
        return numbers(c.substr(c.find("calls "))).front();
    };
    const float after = calls();
    frames("game", 10);
    EXPECT_EQ(calls(), after);
}

TEST_F(AutotestTest, AVehicleTargetAheadIsHitWithItsHandle) {
    ready();
    ok_answer(game, "spawn vehicle 40 -30 10"); // the nearest car, 50 m away: taken anyway
    trigger("secs=20 car=9 pitch=0.6 height=0.8");
    frames("game", 1);
    const std::string target = last("autotest: target vehicle ");
    ASSERT_FALSE(target.empty()) << "no target line";
    const int handle = static_cast<int>(numbers(target)[0]);
    const std::string id = format("object %08x", 0x20000000u | static_cast<unsigned>(handle));
    const auto hit = [&] {
        for (const std::string& line : lines("impact at "))
            if (line.find(id) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(paced_until(hit)) << "no impact on " << id; // the cruise from 5 s
}

TEST_F(AutotestTest, InterruptionsEndTheRun) {
    ready();
    trigger("secs=30");
    frames("game", 5);
    press(VK_F7);
    frames("game", 2);
    EXPECT_EQ(count("autotest: drone gone at "), 1);
    EXPECT_EQ(count("autotest: done"), 0);

    // Rewritten mid-run: the flight stops and a new run starts.
    trigger("secs=30 hover");
    frames("game", 3);
    ASSERT_EQ(count("autotest: flying"), 2);
    trigger("secs=30 still");
    frames("game", 3);
    EXPECT_EQ(count("autotest: config "), 3);
    EXPECT_EQ(count("autotest: flying"), 3);
    EXPECT_EQ(count("drone stopped"), 2);

    // The same contents saved again start another run; a reload aborts it and the new core,
    // finding the file, starts its own.
    set_write_time(dir + "\\Tarnfly.core.dll", 9);
    frames("game", 31);
    frames("game", 3);
    EXPECT_EQ(count("autotest: aborted"), 1);
    EXPECT_EQ(count("core unloaded"), 1);
    EXPECT_EQ(count("autotest: flying"), 4) << "the new core's run";

    // CJ's death ends it too.
    world("cj health 0");
    frames("game", 3);
    EXPECT_EQ(count("autotest: drone gone at "), 2);
}

TEST_F(AutotestTest, AtMovesCjWaitsAndSetsTheWorld) {
    ready();
    trigger("at=40,50,10,90 incar time=31 weather=5 wanted=3 secs=4 cj");
    frames("game", 1);
    EXPECT_EQ(count("autotest: CJ moved to 40.00 50.00 10.00 heading 90"), 1);
    // Where the line says, facing west (90 degrees left of north).
    const V3 moved = state_vec("cj");
    EXPECT_NEAR(moved.x, 40.0f, 0.01f);
    EXPECT_NEAR(moved.y, 50.0f, 0.01f);
    EXPECT_NEAR(moved.z, 10.0f, 0.01f);
    EXPECT_NEAR(state_float("rot"), 1.5708f, 0.001f) << "his current heading";
    const std::vector<float> forward = numbers(ok_answer(game, "matrix cj"));
    ASSERT_GE(forward.size(), 3u);
    EXPECT_NEAR(forward[0], -1.0f, 0.001f) << "his matrix faces west";
    EXPECT_NEAR(forward[1], 0.0f, 0.001f);
    EXPECT_EQ(count("autotest: flying"), 0) << "it waits";
    ASSERT_TRUE(until("autotest: flying"));
    const long waited = ms_of("autotest: flying") - ms_of("autotest: CJ moved to ");
    EXPECT_GE(waited, 2990) << "the launch waits 3 s after CJ was moved";
    EXPECT_EQ(count("autotest: created a car for CJ"), 1);
    EXPECT_EQ(lines("autotest: CJ in car ").size(), 1u);
    EXPECT_NE(last("autotest: CJ in car ").find("(driving)"), std::string::npos)
        << last("autotest: CJ in car ");
    EXPECT_EQ(ok_answer(game, "clock").substr(0, 3), "07:") << "31 o'clock is 7, minute 0 then";
    EXPECT_EQ(ok_answer(game, "weather_ids"), "forced 5 current 5 next 5");
    EXPECT_EQ(numbers(ok_answer(game, "wanted")).back(), 3.0f);
    // The pilot view during the run, then the end moves CJ (and his car) to the drone.
    press('F');
    frames("game", 2);
    ASSERT_TRUE(until("autotest: done"));
    EXPECT_EQ(count("moved CJ and his vehicle to the drone: "), 1) << "cj: CJ to the drone";
}

// The run's end is the flight's, also where the flight would go on: in the pilot view (a toggle
// only goes back to the drone there) and where CJ cannot be moved to the drone (a flight under
// the camera of a frozen world).
TEST_F(AutotestTest, DoneEndsTheFlightWhereItWouldGoOn) {
    const struct {
        const char* name;
        const char* mode;
        const char* config;
        bool pilot_view;
    } cases[] = {
        {"in the pilot view", "live", "secs=4 hover", true},
        {"CJ cannot be moved", "frozen", "secs=2 hover cj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop(game);
        DeleteFileA((data() + "\\autotest.txt").c_str()); // no run left from the last case
        ready();
        world(format("mode %s", c.mode));
        trigger(c.config);
        frames("game", 1);
        ASSERT_EQ(count("autotest: flying"), 1);
        if (c.pilot_view) {
            ASSERT_TRUE(wait_until([&] { return sim_time() >= 1.0; }));
            press('F');
            ASSERT_EQ(count("pilot view: back to CJ"), 1);
        }
        ASSERT_TRUE(wait_for("autotest: done"));
        frames("game", 1);
        EXPECT_EQ(count("drone stopped"), 1);
        EXPECT_EQ(count("pilot view over: back to the drone"), 0);
        EXPECT_EQ(count("moved CJ"), 0);
        const double ended = sim_time();
        play_for(300);
        EXPECT_EQ(sim_time(), ended) << "the drone is no longer simulated";
    }
}

TEST_F(AutotestTest, APerchOnADrivingCarIsMeasuredAndSummed) {
    ready();
    trigger("perch perchat=1.5 drive=20 driveat=3 turn=5 secs=7");
    frames("game", 1);
    ASSERT_EQ(count("autotest: target vehicle "), 1) << "the perch car";
    ASSERT_TRUE(until("autotest: perch: drone put on car "));
    const std::string roof = last("autotest: perch: drone put on car ");
    ASSERT_TRUE(until("autotest: done"));
    const std::string summary = last("autotest: perch summary: ");
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.rfind("autotest: perch summary: drive 20 km/h turn 5 deg/s: slip ", 0), 0u)
        << summary;
    EXPECT_TRUE(summary.find(", stayed") != std::string::npos ||
                summary.find(", FELL") != std::string::npos)
        << summary;
    // The car drove: its speed in the perch lines reached the set 20 km/h.
    float fastest = 0.0f;
    for (const std::string& line : lines("autotest: perch ")) {
        const size_t at = line.find(", car ");
        if (at != std::string::npos)
            fastest = std::fmax(fastest, std::stof(line.substr(at + 6)));
    }
    EXPECT_NEAR(fastest, 20.0f, 1.0f) << roof;
}

// The warhead flavour: a pedestrian target, the blast and the player's action after it.
class AutotestWarheadTest : public AutotestTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_other_flavour_core();
        install_library("warhead");
    }
};

TEST_F(AutotestWarheadTest, APedTargetIsBlownUpAndTheActionRespawns) {
    ready();
    const std::string spawned = ok_answer(game, "spawn ped 30 30 10");
    ASSERT_FALSE(spawned.empty());
    // The ending goes by game time, a pass at a time: the run lasts long enough for a slow machine.
    trigger("ped=7 pitch=0.6 height=0.9 endact=r endwait=1 secs=40");
    frames("game", 1);
    ASSERT_EQ(count("autotest: target ped "), 1) << last("autotest: ");
    ASSERT_TRUE(until("autotest: blast ending at "));
    EXPECT_GE(count("kamikaze: explosion added"), 1);
    ASSERT_TRUE(until("autotest: player action 'r' "));
    EXPECT_NE(last("autotest: player action 'r' ").find(" s after the blast (ending "),
              std::string::npos);
    frames("game", 5);
    EXPECT_EQ(count("autotest: drone gone"), 0) << "respawned, still flying";
}

TEST_F(AutotestTest, BadTriggerFilesGiveClearLinesAndSaneRuns) {
    ready();
    // A file the game cannot open yet is read once it can, not skipped.
    trigger("secs=30 still");
    HANDLE held = CreateFileA((data() + "\\autotest.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    frames("game", 3);
    EXPECT_EQ(count("autotest: config "), 0) << "not readable yet";
    CloseHandle(held);
    frames("game", 2);
    EXPECT_EQ(count("autotest: config 'secs=30 still' -> 30 s, 0 shots"), 1);
    EXPECT_EQ(count("autotest: flying"), 1);

    // Numbers that are no numbers: refused and named, the defaults kept; bytes that are no text
    // are shown as '?'.
    trigger("secs=nan height=inf \x01\x02still");
    frames("game", 2);
    EXPECT_EQ(count("autotest: refused (not a finite number): secs= height="), 1);
    EXPECT_EQ(count("autotest: config 'secs=nan height=inf ??still' -> 20 s, 0 shots"), 1);
    EXPECT_EQ(count("autotest: flying"), 2);

    // A perch car of a model the game does not know: no target, the run goes on.
    trigger("perch model=999 secs=3");
    frames("game", 2);
    EXPECT_EQ(count("autotest: no vehicle to use as a target"), 1);
    EXPECT_EQ(count("autotest: flying"), 3);
    // A new trigger while the pilot view shows: the flight ends and the new run flies.
    trigger("secs=30 still");
    frames("game", 2);
    press('F');
    frames("game", 2);
    const int stopped = count("drone stopped");
    trigger("secs=30 hover");
    frames("game", 2);
    EXPECT_EQ(count("drone stopped"), stopped + 1) << "stopped, not just back to the drone";
    EXPECT_EQ(count("autotest: flying"), 5);
    // A pending wait is replaced by a new trigger.
    trigger("at=5,5,10,0 secs=3");
    frames("game", 2);
    trigger("secs=3 still");
    frames("game", 2);
    EXPECT_EQ(count("autotest: flying"), 6) << "launched at once";
    play_for(3500);
    EXPECT_EQ(count("autotest: flying"), 6) << "the replaced wait launches nothing";
}

} // namespace
