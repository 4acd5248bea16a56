// Keys as a player presses them (SendInput into the stand-in game): F7, F8 and Esc. Each game
// runs on a desktop of its own, so its key state is its own.

#include "game_fixture.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

using InputTest = GameTest;

TEST_F(InputTest, F7FiresOncePerPressWithoutALibraryItShowsTheFailure) {
    launch();
    frames("game", 1);
    key(VK_F7, true);
    frames("game", 40);
    EXPECT_EQ(help_count(), 1u) << "held for 40 passes, fired once";
    EXPECT_EQ(command(game, "help"), "ok 1 RYX: libryx failed to load, see Tarnfly.log");
    key(VK_F7, false);
    frames("game", 2);
    key(VK_F7, true);
    frames("game", 2);
    key(VK_F7, false);
    frames("game", 1);
    EXPECT_EQ(help_count(), 2u) << "the message comes every time";
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "cannot load " + dir + "\\libryx.dll (error "), 1)
        << "a failed load is not retried";
}

TEST_F(InputTest, F7HeldAcrossACoreReloadFiresOnlyWhenPressedAgain) {
    launch();
    frames("game", 1);
    key(VK_F7, true);
    frames("game", 1);
    EXPECT_EQ(help_count(), 1u);
    set_write_time(dir + "\\Tarnfly.core.dll", 30);
    frames("game", 40); // the new core first sees F7 already down
    EXPECT_EQ(count_messages(messages(), "core unloaded"), 1);
    EXPECT_EQ(help_count(), 1u);
    key(VK_F7, false);
    frames("game", 1);
    key(VK_F7, true);
    frames("game", 1);
    key(VK_F7, false);
    EXPECT_EQ(help_count(), 2u);
}

TEST_F(InputTest, EscPressedWhileTheOverlayIsOpenNeverReachesTheGame) {
    install_library("plain");
    launch();
    frames("game", 1);
    key(VK_F8, true);
    frames("game", 1);
    key(VK_F8, false);
    EXPECT_EQ(count_messages(messages(), "F8 pressed, loading libryx"), 1);
    ASSERT_EQ(command(game, "call libryx.dll tb_ryx_set_overlay_open 1"), "ok");
    frames("game", 1);
    EXPECT_EQ(trace().find("mouse"), std::string::npos) << "the overlay has the mouse";

    key(VK_ESCAPE, true);
    frames("game", 10);
    ASSERT_EQ(command(game, "call libryx.dll tb_ryx_set_overlay_open 0"), "ok");
    frames("game", 10); // still held after the overlay closed
    EXPECT_EQ(count_of(game, "pause"), 0u);
    key(VK_ESCAPE, false);
    frames("game", 2);
    EXPECT_EQ(count_of(game, "pause"), 0u);
    EXPECT_EQ(trace(), kGameFrame);

    key(VK_ESCAPE, true); // a new press with the overlay closed
    frames("game", 3);
    key(VK_ESCAPE, false);
    EXPECT_EQ(count_of(game, "pause"), 3u);
}

TEST_F(InputTest, EscReachesTheGameWithoutALibrary) {
    launch();
    frames("game", 1);
    key(VK_ESCAPE, true);
    frames("game", 2);
    key(VK_ESCAPE, false);
    EXPECT_EQ(count_of(game, "pause"), 2u);
}

} // namespace
