#pragma once

// The fixture of the tests that run the mod in the stand-in game, and what they compare with.

#include "harness.h"
#include "sa_interface.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace harness {

inline const char kAllOn[] =
    "hooks: camera 1, scene 1, frame 1/1, hud 1 1 1 1 1 1, kept 1, mouse 1, "
    "pads 1, hide peds 1, cover los 1, device reset 1";

// One pass of each loop as the vanilla game runs it.
inline const char kGameFrame[] =
    "process,pads,fov:70,hide_peds:args,los,mouse:args,render_list,scene,effects,pickup,"
    "radio:this,hud,messages:1,garage,flush_text,hud_after_fade,messages:0,end_update";
inline const char kMenuFrame[] = "frontend,pads,end_update";

inline const uint32_t kLoaderSites[] = {sa::kGameLoopProcessCall, sa::kMenuLoopPadsCall};

inline bool is_loader_site(uint32_t site) {
    return site == kLoaderSites[0] || site == kLoaderSites[1];
}

// The fifteen call sites the core redirects.
inline std::vector<sa::Entry> core_sites() {
    std::vector<sa::Entry> sites;
    for (const sa::Entry& e : sa::kInterface)
        if (e.kind == sa::Kind::Call && !is_loader_site(e.address))
            sites.push_back(e);
    return sites;
}

struct V3 {
    float x, y, z;
};

// A game folder of the test's own with the loader in it, and the game started there.
class GameFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_game_dir();
        install("Tarnfly.asi", dir);
    }
    void TearDown() override {
        stop(game);
        SetEnvironmentVariableA("DXVK_LOG_PATH", nullptr);
        SetEnvironmentVariableA("DXVK_LOG_LEVEL", nullptr);
    }
    // The game started hereafter runs on this Direct3D 9 (Wine's own unless asked). Under DXVK
    // its folder holds DXVK's d3d9.dll, and DXVK writes its log there (gta_sa_d3d9.log), its
    // warnings only: it also writes its log to Wine's debug output, which is the test's own.
    void use_d3d(D3d which) {
        d3d = which;
        if (which == D3d::dxvk) {
            install_dxvk(dir);
            SetEnvironmentVariableA("DXVK_LOG_PATH", dir.c_str());
            SetEnvironmentVariableA("DXVK_LOG_LEVEL", "warn");
        } else {
            DeleteFileA((dir + "\\d3d9.dll").c_str());
        }
    }
    // Starts the game and checks that it loaded the d3d9.dll of its Direct3D 9: DXVK's from its
    // folder, or Wine's own from the system folder.
    void launch(const std::string& options = "") {
        ASSERT_TRUE(start(game, dir, options));
        const std::string file = ok_answer(game, "module_file d3d9.dll");
        const bool from_folder = _stricmp(file.c_str(), (dir + "\\d3d9.dll").c_str()) == 0;
        ASSERT_EQ(from_folder, d3d == D3d::dxvk)
            << "the game under " << d3d_name(d3d) << " loaded " << file;
    }
    void frames(const char* loop, int n) { ASSERT_TRUE(run_frames(game, loop, n)); }
    std::vector<std::string> messages() const { return log_messages(dir); }
    // The stand-in's calls of the game's functions with arguments or answers other than the
    // game's since start: "0" when there were none, else their count, the functions and the
    // first of each.
    std::string bad_calls() { return ok_answer(game, "bad_calls"); }

    std::string dir;
    Game game;
    D3d d3d = D3d::wined3d;
};

// The loader with the core. Each test's game runs on a desktop of its own, so keys still held
// when it ends go with it.
class GameTest : public GameFolderTest {
  protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        install("Tarnfly.core.dll", dir);
        // The simulation library's shared folder, one per test.
        SetEnvironmentVariableA("TB_RYX_SHARED_DIR", shared_dir().c_str());
    }
    void TearDown() override {
        GameFolderTest::TearDown();
        SetEnvironmentVariableA("TB_FOREIGN_SITES", nullptr);
        SetEnvironmentVariableA("TB_RYX_SHARED_DIR", nullptr);
    }
    std::string shared_dir() const { return dir + "\\shared\\libryx"; }
    // Installs a variant of the stand-in simulation library as the game's libryx.dll.
    void install_library(const char* variant) {
        install(std::string("libryx\\") + variant + "\\libryx.dll", dir, "libryx.dll");
    }
    // The core of the other flavour (the warhead build in the default configuration) in place
    // of the one installed.
    void install_other_flavour_core() {
        install("other-flavour\\Tarnfly.core.dll", dir, "Tarnfly.core.dll");
    }
    // Presses and releases a key, with a game pass while it is down.
    void press(int vk) {
        key(vk, true);
        frames("game", 1);
        key(vk, false);
        frames("game", 1);
    }
    // Holds a key down for this many game passes and releases it; the pace stays as it is.
    void hold(int vk, int passes) {
        key(vk, true);
        frames("game", passes);
        key(vk, false);
    }
    void key(int vk, bool down) {
        ASSERT_EQ(command(game, format("key %d %s", vk, down ? "down" : "up")), "ok");
    }
    // A command of the stand-in game that answers a plain "ok".
    void world(const std::string& line) { ASSERT_EQ(command(game, line), "ok") << line; }
    // Starts the game with CJ on foot facing north at (0, 0, 10) over the ground at 9.
    void start_on_foot() {
        launch();
        world("ground 9");
        world("cj 0 0 10 0");
        frames("game", 2);
    }
    // Starts the game with CJ in a car at (0, 0, 10) over the ground at 9, facing heading
    // degrees (0 north, -90 east).
    void start_in_car(int heading) {
        launch();
        world("ground 9");
        world(format("car 0 0 10 %d", heading));
        frames("game", 2);
    }
    // F7 and two passes.
    void launch_drone() {
        press(VK_F7);
        frames("game", 2);
    }
    // Game passes at about 60 a second for this long.
    void play_for(int ms) {
        world("pace 16");
        frames("game", ms / 16);
        world("pace 0");
    }
    // Game passes until done() holds, the game sleeping sleep_ms before each; false when it
    // still does not after 60 s. Whatever goes by the clock (the simulation runs on real time,
    // the shaders compile on a thread of their own) is waited for this way, never by a number
    // of passes: a fast idle machine runs many passes in a few milliseconds, a loaded one few.
    template <class Done> bool wait_until(Done done, int sleep_ms = 10) {
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (!done()) {
            if (GetTickCount64() > deadline || HasFatalFailure())
                return false;
            if (sleep_ms > 0)
                world(format("sleep %d", sleep_ms));
            frames("game", 1);
        }
        return true;
    }
    // Game passes until a log line begins with prefix; false after about 60 s.
    bool wait_for(const std::string& prefix) {
        return wait_until([&] { return count(prefix) > 0; }, 100);
    }
    // The stand-in library's simulated time of its drone: 0 from the drone's creation until
    // its first step, -1 without the library.
    double sim_time() { return std::stod(ok_answer(game, "simtime")); }
    // Passes until the flight has published a frame. A flight's first step covers at most
    // 0.1 s and the 50 ms after it are held back, so a drone at 0.15 s has published one.
    bool wait_published() {
        return wait_until([&] { return sim_time() >= 0.15; });
    }
    // Holds W until the game camera, which the first-person view puts on the drone, is above z
    // (a number of passes would climb further on a slow machine, whose steps are longer).
    void climb_to(float z) {
        key('W', true);
        EXPECT_TRUE(wait_until([&] { return state_vec("cam").z > z; })) << "no climb above " << z;
        key('W', false);
    }
    // F7, then passes until the flight has published its first frame.
    void fly() {
        press(VK_F7);
        ASSERT_TRUE(wait_published()) << "no frame of the flight was published";
    }
    // The log lines that begin with prefix, and how many there are.
    std::vector<std::string> lines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& line : messages())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    int count(const std::string& prefix) const { return count_messages(messages(), prefix); }
    // A control of the stand-in simulation library: its answer.
    std::string ryx(const std::string& name, const std::string& args = "") {
        return ok_answer(game, "ryx_do " + name + " " + args);
    }
    std::string trace() { return ok_answer(game, "trace"); }
    // The picture of the next game pass, as the stand-in game saves it.
    Bitmap picture(const char* name) {
        const std::string path = dir + "\\" + name + ".bmp";
        world("screenshot " + path);
        frames("game", 1);
        return read_bmp(path);
    }
    unsigned help_count() { return static_cast<unsigned>(std::stoul(ok_answer(game, "help"))); }
    // The words after the word name in the stand-in's state line ("cam" is followed by three),
    // as the line has them.
    std::string state_field(const std::string& name, int words = 1) {
        const std::string state = ok_answer(game, "state");
        if (const auto field = words_after(state, name, words))
            return *field;
        ADD_FAILURE() << "no " << name << " in the state " << state;
        return "";
    }
    // The three numbers after name in the state line.
    V3 state_vec(const std::string& name) {
        const std::string field = state_field(name, 3);
        V3 v{};
        if (!(std::istringstream(field) >> v.x >> v.y >> v.z))
            ADD_FAILURE() << name << " is \"" << field << "\", not three numbers";
        return v;
    }
    float state_float(const std::string& name) {
        const std::string field = state_field(name);
        float f = 0;
        if (!(std::istringstream(field) >> f))
            ADD_FAILURE() << name << " is \"" << field << "\", not a number";
        return f;
    }
};

// A fixture whose tests run under each Direct3D 9, given as the test's parameter; their names
// end in /wined3d and /dxvk. Instantiated with INSTANTIATE_UNDER_EACH_D3D(fixture).
template <class Fixture> class EachD3d : public Fixture, public ::testing::WithParamInterface<D3d> {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        if (!this->IsSkipped() && !this->HasFatalFailure())
            this->use_d3d(this->GetParam());
    }
};

inline std::string d3d_param_name(const ::testing::TestParamInfo<D3d>& info) {
    return d3d_name(info.param);
}

} // namespace harness

#define INSTANTIATE_UNDER_EACH_D3D(fixture)                                                        \
    INSTANTIATE_TEST_SUITE_P(D3d9, fixture,                                                        \
                             ::testing::Values(harness::D3d::wined3d, harness::D3d::dxvk),         \
                             harness::d3d_param_name)
