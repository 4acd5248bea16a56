// The core's hooks in the stand-in game's frame: installation and its summary, chaining,
// undo on unload and reload, the F7 and Esc keys, the line-of-sight guard, and the frame
// itself.

#include "game_fixture.h"
#include "sa_interface.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace harness;

namespace {

using HooksTest = GameTest;

TEST_F(HooksTest, EveryPatchIsReportedOnAndTheFrameIsUnchanged) {
    launch();
    frames("game", 2); // the first tick installs the hooks, the second pass runs through them
    const auto m = messages();
    ASSERT_EQ(count_messages(m, "hooks: "), 1);
    EXPECT_EQ(m.back(), kAllOn);
    for (const sa::Entry& e : core_sites())
        EXPECT_NE(peek_hex(game, e.address, 5), call_bytes(e.address, e.target)) << e.name;
    EXPECT_EQ(peek_hex(game, sa::kReleaseVideoMemory, 1), "E9");
    EXPECT_EQ(trace(), kGameFrame);
    frames("menu", 1);
    EXPECT_EQ(trace(), kMenuFrame);
    EXPECT_EQ(count_of(game, "present"), 3u) << "every pass presents its picture";
    frames("game", 60);
    EXPECT_EQ(count_messages(messages(), "hooks: "), 1) << "installed once per load";
}

// The idle core's Direct3D calls in its frame hook count as the device's time, not the core's
// own; the game's own calls in the same passes do not count at all.
TEST_F(HooksTest, TheCoresDeviceCallsAreTimedApartFromItsOwnTime) {
    launch();
    frames("game", 2);
    pass_times(game);
    frames("game", 20);
    std::map<std::string, double> t = pass_times(game);
    EXPECT_EQ(t["passes"], 20);
    EXPECT_GE(t["device_calls"], 2) << "the back buffer and its description, every pass";
    EXPECT_LT(t["device_calls"], 10) << "the game's own calls are not counted";
    EXPECT_LT(t["own_median"], t["mod_median"]);
    EXPECT_GT(t["timing_ns"], 0);
}

TEST_F(HooksTest, TheVanillaGameRunsTheSameFrame) {
    DeleteFileA((dir + "\\Tarnfly.asi").c_str());
    launch();
    frames("game", 2);
    EXPECT_EQ(trace(), kGameFrame);
    frames("menu", 1);
    EXPECT_EQ(trace(), kMenuFrame);
}

TEST_F(HooksTest, MenuLoopInstallsTheHooksToo) {
    launch();
    frames("menu", 1);
    EXPECT_EQ(messages().back(), kAllOn);
    EXPECT_EQ(count_messages(messages(), "first game tick"), 0);
}

TEST_F(HooksTest, ChainsOntoAnotherPluginAtEverySite) {
    std::string sites = "53E981,53E78B";
    for (const sa::Entry& e : core_sites())
        sites += format(",%X", e.address);
    SetEnvironmentVariableA("TB_FOREIGN_SITES", sites.c_str());
    install("foreign.asi", dir);
    launch();
    frames("game", 3);
    frames("menu", 2);
    const auto m = messages();
    EXPECT_EQ(m.back(), kAllOn);
    EXPECT_EQ(count_messages(m, "patch: call at "), static_cast<int>(core_sites().size()) + 2);
    EXPECT_EQ(trace(), kMenuFrame);
    frames("game", 1);
    EXPECT_EQ(trace(), kGameFrame) << "the game's functions still run behind both hooks";

    // Each site's foreign hook ran as often as the game passed the site; the radio's are passed
    // only when the player gets into a vehicle or out of one.
    const uint32_t hits = symbol(game, "foreign.asi", "foreign_hits");
    ASSERT_NE(hits, 0u);
    const std::vector<sa::Entry> core = core_sites();
    EXPECT_EQ(peek32(game, hits), 4u);     // game loop: process
    EXPECT_EQ(peek32(game, hits + 4), 2u); // menu loop: pads
    for (size_t i = 0; i < core.size(); ++i) {
        const uint32_t address = core[i].address;
        const uint32_t expected = address == sa::kFrontendEndUpdateCall ? 2u
                                  : address == sa::kRadioOnCall || address == sa::kRadioOffCall
                                      ? 0u
                                      : 4u;
        EXPECT_EQ(peek32(game, hits + 4 * static_cast<uint32_t>(i + 2)), expected) << core[i].name;
    }
}

// Every redirected call, detour and the control slot pass on what the game gave them: each of
// the stand-in's functions finds what its caller pushed (the scene's camera for the end of
// frame, the audio engine for the radio's name, true then false for the messages, ...), and
// each caller the answer it expects, through both loops, a car's radio going on and off, a
// shot at CJ and a bullet, and a flight with CJ standing in, the pilot view and the stop.
TEST_F(HooksTest, EveryHookPassesOnWhatTheGameGaveIt) {
    install_library("plain");
    start_in_car(0);
    world("cj getout");
    frames("game", 2);
    EXPECT_EQ(trace(), kGameFrame);
    frames("menu", 1);
    world("shoot cj 25 22");
    EXPECT_EQ(ok_answer(game, "shoot bullet none 5 -10 10 5 10 10"), "clear");
    press(VK_F8);
    press(VK_F7);
    ASSERT_TRUE(wait_published());
    world("ryx_place 0 40 15");
    ASSERT_TRUE(wait_for("standin: CJ stands in for the drone"));
    world("shoot cj 25 22");
    press('F');
    frames("game", 2);
    press(VK_F7);
    frames("game", 2);
    EXPECT_EQ(bad_calls(), "0");
    const std::map<std::string, unsigned> n = counts(game);
    for (const char* f : {"fov", "radio", "messages", "mouse", "hide_peds", "los", "frontend",
                          "radio_on", "radio_off", "damage"})
        EXPECT_GT(n.at(f), 0u) << f << " was not called";
}

TEST_F(HooksTest, OtherReleasePrologueLeavesDeviceResetOff) {
    // The same instructions, encoded differently: xor ebx, ebx as 31 DB.
    launch("--poke 7F7F70=5383C9FF31DB");
    frames("game", 1);
    const auto m = messages();
    EXPECT_EQ(m.back(), "hooks: camera 1, scene 1, frame 1/1, hud 1 1 1 1 1 1, kept 1, mouse 1, "
                        "pads 1, hide peds 1, cover los 1, device reset 0");
    EXPECT_EQ(
        count_messages(m, "patch: unexpected code at 007F7F70 (another mod?); detour skipped"), 1);
    ASSERT_EQ(command(game, "reset"), "ok");
    frames("game", 2);
    EXPECT_EQ(count_of(game, "release_video_memory"), 1u);
    EXPECT_EQ(trace(), kGameFrame);
}

TEST_F(HooksTest, DeviceResetRunsTheGameFunctionThroughTheDetour) {
    launch();
    frames("game", 1);
    ASSERT_EQ(command(game, "reset"), "ok");
    ASSERT_EQ(command(game, "reset"), "ok");
    EXPECT_EQ(count_of(game, "release_video_memory"), 2u);
    frames("game", 2);
    EXPECT_EQ(count_of(game, "present"), 3u);
}

TEST_F(HooksTest, WithoutADeviceTheHooksStillCallOn) {
    launch("--no-device");
    frames("game", 2);
    EXPECT_EQ(messages().back(), kAllOn);
    EXPECT_EQ(trace(), kGameFrame);
    frames("menu", 1);
    EXPECT_EQ(trace(), kMenuFrame);
}

// Reloads in a row leave only the newest core's hooks in the game, and an unload with no
// core after it puts every byte back.
TEST_F(HooksTest, ReloadsLeaveNoOldHookAndUnloadRestoresEveryByte) {
    launch();
    std::vector<std::string> before;
    for (const sa::Entry& e : core_sites())
        before.push_back(peek_hex(game, e.address, 5));
    const std::string prologue = peek_hex(game, sa::kReleaseVideoMemory, 6);
    EXPECT_EQ(prologue, "5383C9FF33DB");
    frames("game", 1);
    for (int i = 1; i <= 100; ++i) {
        set_write_time(dir + "\\Tarnfly.core.dll", i);
        frames("game", 30);
    }
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "core unloaded"), 100);
    EXPECT_EQ(count_messages(m, "hooks: "), 101);
    EXPECT_EQ(m.back(), kAllOn);

    const std::string range = ok_answer(game, "module Tarnfly.core.live.dll");
    const uint32_t base = static_cast<uint32_t>(std::stoul(range.substr(0, 8), nullptr, 16));
    const uint32_t size = static_cast<uint32_t>(std::stoul(range.substr(9, 8), nullptr, 16));
    ASSERT_NE(base, 0u);
    for (const sa::Entry& e : core_sites()) {
        const uint32_t target = call_target(game, e.address);
        EXPECT_TRUE(target >= base && target < base + size)
            << e.name << " goes to " << format("%08X", target);
    }
    EXPECT_EQ(trace(), kGameFrame);

    // A broken core file: the running core is unloaded and nothing takes its place.
    ASSERT_TRUE(write_file(dir + "\\Tarnfly.core.dll", "broken"));
    set_write_time(dir + "\\Tarnfly.core.dll", 500);
    frames("game", 30);
    EXPECT_EQ(count_messages(messages(), "core unloaded"), 101);
    const std::vector<sa::Entry> sites = core_sites();
    for (size_t i = 0; i < sites.size(); ++i)
        EXPECT_EQ(peek_hex(game, sites[i].address, 5), before[i]) << sites[i].name;
    EXPECT_EQ(peek_hex(game, sa::kReleaseVideoMemory, 6), prologue);
    for (uint32_t site : kLoaderSites)
        EXPECT_NE(call_target(game, site), 0u);
    EXPECT_NE(call_target(game, sa::kGameLoopProcessCall), sa::kGameProcess)
        << "the loader's redirects stay";
    frames("game", 1);
    EXPECT_EQ(trace(), kGameFrame);
}

TEST_F(HooksTest, LineOfSightGuardRefusesPositionsThatWouldHangTheGame) {
    launch();
    frames("game", 1);
    const struct {
        const char* ends;
        bool passed;
    } cases[] = {
        {"1.5 -2.25 3 4 5 6", true}, {"19999.9 -19999.9 50 0 0 50", true},
        {"20000 0 10 1 2 3", false}, {"0 0 0 0 -20000 0", false},
        {"nan 0 0 1 1 1", false},    {"0 0 0 1 1 inf", false},
        {"0 0 -inf 1 1 1", false},
    };
    for (const auto& c : cases) {
        const std::string answer = command(game, format("los %s 1011001 1", c.ends));
        if (c.passed)
            EXPECT_EQ(answer.substr(0, 23), "ok result=1 reached=1 a") << c.ends;
        else
            EXPECT_EQ(answer.substr(0, 22), "ok result=0 reached=0 ") << c.ends;
    }
    EXPECT_EQ(command(game, "los 1.5 -2.25 3 4 5 6 1011001 1"),
              "ok result=1 reached=1 args=1.5,-2.25,3>4,5,6:1011001");
    EXPECT_EQ(command(game, "los 1 2 3 4 5 6 0100110 1"),
              "ok result=1 reached=1 args=1,2,3>4,5,6:0100110");

    // The first refusal above was logged; the rest of the burst within the second was not.
    auto m = messages();
    EXPECT_EQ(count_messages(m, "cover: bad line of sight"), 1);
    EXPECT_EQ(count_messages(
                  m, "cover: bad line of sight 20000 0 10 -> 1 2 3, skipped (would hang the game)"),
              1);
    EXPECT_EQ(command(game, "los 30000 0 0 0 0 0 0000000 200").substr(0, 22),
              "ok result=0 reached=0 ");
    EXPECT_EQ(count_messages(messages(), "cover: bad line of sight"), 1);
    Sleep(1100);
    command(game, "los 30000 0 0 0 0 0 0000000 200");
    m = messages();
    EXPECT_EQ(count_messages(m, "cover: bad line of sight"), 2);
    EXPECT_EQ(m.back(),
              "cover: bad line of sight 30000 0 0 -> 0 0 0, skipped (would hang the game)");
}

} // namespace
