// The video feed in the stand-in game with a real shader model 3 compiler: the compilation off
// the main thread and its failures, the built-in shaders without a compiler or after a failed
// compilation (Wine's own compiler among them) and the slots they need, the device test, the
// picture rectangle and the rasters, the analog link (bandwidth, cross-colour, noise, roll,
// interlace, the OSD chip) and the digital one (block errors, the history, hold), device resets, an
// unload during a slow compilation, the record sizes and hostile video blocks. The test card puts
// known pictures into the game's back buffer; the pictures are read back from the game's device.

#include "game_fixture.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <tuple>

using namespace harness;

namespace {

constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kWhite = {255, 255, 255};

class VideoTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
        if (!have_vkd3dsh())
            GTEST_SKIP() << "no shader model 3 compiler: run scripts/sm3-compiler.sh";
        install_compiler(dir);
        wide_device(true);
    }
    void TearDown() override {
        GameTest::TearDown();
        for (const char* v : {"WINE_D3D_CONFIG", "TB_COMPILER_LOG", "TB_COMPILER_FAIL_AT",
                              "TB_COMPILER_WARN", "TB_COMPILER_DELAY_MS", "TB_COMPILER_BAD_CODE"})
            SetEnvironmentVariableA(v, nullptr);
    }
    // A device with the 1024 and more shader slots the feed needs, or Wine's default 512.
    static void wide_device(bool on) {
        SetEnvironmentVariableA("WINE_D3D_CONFIG", on ? "MaxVersionGL=0x30001" : nullptr);
    }
    // CJ on foot, the library loaded and the shaders compiled (or the built-in set taken);
    // a command given is sent before F8, since the feed's device objects are made (and its
    // device tested) as soon as the shaders are there.
    void load(const std::string& before = "") {
        start_on_foot();
        if (!before.empty())
            world(before);
        press(VK_F8);
        ASSERT_TRUE(wait_until([&] {
            return count("video: shaders ") + count("video: no d3dcompiler_47.dll") > 0;
        })) << "no compilation result";
    }
    // The library's own on-screen display and the OSD chip's characters off, so the picture is
    // the camera's alone; then the drone launched in first person.
    void quiet_launch() {
        world("call libryx.dll tb_ryx_set_osd 0");
        world("ryx_osd_clear");
        fly();
    }
    void video(const std::string& name, double value) {
        world(format("ryx_video %s %g", name.c_str(), value));
    }
    void card(const std::string& what) { world("testcard " + what); }
    std::string draw_calls() { return ok_answer(game, "draw_calls"); }
    // The library was told that the host draws the feed (flag 0x10 besides 0x01).
    static void expect_host_draws(const std::vector<std::string>& m) {
        int ready = 0;
        for (const std::string& line : m)
            if (line.rfind("libryx info: testbed libryx ready", 0) == 0) {
                ++ready;
                EXPECT_NE(line.find("flags 00000011"), std::string::npos)
                    << line << ": the library is told the host draws the feed";
            }
        EXPECT_EQ(ready, 1);
    }
    // The sizes of the render targets of the full-screen quads of the last pass, in order.
    std::vector<std::string> quad_targets() {
        std::vector<std::string> out;
        std::istringstream in(draw_calls());
        for (std::string item; std::getline(in, item, ';');)
            if (item.find("UP type=5 prims=2 stride=16") != std::string::npos)
                out.push_back(item.substr(item.find("rt=") + 3));
        return out;
    }
};

// The tests of the picture run under each Direct3D 9.
using VideoPictureTest = EachD3d<VideoTest>;
INSTANTIATE_UNDER_EACH_D3D(VideoPictureTest);

double luma(const Rgb& p) {
    return 0.299 * p.r + 0.587 * p.g + 0.114 * p.b;
}

// Peak-to-peak luma along a row, between two columns.
double swing(const Bitmap& b, int y, int x0, int x1) {
    double lo = 1e9, hi = -1e9;
    for (int x = x0; x < x1; ++x) {
        lo = std::min(lo, luma(b.at(x, y)));
        hi = std::max(hi, luma(b.at(x, y)));
    }
    return hi - lo;
}

// Mean and spread of luma over a block of rows.
struct Stats {
    double mean, sd;
};
Stats stats(const Bitmap& b, int x0, int y0, int x1, int y1) {
    double s = 0, s2 = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double l = luma(b.at(x, y));
            s += l;
            s2 += l * l;
            ++n;
        }
    const double mean = s / n;
    return {mean, std::sqrt(std::max(0.0, s2 / n - mean * mean))};
}

// How far a pixel is from grey.
int chroma(const Rgb& p) {
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
}

TEST_F(VideoTest, ShadersCompileOffTheMainThreadAndTheLibraryIsTold) {
    SetEnvironmentVariableA("TB_COMPILER_DELAY_MS", "250");
    SetEnvironmentVariableA("TB_COMPILER_LOG", (dir + "\\compiler.log").c_str());
    start_on_foot();
    press(VK_F8);
    EXPECT_EQ(count_messages(messages(), "video: shaders"), 0) << "compiling takes 6 x 250 ms";
    const unsigned passes_before = count_of(game, "idle");
    ASSERT_TRUE(wait_for("video: shaders compiled in "));
    EXPECT_GE(count_of(game, "idle") - passes_before, 5u) << "the game went on meanwhile";
    const auto m = messages();
    expect_host_draws(m);
    for (const std::string& line : m)
        if (line.rfind("video: shaders compiled in ", 0) == 0) {
            EXPECT_GE(std::stoi(line.substr(27)), 1500) << line;
        }
    // The six compilations in order, as the log of the compiler has them.
    EXPECT_EQ(read_file(dir + "\\compiler.log"),
              "ryx_video 0 ps_3_0 main 0x8000 ok\nryx_video 1 ps_3_0 main 0x8000 ok\n"
              "ryx_video 2 ps_3_0 main 0x8000 ok\nryx_video 0 ps_3_0 main 0x8000 ok\n"
              "ryx_video 0 vs_3_0 main 0x8000 ok\nryx_video 3 ps_3_0 main 0x8000 ok\n");

    // The first-person field of view takes the feed's aspect once it can be drawn: a camera
    // of 16:9 on a 4:3 screen widens it.
    video("camera_aspect", 16.0 / 9.0);
    world("call libryx.dll tb_ryx_set_osd 0");
    fly();
    EXPECT_NEAR(state_float("fov"), 121.28f, 0.05f) << "2 atan(tan 45 x 4/3 / 0.75)";
}

TEST_P(VideoPictureTest, WithoutACompilerTheBuiltInShadersDrawTheFeed) {
    DeleteFileA((dir + "\\d3dcompiler_47.dll").c_str());
    start_on_foot();
    press(VK_F8);
    ASSERT_TRUE(wait_for("libryx info: testbed libryx ready"));
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "video: no d3dcompiler_47.dll: built-in shaders"), 1);
    EXPECT_EQ(count_messages(m, "video: ") - count_messages(m, "video: passes warmed in "), 1)
        << "one line, nothing compiled";
    expect_host_draws(m);
    quiet_launch();
    video("flags", 2);
    card("flat 128 128 128");
    frames("game", 2);
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"960x480", "720x240", "640x480"}));
    EXPECT_TRUE(close_to(picture("feed").at(320, 300), Rgb{128, 128, 128}, 3));
}

struct CompilerCase {
    const char* name;
    const char* fail_at; // TB_COMPILER_FAIL_AT, or null
    bool warn;
    bool export_missing;
    int calls;                      // compilations the compiler saw
    const char* last_line;          // the result line
    const char* bad_code = nullptr; // TB_COMPILER_BAD_CODE, or null
};

void PrintTo(const CompilerCase& c, std::ostream* os) {
    *os << c.name;
}

class CompilerFailureTest : public VideoTest, public ::testing::WithParamInterface<CompilerCase> {};

// A compilation that fails is reported and stops the rest; the feed is then drawn with the
// built-in set, all six of it (a spoiled byte code compiled before the failure is not used).
TEST_P(CompilerFailureTest, IsReportedAndStopsTheRestAndTheBuiltInShadersDraw) {
    const CompilerCase& c = GetParam();
    if (c.export_missing)
        install_compiler(dir, false);
    if (c.fail_at)
        SetEnvironmentVariableA("TB_COMPILER_FAIL_AT", c.fail_at);
    if (c.bad_code)
        SetEnvironmentVariableA("TB_COMPILER_BAD_CODE", c.bad_code);
    if (c.warn)
        SetEnvironmentVariableA("TB_COMPILER_WARN", "1");
    SetEnvironmentVariableA("TB_COMPILER_LOG", (dir + "\\compiler.log").c_str());
    load();
    ASSERT_TRUE(wait_for("libryx info: testbed libryx ready"));
    const auto m = messages();
    EXPECT_EQ(count_messages(m, c.last_line), 1);
    const bool compiled = std::string(c.last_line).find("compiled") != std::string::npos;
    const auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    const int result = at(c.last_line);
    ASSERT_GE(result, 0);
    if (!compiled) {
        const std::string& line = m[static_cast<size_t>(result)];
        EXPECT_EQ(line.substr(line.size() - 18), ": built-in shaders") << line;
    }
    expect_host_draws(m);
    const std::string log = read_file(dir + "\\compiler.log");
    EXPECT_EQ(static_cast<int>(std::count(log.begin(), log.end(), '\n')), c.calls) << log;
    if (c.fail_at) {
        int refusals = 0;
        for (const std::string& line : m)
            refusals +=
                line.rfind("ryx_video_d3d9: shader ", 0) == 0 &&
                line.find(format("fixture: refused call %s", c.fail_at)) != std::string::npos;
        EXPECT_EQ(refusals, 1);
        EXPECT_LT(at("ryx_video_d3d9: shader "), result) << "the compiler's message comes first";
    }
    if (c.warn) {
        EXPECT_EQ(count_messages(m, "ryx_video_d3d9: shader "), 6) << "a warning for each";
    }
    if (c.export_missing) {
        EXPECT_EQ(count_messages(m, "ryx_video_d3d9: no D3DCompile in d3dcompiler_47.dll"), 1);
        EXPECT_LT(at("ryx_video_d3d9: no D3DCompile"), result);
    }
    quiet_launch();
    card("flat 128 128 128");
    frames("game", 2);
    EXPECT_EQ(quad_targets().size(), 3u) << "the feed is drawn, compiled or built-in";
    for (const std::string& line : messages())
        EXPECT_EQ(line.find("no video feed"), std::string::npos) << line;
    EXPECT_EQ(count("ryx_video_d3d9: pixel shader "), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Video, CompilerFailureTest,
    ::testing::Values(
        CompilerCase{"First", "1", false, false, 1, "video: shaders failed in "},
        CompilerCase{"Second", "2", false, false, 2, "video: shaders failed in "},
        CompilerCase{"Third", "3", false, false, 3, "video: shaders failed in "},
        CompilerCase{"Display", "4", false, false, 4, "video: shaders failed in "},
        CompilerCase{"Vertex", "5", false, false, 5, "video: shaders failed in "},
        CompilerCase{"Sensor", "6", false, false, 6, "video: shaders failed in "},
        CompilerCase{"Warnings", nullptr, true, false, 6, "video: shaders compiled in "},
        CompilerCase{"NoExport", nullptr, false, true, 0, "video: shaders failed in "},
        CompilerCase{"SpoiledThenFailed", "6", false, false, 6, "video: shaders failed in ", "2"}),
    [](const ::testing::TestParamInfo<CompilerCase>& i) { return std::string(i.param.name); });

TEST_F(VideoTest, ADeviceWith512SlotsKeepsThePlainViewAndIsTestedAgainAfterAReset) {
    wide_device(false);
    load();
    quiet_launch();
    card("flat 128 128 128");
    frames("game", 3);
    const char* kCaps =
        "ryx_video_d3d9: no ps_3_0 with 1024 slots (version ffff0300, 512 slots): no video feed";
    EXPECT_EQ(count_messages(messages(), kCaps), 1);
    EXPECT_EQ(picture("plain").at(320, 300), (Rgb{128, 128, 128}));
    ASSERT_EQ(command(game, "reset"), "ok");
    frames("game", 3);
    EXPECT_EQ(count_messages(messages(), kCaps), 2) << "the new device is tested again";
}

// Wine's own d3dcompiler_47 (the one a player under Wine or Proton has) refuses the picture
// shader; the feed is drawn with the built-in set. The prefix loads d3dcompiler_47 only as a
// native DLL, and Wine gives a program the load order of the environment Wine started with,
// not the one its parent sets (measured); so the test puts a copy of Wine's own DLL into the
// game folder with the mark that makes Wine refuse it as a native one cleared.
TEST_P(VideoPictureTest, WinesOwnCompilerRefusesThePictureShaderAndTheBuiltInShadersDraw) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string wine = read_file(std::string(system) + "\\d3dcompiler_47.dll");
    const size_t mark = wine.find("Wine builtin DLL");
    if (mark != 0x40)
        GTEST_SKIP() << "no d3dcompiler_47.dll of Wine's own in " << system;
    wine.replace(mark, 16, "Wine compiler   ");
    ASSERT_TRUE(write_file(dir + "\\d3dcompiler_47.dll", wine));
    DeleteFileA((dir + "\\vkd3dsh.dll").c_str());
    load();
    const auto m = messages();
    int error = -1, result = -1;
    for (size_t i = 0; i < m.size(); ++i) {
        if (error < 0 && m[i].rfind("ryx_video_d3d9: shader ps_3_0 MODE=0: ", 0) == 0 &&
            m[i].find("E5005: Function \"tex2Dlod\" is not defined.") != std::string::npos)
            error = static_cast<int>(i);
        if (m[i].rfind("video: shaders failed in ", 0) == 0 &&
            m[i].find(" ms: built-in shaders") != std::string::npos)
            result = static_cast<int>(i);
    }
    ASSERT_GE(error, 0) << "Wine's compiler's error is in the log";
    ASSERT_GT(result, error) << "then the built-in set";
    EXPECT_EQ(count_messages(m, "ryx_video_d3d9: shader ps_3_0 MODE=1"), 0) << "the first stops";
    expect_host_draws(m);
    quiet_launch();
    video("flags", 2);
    card("flat 128 128 128");
    frames("game", 2);
    EXPECT_EQ(quad_targets().size(), 3u) << "the feed is drawn";
    EXPECT_TRUE(close_to(picture("feed").at(320, 300), Rgb{128, 128, 128}, 3));
}

// The instructions of built-in shader i as hlslc counted them when the build compiled it
// (generated/shaders/I-SOURCE-MODE.bin.txt); 0 when not found.
unsigned builtin_instructions(int i) {
    WIN32_FIND_DATAA found{};
    const std::string folder = paths::dir_of(bin_dir()) + "\\generated\\shaders\\";
    HANDLE h = FindFirstFileA((folder + std::to_string(i) + "-*.bin.txt").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(h);
    const std::string text = read_file(folder + found.cFileName);
    const size_t at = text.find("OK bytes ");
    unsigned bytes = 0, instructions = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "OK bytes %u instructions %u", &bytes, &instructions) != 2)
        return 0;
    return instructions;
}

// The device test of 1024 slots comes first; then each built-in shader is held against the
// device's pixel or vertex shader slots, and the first that does not fit is named. Compiled
// shaders are the compiler's to fit: they are not counted.
TEST_F(VideoTest, TheBuiltInShadersAreDrawnOnlyOnADeviceWhoseSlotsEachFits) {
    const unsigned largest = builtin_instructions(1); // the analog picture
    ASSERT_GT(largest, 1024u) << "hlslc's counts of the build";
    for (int i : {0, 2, 3, 4, 5})
        ASSERT_LT(builtin_instructions(i), largest) << i;
    const unsigned vertex = builtin_instructions(4); // the pass-through vertex shader
    ASSERT_GT(vertex, 0u);
    const std::string k512 =
        "ryx_video_d3d9: no ps_3_0 with 1024 slots (version ffff0300, 512 slots): no video feed";
    const std::string k1000 =
        "ryx_video_d3d9: no ps_3_0 with 1024 slots (version ffff0300, 1000 slots): no video feed";
    const auto misfit = [](int shader, unsigned needs, unsigned has) {
        return format("ryx_video_d3d9: built-in shader %d needs %u slots, the device has %u: no "
                      "video feed",
                      shader, needs, has);
    };
    struct Case {
        bool compiler, wide;
        unsigned ps, vs;  // device_slots, 0 the device's own
        std::string line; // the one line that says why there is no feed, or "" for the feed
    };
    const Case kCases[] = {
        {false, false, 0, 0, k512},
        {false, true, 1000, 1000000, k1000},
        {false, true, 4096, 0, misfit(1, largest, 4096)},
        {false, true, largest - 1, 0, misfit(1, largest, largest - 1)},
        {false, true, largest, 0, ""},
        {false, true, 0, vertex - 1, misfit(4, vertex, vertex - 1)},
        {false, true, 0, 0, ""},
        {true, true, 4096, 1, ""},
    };
    for (const Case& c : kCases) {
        const std::string what =
            format("compiler %d, wide %d, slots %u %u", c.compiler, c.wide, c.ps, c.vs);
        stop(game);
        if (c.compiler)
            install_compiler(dir);
        else
            DeleteFileA((dir + "\\d3dcompiler_47.dll").c_str());
        wide_device(c.wide);
        load(format("device_slots %u %u", c.ps, c.vs));
        quiet_launch();
        video("flags", 2);
        card("flat 128 128 128");
        frames("game", 3);
        int feed_off = 0;
        for (const std::string& m : messages())
            feed_off += m.find("no video feed") != std::string::npos;
        if (c.line.empty()) {
            EXPECT_EQ(feed_off, 0) << what;
            EXPECT_EQ(quad_targets().size(), 3u) << what;
        } else {
            EXPECT_EQ(count(c.line), 1) << what;
            EXPECT_EQ(feed_off, 1) << what << ": that line alone";
            EXPECT_EQ(quad_targets().size(), 0u) << what;
            EXPECT_EQ(picture("plain").at(320, 300), (Rgb{128, 128, 128})) << what;
        }
    }
}

// The built-in set draws the same pictures as the shaders compiled at run time: the test cards
// of the feed's tests, in each of its passes, taken once with our compiler in the game folder
// and once without it.
TEST_P(VideoPictureTest, TheBuiltInShadersDrawTheSamePicturesAsTheCompiledOnes) {
    struct Case {
        const char* name;
        std::vector<std::string> settings; // world commands
    };
    const Case kCases[] = {
        {"analog at the signal's resolution",
         {"ryx_video flags 2", "ryx_video luma 100", "testcard grating 60"}},
        {"analog cross-colour", {"ryx_video flags 2", "testcard grating 188.5"}},
        {"analog noise",
         {"ryx_video flags 3", "ryx_video seed 5", "ryx_video grain 40",
          "testcard flat 128 128 128"}},
        {"analog noise at the picture's raster", {"ryx_video flags 1", "testcard bars"}},
        {"analog OSD chip", {"ryx_video flags 6", "ryx_osd_char 160 219", "testcard flat 0 0 0"}},
        {"digital",
         {"ryx_video system 2", "ryx_video flags 2", "ryx_video width 320", "ryx_video height 240",
          "testcard bars"}},
    };
    std::vector<Bitmap> shots[2];
    for (int builtin = 0; builtin < 2; ++builtin) {
        stop(game);
        if (builtin)
            DeleteFileA((dir + "\\d3dcompiler_47.dll").c_str());
        load();
        EXPECT_EQ(count(builtin ? "video: no d3dcompiler_47.dll: built-in shaders"
                                : "video: shaders compiled in "),
                  1);
        quiet_launch();
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            world("ryx_video defaults 0");
            world("ryx_osd_clear");
            // One field of its own for each case, held however many frames the library makes
            // in the passes below (a loaded machine makes fewer): its parity and its noise are
            // the same in both sessions.
            world("ryx_video field_step 0");
            world(format("ryx_video counter %zu", 1000 + 2 * i));
            for (const std::string& command : c.settings)
                world(command);
            frames("game", 3);
            shots[builtin].push_back(picture("shot"));
            EXPECT_EQ(quad_targets().empty(), false) << c.name;
        }
    }
    ASSERT_EQ(shots[1].size(), shots[0].size());
    for (size_t i = 0; i < shots[0].size(); ++i) {
        const Bitmap &compiled = shots[0][i], &builtin = shots[1][i];
        ASSERT_EQ(compiled.pixels.size(), builtin.pixels.size()) << kCases[i].name;
        size_t differ = 0;
        for (size_t p = 0; p < compiled.pixels.size(); ++p)
            differ += !(compiled.pixels[p] == builtin.pixels[p]);
        EXPECT_EQ(differ, 0u) << kCases[i].name << ": pixels that differ";
    }
}

// Each of the feed's other objects that the device refuses is named once, and the plain view
// stays.
TEST_P(VideoPictureTest, AnObjectTheDeviceRefusesIsNamedOnceAndKeepsThePlainView) {
    struct Case {
        const char* bad_code;    // TB_COMPILER_BAD_CODE: the compilation the device refuses
        const char* device_fail; // or the device call that fails
        const char* what;
    };
    const Case kCases[] = {
        {"5", nullptr, "CreateVertexShader"},
        {nullptr, "declaration 1", "CreateVertexDeclaration"},
        {nullptr, "managed_texture 1 2x512", "the lines texture"},
        {nullptr, "state_block 1", "the state block"},
    };
    for (const Case& c : kCases) {
        stop(game);
        SetEnvironmentVariableA("TB_COMPILER_BAD_CODE", c.bad_code);
        load(c.device_fail ? std::string("device_fail ") + c.device_fail : "");
        quiet_launch();
        card("flat 128 128 128");
        frames("game", 3);
        const std::string line = format("ryx_video_d3d9: %s failed: no video feed", c.what);
        EXPECT_EQ(count_messages(messages(), line), 1) << c.what;
        int feed_off = 0;
        for (const std::string& m : messages())
            feed_off += m.find("no video feed") != std::string::npos;
        EXPECT_EQ(feed_off, 1) << c.what << ": nothing else";
        EXPECT_EQ(quad_targets().size(), 0u) << c.what;
        EXPECT_EQ(picture("plain").at(320, 300), (Rgb{128, 128, 128})) << c.what;
    }
    SetEnvironmentVariableA("TB_COMPILER_BAD_CODE", nullptr);
}

// The feed's passes are drawn into small targets of their own in the first pass after the
// shaders are there, before any flight, and again later, so that a device that builds a
// pipeline at a state's first draw builds them while the library loads; the game's state stays
// as it was, and the first flight's picture is the one a session without the warm-up shows.
TEST_P(VideoPictureTest, ThePassesAreWarmedBeforeTheFirstLaunchAndLeaveTheGameAsItWas) {
    SetEnvironmentVariableA("TB_COMPILER_DELAY_MS", "50");
    // F8, then no pass until the shaders are compiled: the warm-up falls in the pass after.
    const auto load_then_one_pass = [this](const char* device_fail) {
        stop(game);
        start_on_foot();
        if (device_fail)
            world(device_fail);
        press(VK_F8);
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (count("video: shaders ") == 0 && GetTickCount64() < deadline)
            world("sleep 20");
        ASSERT_EQ(count("video: shaders compiled in "), 1);
        world("check_state on");
        frames("game", 1);
    };
    // The first flight's digital picture of the colour bars, without noise.
    const auto first_picture = [this](const char* name) {
        quiet_launch();
        video("system", 2);
        video("flags", 2);
        card("bars");
        frames("game", 3);
        return picture(name);
    };

    // Without: the warm-up's first target refused.
    load_then_one_pass("device_fail rt_texture 1 24x18");
    EXPECT_EQ(count("ryx_video_d3d9: the warm-up failed: each pass is built at its first draw"), 1);
    EXPECT_EQ(quad_targets().size(), 0u);
    const Bitmap without = first_picture("without");
    EXPECT_EQ(count("video: passes warmed in "), 0);

    load_then_one_pass(nullptr);
    // The sensor pass and the five signal passes (the analog one from the sensor's picture and
    // from the scene, each with the chip and without, and the digital one), each with the kept
    // UI and without, then the display pass: none on the back buffer.
    EXPECT_EQ(quad_targets(), std::vector<std::string>(13, "24x18")) << draw_calls();
    const std::string check = ok_answer(game, "check_state");
    EXPECT_NE(check.find("frame=1 "), std::string::npos) << check;
    EXPECT_NE(check.find("changed none"), std::string::npos) << check;
    ASSERT_TRUE(wait_for("video: passes warmed in "));
    EXPECT_EQ(count("ryx_video_d3d9: the warm-up failed"), 0);
    // Drawn again later while nobody flies: a device may have replaced the pipelines it built.
    ASSERT_TRUE(wait_until([&] { return !quad_targets().empty(); }));
    EXPECT_EQ(quad_targets(), std::vector<std::string>(13, "24x18")) << draw_calls();
    const std::string again = ok_answer(game, "check_state");
    EXPECT_NE(again.find("changed none"), std::string::npos) << again;
    const Bitmap with = first_picture("with");
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"1280x720", "640x480"}));
    ASSERT_EQ(with.width, without.width);
    EXPECT_TRUE(with.pixels == without.pixels) << "the first flight's picture is unchanged";
    EXPECT_EQ(count("video: passes warmed in "), 1) << "once for the device";

    // A device reset frees the feed's objects: the new device is warmed again.
    ASSERT_EQ(command(game, "reset"), "ok");
    ASSERT_TRUE(wait_until([&] { return count("video: passes warmed in ") == 2; }));
}

// Byte code the device does not take: the pixel shader's number is logged (the sensor's, the
// sixth compilation, is pixel shader 4) and the plain view stays.
TEST_P(VideoPictureTest, APixelShaderTheDeviceRefusesKeepsThePlainView) {
    for (const char* call : {"2", "6"}) {
        stop(game);
        SetEnvironmentVariableA("TB_COMPILER_BAD_CODE", call);
        load();
        quiet_launch();
        card("flat 128 128 128");
        frames("game", 3);
        const int shader = std::string(call) == "2" ? 1 : 4;
        EXPECT_EQ(
            count_messages(messages(), format("ryx_video_d3d9: pixel shader %d failed", shader)), 1)
            << call;
        EXPECT_EQ(picture("plain").at(320, 300), (Rgb{128, 128, 128})) << call;
    }
    SetEnvironmentVariableA("TB_COMPILER_BAD_CODE", nullptr);
}

TEST_P(VideoPictureTest, RastersAndThePictureRectangleFollowTheSystemAndTheAspects) {
    load();
    quiet_launch();
    card("flat 255 255 255");
    video("flags", 2); // the signal at its own raster, no noise, no chip
    frames("game", 2);
    // The sensor, the signal and the display pass, NTSC.
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"960x480", "720x240", "640x480"}));
    video("system", 1);
    frames("game", 2);
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"960x576", "720x288", "640x480"}));
    video("system", 2);
    frames("game", 2);
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"1280x720", "640x480"})) << "digital";
    video("flags", 1); // without the resolution effect the raster is the picture's
    frames("game", 2);
    EXPECT_EQ(quad_targets(), (std::vector<std::string>{"640x480", "640x480"}));

    // A wider output than the goggles' screen: bars left and right.
    video("system", 0);
    video("flags", 2);
    ASSERT_EQ(command(game, "reset 854 480"), "ok");
    frames("game", 3);
    Bitmap b = picture("wide");
    ASSERT_EQ(b.width, 854);
    EXPECT_EQ(b.at(100, 300), kBlack);
    EXPECT_EQ(b.at(753, 300), kBlack);
    EXPECT_TRUE(close_to(b.at(112, 300), kWhite, 12)) << b.at(112, 300);
    EXPECT_TRUE(close_to(b.at(741, 300), kWhite, 12)) << b.at(741, 300);
    // A screen wider than the output: bars above and below.
    ASSERT_EQ(command(game, "reset 640 480"), "ok");
    video("display_aspect", 16.0 / 9.0);
    video("camera_aspect", 16.0 / 9.0);
    frames("game", 3);
    b = picture("letterbox");
    EXPECT_EQ(b.at(100, 55), kBlack);
    EXPECT_EQ(b.at(100, 425), kBlack);
    EXPECT_TRUE(close_to(b.at(100, 70), kWhite, 12)) << b.at(100, 70);
    EXPECT_TRUE(close_to(b.at(100, 410), kWhite, 12)) << b.at(100, 410);
}

TEST_P(VideoPictureTest, AnalogFlatFieldsComeThroughAndGratingsLoseContrastWithFrequency) {
    load();
    quiet_launch();
    video("flags", 2);
    video("sharpen", 0);
    card("flat 128 128 128");
    frames("game", 3);
    const Stats flat = stats(picture("flat"), 100, 250, 540, 450);
    EXPECT_NEAR(flat.mean, 128.0, 2.0);
    EXPECT_LT(flat.sd, 1.0) << "no noise with noise off";

    // The response to luma gratings, in cycles across the picture, at a luma bandwidth.
    auto response = [&](double cycles, double bandwidth) {
        video("luma", bandwidth);
        card(format("grating %g", cycles));
        frames("game", 3);
        return swing(picture("grating"), 300, 80, 560) / 200.0; // the card swings 200
    };
    const double low = response(10, 100), mid = response(60, 100), high = response(120, 100);
    EXPECT_GT(low, 0.85);
    EXPECT_LT(mid, low);
    EXPECT_LT(high, mid);
    EXPECT_LT(high, 0.5) << "beyond the bandwidth the grating fades";
    EXPECT_GT(response(120, 300), high + 0.2) << "a wider bandwidth lets it through";
}

TEST_P(VideoPictureTest, DetailAtTheSubcarrierMakesCrossColourThatFlipsWithLineAndField) {
    load();
    quiet_launch();
    video("flags", 2);
    video("field_step", 2); // the parity held, and set below
    card("grating 10");
    frames("game", 3);
    int coloured = 0;
    const Bitmap slow = picture("slow");
    for (int x = 100; x < 540; ++x)
        coloured += chroma(slow.at(x, 300)) > 20;
    EXPECT_EQ(coloured, 0) << "coarse detail stays grey";

    card("grating 188.5"); // the NTSC subcarrier, in cycles per line
    video("counter", 1000);
    frames("game", 3);
    const Bitmap a = picture("even-field");
    video("counter", 1001);
    frames("game", 3);
    const Bitmap b = picture("odd-field");
    int colourful = 0, flips_line = 0, flips_field = 0, compared = 0;
    for (int x = 100; x < 540; x += 3) {
        // Field lines are two screen lines; the odd field's sit one screen line lower.
        const Rgb p = a.at(x, 300), below = a.at(x, 302), next = b.at(x, 301);
        colourful += chroma(p) > 20;
        // A hue against its complement: the colour differences point the other way.
        auto against = [](const Rgb& u, const Rgb& v) {
            const int du = u.r - u.b, dv = v.r - v.b;
            return du * dv < 0 && std::abs(du) > 10 && std::abs(dv) > 10;
        };
        flips_line += against(p, below);
        flips_field += against(p, next);
        ++compared;
    }
    EXPECT_GT(colourful, compared / 2) << "rainbows";
    EXPECT_GT(flips_line, compared / 3) << "the next line's phase is the other way";
    EXPECT_GT(flips_field, compared / 3) << "and so is the next field's";
}

TEST_P(VideoPictureTest, NoiseHasItsLevelAndItsSeed) {
    load();
    quiet_launch();
    video("flags", 3);
    video("field_step", 2); // the same parity every field
    video("seed", 5);
    card("flat 128 128 128");
    auto noise_at = [&](double grain) {
        video("grain", grain);
        frames("game", 3);
        return stats(picture("noise"), 100, 250, 540, 450).sd;
    };
    const double none = noise_at(0), some = noise_at(40), much = noise_at(160);
    EXPECT_LT(none, 1.5);
    EXPECT_GT(some, none + 2);
    EXPECT_GT(much, some * 2) << none << " " << some << " " << much;

    const Bitmap a = picture("seed-a"), b = picture("seed-b");
    EXPECT_TRUE(a.pixels == b.pixels) << "a fixed seed and parity give the same noise";
    video("seed", 6);
    frames("game", 2);
    const Bitmap c = picture("seed-c");
    EXPECT_FALSE(a.pixels == c.pixels) << "another seed, other noise";
}

TEST_P(VideoPictureTest, ARollBringsTheBlankingBarIntoThePicture) {
    load();
    quiet_launch();
    video("flags", 3);
    video("grain", 0);
    card("flat 200 200 200");
    video("roll", 0.5);
    frames("game", 3);
    const Bitmap b = picture("roll");
    int dark = 0;
    for (int y = 0; y < 480; ++y)
        dark += luma(b.at(320, y)) < 40;
    // The 23 blanking lines of an NTSC field, each two lines on the screen.
    EXPECT_NEAR(dark, 46, 4);
}

TEST_P(VideoPictureTest, TheDisplayPassDoublesLinesByFieldParity) {
    load();
    quiet_launch();
    video("flags", 2);
    video("field_step", 2);
    video("counter", 1000); // the even parity, held
    card("edge 241 horizontal");
    frames("game", 3);
    auto edge_row = [&](const Bitmap& b) {
        for (int y = 150; y < 330; ++y)
            if (luma(b.at(320, y)) > 128)
                return y;
        return -1;
    };
    const int even = edge_row(picture("even"));
    video("counter", 1001); // the other parity, held
    frames("game", 3);
    const int odd = edge_row(picture("odd"));
    ASSERT_GT(even, 0);
    EXPECT_EQ(std::abs(odd - even), 1) << "a field carrying the odd lines sits a line lower";
}

// The chip's grid (12 x 18 font pixels a character, a font pixel two of the 720 samples of a
// line and one field line): a full block at row 5, column 10.
TEST_P(VideoPictureTest, TheOsdChipDrawsTheCharactersInItsGrid) {
    load();
    quiet_launch();
    video("flags", 6); // resolution and chip, no noise
    card("flat 0 0 0");
    world(format("ryx_osd_char %d 219", 5 * 30 + 10)); // 0xDB
    struct System {
        int system, top, bottom;
    };
    // NTSC: 13 rows from two field lines above the picture; PAL: 16 rows over its 288 lines.
    for (const System s : {System{0, 178, 212}, System{1, 151, 180}}) {
        video("system", s.system);
        frames("game", 3);
        const Bitmap b = picture("chip");
        const int left = static_cast<int>((9 + 24 * 10) / 720.0 * 640),
                  right = static_cast<int>((9 + 24 * 11) / 720.0 * 640);
        const int mid = (s.top + s.bottom) / 2;
        EXPECT_GT(luma(b.at((left + right) / 2, mid)), 200) << s.system;
        EXPECT_LT(luma(b.at(left - 6, mid)), 60) << s.system;
        EXPECT_LT(luma(b.at(right + 6, mid)), 60) << s.system;
        EXPECT_LT(luma(b.at((left + right) / 2, s.top - 6)), 60) << s.system;
        EXPECT_LT(luma(b.at((left + right) / 2, s.bottom + 6)), 60) << s.system;
        EXPECT_GT(luma(b.at((left + right) / 2, s.top + 3)), 200) << s.system;
        EXPECT_GT(luma(b.at((left + right) / 2, s.bottom - 3)), 200) << s.system;
    }
}

TEST_P(VideoPictureTest, DigitalBlockErrorsAreBlocksStaleOnesComeFromTheHistoryAndHoldFreezes) {
    load();
    quiet_launch();
    video("system", 2);
    video("flags", 3);
    video("width", 320); // 16-sample blocks: 32 x 32 pixels of the picture
    video("height", 240);
    video("seed", 7);
    card("flat 0 0 0"); // the history: black, without errors
    frames("game", 3);
    video("blocks", 0.6);
    card("flat 255 255 255");
    const Bitmap hit = picture("hit"); // the next field: white, with errors
    // Stale blocks show the black history, each as a whole; no block is black in part.
    int stale = 0, partial = 0, changed = 0;
    for (int by = 1; by < 14; ++by)
        for (int bx = 1; bx < 19; ++bx) {
            int black = 0, n = 0;
            for (int y = by * 32 + 3; y < by * 32 + 29; y += 4)
                for (int x = bx * 32 + 3; x < bx * 32 + 29; x += 4, ++n) {
                    black += luma(hit.at(x, y)) < 60;
                    changed += !close_to(hit.at(x, y), kWhite, 24);
                }
            stale += black == n;
            partial += black > 0 && black < n;
        }
    EXPECT_GT(stale, 0) << "some blocks show the previous picture";
    EXPECT_EQ(partial, 0) << "errors come in whole blocks";
    EXPECT_GT(changed, stale * 49) << "besides the stale blocks, others are spoiled too";

    video("hold", 1);
    frames("game", 1);
    const Bitmap held = picture("held");
    card("flat 0 0 128");
    frames("game", 3);
    EXPECT_TRUE(held.pixels == picture("still").pixels) << "a held link keeps its picture";
}

// The feed's passes leave the device as they found it: the game's stream 0 (a vertex buffer
// at an offset that changes from pass to pass) among the rest, on passes after the first, whose
// state the feed's state block was made with.
TEST_P(VideoPictureTest, TheFeedLeavesTheDeviceAsItFoundIt) {
    load();
    quiet_launch();
    card("flat 128 128 128");
    ASSERT_TRUE(wait_until([&] { return quad_targets().size() == 3; }));
    world("check_state on");
    frames("game", 4);
    const std::string check = ok_answer(game, "check_state");
    EXPECT_NE(check.find("frame=4 menu=0 changed none"), std::string::npos) << check;
    EXPECT_EQ(quad_targets().size(), 3u) << "the feed was drawn";
}

// A signal target that cannot be made fails the pass: the compositor draws the plain view and
// says so three times; the feed comes back once the targets can be made.
TEST_P(VideoPictureTest, AFailedPassLeavesThePlainView) {
    load();
    world("device_fail rt_texture 1000");
    quiet_launch();
    card("flat 128 128 128");
    const auto failed = [this] {
        return count_messages(messages(), "render: video feed pass failed: the plain view instead");
    };
    ASSERT_TRUE(wait_until([&] { return failed() >= 3; })) << "a failing pass every frame";
    frames("game", 3);
    EXPECT_EQ(picture("plain").at(320, 300), (Rgb{128, 128, 128}));
    EXPECT_EQ(failed(), 3) << "three times only";
    world("device_fail rt_texture 0");
    frames("game", 3);
    EXPECT_EQ(quad_targets().size(), 3u);
    EXPECT_NE(picture("feed").at(320, 300), (Rgb{128, 128, 128})) << "the feed's noise";
}

TEST_P(VideoPictureTest, ADeviceResetRecreatesTheFeedAtTheNewSize) {
    load();
    quiet_launch();
    video("flags", 2);
    card("flat 255 255 255");
    for (const char* size : {"800x600", "640x480"}) {
        std::string reset = "reset ";
        reset += size;
        reset[9] = ' ';
        ASSERT_EQ(command(game, reset), "ok")
            << "the feed's default-pool targets were released first";
        frames("game", 3);
        const std::vector<std::string> targets = quad_targets();
        ASSERT_EQ(targets.size(), 3u) << size;
        EXPECT_EQ(targets[2], size);
        const Bitmap b = picture("after");
        EXPECT_TRUE(close_to(b.at(b.width / 2, b.height * 3 / 4), kWhite, 12)) << size;
    }
}

TEST_F(VideoTest, AnUnloadDuringASlowCompilationWaitsForIt) {
    SetEnvironmentVariableA("TB_COMPILER_DELAY_MS", "400");
    start_on_foot();
    press(VK_F8);
    set_write_time(dir + "\\Tarnfly.core.dll", 5); // a rebuilt core
    frames("game", 31);                            // the loader looks at the core every 30 passes
    ASSERT_TRUE(wait_for("core unloaded"));
    const auto m = messages();
    const auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < m.size(); ++i)
            if (m[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at("video: shaders compiled in "), 0) << "the compilation ran to its end";
    EXPECT_LT(at("video: shaders compiled in "), at("core unloaded"));
}

struct SizeCase {
    unsigned size;
    bool feed;
};

TEST_P(VideoPictureTest, TheVideoBlockIsReadOnlyAsFarAsTheRecordReportsIt) {
    load();
    quiet_launch();
    card("flat 255 255 255");
    video("flags", 2);
    for (const SizeCase c : {SizeCase{4595, false}, SizeCase{4596, true}, SizeCase{4864, true}}) {
        video("size", c.size);
        frames("game", 3);
        EXPECT_EQ(quad_targets().empty(), !c.feed) << c.size;
    }
    // The goggles' screen aspect counts only when the record holds it: a 16:9 screen on the
    // 4:3 output has bars above and below.
    video("display_aspect", 16.0 / 9.0);
    for (const unsigned size : {4615u, 4616u}) {
        video("size", size);
        frames("game", 3);
        const bool bars = picture("aspect").at(100, 30) == kBlack;
        EXPECT_EQ(bars, size == 4616u) << size;
    }
    // The OSD rows count only when the record holds them: 16 rows in NTSC are shrunk.
    video("display_aspect", 4.0 / 3.0);
    video("flags", 6);
    card("flat 0 0 0");
    world("ryx_osd_char 0 219");
    video("osd_rows", 16);
    int first_row[2] = {};
    for (int i = 0; i < 2; ++i) {
        video("size", i ? 4620 : 4619);
        frames("game", 3);
        const Bitmap b = picture("rows");
        for (int y = 0; y < 120 && !first_row[i]; ++y)
            if (luma(b.at(18, y)) > 128)
                first_row[i] = y;
    }
    EXPECT_NE(first_row[0], first_row[1]) << "13 rows from above the picture, or 16 shrunk";
}

TEST_P(VideoPictureTest, HostileVideoBlocksKeepThePictureSane) {
    load();
    quiet_launch();
    card("flat 128 128 128");
    world("call libryx.dll tb_ryx_set_hostile 12");
    frames("game", 20);
    world("call libryx.dll tb_ryx_set_hostile 0");
    world("ryx_video defaults 0");
    world("ryx_osd_clear");
    video("flags", 2);
    frames("game", 4);
    const Stats s = stats(picture("after"), 100, 250, 540, 450);
    EXPECT_NEAR(s.mean, 128.0, 3.0) << "the feed is back";
    EXPECT_EQ(quad_targets().size(), 3u);
}

// --- The picture a player sees: the feed with the library's OSD and the game's text ----------

constexpr Rgb kGreen = {0, 255, 0};
constexpr Rgb kGarage = {255, 220, 0};

// Pixels [x0, x1) x [y0, y1).
struct Box {
    int x0, y0, x1, y1;
};

struct Mean {
    double r, g, b;
};
Mean mean_colour(const Bitmap& b, Box box) {
    double r = 0, g = 0, bl = 0;
    int n = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x, ++n) {
            r += b.at(x, y).r;
            g += b.at(x, y).g;
            bl += b.at(x, y).b;
        }
    return {r / n, g / n, bl / n};
}
std::ostream& operator<<(std::ostream& os, const Mean& m) {
    return os << "(" << m.r << ", " << m.g << ", " << m.b << ")";
}
bool mean_near(const Mean& m, const Rgb& c, double tolerance) {
    return std::abs(m.r - c.r) <= tolerance && std::abs(m.g - c.g) <= tolerance &&
           std::abs(m.b - c.b) <= tolerance;
}
double max_luma(const Bitmap& b, Box box) {
    double hi = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            hi = std::max(hi, luma(b.at(x, y)));
    return hi;
}
bool overlaps(Box a, Box b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The picture's rectangle in the output: a camera and goggles of 4:3 at the signal's
// resolution fill the height and are centred.
struct PictureRect {
    double left, top, width, height;
};
PictureRect picture_rect(int w, int h) {
    const double width = h * 4.0 / 3.0;
    return {(w - width) / 2, 0, width, static_cast<double>(h)};
}

// Where the stand-in game draws its garage text (testbed/game/world.cpp): from 0.34 to 0.66 of
// the width and 0.10 to 0.18 of the height, the left half opaque, the right half translucent.
struct GarageText {
    Box opaque, translucent;
};
GarageText garage_text(int w, int h) {
    const auto at = [](double f, int size) { return static_cast<int>(std::lround(f * size)); };
    const int y0 = at(0.10, h), y1 = at(0.18, h);
    return {{at(0.34, w), y0, at(0.5, w), y1}, {at(0.5, w), y0, at(0.66, w), y1}};
}

// The kept game text lies in the picture through the layer's rectangle: where the game drew it
// in the back buffer, opaque and half transparent over the card, with its edges in place.
void expect_garage_text(const Bitmap& b, const Rgb& card, const char* when) {
    const GarageText t = garage_text(b.width, b.height);
    const Box o = t.opaque, h = t.translucent;
    const Rgb half = {(card.r + kGarage.r) / 2, (card.g + kGarage.g) / 2, (card.b + kGarage.b) / 2};
    const Mean inside = mean_colour(b, {o.x0 + 16, o.y0 + 6, o.x1 - 16, o.y1 - 6});
    EXPECT_TRUE(mean_near(inside, kGarage, 30)) << when << ": the opaque half is " << inside;
    const Mean through = mean_colour(b, {h.x0 + 16, h.y0 + 6, h.x1 - 16, h.y1 - 6});
    EXPECT_TRUE(mean_near(through, half, 30)) << when << ": the translucent half is " << through;
    for (const Box around :
         {Box{o.x0 - 40, o.y0, o.x0 - 20, o.y1}, Box{h.x1 + 20, o.y0, h.x1 + 40, o.y1},
          Box{o.x0, o.y0 - 14, h.x1, o.y0 - 6}, Box{o.x0, o.y1 + 6, h.x1, o.y1 + 14}}) {
        const Mean m = mean_colour(b, around);
        EXPECT_TRUE(mean_near(m, card, 25)) << when << ": the card around the text at " << around.x0
                                            << "," << around.y0 << " is " << m;
    }
    // The edges, from the luma across the text's middle rows and down its opaque half.
    const auto column = [&](int x) {
        double s = 0;
        for (int y = o.y0 + 8; y < o.y1 - 8; ++y)
            s += luma(b.at(x, y));
        return s / (o.y1 - o.y0 - 16);
    };
    const auto row = [&](int y) {
        double s = 0;
        for (int x = o.x0 + 16; x < o.x1 - 16; ++x)
            s += luma(b.at(x, y));
        return s / (o.x1 - o.x0 - 32);
    };
    const double ground = luma(card), full = luma(kGarage), mixed = luma(half);
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = o.x0 - 30; x < o.x1 && left < 0; ++x)
        if (column(x) > (ground + full) / 2)
            left = x;
    for (int x = h.x1 + 30; x > h.x0 && right < 0; --x)
        if (column(x) > (ground + mixed) / 2)
            right = x + 1;
    for (int y = o.y0 - 12; y < o.y1 && top < 0; ++y)
        if (row(y) > (ground + full) / 2)
            top = y;
    for (int y = o.y1 + 12; y > o.y0 && bottom < 0; --y)
        if (row(y) > (ground + full) / 2)
            bottom = y + 1;
    EXPECT_NEAR(left, o.x0, 3) << when;
    EXPECT_NEAR(right, h.x1, 3) << when;
    EXPECT_NEAR(top, o.y0, 2) << when;
    EXPECT_NEAR(bottom, o.y1, 2) << when;
}

// The OSD chip's cell of a row and column (NTSC, 13 rows): 30 columns of 24 of the line's 720
// samples from sample 9 on, rows of 36 frame lines from 4 lines above the picture; inside, a
// margin that no neighbour's glyph reaches.
Box chip_cell(const PictureRect& p, int row, int column) {
    const double sx = p.width / 720, sy = p.height / 480;
    const double x0 = p.left + (9 + 24 * column) * sx, y0 = p.top + (36 * row - 4) * sy;
    return {static_cast<int>(x0 + 4), static_cast<int>(y0 + 6), static_cast<int>(x0 + 24 * sx - 4),
            static_cast<int>(y0 + 36 * sy - 6)};
}

// The characters the test writes into the OSD chip's memory: row, column, text.
struct ChipText {
    int row, column;
    const char* text;
};
constexpr ChipText kChipText[] = {{4, 8, "TARNFLY"}, {10, 15, "FPV 42"}};

bool chip_char_lit(int row, int column) {
    for (const ChipText& t : kChipText) {
        const int i = column - t.column;
        if (row == t.row && i >= 0 && i < static_cast<int>(std::string(t.text).size()))
            return t.text[i] != ' ';
    }
    return false;
}

// Every cell of the chip's grid that shows the picture (the last column is cut at the line's
// end; cells under the game's text, and without the chip those under the library's crosshair,
// are left out) holds a glyph exactly where the memory has a character. chip false: no cell
// holds one.
void expect_chip_cells(const Bitmap& b, const Rgb& card, bool chip, const char* when) {
    const PictureRect p = picture_rect(b.width, b.height);
    const GarageText t = garage_text(b.width, b.height);
    const Box text = {t.opaque.x0 - 10, t.opaque.y0 - 10, t.translucent.x1 + 10,
                      t.translucent.y1 + 10};
    const int cx = b.width / 2, cy = b.height / 2;
    const Box crosshair = {cx - 10, cy - 10, cx + 10, cy + 10};
    int lit_cells = 0;
    for (int row = 0; row < 13; ++row)
        for (int column = 0; column < 29; ++column) {
            const Box cell = chip_cell(p, row, column);
            if (overlaps(cell, text) || (!chip && overlaps(cell, crosshair)))
                continue;
            const double hi = max_luma(b, cell);
            if (chip && chip_char_lit(row, column)) {
                ++lit_cells;
                EXPECT_GT(hi, 150) << when << ": the glyph of row " << row << " column " << column;
            } else {
                EXPECT_LT(hi, luma(card) + 60)
                    << when << ": nothing in row " << row << " column " << column;
            }
        }
    if (chip) {
        EXPECT_EQ(lit_cells, 12) << when << ": every character was looked at";
    }
}

// The crosshair of the library's OSD, drawn over the feed in the OSD style's colour: two bars
// of 20 by 2 pixels crossing at the middle of the output, and nothing of it beyond them.
void expect_crosshair(const Bitmap& b, const Rgb& colour, const char* when) {
    const int cx = b.width / 2, cy = b.height / 2;
    int wrong = 0;
    for (int i = -10; i < 10; ++i)
        for (int j = -1; j < 1; ++j)
            wrong += !(b.at(cx + i, cy + j) == colour) + !(b.at(cx + j, cy + i) == colour);
    EXPECT_EQ(wrong, 0) << when << ": the crosshair's 80 pixels, the middle one " << b.at(cx, cy);
    struct Point {
        int x, y;
    };
    for (const Point q : {Point{cx - 13, cy}, Point{cx + 12, cy}, Point{cx, cy - 13},
                          Point{cx, cy + 12}, Point{cx - 5, cy - 5}, Point{cx + 5, cy + 5}})
        EXPECT_FALSE(b.at(q.x, q.y) == colour)
            << when << ": beyond the crosshair at " << q.x << "," << q.y;
}

// The warhead flavour (the plain one with a warhead, so with a lost signal) with the feed.
class VideoWarheadTest : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (IsSkipped())
            return;
        install_other_flavour_core();
        install_library("warhead");
    }
};

using VideoWarheadPictureTest = EachD3d<VideoWarheadTest>;
INSTANTIATE_UNDER_EACH_D3D(VideoWarheadPictureTest);

// The feed as a player has it, on a screen wider than the goggles': the library's OSD on, the
// game's garage text kept in the picture. With the OSD chip the characters are in the signal
// and the library's own OSD is not drawn; without it the OSD's draw data comes over the picture
// in the frame's style. The lost signal with the noise bit is the feed's snow, not the static;
// without the noise bit, the static.
TEST_P(VideoWarheadPictureTest, TheFeedCarriesTheOsdAndTheGameTextAndLosesItsSignalInSnow) {
    start_on_foot();
    ASSERT_EQ(command(game, "reset 854 480"), "ok");
    press(VK_F8);
    ASSERT_TRUE(wait_for("video: shaders compiled in "));
    const Rgb ground = {30, 60, 90};
    card(format("flat %d %d %d", ground.r, ground.g, ground.b));
    video("camera_aspect", 4.0 / 3.0);
    video("display_aspect", 4.0 / 3.0);
    video("osd_style", 1);
    world("ryx_osd_clear");
    for (const ChipText& t : kChipText)
        EXPECT_EQ(ok_answer(game, format("ryx_osd_text %d %d %s", t.row, t.column, t.text)),
                  std::to_string(std::string(t.text).size()));
    fly();
    ASSERT_EQ(ok_answer(game, "ryx_video_get").find("flags=7 "), 0u) << "noise, res and chip";
    ASSERT_TRUE(wait_until([&] { return quad_targets().size() == 3; }));

    const Bitmap chip = picture("chip");
    ASSERT_EQ(chip.width, 854);
    const PictureRect p = picture_rect(chip.width, chip.height);
    EXPECT_EQ(chip.at(static_cast<int>(p.left) - 20, 300), kBlack) << "the bar beside it";
    expect_chip_cells(chip, ground, true, "chip");
    expect_garage_text(chip, ground, "chip");
    EXPECT_FALSE(chip.at(chip.width / 2, chip.height / 2) == kGreen)
        << "the chip is the OSD: the library's own is not drawn";

    video("flags", 3);
    const Bitmap osd = picture("osd");
    EXPECT_EQ(quad_targets().size(), 3u);
    expect_crosshair(osd, kGreen, "the OSD's style");
    expect_chip_cells(osd, ground, false, "no chip");
    expect_garage_text(osd, ground, "no chip");

    // The lost signal.
    video("flags", 7);
    ASSERT_TRUE(wait_for("libryx info: warhead: armed"));
    press('X');
    ASSERT_TRUE(wait_until([&] { return count("kamikaze: ending (signal, ") > 0; }));
    const Bitmap snow = picture("snow");
    const std::string calls = draw_calls();
    EXPECT_EQ(quad_targets().size(), 3u) << "the feed: " << calls;
    EXPECT_EQ(calls.find("UP type=5 prims=2 stride=28"), std::string::npos)
        << "no static, no kept text over it: " << calls;
    const Box all = {static_cast<int>(p.left) + 10, 10, static_cast<int>(p.left + p.width) - 10,
                     470};
    const Stats s = stats(snow, all.x0, all.y0, all.x1, all.y1);
    EXPECT_NEAR(s.mean, 0.42 * 255, 20) << "the receiver's snow, not the card";
    EXPECT_GT(s.sd, 25);
    int grey = 0;
    for (int y = all.y0; y < all.y1; ++y)
        for (int x = all.x0; x < all.x1; ++x)
            grey += chroma(snow.at(x, y)) == 0;
    EXPECT_LT(grey, (all.x1 - all.x0) * (all.y1 - all.y0) / 2)
        << "the link's coloured grain, not the static's grey";
    const GarageText t = garage_text(snow.width, snow.height);
    const Box o = t.opaque;
    EXPECT_NEAR(stats(snow, o.x0, o.y0, o.x1, o.y1).mean, s.mean, 20)
        << "the game's text is gone with the picture";

    video("flags", 6); // without the noise bit the lost signal is the static
    const Bitmap still = picture("static");
    EXPECT_TRUE(quad_targets().empty());
    EXPECT_NE(draw_calls().find("UP type=5 prims=2 stride=28"), std::string::npos);
    grey = 0;
    for (const Rgb& px : still.pixels)
        grey += chroma(px) == 0;
    EXPECT_GT(grey, static_cast<int>(still.pixels.size()) * 95 / 100);
    expect_crosshair(still, kWhite, "the plain view's OSD, in style 0");
    EXPECT_EQ(count("kamikaze: ending over"), 0) << "all of it within the ending";
}

// --- The per-line records --------------------------------------------------------------------

// With the neutral record (the library's defaults without grain) a card comes through as it is,
// but for the hair by which the hue and offset bytes of 128 miss the middle. Each case then sets
// one channel through the library's controls, for every line or for some, and looks at the
// pictures that follow.
struct LineCase {
    const char* name;
    const char* card;
    std::vector<std::string> steps; // game commands before each picture, ';' between them
    void (*expect)(const std::vector<Bitmap>& pictures); // the neutral picture first
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// The picture below the game's text, where every case looks.
constexpr Box kBelowText = {20, 100, 620, 470};

Stats below_text(const Bitmap& b) {
    return stats(b, kBelowText.x0, kBelowText.y0, kBelowText.x1, kBelowText.y1);
}
double mean_chroma(const Bitmap& b, Box box) {
    double s = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x)
            s += chroma(b.at(x, y));
    return s / ((box.x1 - box.x0) * (box.y1 - box.y0));
}

constexpr Rgb kRed = {200, 60, 60};

// The first white column of a row of the edge card.
int edge_at(const Bitmap& b, int y) {
    for (int x = 100; x < 540; ++x)
        if (luma(b.at(x, y)) > 128)
            return x;
    return -1;
}
// The horizontal shift of a 16-bit shift value, in pixels of the 640 across.
double shift_pixels(int value) {
    return (value / 65535.0 * 0.5 - 0.25) * 640;
}
// Pixels of a flat grey 128 card that a click took far from it.
int clicked(const Bitmap& b) {
    int n = 0;
    for (int y = kBelowText.y0; y < kBelowText.y1; ++y)
        for (int x = kBelowText.x0; x < kBelowText.x1; ++x)
            n += std::abs(luma(b.at(x, y)) - 128) > 40;
    return n;
}
// A flat colour as a line's record shows it: its I and Q turned by the burst hue and scaled by
// the chroma gain, its luma moved by the offset (bytes as in the record, 128 the middle of the
// hue and the offset), back in RGB.
Rgb through_record(const Rgb& c, int hue, int chroma_gain = 255, int offset = 128) {
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b + (offset / 255.0 - 0.5);
    const double i0 = 0.596 * r - 0.274 * g - 0.322 * b, q0 = 0.211 * r - 0.523 * g + 0.312 * b;
    const double angle = (hue / 255.0 - 0.5) * 2 * 3.14159265, gain = chroma_gain / 255.0;
    const double i = (i0 * std::cos(angle) - q0 * std::sin(angle)) * gain,
                 q = (i0 * std::sin(angle) + q0 * std::cos(angle)) * gain;
    const auto byte = [](double v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return {byte(y + 0.956 * i + 0.621 * q), byte(y - 0.272 * i - 0.647 * q),
            byte(y - 1.106 * i + 1.703 * q)};
}
// The records of lines first to last - 1 as 16 hex digits, as commands.
std::string line_records(int first, int last, const char* hex) {
    std::string out;
    for (int i = first; i < last; ++i)
        out += format("%sryx_video_line %d %s", out.empty() ? "" : ";", i, hex);
    return out;
}

const LineCase kLineCases[] = {
    {"PictureLevel0ShowsOnlyTheReceiversSnow",
     "flat 200 60 60",
     {"ryx_video level 0"},
     [](const std::vector<Bitmap>& p) {
         const Stats s = below_text(p[1]);
         EXPECT_NEAR(s.mean, 0.42 * 255, 15) << "the snow's level, not the card's";
         EXPECT_GT(s.sd, 30) << "coarse grey streaks";
         EXPECT_LT(mean_chroma(p[1], kBelowText), 2) << "nothing of the card's colour";
     }},
    {"ChromaGain0TurnsAColouredCardGrey",
     "flat 200 60 60",
     {"ryx_video chroma_gain 0"},
     [](const std::vector<Bitmap>& p) {
         const Mean m = mean_colour(p[1], kBelowText);
         EXPECT_TRUE(mean_near(m, through_record(kRed, 128, 0), 1.5)) << m << ": its luma, grey";
     }},
    {"AShiftMovesAnEdge",
     "edge 320",
     {"ryx_video shift 36864", "ryx_video shift 28672"},
     [](const std::vector<Bitmap>& p) {
         EXPECT_NEAR(edge_at(p[1], 240), 320 - shift_pixels(36864), 1) << "to the left";
         EXPECT_NEAR(edge_at(p[2], 240), 320 - shift_pixels(28672), 1) << "to the right";
         EXPECT_EQ(edge_at(p[1], 460), edge_at(p[1], 240)) << "on every line";
     }},
    {"ALumaOffsetMovesTheMean",
     "flat 128 128 128",
     {"ryx_video luma_offset 192", "ryx_video luma_offset 64"},
     [](const std::vector<Bitmap>& p) {
         const Stats up = below_text(p[1]), down = below_text(p[2]);
         EXPECT_NEAR(up.mean, 128 + 192 - 127.5, 2);
         EXPECT_NEAR(down.mean, 128 + 64 - 127.5, 2);
         EXPECT_LT(up.sd, 2);
         EXPECT_LT(down.sd, 2);
     }},
    {"AHueTurnsTheColours",
     "flat 200 60 60",
     {"ryx_video hue 160"},
     [](const std::vector<Bitmap>& p) {
         const Rgb turned = through_record(kRed, 160);
         const Mean m = mean_colour(p[1], kBelowText);
         EXPECT_TRUE(mean_near(m, turned, 1.5)) << m << " for " << turned;
     }},
    {"ClicksAppearWithDensity",
     "flat 128 128 128",
     {"ryx_video clicks 96", "ryx_video clicks 255"},
     [](const std::vector<Bitmap>& p) {
         const int area = (kBelowText.x1 - kBelowText.x0) * (kBelowText.y1 - kBelowText.y0);
         EXPECT_EQ(clicked(p[0]), 0) << "density 0";
         EXPECT_GT(clicked(p[1]), area / 200) << "some";
         EXPECT_GT(clicked(p[2]), 3 * clicked(p[1])) << "many more";
     }},
    // Lines 100 to 119 of the field are rows 200 to 239 of the screen.
    {"EachLineHasItsOwnRecord",
     "flat 200 60 60",
     {line_records(100, 120, "0000ff0080008080")},
     [](const std::vector<Bitmap>& p) {
         for (int y = 196; y < 244; ++y) {
             const Stats row = stats(p[1], 20, y, 620, y + 1);
             if (y >= 200 && y < 240) {
                 EXPECT_GT(row.sd, 15) << "snow in row " << y;
             } else {
                 EXPECT_LT(row.sd, 2) << "the card in row " << y;
             }
         }
         EXPECT_TRUE(
             mean_near(mean_colour(p[1], {20, 250, 620, 470}), through_record(kRed, 128), 1.5))
             << "the rest";
     }},
};

// Each case under each Direct3D 9.
class LineRecordTest : public VideoTest,
                       public ::testing::WithParamInterface<std::tuple<LineCase, D3d>> {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        if (!IsSkipped())
            use_d3d(std::get<1>(GetParam()));
    }
};

TEST_P(LineRecordTest, ChangesThePictureAsItsChannelSays) {
    const LineCase& c = std::get<0>(GetParam());
    load();
    world("call libryx.dll tb_ryx_set_osd 0");
    video("flags", 1); // noise: the records count; the picture's own raster, no chip
    video("grain", 0);
    video("seed", 5);
    card(c.card);
    fly();
    ASSERT_TRUE(wait_until([&] { return quad_targets().size() == 2; }));
    const Bitmap neutral = picture("neutral");
    if (std::string(c.card).rfind("flat", 0) == 0) {
        const std::vector<float> rgb = numbers(c.card);
        const Rgb flat = {static_cast<int>(rgb[0]), static_cast<int>(rgb[1]),
                          static_cast<int>(rgb[2])};
        EXPECT_TRUE(mean_near(mean_colour(neutral, kBelowText), through_record(flat, 128), 1.5))
            << mean_colour(neutral, kBelowText) << ": the neutral record shows the card";
        EXPECT_LT(below_text(neutral).sd, 2);
    } else {
        EXPECT_EQ(edge_at(neutral, 240), 320) << "the neutral record shows the card";
    }
    std::vector<Bitmap> pictures{neutral};
    for (const std::string& step : c.steps) {
        std::istringstream in(step);
        for (std::string line; std::getline(in, line, ';');)
            world(line);
        pictures.push_back(picture(format("record-%zu", pictures.size()).c_str()));
    }
    c.expect(pictures);
}

INSTANTIATE_TEST_SUITE_P(Video, LineRecordTest,
                         ::testing::Combine(::testing::ValuesIn(kLineCases),
                                            ::testing::Values(D3d::wined3d, D3d::dxvk)),
                         [](const ::testing::TestParamInfo<std::tuple<LineCase, D3d>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    d3d_name(std::get<1>(i.param));
                         });

} // namespace
