#pragma once

// A flight with every subsystem of the core at work, and hot reloads of the core in the middle
// of it: the regular reload test and the reload soak share it.
//
// Each reload starts the same flight again: the scripted run's trigger file lies in the mod
// folder, so every core that loads starts a run at once, which launches the drone (the video
// feed's shaders compile, the drone's sound plays into the capture device); the drone is then
// put beyond the start distance, so CJ stands in for it and is posed at home; the weather
// blows, a helicopter idles within reach of its downwash, a fire burns at the drone and a bullet
// is fired through its body, so the wind and the damage look at every step.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harness {

class ReloadFlightTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
        video_feed = have_vkd3dsh();
        if (video_feed) {
            install_compiler(dir);
            SetEnvironmentVariableA("WINE_D3D_CONFIG", "MaxVersionGL=0x30001");
            // Every core compiles the shaders again; the compiler answers the repeats from
            // what it compiled first.
            SetEnvironmentVariableA("TB_COMPILER_CACHE", "1");
        }
    }
    void TearDown() override {
        GameTest::TearDown();
        SetEnvironmentVariableA("WINE_D3D_CONFIG", nullptr);
        SetEnvironmentVariableA("TB_COMPILER_CACHE", nullptr);
    }

    // The game with CJ on foot, the world about him, and the first core's flight.
    void start_flight() {
        CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
        launch();
        world("image save"); // the game's code before the first core: the loader's redirects only
        world("ground 9");
        world("cj 0 0 10 0");
        frames("game", 2);
        mark = 0; // the log of this game
        world("weather 0.7 0.7 0.8");
        ASSERT_EQ(command(game, "heli 10 45 9").rfind("ok ", 0), 0u);
        ASSERT_EQ(command(game, "fire 0 40 20").rfind("ok ", 0), 0u);
        // Written while the game runs, the trigger starts the first run; it stays for the
        // cores that follow.
        ASSERT_EQ(command(game, "write ryx-data\\autotest.txt secs=100000 hover").rfind("ok", 0),
                  0u);
        fly_on();
    }

    // Game passes until the log has a line containing text since the last wait; false, with a
    // failure naming what this flight logged, when none came in a minute.
    bool wait_for(const std::string& text) {
        const bool came = wait_until(
            [&] {
                const std::string more = log_since(dir, mark);
                mark += more.size();
                flight_log += more;
                return flight_log.find(text) != std::string::npos;
            },
            5);
        if (!came)
            ADD_FAILURE() << "no \"" << text << "\" in this flight's log:\n" << flight_log;
        return came;
    }

    // The flight of the core that has just loaded: it has launched and compiled the shaders,
    // the drone is put beyond the start distance and a bullet goes through it; false (with a
    // failure) when a subsystem did not come up.
    bool fly_on() {
        bool ok = wait_for("autotest: flying") && wait_for("audio: started");
        // The compilation's end is waited for, so that each flight's figures are taken with
        // the same threads at work.
        if (video_feed)
            ok = wait_for("video: shaders compiled") && ok;
        world("ryx_place 0 40 20");
        ok = wait_for("pilot: CJ in the pilot's pose") && ok;
        ok = wait_for("standin: CJ stands in for the drone") && ok;
        ok = wait_for("1 rotor source(s)") && ok;
        // Straight down through where the drone hovers, to the ground.
        ok_answer(game, "shoot bullet none 0 40 60 0 40 0");
        ok = wait_for("damage: bullet from") && ok;
        frames("game", 4);
        flight_log.clear();
        return ok;
    }

    // A rebuilt core: the loader looks at the core file every 30 passes and loads it again; the
    // new core's flight follows. Answers this flight's figures.
    ProcessFigures reload() {
        set_write_time(dir + "\\Tarnfly.core.dll", ++reloads * 10);
        frames("game", 30);
        fly_on();
        return process_figures(game);
    }

    bool video_feed = false;
    int reloads = 0;
    size_t mark = 0;
    std::string flight_log; // what the current flight logged so far
};

} // namespace harness
