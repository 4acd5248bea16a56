// The faults soak: a flight through what a player's machine can throw at the mod. Device
// resets every few frames, also to other sizes; the window losing the focus and getting it
// back; a mod folder whose data folders cannot be written; no sound device; no
// d3dcompiler_47.dll. In each the game keeps running, the flight works and the log says what
// happened. Its figures are printed as "soak faults: ..." lines.

#include "../game_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace harness;

namespace {

class SoakFaults : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
        SetEnvironmentVariableA("WINE_D3D_CONFIG", "MaxVersionGL=0x30001");
        SetEnvironmentVariableA("TB_COMPILER_CACHE", "1");
        CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    }
    void TearDown() override {
        GameTest::TearDown();
        for (const std::string& folder : immutable) {
            unix_command("/usr/bin/chattr -i " + unix_path_of(folder));
            wait_writable(folder, true);
        }
        SetEnvironmentVariableA("WINE_D3D_CONFIG", nullptr);
        SetEnvironmentVariableA("TB_COMPILER_CACHE", nullptr);
    }
    void compiler() {
        if (have_vkd3dsh())
            install_compiler(dir);
    }
    // Starts a program of the machine (not a Windows one); Wine does not wait for its end.
    static DWORD unix_command(const std::string& line) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string cmdline = line;
        if (!CreateProcessA(nullptr, cmdline.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            return 0xFFFFFFFF;
        WaitForSingleObject(pi.hProcess, 10000);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        return code;
    }
    static std::string unix_path_of(const std::string& windows) {
        std::string p = windows.substr(2); // after "Z:"
        for (char& c : p)
            if (c == '\\')
                c = '/';
        return p;
    }
    // Whether a new file can be made in the folder now, tried for up to 5 s until it is as
    // wanted.
    static bool wait_writable(const std::string& folder, bool wanted) {
        for (int i = 0; i < 50; ++i) {
            const std::string probe = folder + "\\probe" + std::to_string(i) + ".txt";
            HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            const bool writable = h != INVALID_HANDLE_VALUE;
            if (writable)
                CloseHandle(h);
            if (writable == wanted)
                return true;
            Sleep(100);
        }
        return false;
    }
    // Nobody may write into the folder any more, not even root: it is made immutable.
    void make_unwritable(const std::string& folder) {
        unix_command("/usr/bin/chattr +i " + unix_path_of(folder));
        immutable.push_back(folder);
        ASSERT_TRUE(wait_writable(folder, false)) << folder << " is still writable";
    }
    // CJ on foot, and a scripted run started while the game runs: the drone flies.
    void fly_scripted(const std::string& trigger = "secs=100000 hover") {
        start_on_foot();
        ASSERT_EQ(command(game, "write ryx-data\\autotest.txt " + trigger).rfind("ok", 0), 0u);
        frames("game", 4);
        ASSERT_TRUE(flying());
    }
    // The library steps the drone while the game runs, and the drone is still up.
    bool flying() {
        const double before = sim_time();
        world("pace 5");
        frames("game", 20);
        world("pace 0");
        const double after = sim_time();
        EXPECT_GT(after, before) << "the library steps the drone";
        return after > before && count_messages(messages(), "autotest: flying") >= 1 &&
               count_messages(messages(), "drone stopped") == 0;
    }
    // F7 ends the flight: the keys reach the mod.
    void stop_with_f7() {
        press(VK_F7);
        frames("game", 2);
        EXPECT_EQ(count_messages(messages(), "drone stopped"), 1);
    }
    // Lines of the log that contain text anywhere.
    int lines_with(const std::string& text) {
        int n = 0;
        for (const std::string& m : messages())
            n += m.find(text) != std::string::npos;
        return n;
    }
    void report(const char* name, const std::string& figures) {
        std::printf("soak faults: %s: %s, %s\n", name, figures.c_str(),
                    ::testing::Test::HasFailure() ? "FAILED" : "passed");
    }
    std::vector<std::string> immutable;
};

TEST_F(SoakFaults, DeviceResetsEveryFewFramesAlsoToOtherSizes) {
    compiler();
    fly_scripted();
    const char* const kSizes[] = {"", " 800 600", " 640 480", " 1024 768", " 1024 768"};
    int resets = 0;
    for (int i = 0; i < 100; ++i) {
        frames("game", 3);
        ASSERT_EQ(command(game, std::string("reset") + kSizes[i % 5]), "ok") << "reset " << i;
        ++resets;
    }
    frames("game", 3);
    EXPECT_TRUE(flying());
    EXPECT_EQ(lines_with("failed"), 0);
    stop_with_f7();
    report("device resets",
           format("%d resets every 3 frames (4 sizes) in flight, game ran on, flight ok, %d log "
                  "lines with \"failed\"",
                  resets, lines_with("failed")));
}

TEST_F(SoakFaults, TheWindowLosesTheFocusAndGetsItBack) {
    compiler();
    fly_scripted();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(command(game, "focus other"), "ok");
        EXPECT_TRUE(flying()) << "without the focus";
        world("focus back");
        EXPECT_TRUE(flying()) << "with the focus back";
    }
    stop_with_f7();
    report("focus", "lost and back 3 times in flight, game ran on, flight ok, F7 works after");
}

TEST_F(SoakFaults, AModFolderThatCannotBeWritten) {
    compiler();
    // The run's trigger lies in the data folder before it goes read-only; it asks for a shot
    // at 1 s, which it cannot write into the folder.
    ASSERT_TRUE(write_file(dir + "\\ryx-data\\autotest.txt", "secs=100000 hover shots=1"));
    CreateDirectoryA((dir + "\\ryx-data\\shots").c_str(), nullptr);
    make_unwritable(dir + "\\ryx-data\\shots");
    make_unwritable(dir + "\\ryx-data");
    start_on_foot();
    frames("game", 4);
    EXPECT_TRUE(flying());
    world("pace 5");
    frames("game", 200); // past the run's shot at 1 s
    world("pace 0");
    EXPECT_TRUE(flying());
    const auto m = messages();
    EXPECT_GE(count("autotest: cannot ask for the shot"), 1);
    stop_with_f7();
    report("read-only data folders",
           format("ryx-data and its shots folder immutable, game ran on, "
                  "flight ok, %d log line(s) say the shot could not be asked for",
                  count("autotest: cannot ask for the shot")));
}

TEST_F(SoakFaults, NoSoundDevice) {
    compiler();
    set_sound_device(dir, false);
    fly_scripted();
    EXPECT_EQ(count("audio: waveOutOpen failed (2)"), 1);
    stop_with_f7();
    report("no sound device", "\"audio: waveOutOpen failed (2)\", game ran on, flight ok");
}

TEST_F(SoakFaults, NoShaderCompilerInTheGameFolder) {
    fly_scripted();
    EXPECT_EQ(count("video: no d3dcompiler_47.dll: built-in shaders"), 1);
    EXPECT_EQ(count("video: shaders "), 0);
    const Bitmap p = picture("goggles");
    EXPECT_FALSE(p.empty());
    stop_with_f7();
    report("no d3dcompiler_47.dll",
           "\"video: no d3dcompiler_47.dll: built-in shaders\", the feed from the built-in "
           "shaders, game ran on, flight ok");
}

} // namespace
