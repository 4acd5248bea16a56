// The loader in the stand-in game: start-up, hot reload of the core, the library's log sink,
// refusals, and chaining onto another plug-in.

#include "game_fixture.h"
#include "sa_interface.h"

#include <gtest/gtest.h>

#include <regex>

using namespace harness;

namespace {

// Tests first install files into the game folder, then launch the game, then step its two loops
// with frames(), and read the log and the counters afterwards. Installing comes before launch so
// that the core is already there on pass 0, when the loader first looks for it.
class LoaderTest : public GameFolderTest {
  protected:
    std::string core() const { return dir + "\\Tarnfly.core.dll"; }
    uint32_t probe_ticks() {
        // The address is looked up again on each call, because a reload frees the live copy and
        // its successor may sit elsewhere. A result of 0 has two meanings: no live copy is loaded,
        // or the loaded one has not run a game tick yet.
        const uint32_t at = symbol(game, "Tarnfly.core.live.dll", "probe_ticks");
        return at ? peek32(game, at) : 0;
    }
};

TEST_F(LoaderTest, FirstLinesComeInOrderAndTheCoreTicks) {
    install("Tarnfly.core.dll", dir);
    launch();
    frames("game", 3);
    const auto m = messages();
    // ASSERT ends the test on a wrong count, so the fixed indices below cannot run past the end.
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m[0], "Tarnfly attached from " + dir);
    EXPECT_EQ(m[1], "loader: game loop and menu loop hooked");
    EXPECT_TRUE(std::regex_match(m[2], std::regex("loader: core loaded \\(tick [0-9A-Fa-f]+\\)")))
        << m[2];
    EXPECT_EQ(m[3], "first game tick");
    // The core names its version, build number and source revision.
    EXPECT_EQ(m[4], "Tarnfly " TB_VERSION " build " TB_BUILD_NUMBER " (" TB_REVISION ")");
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the line is left unchecked.
    EXPECT_EQ(m[5].rfind("pilot: hooks ", 0), 0u) << m[5];
    EXPECT_EQ(m[6].rfind("standin: hooks ", 0), 0u) << m[6];
    EXPECT_EQ(m[7], "damage: bullet hook 1");
    EXPECT_EQ(m[8].rfind("hooks: ", 0), 0u) << m[8];
    // messages() gives the text without its time, so the prefix is checked on the raw lines. The
    // final \S also demands a message after the space.
    for (const std::string& line : log_lines(dir))
        EXPECT_TRUE(std::regex_search(line, std::regex("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d \\S")))
            << line;
    // The game's own step still runs under the hook.
    EXPECT_EQ(loop_counts(game), (LoopCounts{.idle = 3, .frontend = 0, .process = 3, .pads = 3}));
}

TEST_F(LoaderTest, MenuLoopLoadsAndTicksTheCore) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("menu", 4);
    EXPECT_EQ(count_messages(messages(), "loader: core loaded"), 1);
    // The probe counts menu ticks and game ticks apart. The 4 here also shows that a core is
    // loaded, so the 0 from probe_ticks() below means no game ticks rather than no core.
    EXPECT_EQ(peek32(game, symbol(game, "Tarnfly.core.live.dll", "probe_menu_ticks")), 4u);
    EXPECT_EQ(probe_ticks(), 0u);
    EXPECT_EQ(loop_counts(game), (LoopCounts{.idle = 0, .frontend = 4, .process = 0, .pads = 4}));
}

TEST_F(LoaderTest, ReplacedCoreIsReloadedOnTheThirtiethPass) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 1); // pass 0 loads A
    // The process runs the live copy, so the installed file can be replaced while the game is
    // running.
    replace_file(bin_dir() + "\\probe_core_b.dll", core());
    frames("menu", 29); // passes 1..29 do not look; both loops share the counter
    EXPECT_EQ(count_messages(messages(), "probe A: unload"), 0);
    frames("game", 1); // pass 30 reloads
    const auto m = messages();
    ASSERT_GE(m.size(), 3u);
    // The old core ran its unload while its live copy was still on disk unchanged, so the
    // copy was written only after it was freed; the new one then loaded and ticked.
    EXPECT_EQ(m[m.size() - 3], "probe A: unload after 1 ticks; live copy is still mine");
    EXPECT_EQ(m[m.size() - 2].rfind("loader: core loaded (tick ", 0), 0u) << m[m.size() - 2];
    EXPECT_EQ(m[m.size() - 1], "probe B: first tick");
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 2);
}

TEST_F(LoaderTest, TouchedCoreIsReloadedEvenWithAnOlderTime) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 1);
    set_write_time(core(), 3600);
    frames("game", 30);
    set_write_time(core(), -36000); // older than the stored time: any difference counts
    frames("game", 30);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 3);
    // Passes 0 to 29 tick the first copy 30 times, and pass 30 unloads it before ticking the next.
    // That one runs on passes 30 to 59 and goes at pass 60, so both report 30. The third is still
    // loaded and has written no unload line.
    EXPECT_EQ(count_messages(m, "probe A: unload after 30 ticks; live copy is still mine"), 2);
    EXPECT_EQ(count_messages(m, "probe A: first tick"), 3);
}

TEST_F(LoaderTest, LockedLiveCopyIsReportedOnceAndRetriedAfterTheCoreChanges) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 1);
    // Another program holds the live copy open without sharing write access.
    HANDLE lock = CreateFileA((dir + "\\Tarnfly.core.live.dll").c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    set_write_time(core(), 60);
    // These are passes 1 to 120, with looks at 30, 60, 90 and 120. The first look unloads the old
    // core and then fails to write the copy; the other three see the same file time and stay
    // quiet.
    frames("game", 120);
    CloseHandle(lock);
    // The looks at passes 150 and 180 meet a free live copy but a file time that has already been
    // tried. A changed file brings the retry, not the release of the lock.
    frames("game", 60); // unlocked, but the core file has not changed since
    auto m = messages();
    EXPECT_EQ(count_messages(m, "loader: cannot copy the core (error "), 1);
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 1);
    EXPECT_EQ(probe_ticks(), 0u) << "no core runs after the failed copy";
    set_write_time(core(), 120);
    // Thirty more frames reach pass 210, the next look, which loads the core and gives it a tick.
    frames("game", 30);
    m = messages();
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 2);
    EXPECT_EQ(count_messages(m, "loader: cannot copy the core"), 1);
    EXPECT_GT(probe_ticks(), 0u);
}

TEST_F(LoaderTest, DeletedCoreLeavesTheRunningCopyAlone) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 1);
    ASSERT_TRUE(DeleteFileA(core().c_str()));
    frames("game", 90);
    // One tick before the deletion and 90 after it: the looks at passes 30, 60 and 90 found no
    // file and kept the core.
    EXPECT_EQ(probe_ticks(), 91u);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "probe A: unload"), 0);
    // The two are the hook line and the first load; the missing file is not reported.
    EXPECT_EQ(count_messages(m, "loader:"), 2);
}

TEST_F(LoaderTest, LibraryLogLevelsUseTheTwoLowBits) {
    install("Tarnfly.core.dll", dir);
    launch();
    // Level 5 is binary 101, whose low bits 01 mean info, and 6 is 110, whose low bits 10 mean
    // warn.
    const struct {
        int level;
        const char* expected;
    } cases[] = {
        {0, "libryx debug: zero"},  {1, "libryx info: one"},  {2, "libryx warn: two"},
        {3, "libryx error: three"}, {5, "libryx info: five"}, {6, "libryx warn: six 100%s"},
    };
    // Matched to cases by index. The %s in the last text would come out changed if the message
    // were used as a format string.
    const char* texts[] = {"zero", "one", "two", "three", "five", "six 100%s"};
    for (size_t i = 0; i < std::size(cases); ++i)
        ASSERT_EQ(command(game, "libryx_log " + std::to_string(cases[i].level) + " " + texts[i]),
                  "ok");
    const auto m = messages();
    // No frame has run, so only the attach line and the hook line come before the library's
    // messages.
    ASSERT_EQ(m.size(), 2 + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(m[2 + i], cases[i].expected);
}

TEST_F(LoaderTest, OtherVersionIsLeftUntouched) {
    install("Tarnfly.core.dll", dir);
    launch("--other-version");
    frames("game", 40);
    frames("menu", 40);
    const auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "Tarnfly attached from " + dir);
    EXPECT_EQ(m[1], "loader: this gta_sa.exe is not 1.0 US; the mod stays off");
    // Both sites must still hold the plain CALL to the game's own target, which shows that nothing
    // was patched.
    EXPECT_EQ(peek_hex(game, sa::kGameLoopProcessCall, 5),
              call_bytes(sa::kGameLoopProcessCall, sa::kGameProcess));
    EXPECT_EQ(peek_hex(game, sa::kMenuLoopPadsCall, 5),
              call_bytes(sa::kMenuLoopPadsCall, sa::kUpdatePads));
    EXPECT_EQ(symbol(game, "Tarnfly.core.live.dll", "tarnfly_core_tick"), 0u);
    EXPECT_EQ(loop_counts(game),
              (LoopCounts{.idle = 40, .frontend = 40, .process = 40, .pads = 80}));
}

TEST_F(LoaderTest, ChainsOntoAnotherPluginsRedirect) {
    install("foreign.asi", dir);
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 10);
    const uint32_t hits = symbol(game, "foreign.asi", "foreign_hits");
    ASSERT_NE(hits, 0u);
    const auto m = messages();
    ASSERT_GE(m.size(), 2u);
    // Each backslash of the folder is doubled, since a single one would start an escape in the
    // pattern.
    EXPECT_TRUE(std::regex_match(
        m[1], std::regex("patch: call at 0053E981 already goes to [0-9A-F]{8} in " +
                         std::regex_replace(dir, std::regex("\\\\"), "\\\\") +
                         "\\\\foreign\\.asi \\(vanilla 0053BEE0\\); chaining")))
        << m[1];
    EXPECT_EQ(m[2], "loader: game loop and menu loop hooked");
    // Ten hits here, ten probe ticks and ten process steps show that each frame passes through
    // both hooks and the game's own function once.
    EXPECT_EQ(peek32(game, hits), 10u) << "the other plug-in's hook still runs";
    EXPECT_EQ(probe_ticks(), 10u);
    EXPECT_EQ(loop_counts(game),
              (LoopCounts{.idle = 10, .frontend = 0, .process = 10, .pads = 10}));
}

TEST_F(LoaderTest, SiteWithoutCallIsSkippedAndTheOtherHookWorks) {
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    // Five NOP bytes cover the whole CALL at the menu site: one opcode byte and four of
    // displacement.
    launch("--poke 53E78B=9090909090");
    // With its hook skipped, the menu loop does not reach the core; both ticks counted below come
    // from the game frames.
    frames("menu", 3);
    frames("game", 2);
    const auto m = messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[1], "patch: 0053E78B is not a call (opcode 90); hook skipped");
    EXPECT_EQ(count_messages(m, "loader: game loop and menu loop hooked"), 0);
    EXPECT_EQ(m[2].rfind("loader: core loaded", 0), 0u);
    EXPECT_EQ(probe_ticks(), 2u);
    EXPECT_EQ(peek_hex(game, sa::kMenuLoopPadsCall, 5), "9090909090");
}

TEST_F(LoaderTest, SecondStartEmptiesTheLog) {
    install("Tarnfly.core.dll", dir);
    launch();
    frames("game", 2);
    ASSERT_EQ(stop(game), 0u);
    // Counted before the second launch, because that launch empties the file.
    const size_t first_run = log_messages(dir).size();
    launch();
    ASSERT_EQ(stop(game), 0u);
    const auto m = messages();
    EXPECT_EQ(first_run, 9u);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], "Tarnfly attached from " + dir);
}

TEST_F(LoaderTest, CoreWithoutMenuTickRunsTheGameLoopOnly) {
    install("probe_core_no_menu.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("menu", 5);
    frames("game", 5);
    EXPECT_EQ(probe_ticks(), 5u);
    // The menu tick is an optional export: this core lacks it, yet it loads and gets its game
    // ticks.
    EXPECT_EQ(symbol(game, "Tarnfly.core.live.dll", "tarnfly_core_menu_tick"), 0u);
    EXPECT_EQ(loop_counts(game), (LoopCounts{.idle = 5, .frontend = 5, .process = 5, .pads = 10}));
}

TEST_F(LoaderTest, UnwritableLogSilencesTheModAndNothingElse) {
    // A folder with the log's name makes opening it as a file fail. It has to exist before launch.
    ASSERT_TRUE(CreateDirectoryA((dir + "\\Tarnfly.log").c_str(), nullptr));
    install("probe_core_a.dll", dir, "Tarnfly.core.dll");
    launch();
    frames("game", 3);
    EXPECT_EQ(probe_ticks(), 3u);
}

// A core file that cannot become a running core: the game goes on without one.
struct BadCore {
    // Also the last part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* contents; // written as Tarnfly.core.dll; null for no file
    bool hold_open;       // another program holds it open without sharing
    const char* message;  // the log message expected, as a regular expression; null: none
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// BadCore; without it a failing case is printed as raw bytes.
void PrintTo(const BadCore& c, std::ostream* os) {
    *os << c.name;
}

// LoaderTest already derives from GoogleTest's Test class, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class BadCoreTest : public LoaderTest, public ::testing::WithParamInterface<BadCore> {};

TEST_P(BadCoreTest, IsReportedAndTheGameRunsOn) {
    const BadCore& c = GetParam();
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.contents) {
        ASSERT_TRUE(write_file(core(), c.contents));
    }
    if (c.hold_open) {
        // Share mode 0 refuses other opens, so the loader's copy fails with error 32, a sharing
        // violation.
        held = CreateFileA(core().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    launch();
    // With the 30 menu frames this makes passes 0 to 90, so the loader looks at passes 0, 30, 60
    // and 90, yet at most one message is expected.
    frames("game", 61);
    frames("menu", 30);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    const auto m = messages();
    ASSERT_EQ(m.size(), c.message ? 3u : 2u);
    EXPECT_EQ(m[1], "loader: game loop and menu loop hooked");
    if (c.message) {
        // The folder is known only at run time, so the patterns say DIR. Its backslashes are
        // doubled before it goes in, because the result is used as a regular expression.
        const std::string full = std::regex_replace(dir, std::regex("\\\\"), "\\\\");
        EXPECT_TRUE(std::regex_match(
            m[2], std::regex(std::regex_replace(std::string(c.message), std::regex("DIR"), full))))
            << m[2];
    }
    EXPECT_EQ(loop_counts(game),
              (LoopCounts{.idle = 61, .frontend = 30, .process = 61, .pads = 91}));
}

// The unreadable file fails at the copy step. The text file is copied without trouble and fails at
// loading, where Windows gives error 193, a bad executable format.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadCoreTest,
    ::testing::Values(
        BadCore{"Missing", nullptr, false, nullptr},
        BadCore{"Unreadable", "MZ", true, "loader: cannot copy the core \\(error 32\\)"},
        BadCore{"NotADll", "this is not a library", false,
                "loader: cannot load DIR\\\\Tarnfly\\.core\\.live\\.dll \\(error 193\\)"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

namespace {

// The stand-in game holds what the interface table says: a CALL to the vanilla target at every
// call site, code at every function, the marker word.
TEST(GameInterface, StandInMatchesTheTable) {
    // This test has no fixture, so it makes its own folder and must start and stop the game
    // itself.
    const std::string dir = make_game_dir();
    Game game;
    ASSERT_TRUE(start(game, dir));
    for (const sa::Entry& e : sa::kInterface) {
        switch (e.kind) {
        case sa::Kind::Call:
            // An x86 near CALL is E8 and a displacement counted from the next instruction. From
            // 0053E981 to 0053BEE0 that is 0053BEE0 - 0053E986 = FFFFD55A, stored as E8 5A D5 FF
            // FF.
            EXPECT_EQ(peek_hex(game, e.address, 5), call_bytes(e.address, e.target)) << e.name;
            break;
        case sa::Kind::Function: {
            const std::string first = peek_hex(game, e.address, 1);
            // 00 is what blank memory holds, CC is a breakpoint and 90 a NOP, both common as
            // filler, so none of them counts as the start of a function.
            EXPECT_TRUE(first != "00" && first != "CC" && first != "90") << e.name << ": " << first;
            break;
        }
        // Data entries are not compared here; the marker word has its own check after the loop.
        case sa::Kind::Data:
            break;
        }
    }
    EXPECT_EQ(peek32(game, sa::kVersionMarkerAddress), sa::kVersionMarker10Us);
    stop(game);
}

} // namespace
