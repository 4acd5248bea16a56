// The warhead flavour: the warhead core with the warhead library. A detonation becomes a game
// explosion, and the ending runs to its deadline on the controller's clock.

#include "game_fixture.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

class WarheadTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_other_flavour_core();
        install_library("warhead");
    }
    // CJ on foot at (0, 0, 10) over the ground at 9; the drone launched and armed, 2 m up. The
    // library's frames carry no video feed: a lost signal is the plain picture's static here
    // (the feed's own snow, wherever the device runs the feed, is the video tests').
    // A command given is sent before F8 (the static's texture is made as the library loads).
    void launch_armed(const std::string& before = "") {
        start_on_foot();
        if (!before.empty())
            world(before);
        press(VK_F8);
        world("ryx_video flags 0");
        fly();
        climb_to(11.0f);
        ASSERT_TRUE(wait_for("libryx info: warhead: armed")) << "a second after the launch";
        ASSERT_EQ(count_messages(messages(), "libryx info: warhead: armed"), 1);
    }
    std::string explosions() { return command(game, "explosions"); }
};

TEST_F(WarheadTest, TheExplodeSwitchDetonatesAndTheEndingRespawnsAtItsDeadline) {
    launch_armed();
    press('X');
    const auto m = messages();
    ASSERT_EQ(count_messages(m, "kamikaze: explosion added"), 1);
    EXPECT_EQ(count_messages(m, "kamikaze: detonation (explode switch) at 0.00 2.00 "), 1);
    EXPECT_EQ(count_messages(m, "kamikaze: ending (signal, 3.0 s, then respawn)"), 1);
    const std::string e = explosions();
    EXPECT_EQ(e.substr(0, 12), "ok 0.00,2.00");
    EXPECT_NE(e.find("type 0 creator cj victim none time 0 sound 1 shake -1.0 flag 0"),
              std::string::npos)
        << e;

    // The deadline follows game time in a live world: 3 s is 150 passes of 20 ms here.
    frames("game", 140);
    EXPECT_EQ(count_messages(messages(), "kamikaze: ending over"), 0);
    frames("game", 12);
    EXPECT_EQ(count_messages(messages(), "kamikaze: ending over, respawn"), 1);
    frames("game", 10);
    const std::string s = command(game, "state");
    EXPECT_NE(s.find(" cam 0.000 2.000 9.1"), std::string::npos)
        << "back at the launch pose: " << s;
    EXPECT_EQ(count_messages(messages(), "drone stopped"), 0);
}

// The pictures of the lost signal, under each Direct3D 9.
using WarheadPictureTest = EachD3d<WarheadTest>;
INSTANTIATE_UNDER_EACH_D3D(WarheadPictureTest);

// The lost signal: static over the whole picture that changes every frame, the on-screen
// display on top, and neither the lens nor the kept game text.
TEST_P(WarheadPictureTest, TheLostSignalShowsStaticUnderTheOnScreenDisplay) {
    launch_armed();
    world("call libryx.dll tb_ryx_set_lens 30");
    world("check_state on");
    press('X');
    const Bitmap a = picture("static-a"), b = picture("static-b");
    ASSERT_EQ(a.width, 640);
    int grey = 0, changed = 0, yellow = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgb p = a.pixels[i];
        grey += p.r == p.g && p.g == p.b;
        changed += !(p == b.pixels[i]);
        yellow += p.r > 200 && p.g > 180 && p.b < 60;
    }
    const int all = static_cast<int>(a.pixels.size());
    EXPECT_GT(grey, all * 95 / 100) << "static covers the picture";
    EXPECT_GT(changed, all / 2) << "and changes every frame";
    EXPECT_EQ(yellow, 0) << "no kept game text over the static";
    EXPECT_EQ(a.at(320, 240), (Rgb{255, 255, 255})) << "the on-screen display stays on top";
    EXPECT_EQ(ok_answer(game, "draw_calls").find("verts=2405"), std::string::npos)
        << "no lens without a signal";
    const std::string check = ok_answer(game, "check_state");
    EXPECT_NE(check.find("changed none"), std::string::npos) << check;

    frames("game", 160); // the ending is over: the drone's picture is back
    const Bitmap back = picture("back");
    EXPECT_EQ(back.at(300, 100), (Rgb{90, 140, 200})) << "the sky";
    EXPECT_NE(ok_answer(game, "draw_calls").find("verts=2405"), std::string::npos)
        << "and the lens with it";
}

TEST_P(WarheadPictureTest, WithoutAStaticTextureTheLostSignalStillHidesTheKeptText) {
    launch_armed("device_fail managed_texture 5 320x180");
    press('X');
    frames("game", 4);
    EXPECT_EQ(count_messages(messages(), "render: static pass failed"), 3);
    const Bitmap b = picture("no-static");
    EXPECT_NE(b.at(240, 65), (Rgb{255, 220, 0})) << "no kept game text without a signal";
    EXPECT_EQ(b.at(320, 240), (Rgb{255, 255, 255})) << "the on-screen display is drawn";
}

TEST_F(WarheadTest, AnImpactDetonatesOnWhatWasHit) {
    launch_armed();
    key('S', true); // no thrust: it falls
    EXPECT_TRUE(wait_for("kamikaze: detonation"));
    key('S', false);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "kamikaze: detonation (impact) at 0.00 2.00 "), 1);
    EXPECT_EQ(count_messages(m, "kamikaze: explosion added"), 1);
    bool named = false;
    for (const std::string& line : m)
        named = named || (line.rfind("kamikaze: detonation (impact)", 0) == 0 &&
                          line.find("object 40000000") != std::string::npos);
    EXPECT_TRUE(named) << "the ground is a building";
}

TEST_F(WarheadTest, RCutsTheEndingShort) {
    launch_armed();
    press('X');
    press('R');
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "kamikaze: ending cut short: respawn"), 1);
    frames("game", 200);
    EXPECT_EQ(count_messages(messages(), "kamikaze: ending over"), 0) << "the ending was ended";
}

// While the world stands still the ending's clock is real time, at most 100 ms a pass: passes
// of 1.5 s each bring the 3 s deadline no nearer than passes of 100 ms would.
TEST_F(WarheadTest, AFrozenWorldsEndingClockAddsAtMostATenthOfASecondAPass) {
    start_on_foot();
    world("mode frozen");
    press(VK_F8);
    press(VK_F7);
    ASSERT_TRUE(wait_for("libryx info: warhead: armed")) << "a second after the launch";
    ASSERT_EQ(count_messages(messages(), "libryx info: warhead: armed"), 1);
    press('X');
    ASSERT_EQ(count_messages(messages(), "kamikaze: ending (signal, 3.0 s, then respawn)"), 1);
    for (int i = 0; i < 3; ++i) {
        world("sleep 1500");
        frames("game", 1);
    }
    EXPECT_EQ(count_messages(messages(), "kamikaze: ending over"), 0)
        << "4.5 s of real time in three passes count as 0.3 s";
    EXPECT_TRUE(wait_for("kamikaze: ending over, respawn"));
}

} // namespace
