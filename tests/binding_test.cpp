// Loading and initialising the simulation library, with the stand-in library and its
// variants, by F8 as a player loads it.

#include "game_fixture.h"

#include <gtest/gtest.h>

using namespace harness;

namespace {

class BindingTest : public GameTest {
  protected:
    // Starts the game and presses F8.
    void load_by_f8() {
        launch();
        frames("game", 1);
        press(VK_F8);
    }
    std::string old_dir() const { return dir + "\\ryx-data"; }
    bool exists(const std::string& path) {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The log but the video feed's lines: its device test and warm-up come in the passes after
    // the library's loading.
    std::vector<std::string> loading_messages() const {
        std::vector<std::string> out;
        for (const std::string& line : messages())
            if (line.rfind("video: ", 0) != 0 && line.rfind("ryx_video_d3d9: ", 0) != 0)
                out.push_back(line);
        return out;
    }
    std::string init_line(const char* features, const std::string& data) const {
        return format("libryx 1.0-testbed initialised (no warhead, %s), data in %s", features,
                      data.c_str());
    }
};

TEST_F(BindingTest, F8LoadsAndInitialisesTheLibrary) {
    install_library("plain");
    load_by_f8();
    const auto m = loading_messages();
    ASSERT_GE(m.size(), 4u);
    EXPECT_EQ(count_messages(m, "F8 pressed, loading libryx"), 1);
    // The library's own line came through the loader's log sink during the initialisation.
    const std::string ready = "libryx info: testbed libryx ready for libryx for Grand Theft Auto: "
                              "San Andreas (tarnfly " TB_VERSION " build " TB_BUILD_NUMBER
                              " (" TB_REVISION ")), data in ";
    ASSERT_EQ(count_messages(m, ready), 1);
    // The host draws the feed (0x10): without a compiler in the game folder, with the core's
    // built-in shaders.
    EXPECT_NE(m[m.size() - 3].find(format(", data in %s, flags 00000011", shared_dir().c_str())),
              std::string::npos)
        << m[m.size() - 3];
    EXPECT_EQ(m[m.size() - 2], "libryx debug: material 1: 0.20 0.50 0");
    EXPECT_EQ(m.back(), init_line("wind, pilot API", shared_dir()));
    press(VK_F8); // loaded: F8 now belongs to the library
    EXPECT_EQ(count_messages(messages(), "F8 pressed"), 1);
}

TEST_F(BindingTest, MissingRequiredFunctionsAreEachReportedAndNotRetried) {
    install_library("missing_two");
    load_by_f8();
    press(VK_F8);
    press(VK_F7);
    const auto m = loading_messages();
    EXPECT_EQ(count_messages(m, "F8 pressed, loading libryx"), 2);
    EXPECT_EQ(count_messages(m, "libryx.dll has no "), 2);
    EXPECT_EQ(count_messages(m, "libryx.dll has no ryx_drone_repair"), 1);
    EXPECT_EQ(count_messages(m, "libryx.dll has no ryx_gps_set_home"), 1);
    EXPECT_EQ(count_messages(m, "libryx 1.0"), 0);
    EXPECT_EQ(command(game, "help"), "ok 1 RYX: libryx failed to load, see Tarnfly.log");
}

TEST_F(BindingTest, WarheadLibraryIsRefusedByThePlainBuild) {
    install_library("warhead");
    load_by_f8();
    const auto m = loading_messages();
    EXPECT_EQ(m.back(), "libryx.dll is a kamikaze build but this mod was built for a plain one: "
                        "not loaded (build the mod with -DTARNFLY_KAMIKAZE=ON)");
    EXPECT_EQ(count_messages(m, "libryx info:"), 0) << "not initialised";
}

TEST_F(BindingTest, OlderLibraryUsesTheModsDataFolder) {
    install_library("older");
    load_by_f8();
    const auto m = loading_messages();
    EXPECT_EQ(count_messages(m, format("libryx.dll has no ryx_shared_data_dir (older libryx), "
                                       "using %s",
                                       old_dir().c_str())),
              1);
    EXPECT_EQ(m.back(),
              init_line("no wind (older libryx), no pilot API (older libryx)", old_dir()));
    EXPECT_EQ(count_messages(m, "libryx debug: material"), 0) << "no ryx_material_set";
}

TEST_F(BindingTest, FailingSharedFolderFallsBackToTheModsDataFolder) {
    install_library("plain");
    SetEnvironmentVariableA("TB_RYX_SHARED_DIR", "!fail");
    load_by_f8();
    const auto m = loading_messages();
    EXPECT_EQ(count_messages(m, format("ryx_shared_data_dir: no shared data folder, using %s",
                                       old_dir().c_str())),
              1);
    EXPECT_EQ(m.back(), init_line("wind, pilot API", old_dir()));
}

TEST_F(BindingTest, OldSettingsMoveOnceIntoANewSharedFolder) {
    CreateDirectoryA(old_dir().c_str(), nullptr);
    CreateDirectoryA((old_dir() + "\\profiles").c_str(), nullptr);
    write_file(old_dir() + "\\settings.ini", "rates=fast");
    write_file(old_dir() + "\\profiles\\race.txt", "race");
    write_file(old_dir() + "\\locked.dat", "locked");
    // The mod's own names in any case stay behind.
    CreateDirectoryA((old_dir() + "\\Shots").c_str(), nullptr);
    for (const char* kept : {"AutoTest.txt", "SHOT.TXT", "tarnfly.ini", "Shots\\0001.bmp"})
        write_file(old_dir() + "\\" + kept, kept);
    // A share mode of 0 keeps others from opening the file while this handle is open, so copying
    // it must fail. The handle therefore stays open until the load is over.
    HANDLE locked = CreateFileA((old_dir() + "\\locked.dat").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    install_library("plain");
    load_by_f8();
    CloseHandle(locked);

    const std::string s = shared_dir();
    EXPECT_EQ(read_file(s + "\\settings.ini"), "rates=fast");
    EXPECT_EQ(read_file(s + "\\profiles\\race.txt"), "race");
    for (const char* kept : {"AutoTest.txt", "SHOT.TXT", "tarnfly.ini", "Shots"})
        EXPECT_FALSE(exists(s + "\\" + kept)) << kept;
    // The names are in lower case here although some were written as "AutoTest.txt" or "Shots":
    // Windows matches them in any case. Finding them all shows that settings are copied, not moved
    // away.
    for (const char* old : {"settings.ini", "profiles\\race.txt", "autotest.txt", "shot.txt",
                            "tarnfly.ini", "shots\\0001.bmp", "locked.dat"})
        EXPECT_TRUE(exists(old_dir() + "\\" + old)) << "the old folder keeps " << old;
    auto m = messages();
    // One file that cannot be copied is reported by name and does not stop the rest: the line
    // about the moved settings still follows.
    EXPECT_EQ(count_messages(m, format("cannot copy %s\\locked.dat: ", old_dir().c_str())), 1);
    EXPECT_EQ(count_messages(m, format("moved settings from %s to %s (the old folder is kept)",
                                       old_dir().c_str(), s.c_str())),
              1);
    // (The autotest file kept in the old folder starts a run too: the library's line is not
    // the last.)
    EXPECT_EQ(count_messages(m, init_line("wind, pilot API", s)), 1);

    // The next start finds the shared folder and moves nothing, even what changed since.
    stop(game);
    // The old folder now says "slow" and the shared one "fast", so a second copy would show up as
    // a changed value, and new.ini as an extra file.
    write_file(old_dir() + "\\settings.ini", "rates=slow");
    write_file(old_dir() + "\\new.ini", "new");
    load_by_f8();
    m = messages();
    EXPECT_EQ(count_messages(m, "moved settings"), 0);
    EXPECT_EQ(read_file(s + "\\settings.ini"), "rates=fast");
    EXPECT_FALSE(exists(s + "\\new.ini"));
    EXPECT_EQ(count_messages(m, init_line("wind, pilot API", s)), 1);
}

TEST_F(BindingTest, FailedInitialisationIsReported) {
    install_library("init_fails");
    load_by_f8();
    press(VK_F7);
    const auto m = loading_messages();
    EXPECT_EQ(m.back(), "ryx_global_init: initialisation failed (the testbed variant refuses to "
                        "initialise)");
    EXPECT_EQ(command(game, "help"), "ok 1 RYX: libryx failed to load, see Tarnfly.log");
}

TEST_F(BindingTest, AlreadyInitialisedCountsAsSuccess) {
    install_library("init_answers_3");
    load_by_f8();
    EXPECT_EQ(loading_messages().back(), init_line("wind, pilot API", shared_dir()));
}

// A reloaded core finds the library in the process, already initialised, and uses it.
TEST_F(BindingTest, ReloadedCoreUsesTheLibraryAlreadyLoaded) {
    install_library("plain");
    load_by_f8();
    const std::string module = command(game, "module libryx.dll");
    ASSERT_NE(module, "ok 00000000 00000000");
    set_write_time(dir + "\\Tarnfly.core.dll", 30);
    frames("game", 30);
    EXPECT_EQ(count_messages(messages(), "core unloaded"), 1);
    EXPECT_EQ(command(game, "module libryx.dll"), module) << "the library was never freed";
    press(VK_F8);
    const auto m = loading_messages();
    EXPECT_EQ(count_messages(m, "F8 pressed, loading libryx"), 2);
    EXPECT_EQ(count_messages(m, "libryx info: testbed libryx ready"), 1) << "initialised once";
    EXPECT_EQ(count_messages(m, "ryx_global_init"), 0);
    EXPECT_EQ(m.back(), init_line("wind, pilot API", shared_dir()));
}

// A core loaded by another host, without Tarnfly.asi: the library's lines still reach the log.
TEST_F(BindingTest, WithoutTheLoaderTheLibraryLogsThroughTheCore) {
    DeleteFileA((dir + "\\Tarnfly.asi").c_str());
    install_library("plain");
    launch();
    ASSERT_EQ(command(game, "load Tarnfly.core.dll"), "ok");
    ASSERT_EQ(command(game, "call Tarnfly.core.dll tarnfly_core_tick 0"), "ok");
    key(VK_F8, true);
    ASSERT_EQ(command(game, "call Tarnfly.core.dll tarnfly_core_tick 0"), "ok");
    key(VK_F8, false);
    const auto m = loading_messages();
    EXPECT_EQ(count_messages(m, "Tarnfly attached"), 0);
    EXPECT_EQ(count_messages(m, "F8 pressed, loading libryx"), 1);
    EXPECT_EQ(count_messages(m, "libryx info: testbed libryx ready for "), 1);
    EXPECT_EQ(m.back(), init_line("wind, pilot API", shared_dir()));
}

} // namespace

namespace {

// The warhead build of the core (the other flavour in the default configuration) takes only a
// warhead library.
class WarheadCoreTest : public BindingTest {
  protected:
    // The base set-up comes first, so that the other flavour's core replaces the one it installed.
    void SetUp() override {
        BindingTest::SetUp();
        install_other_flavour_core();
    }
};

TEST_F(WarheadCoreTest, RefusesAPlainLibrary) {
    install_library("plain");
    load_by_f8();
    EXPECT_EQ(loading_messages().back(), "libryx.dll is a plain build but this mod was built for a "
                                         "kamikaze one: not loaded (build the mod with "
                                         "-DTARNFLY_KAMIKAZE=OFF)");
}

TEST_F(WarheadCoreTest, LoadsAWarheadLibrary) {
    install_library("warhead");
    load_by_f8();
    EXPECT_EQ(loading_messages().back(),
              format("libryx 1.0-testbed initialised (warhead, wind, pilot API), data in %s",
                     shared_dir().c_str()));
}

// An install folder with a letter beyond ASCII: the older library's data folder reaches it in
// UTF-8, as the configuration record wants ("\xE9" is the ANSI code page's e acute here).
TEST_F(BindingTest, TheFallbackDataFolderIsUtf8) {
    const std::string accented = dir + "-caf\xE9";
    CreateDirectoryA(accented.c_str(), nullptr);
    for (const char* file : {"gta_sa.exe", "Tarnfly.asi", "Tarnfly.core.dll"})
        install(file, accented);
    // The older variant has no ryx_shared_data_dir, which makes the core hand it the folder inside
    // the install. With a shared folder the accented path would not be the data folder at all.
    install("libryx\\older\\libryx.dll", accented, "libryx.dll");
    dir = accented;
    load_by_f8();
    const std::string log = read_file(accented + "\\Tarnfly.log");
    const size_t at = log.find("testbed libryx ready");
    ASSERT_NE(at, std::string::npos) << log;
    // Only the library's own line is cut out, as the path may stand elsewhere in the log in
    // another encoding. If no line break follows, substr stops at the end of the text.
    const std::string line = log.substr(at, log.find('\n', at) - at);
    // The letter is U+00E9, which UTF-8 writes as the two bytes C3 A9, while the folder was
    // created with the single byte E9. The two searches therefore cannot match the same spelling.
    EXPECT_NE(line.find("-caf\xC3\xA9\\ryx-data"), std::string::npos) << line;
    EXPECT_EQ(line.find("-caf\xE9"), std::string::npos) << "ANSI bytes: " << line;
}

} // namespace
