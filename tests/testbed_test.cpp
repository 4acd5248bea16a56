// The stand-in game itself, without the mod: its device state check, the garage text it
// draws at its text flush, mouse input, device resets to a new size, the device wrappers that
// count and fail a plug-in's calls, what its image stores for the mod, and the game behaviour
// the mod's stand-in and pilot rely on: where the game finds the player, population and
// collision around that, damage, the player's control, getting out and in, the radio,
// animation blocks, bones and the render list.

#include "game_fixture.h"
#include "harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <span>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace harness;

namespace {

// A 24-bit BMP as the stand-in's screenshot command writes it.
struct Picture {
    int width = 0, height = 0;
    std::string bytes;
    struct Rgb {
        int r, g, b;
    };
    Rgb at(int x, int y) const {
        const int row = (width * 3 + 3) & ~3;
        const size_t o = 54 + static_cast<size_t>((height - 1 - y) * row + 3 * x);
        return {static_cast<uint8_t>(bytes[o + 2]), static_cast<uint8_t>(bytes[o + 1]),
                static_cast<uint8_t>(bytes[o])};
    }
    // The pixel at a fraction of the width and the height.
    Rgb at(float fx, float fy) const {
        return at(static_cast<int>(fx * static_cast<float>(width)),
                  static_cast<int>(fy * static_cast<float>(height)));
    }
};

Picture read_picture(const std::string& path) {
    Picture p;
    p.bytes = read_file(path);
    if (p.bytes.size() < 54 || p.bytes.compare(0, 2, "BM") != 0 || p.bytes[28] != 24) {
        ADD_FAILURE() << path << " is no 24-bit BMP";
        return {};
    }
    std::memcpy(&p.width, &p.bytes[18], 4);
    std::memcpy(&p.height, &p.bytes[22], 4);
    if (p.bytes.size() < 54 + static_cast<size_t>(((p.width * 3 + 3) & ~3) * p.height)) {
        ADD_FAILURE() << path << " is short";
        return {};
    }
    return p;
}

void expect_near(Picture::Rgb got, Picture::Rgb want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
}

// What a test card shows at pixel (x, y) of a w x h picture.
using CardPixel = std::function<Rgb(int x, int y, int w, int h)>;

// Every pixel of the picture is the card's within the tolerance, but for the garage text's
// rectangle, which the game draws over the scene's picture (its left half opaque).
void expect_card(const Bitmap& p, int w, int h, const CardPixel& want, int tolerance,
                 const std::string& name) {
    ASSERT_EQ(p.width, w) << name;
    ASSERT_EQ(p.height, h) << name;
    const auto at = [](float f, int size) {
        return static_cast<int>(std::lround(f * static_cast<float>(size)));
    };
    const int gx0 = at(0.34f, w), gxm = at(0.5f, w), gx1 = at(0.66f, w);
    const int gy0 = at(0.10f, h), gy1 = at(0.18f, h);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x >= gx0 && x < gx1 && y >= gy0 && y < gy1)
                continue;
            const Rgb got = p.at(x, y), expected = want(x, y, w, h);
            if (close_to(got, expected, tolerance))
                continue;
            if (wrong++ == 0)
                first = format("%d %d: %d %d %d, not %d %d %d", x, y, got.r, got.g, got.b,
                               expected.r, expected.g, expected.b);
        }
    EXPECT_EQ(wrong, 0) << name << ": first at " << first;
    EXPECT_EQ(p.at((gx0 + gxm) / 2, (gy0 + gy1) / 2), (Rgb{255, 220, 0}))
        << name << ": the garage text is drawn over the card";
}

// The vanilla game: only the stand-in in its folder, CJ on foot over the ground.
class TestbedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = make_game_dir();
        ASSERT_TRUE(start(game, dir));
        world("ground 9");
        world("cj 0 0 10 0");
        world("game 2");
    }
    void TearDown() override { stop(game); }
    void world(const std::string& line) { ASSERT_EQ(command(game, line), "ok") << line; }
    // The picture of the next game pass.
    Picture screenshot(const std::string& name) {
        const std::string path = dir + "\\" + name + ".bmp";
        world("screenshot " + path);
        world("game 1");
        return read_picture(path);
    }

    Bitmap bitmap(const std::string& name) {
        const std::string path = dir + "\\" + name + ".bmp";
        world("screenshot " + path);
        world("game 1");
        return read_bmp(path);
    }
    // The words after `name` in the answer to a command (the first occurrence).
    std::string field(const std::string& cmd, const std::string& name, int words = 1) {
        if (const auto out = words_after(ok_answer(game, cmd), name, words))
            return *out;
        ADD_FAILURE() << "no " << name << " in the answer to " << cmd;
        return "";
    }
    std::string state(const std::string& name) { return field("state", name); }
    V3 state_vec(const std::string& name) { return vec(field("state", name, 3)); }
    // The three numbers of an answer like "ok X Y Z".
    V3 answer_vec(const std::string& cmd) { return vec(ok_answer(game, cmd)); }
    static V3 vec(const std::string& text) {
        V3 v{};
        if (!(std::istringstream(text) >> v.x >> v.y >> v.z))
            ADD_FAILURE() << "\"" << text << "\" is not three numbers";
        return v;
    }
    // The pool handle in the answer to spawn.
    int spawn(const std::string& what) {
        const std::string a = ok_answer(game, "spawn " + what);
        return std::stoi(a.substr(a.find(' ') + 1));
    }
    std::string vehicle(int handle) { return ok_answer(game, format("vehicle %d", handle)); }

    std::string dir;
    Game game;
};

TEST_F(TestbedTest, TheStateCheckFindsNothingChangedInTheVanillaGameAndPutsEverythingBack) {
    const Picture unchecked = screenshot("unchecked");
    world("check_state on");
    world("game 3");
    world("foreign_target 2"); // render target 0 at the end of the frame is another one
    world("game 3");
    world("menu 2");
    EXPECT_EQ(command(game, "check_state"), "ok checks scene=6 kept=6 frame=6 menu=2 changed none");
    EXPECT_EQ(command(game, "check_state"), "ok checks scene=0 kept=0 frame=0 menu=0 changed none")
        << "asking starts the counts anew";

    // The sentinels went again before the game drew on: the checked picture is the same.
    const Picture checked = screenshot("checked");
    EXPECT_EQ(checked.bytes, unchecked.bytes);
    world("check_state off");
    world("game 2");
    EXPECT_EQ(command(game, "check_state"), "ok checks scene=1 kept=1 frame=1 menu=0 changed none")
        << "only the screenshot's pass ran armed";
}

// The stand-in itself disturbs the depth test and texture 0 before one check. Texture 0 held a
// sentinel at the scene and end-of-frame checkpoints, and nothing at the kept layer's mark.
TEST_F(TestbedTest, TheStateCheckReportsEachChangeOncePerCheckpoint) {
    world("check_state on");
    const struct {
        const char* checkpoint;
        const char* loop;
        const char* answer;
    } cases[] = {
        {"scene", "game",
         "ok checks scene=2 kept=2 frame=2 menu=0 changed scene:ZFUNC "
         "scene:TEXTURE0"},
        {"kept", "game", "ok checks scene=2 kept=2 frame=2 menu=0 changed kept:ZFUNC"},
        {"frame", "game",
         "ok checks scene=2 kept=2 frame=2 menu=0 changed frame:ZFUNC "
         "frame:TEXTURE0"},
        {"menu", "menu",
         "ok checks scene=0 kept=0 frame=0 menu=2 changed menu:ZFUNC "
         "menu:TEXTURE0"},
    };
    for (const auto& c : cases) {
        world(format("check_state disturb %s", c.checkpoint));
        world(format("%s 1", c.loop));
        world(format("check_state disturb %s", c.checkpoint));
        world(format("%s 1", c.loop));
        EXPECT_EQ(command(game, "check_state"), c.answer) << c.checkpoint;
    }
    world("game 1");
    EXPECT_EQ(command(game, "check_state"), "ok checks scene=1 kept=1 frame=1 menu=0 changed none");
    EXPECT_EQ(command(game, "check_state disturb nowhere").substr(0, 3), "err");
}

// The garage text's quad, drawn by the text flush over the sky: left half opaque, right half
// half blended; at the default size, larger than the screen, smaller, and after a plain reset.
TEST_F(TestbedTest, TheGarageTextIsDrawnWithItsBlendAtTheBackBufferSize) {
    const struct {
        const char* reset;
        int width, height;
    } cases[] = {
        {nullptr, 640, 480},
        {"reset 1280 1200", 1280, 1200},
        {"reset 400 300", 400, 300},
        {"reset", 400, 300},
    };
    for (const auto& c : cases) {
        const std::string name = c.reset ? c.reset : "default";
        if (c.reset)
            world(c.reset);
        const Picture p = screenshot(format("garage-%dx%d", c.width, c.height));
        ASSERT_EQ(p.width, c.width) << name;
        ASSERT_EQ(p.height, c.height) << name;
        const Picture::Rgb sky = p.at(0.2f, 0.14f);
        const Picture::Rgb blended = {(255 * 128 + sky.r * 127) / 255,
                                      (220 * 128 + sky.g * 127) / 255, (sky.b * 127) / 255};
        expect_near(p.at(0.36f, 0.11f), {255, 220, 0}, 0, name + ": left half");
        expect_near(p.at(0.48f, 0.17f), {255, 220, 0}, 0, name + ": left half");
        expect_near(p.at(0.52f, 0.11f), blended, 2, name + ": right half");
        expect_near(p.at(0.64f, 0.17f), blended, 2, name + ": right half");
        const std::pair<float, float> outside[] = {
            {0.32f, 0.14f}, {0.68f, 0.14f}, {0.5f, 0.08f}, {0.5f, 0.2f}};
        for (const auto& [fx, fy] : outside)
            expect_near(p.at(fx, fy), sky, 0, name + format(": outside at %g %g", fx, fy));
    }
}

// The test card replaces the scene's picture pixel for pixel; boxes go over a card and a new card
// starts without them; off gives the world's picture back; the card follows a reset to a new
// size.
TEST_F(TestbedTest, TheTestCardIsTheScenesPictureToThePixel) {
    for (const char* bad :
         {"testcard", "testcard box 0 0 8 8 1 2 3", "testcard flat 0 256 0", "testcard flat 1 2",
          "testcard grating many", "testcard edge 5 sideways", "testcard stripes"})
        EXPECT_EQ(command(game, bad).substr(0, 3), "err") << bad;
    const Bitmap world_picture = bitmap("world");

    static const Rgb kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                 {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    const auto grating = [](double cycles, bool vertical) -> CardPixel {
        return [=](int x, int y, int w, int h) {
            const double i = vertical ? y : x, n = vertical ? h : w;
            const int v = static_cast<int>(
                std::lround(128 + 100 * std::sin(2 * std::numbers::pi * cycles * (i + 0.5) / n)));
            return Rgb{v, v, v};
        };
    };
    const CardPixel bars = [](int x, int, int w, int) { return kBars[x / (w / 8)]; };
    // Two boxes, the second partly off the picture and over the first.
    const auto boxed = [](CardPixel under) -> CardPixel {
        return [=](int x, int y, int w, int h) {
            if (x >= 250 && y < 60)
                return Rgb{200, 0, 100};
            if (x >= 100 && x < 300 && y >= 50 && y < 200)
                return Rgb{10, 20, 30};
            return under(x, y, w, h);
        };
    };
    const std::string kBoxes =
        "testcard box 100 50 300 200 10 20 30;testcard box 250 -20 9000 60 200 0 100";
    const struct {
        std::string commands; // separated by ';'
        CardPixel want;
        int tolerance;
    } cases[] = {
        {"testcard flat 12 200 77",
         [](int, int, int, int) {
             return Rgb{12, 200, 77};
         },
         0},
        {"testcard bars", bars, 0},
        {"testcard grating 3.5", grating(3.5, false), 1},
        {"testcard grating 2.25 vertical", grating(2.25, true), 1},
        {"testcard edge 201",
         [](int x, int, int, int) {
             return x < 201 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
         },
         0},
        {"testcard edge 150 horizontal",
         [](int, int y, int, int) {
             return y < 150 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
         },
         0},
        {"testcard bars;" + kBoxes, boxed(bars), 0},
        {"testcard flat 0 0 0;" + kBoxes, boxed([](int, int, int, int) {
             return Rgb{0, 0, 0};
         }),
         0},
    };
    const auto run = [&](const std::string& commands) {
        std::istringstream in(commands);
        for (std::string line; std::getline(in, line, ';');)
            world(line);
    };
    for (const auto& c : cases) {
        run(c.commands);
        expect_card(bitmap(format("card-%zu", &c - cases)), 640, 480, c.want, c.tolerance,
                    c.commands);
    }

    world("testcard off");
    EXPECT_EQ(bitmap("world-again").pixels, world_picture.pixels) << "the world as before";

    run("testcard bars;" + kBoxes);
    world("game 1"); // its texture is made at 640 x 480 first
    world("reset 800 600");
    expect_card(bitmap("card-800x600"), 800, 600, boxed(bars), 0, "bars and boxes at 800 x 600");
}

TEST_F(TestbedTest, MouseMovesAndButtonsRoundTrip) {
    std::istringstream client(ok_answer(game, "client"));
    int w = 0, h = 0;
    ASSERT_TRUE(client >> w >> h);
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    const std::pair<int, int> points[] = {{10, 20}, {w - 1, h - 1}, {0, 0}, {w / 2, h / 3}};
    for (const auto& [x, y] : points)
        EXPECT_EQ(command(game, format("mouse %d %d", x, y)), "ok") << x << " " << y;
    EXPECT_EQ(command(game, "mouse 9000 9000").substr(0, 3), "err") << "off the screen";
    for (int button = 0; button < 3; ++button) {
        EXPECT_EQ(command(game, format("button %d down", button)), "ok") << button;
        world("game 1");
        EXPECT_EQ(command(game, format("button %d up", button)), "ok") << button;
    }
    EXPECT_EQ(command(game, "button 3 down").substr(0, 3), "err");
}

// device_probe makes, outside the game's functions as a plug-in would, one call of each
// counted kind and two draw calls.
TEST_F(TestbedTest, APluginsDeviceCallsAreCountedFailedOnRequestAndItsDrawsRecorded) {
    world("foreign_target 1"); // the game's own render target is not a plug-in's
    world("game 1");
    EXPECT_EQ(ok_answer(game, "draw_calls"), "0") << "the game's own draws are not recorded";
    EXPECT_EQ(ok_answer(game, "device_counts"),
              "rt_textures=0 managed_textures=0 render_targets=0 offscreen=0 stretch_rects=0 "
              "declarations=0 state_blocks=0");

    const char* kinds[] = {"rt_texture",   "managed_texture", "render_target", "offscreen",
                           "stretch_rect", "declaration",     "state_block"};
    const auto probe = [&](const char* failing) {
        std::string want;
        for (const char* k : kinds)
            want += format("%s%s=%s", want.empty() ? "" : " ", k,
                           failing && std::strcmp(k, failing) == 0 ? "8876086C" : "00000000");
        return want;
    };
    for (const char* kind : kinds) {
        world(format("device_fail %s 2", kind));
        EXPECT_EQ(ok_answer(game, "device_probe"), probe(kind)) << kind;
        EXPECT_EQ(ok_answer(game, "device_probe"), probe(kind)) << kind;
        EXPECT_EQ(ok_answer(game, "device_probe"), probe(nullptr)) << kind;
    }
    EXPECT_EQ(ok_answer(game, "device_counts"),
              "rt_textures=21 managed_textures=21 render_targets=21 offscreen=21 stretch_rects=21 "
              "declarations=21 state_blocks=21");
    EXPECT_EQ(command(game, "device_fail lock_texture 1").substr(0, 3), "err");
    // With a size, only the calls of that size fail.
    world("device_fail managed_texture 1 2x2");
    EXPECT_EQ(ok_answer(game, "device_probe"), probe(nullptr)) << "the probe's texture is 1x1";
    world("device_fail managed_texture 1 1x1");
    EXPECT_EQ(ok_answer(game, "device_probe"), probe("managed_texture"));

    world("game 1");
    std::string draws = "46";
    for (int i = 0; i < 23; ++i)
        draws += "; UP type=4 prims=1 stride=16 rt=640x480; IUP type=4 min=0 verts=3 prims=1 "
                 "fmt=16 stride=16 rt=640x480";
    EXPECT_EQ(ok_answer(game, "draw_calls"), draws) << "they belong to the next pass";
    world("menu 1");
    EXPECT_EQ(ok_answer(game, "draw_calls"), "0");
}

// The light colours lie at the game's addresses; the image keeps what the hide-pedestrians and
// mouse calls answered; the time of the game's functions is not counted as the plug-ins'.
TEST_F(TestbedTest, TheImageHoldsTheLightTheCallAnswersAndTheGamesTime) {
    EXPECT_EQ(peek_hex(game, 0xC886B4, 12), "0000003F0000003F0000003F");
    EXPECT_EQ(peek_hex(game, 0xC886C4, 12), "CDCC4C3FCDCC4C3FCDCC4C3F");
    world("light 1 0.25 0 2 0.5 1");
    EXPECT_EQ(peek_hex(game, 0xC886B4, 12), "0000803F0000803E00000000");
    EXPECT_EQ(peek_hex(game, 0xC886C4, 12), "000000400000003F0000803F");
    EXPECT_EQ(command(game, "light 1 2").substr(0, 3), "err");

    const std::string state = ok_answer(game, "state");
    EXPECT_NE(state.find(" mouse_ret 0 hide_ret 1 "), std::string::npos) << state;

    ok_answer(game, "pass_times");
    world("game 30");
    std::istringstream times(ok_answer(game, "pass_times"));
    std::string passes, mean_word, max_word, allocations_word, mod_mean_word, mod_max_word;
    unsigned n = 0, allocations = 0;
    double mean = 0, max = 0, mod_mean = 0, mod_max = 0;
    ASSERT_TRUE(times >> passes >> n >> mean_word >> mean >> max_word >> max >> allocations_word >>
                allocations >> mod_mean_word >> mod_mean >> mod_max_word >> mod_max);
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(mod_mean_word, "mod_mean");
    EXPECT_EQ(mod_max_word, "mod_max");
    EXPECT_GE(mod_mean, 0.0);
    EXPECT_LE(mod_mean, mod_max);
    EXPECT_LT(mod_mean * 4, mean) << "without plug-ins nearly all of a pass is the game's";

    // The game's own Direct3D calls (it draws its world every pass) are not the plug-ins';
    // medians and percentiles come from the passes since last asked.
    world("game 40");
    std::map<std::string, double> t = pass_times(game);
    EXPECT_EQ(t["passes"], 40);
    EXPECT_EQ(t["device_calls"], 0);
    EXPECT_EQ(t["own_median"], t["mod_median"]);
    EXPECT_LE(t["median"], t["p99"]);
    EXPECT_LE(t["p99"], t["max"]);
    EXPECT_LE(t["mod_median"], t["mod_p99"]);
    EXPECT_LT(t["mod_median"] * 4, t["median"]);
    world("game 3");
    EXPECT_EQ(pass_times(game)["passes"], 3);
}

// The video commands reach the stand-in library's controls: values by name, a line's record,
// OSD text to the end of the line, single characters, and the values answered back.
TEST_F(TestbedTest, TheVideoCommandsSetTheStandInLibrarysVideoBlock) {
    EXPECT_EQ(command(game, "ryx_video width 640").substr(0, 3), "err") << "no library yet";
    install("libryx\\plain\\libryx.dll", dir, "libryx.dll");
    world("load libryx.dll");
    world("ryx_video width 640");
    world("ryx_video system 0x1");
    world("ryx_video camera_aspect 1.7778");
    world("ryx_video_line 5 01 02 03 04 05 06 07 08");
    world("ryx_osd_char 0x10 0xDB");
    EXPECT_EQ(command(game, "ryx_osd_text 2 3 HELLO  THERE"), "ok 12");
    EXPECT_EQ(command(game, "ryx_osd_text 2 25 HELLO  THERE"), "ok 5") << "to the row's end";
    for (const char* refused :
         {"ryx_video bogus 1", "ryx_video grain 256", "ryx_video width", "ryx_video_line 5 0102",
          "ryx_osd_char 480 1", "ryx_osd_text 16 0 X", "ryx_videos"})
        EXPECT_EQ(command(game, refused).substr(0, 3), "err") << refused;
    world("ryx_osd_clear");
    std::string values = " "; // built in steps: GCC 12 misjudges " " + answer + " " here
    values += ok_answer(game, "ryx_video_get");
    values += " ";
    for (const char* pair : {" width=640 ", " height=576 ", " system=1 ", " camera_aspect=1.7778 ",
                             " grain=20 ", " osd=own "})
        EXPECT_NE(values.find(pair), std::string::npos) << pair << " in" << values;
}

// --- The player and the world, as the mod's stand-in and pilot use them ---------------------

void expect_at(V3 got, V3 want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

std::string hex(const uint8_t* bytes, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += format("%02X", bytes[i]);
    return out;
}

// The find-player functions begin with the bytes a plug-in's detour expects; they answer CJ, or
// his vehicle while he is in one, for the local player, and a place of his own for a second
// player; the world's processing asks them every pass.
TEST_F(TestbedTest, TheFindPlayerFunctionsAnswerCJOrHisVehicleAndTheWorldAsksThemEachPass) {
    const struct {
        uint32_t address;
        std::string bytes;
    } prologues[] = {
        {sa::kFindPlayerCoors, hex(sa::kFindPlayerCoorsPrologue, 6)},
        {sa::kFindPlayerCentreOfWorld, hex(sa::kFindPlayerCentreOfWorldPrologue, 6)},
        {sa::kFindPlayerCentreNoSniper, hex(sa::kFindPlayerCentreNoSniperPrologue, 5)},
        {sa::kComputeDamageResponse, hex(sa::kComputeDamageResponsePrologue, 6)},
    };
    for (const auto& p : prologues)
        EXPECT_EQ(peek_hex(game, p.address, static_cast<unsigned>(p.bytes.size() / 2)), p.bytes)
            << format("%X", p.address);

    const V3 second = {-100, 250, 12};
    const struct {
        const char* command;
        V3 at;
    } cases[] = {
        {"cj 0 0 10 0", {0, 0, 10}},
        {"cj 50 -60 10 90", {50, -60, 10}},
        {"car 200 5 10 0", {200, 5, 10}}, // in his car: the car's place
        {"car passenger -30 7 10 45", {-30, 7, 10}},
        {"car none", {-30, 7, 10}}, // out, where he sat
    };
    for (const auto& c : cases) {
        world(c.command);
        world("game 1");
        for (const char* name : {"coors", "centre", "stream"})
            expect_at(state_vec(name), c.at, 1e-3f, std::string(c.command) + ": " + name);
        for (const char* name : {"player1", "player1_centre", "player1_stream"})
            expect_at(state_vec(name), second, 1e-3f, std::string(c.command) + ": " + name);
    }
}

// Random (1) and parked (3) vehicles farther than 60 m from the centre go, and their handles no
// longer resolve; others stay. Beyond 120 m of the streaming centre no collision is loaded and
// a vehicle falls; within it one rests.
TEST_F(TestbedTest, ThePopulationRemovesFarRandomAndParkedVehiclesAndFarOnesFall) {
    const struct {
        float x;
        int created_by;
        bool kept, falls;
    } cases[] = {
        {59, 1, true, false}, {61, 1, false, false}, {61, 3, false, false},
        {61, 2, true, false}, {119, 4, true, false}, {130, 2, true, true},
    };
    std::vector<int> handles;
    for (const auto& c : cases) {
        handles.push_back(spawn(format("vehicle %g 0 10", c.x)));
        if (c.created_by != 1)
            world(format("vehicle %d created_by %d", handles.back(), c.created_by));
    }
    world("game 20");
    for (size_t i = 0; i < handles.size(); ++i) {
        const auto& c = cases[i];
        const std::string v = vehicle(handles[i]);
        const std::string what = format("%g m, created by %d: %s", c.x, c.created_by, v.c_str());
        if (!c.kept) {
            EXPECT_EQ(v, "gone") << what;
            continue;
        }
        EXPECT_NE(v.find(format("created_by %d", c.created_by)), std::string::npos) << what;
        if (c.falls)
            EXPECT_LT(vec(v).z, 9.5f) << what;
        else
            EXPECT_EQ(vec(v).z, 10.0f) << what;
    }

    // CJ's own car, left behind: a random one goes, one marked as a mission's stays.
    world("car 0 0 10 0");
    EXPECT_EQ(state("created_by"), "1");
    for (const char* mark : {"", "car created_by 2"}) {
        world("cj 0 0 10 0");
        world("car 0 0 10 0");
        if (*mark)
            world(mark);
        world("car none");
        world("cj 70 0 10 0");
        world("game 1");
        EXPECT_EQ(state("created_by"), *mark ? "2" : "-1") << mark;
    }
    const int car = std::stoi(state("lastcar"));
    world("car destroy");
    EXPECT_EQ(vehicle(car), "gone");
    EXPECT_EQ(state("lastcar"), "-1");
}

// A hit is worked out by the game's damage response (through its address) and applied as the
// response says: the loss, and no health left when it says so.
TEST_F(TestbedTest, ShootingCJWorksTheHitOutThroughTheDamageResponseAndAppliesIt) {
    // The last shot is an instant kill, whatever the health.
    const struct {
        const char* command;
        const char* hp;
    } cases[] = {
        {"shoot cj 25 22", "75.0"},   {"shoot cj 30.5 31", "44.5"}, {"shoot cj 50 22", "0.0"},
        {"cj health 5000", "5000.0"}, {"shoot cj 1000 22", "0.0"},
    };
    for (const auto& c : cases) {
        world(c.command);
        EXPECT_EQ(state("hp"), c.hp) << c.command;
    }
    EXPECT_EQ(count_of(game, "damage"), 4u);
    EXPECT_EQ(command(game, "shoot ped 1 1").substr(0, 3), "err");
}

// The game processes the player's control through his virtual table every pass of a live
// world: a walking CJ moves. With the slot pointing at another function he does not.
TEST_F(TestbedTest, ThePlayersControlSlotWalksHimEachLivePass) {
    world("cj walk 5 0");
    world("game 10");
    EXPECT_NEAR(state_vec("cj").x, 1.0f, 1e-4f) << "5 m/s for 10 passes of 20 ms";
    world("mode frozen");
    world("game 10");
    EXPECT_NEAR(state_vec("cj").x, 1.0f, 1e-4f) << "nothing moves in a frozen world";
    world("mode live");
    world("cj walk 0 0");
    world("game 5");
    EXPECT_NEAR(state_vec("cj").x, 1.0f, 1e-4f);

    stop(game);
    // The slot at 0x86D190 now holds 0x532B00, the model frame's update (a member function).
    ASSERT_TRUE(start(game, dir, format("--poke %X=002B5300", sa::kPlayerControlSlot)));
    world("cj walk 5 0");
    world("game 10");
    EXPECT_EQ(state_vec("cj").x, 0.0f);
    EXPECT_EQ(count_of(game, "model_frame"), 10u);
}

// Getting out and in go through the game's task functions (and fail on command); the vehicle
// audio turns the radio off in the vehicle CJ left and on in the one he got into, at its next
// pass.
TEST_F(TestbedTest, GettingOutAndInGoesThroughTheGamesTasksAndTheRadioFollows) {
    world("car 0 0 10 0");
    const int car = std::stoi(state("veh"));
    EXPECT_EQ(state("seat"), "driver");
    EXPECT_EQ(state("radio"), "off");
    world("game 1");
    EXPECT_EQ(state("radio"), "on");
    EXPECT_NE(vehicle(car).find("driver cj"), std::string::npos);

    world("cj getout");
    EXPECT_EQ(state("veh"), "-1");
    EXPECT_EQ(state("seat"), "none");
    expect_at(state_vec("cj"), {-1.5f, 0, 10.2f}, 1e-4f, "beside his car, on its ground");
    EXPECT_NE(vehicle(car).find("driver none"), std::string::npos);
    EXPECT_EQ(state("radio"), "on");
    world("game 1");
    EXPECT_EQ(state("radio"), "off");

    EXPECT_EQ(command(game, "cj getin walk"), "err not seated")
        << "without byte 0x1C he would walk to the door first";
    world("cj getin");
    EXPECT_EQ(state("veh"), std::to_string(car));
    EXPECT_EQ(state("seat"), "driver");
    world("game 1");
    EXPECT_EQ(state("radio"), "on");

    world("fail getout on");
    EXPECT_EQ(command(game, "cj getout"), "err still in the vehicle");
    world("fail getout off");
    world("cj getout");
    world("fail seat on");
    EXPECT_EQ(command(game, "cj getin"), "err not seated");
    EXPECT_EQ(state("seat"), "none");
    world("fail seat off");

    world("car passenger 10 0 10 0");
    EXPECT_EQ(state("seat"), "passenger");
    EXPECT_NE(vehicle(std::stoi(state("veh"))).find("driver none"), std::string::npos);
    world("game 1");
    EXPECT_EQ(state("radio"), "on");
    EXPECT_NE(vehicle(car).find("radio off"), std::string::npos);
    const auto c = counts(game);
    EXPECT_EQ(c.at("flush"), 3u);
    EXPECT_EQ(c.at("seat"), 3u);
    EXPECT_EQ(c.at("radio_on"), 3u);
    EXPECT_EQ(c.at("radio_off"), 2u);
}

// A requested block loads two passes later; references keep it; unloading it stops its
// animations. The keep flags of the bones stay as they are set.
TEST_F(TestbedTest, AnAnimationBlockLoadsTwoPassesAfterItsRequestAndKeepsItsReferences) {
    const uint32_t otb_loaded = sa::kAnimBlocks + 32 * 3 + 16;
    const auto blocks = [&] {
        const std::string a = ok_answer(game, "anim");
        return a.substr(a.find(" blocks ") + 8);
    };
    EXPECT_EQ(blocks(), "ped refs 0 loaded; bar refs 0 unloaded; car refs 0 unloaded; otb refs 0 "
                        "unloaded; gangs refs 0 unloaded");
    EXPECT_EQ(field("anim", "anims"), "idle_stance:1.000");
    EXPECT_EQ(command(game, "anim blend betslp_loop").substr(0, 3), "err") << "not loaded";

    world("anim request otb");
    EXPECT_NE(blocks().find("otb refs 0 requested"), std::string::npos);
    world("game 1");
    EXPECT_EQ(peek_hex(game, otb_loaded, 1), "00");
    world("game 1");
    EXPECT_EQ(peek_hex(game, otb_loaded, 1), "01");
    EXPECT_EQ(count_of(game, "requests"), 1u);

    world("anim ref otb add");
    world("anim ref otb add");
    EXPECT_NE(blocks().find("otb refs 2 loaded"), std::string::npos);
    EXPECT_EQ(command(game, "anim unload otb"), "err otb has 2 references");
    for (int i = 0; i < 3; ++i)
        world("anim ref otb remove");
    EXPECT_NE(blocks().find("otb refs 0 loaded"), std::string::npos) << "never below none";
    world("anim unload otb");
    EXPECT_EQ(peek_hex(game, otb_loaded, 1), "00");

    world("anim request otb");
    world("game 2");
    world("anim blend betslp_loop");
    world("game 6");
    EXPECT_EQ(field("anim", "anims"), "idle_stance:0.520,betslp_loop:0.480");
    world("game 7");
    EXPECT_EQ(field("anim", "anims"), "betslp_loop:1.000");
    world("anim unload otb force");
    EXPECT_EQ(field("anim", "anims"), "none");

    EXPECT_EQ(field("anim", "keep"), "none");
    world("anim keep 5 on");
    world("anim keep 302 on");
    EXPECT_EQ(field("anim", "keep"), "5,302");
    world("anim keep 5 off");
    EXPECT_EQ(field("anim", "keep"), "302");
}

// The skeleton follows CJ's model (his matrix once it is copied there), turned with him, in
// the pose his animations give; in the pilot's pose his hands meet in front of his chest.
TEST_F(TestbedTest, TheSkeletonFollowsCJsModelInThePoseOfHisAnimations) {
    expect_at(answer_vec("bone 3"), {0, 0, 10.6f}, 1e-4f, "the spine");
    world("cj 10 20 10 90"); // facing west: his right is north
    expect_at(answer_vec("bone 3 update"), {0, 0, 10.6f}, 1e-4f, "the model is where it was");
    world("game 1");
    const struct {
        int bone;
        V3 at;
    } cases[] = {
        {3, {10, 20, 10.6f}},         {5, {10, 20, 11.5f}},         {8, {10, 20, 11.65f}},
        {25, {9.95f, 20.24f, 10.3f}}, {35, {9.95f, 19.76f, 10.3f}},
    };
    for (const auto& c : cases)
        expect_at(answer_vec(format("bone %d", c.bone)), c.at, 1e-4f, format("bone %d", c.bone));
    expect_at(state_vec("weapon"), {9.95f, 20.24f, 10.3f}, 1e-4f, "at his right hand");

    world("cj 0 0 10 0");
    world("anim request otb");
    world("game 2");
    world("anim blend betslp_loop");
    world("game 13");
    expect_at(answer_vec("bone 25"), {0.12f, 0.42f, 11.1f}, 1e-4f, "right hand");
    expect_at(answer_vec("bone 35"), {-0.12f, 0.42f, 11.1f}, 1e-4f, "left hand");
    expect_at(answer_vec("bone 24"), {0.13f, 0.37f, 11.08f}, 1e-4f, "right wrist");
    EXPECT_EQ(command(game, "bone 99").substr(0, 3), "err");
}

// The scene draws the render list the game built just before it: CJ's box with his arms in
// his pose, nothing of an entity removed from the world or invisible. The effects pass comes
// after the scene, with it still open.
TEST_F(TestbedTest, TheSceneDrawsTheRenderList) {
    world("game 1");
    EXPECT_EQ(ok_answer(game, "trace"), kGameFrame);
    EXPECT_EQ(count_of(game, "effects_in_scene"), count_of(game, "effects"));
    const auto is_cj = [](Rgb c) { return c.b > 2 * c.g && c.b > 90; };
    const auto body = [&](const Bitmap& p) { return is_cj(p.at(320, 380)); };
    // Above his box, where the pilot's pose raises his hands.
    const auto arm_pixels = [&](const Bitmap& p) {
        int n = 0;
        for (int y = 260; y < 280; ++y)
            for (int x = 290; x <= 350; ++x)
                n += is_cj(p.at(x, y));
        return n;
    };
    const Bitmap idle = bitmap("idle");
    EXPECT_TRUE(body(idle));
    EXPECT_EQ(arm_pixels(idle), 0);
    world("anim request otb");
    world("game 2");
    world("anim blend betslp_loop");
    world("game 13");
    const Bitmap pilot = bitmap("pilot");
    EXPECT_TRUE(body(pilot));
    EXPECT_GT(arm_pixels(pilot), 100);

    const struct {
        const char* command;
        bool drawn;
    } cases[] = {
        {"entity cj remove", false},
        {"entity cj add", true},
        {"cj flags 1", false},
        {"cj flags 81", true},
    };
    for (const auto& c : cases) {
        world(c.command);
        EXPECT_EQ(body(bitmap(format("cj-%zu", &c - cases))), c.drawn) << c.command;
    }
    EXPECT_EQ(count_of(game, "remove"), 1u);
    EXPECT_EQ(count_of(game, "add"), 1u);
}

// The hex of a float as peek shows it (little-endian bytes).
std::string float_hex(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return format("%02X%02X%02X%02X", u & 0xFF, u >> 8 & 0xFF, u >> 16 & 0xFF, u >> 24);
}

// The game's weapon bullet impact opens with the two pushes a detour copies. A bullet goes
// through the game's line of sight, which skips its shooter, and the impact hears of the
// entity it hit and where; a pedestrian hit loses 10 health, nothing else does.
TEST_F(TestbedTest, ABulletFindsItsVictimThroughTheLineOfSightAndHurtsAPedestrianByTen) {
    EXPECT_EQ(peek_hex(game, 0x73B550, 7), "6AFF68508E8400");
    const int ped = spawn("ped 0 10 10"); // his box reaches from y 9.7 to 10.3
    const std::string p = format("ped %d", ped);
    ok_answer(game, "box 20 -1 9 21 1 12");
    const struct {
        std::string shot, answer, bullet;
        const char* ped_health;
    } cases[] = {
        // From behind CJ, past him: the shooter is not hit.
        {"cj 0 -5 10.5 0 20 10.5", "ok hit " + p,
         "cj " + p + " 0.000 -5.000 10.500 0.000 20.000 10.500 point 0.000 9.700 10.500", "90.000"},
        // The same line without a shooter stops at CJ's back.
        {"none 0 -5 10.5 0 20 10.5", "ok hit cj",
         "none cj 0.000 -5.000 10.500 0.000 20.000 10.500 point 0.000 -0.300 10.500", "90.000"},
        {p + " 0 10 10.5 40 -10 10.5", "ok hit building",
         p + " building 0.000 10.000 10.500 40.000 -10.000 10.500 point 20.000 0.000 10.500",
         "90.000"},
        {"cj 0 0 10.5 0 -40 30", "ok clear",
         "cj none 0.000 0.000 10.500 0.000 -40.000 30.000 nopoint", "90.000"},
        {"none 0 11 10.5 0 -11 10.5", "ok hit " + p,
         "none " + p + " 0.000 11.000 10.500 0.000 -11.000 10.500 point 0.000 10.300 10.500",
         "80.000"},
    };
    world("bullets clear");
    for (const auto& c : cases) {
        EXPECT_EQ(command(game, "shoot bullet " + c.shot), c.answer) << c.shot;
        EXPECT_EQ(ok_answer(game, "bullets"), "1; " + c.bullet) << c.shot;
        EXPECT_EQ(field("body " + p, "health"), c.ped_health) << c.shot;
        world("bullets clear");
    }
    EXPECT_EQ(field("body cj", "health"), "90.000") << "CJ is a pedestrian too, hit once";
    for (const char* bad : {"shoot bullet ped 12345 0 0 0 1 1 1", "shoot bullet cj 0 0 0 1 1",
                            "shoot bullet tank 0 0 0 1 1 1"})
        EXPECT_EQ(command(game, bad).substr(0, 3), "err") << bad;
    EXPECT_EQ(ok_answer(game, "bullets"), "0");
    world("shoot cj 25 22"); // the damage response's shot is still that one
    EXPECT_EQ(state("hp"), "65.0");
}

// An explosion takes the lowest free slot, with its type's radius or the one given, through
// the game's add-explosion function; it ends 3000 ms of game time later and its slot is used
// again; its place stays. Sixteen at once is all there is room for.
TEST_F(TestbedTest, ExplosionsFillTheLowestFreeSlotAndEndAfterThreeSeconds) {
    const auto slot = [&](int i) {
        std::istringstream in(ok_answer(game, "explosion_slots"));
        std::string entry;
        for (int k = 0; k <= i; ++k)
            std::getline(in, entry, ';');
        return entry.substr(entry.find_first_not_of(' '));
    };
    EXPECT_EQ(command(game, "explosion 1 2 10 0"), "ok 0");
    EXPECT_EQ(slot(0), "0 0 1.000 2.000 10.000 4.000 1");
    EXPECT_EQ(peek_hex(game, 0xC88950, 20),
              "00000000" + float_hex(1) + float_hex(2) + float_hex(10) + float_hex(4));
    EXPECT_EQ(peek_hex(game, 0xC88950 + 40, 1), "01");
    world("game 75"); // 1500 ms
    EXPECT_EQ(command(game, "explosion 3 4 10 1"), "ok 1");
    EXPECT_EQ(slot(1), "1 1 3.000 4.000 10.000 2.000 1") << "a molotov's radius";
    world("game 74");
    EXPECT_EQ(slot(0), "0 0 1.000 2.000 10.000 4.000 1") << "2980 ms";
    world("game 1");
    EXPECT_EQ(slot(0), "0 0 1.000 2.000 10.000 4.000 0") << "3000 ms";
    EXPECT_EQ(slot(1), "1 1 3.000 4.000 10.000 2.000 1");
    EXPECT_EQ(command(game, "explosion 5 6 10 11 7.5"), "ok 0") << "the lowest free again";
    EXPECT_EQ(slot(0), "0 11 5.000 6.000 10.000 7.500 1");
    EXPECT_EQ(command(game, "explosion 7 8 10 11"), "ok 2");
    EXPECT_EQ(slot(2), "2 11 7.000 8.000 10.000 1.000 1");
    world("explosion clear");
    EXPECT_EQ(slot(0), "0 11 5.000 6.000 10.000 7.500 0");
    EXPECT_EQ(slot(1), "1 1 3.000 4.000 10.000 2.000 0");
    const std::string listed = ok_answer(game, "explosions");
    EXPECT_EQ(listed.substr(0, listed.find(';')),
              "1.00,2.00,10.00 type 0 creator none victim none time 0 sound 1 shake 0.0 flag 0");

    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(command(game, format("explosion %d 0 10 2", i)), format("ok %d", i));
    EXPECT_EQ(command(game, "explosion 99 0 10 2"), "err no free slot");
    EXPECT_EQ(command(game, "explosion 1 2").substr(0, 3), "err");
}

// The water level function answers the highest rectangle that holds the point, edges included.
TEST_F(TestbedTest, TheWaterLevelFunctionAnswersTheRectanglesThatHoldThePoint) {
    EXPECT_EQ(ok_answer(game, "waterlevel 5 5 0"), "none");
    world("water 0 0 10 10 5");
    world("water 20 20 30 30 2");
    world("water 5 5 25 25 3");
    const struct {
        const char* at;
        const char* level;
    } cases[] = {
        {"1 1 0", "5.000"},   {"5 5 100", "5.000"}, {"10 10 0", "5.000"},  {"10.01 10 0", "3.000"},
        {"22 22 0", "3.000"}, {"28 28 0", "2.000"}, {"-0.01 5 0", "none"}, {"15 30.5 0", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ok_answer(game, std::string("waterlevel ") + c.at), c.level) << c.at;
    world("water none");
    EXPECT_EQ(ok_answer(game, "waterlevel 1 1 0"), "none");
    EXPECT_EQ(command(game, "water 10 0 0 10 1").substr(0, 3), "err");
}

// New entities' health and mass; a push through the game's function changes the speed by
// force over mass and adds up; the damage events lower health down to 0 and are recorded.
TEST_F(TestbedTest, PushesAndDamageEventsWorkOnTheEntitiesMassAndHealth) {
    const int ped = spawn("ped 5 0 10"), car = spawn("vehicle 10 0 10"),
              box = spawn("object 15 0 10");
    const std::string p = format("ped %d", ped), v = format("vehicle %d", car),
                      o = format("object %d", box);
    const struct {
        std::string who, push, body;
    } pushes[] = {
        {p, "70 0 -35", "health 100.000 speed 1.00000 0.00000 -0.50000 mass 70.0"},
        {p, "7 14 0", "health 100.000 speed 1.10000 0.20000 -0.50000 mass 70.0"},
        {v, "0 -3000 150", "health 1000.000 speed 0.00000 -2.00000 0.10000 mass 1500.0"},
        {o, "5 0 0", "health 100.000 speed 0.10000 0.00000 0.00000 mass 50.0"},
        {"cj", "0 0 7", "health 100.000 speed 0.00000 0.00000 0.10000 mass 70.0"},
    };
    world("pushes clear");
    for (const auto& c : pushes) {
        EXPECT_EQ(command(game, "push " + c.who + " " + c.push), "ok") << c.who;
        const std::string body = ok_answer(game, "body " + c.who);
        EXPECT_EQ(body.substr(0, body.find(" handle ")), c.body) << c.who << " " << c.push;
    }
    EXPECT_EQ(ok_answer(game, "pushes"),
              "5; " + p + " 70.000 0.000 -35.000; " + p + " 7.000 14.000 0.000; " + v +
                  " 0.000 -3000.000 150.000; " + o + " 5.000 0.000 0.000; cj 0.000 0.000 7.000");

    world("damage ped " + std::to_string(ped) + " cj 22 30 3 0");
    EXPECT_EQ(field("body " + p, "health"), "70.000");
    world("damage ped cj " + p + " 31 45 9 2");
    EXPECT_EQ(field("body cj", "health"), "55.000");
    // CJ's pool handle names him in the pedestrian pool.
    EXPECT_EQ(ok_answer(game, "body ped " + field("body cj", "handle")),
              ok_answer(game, "body cj"));
    world("damage ped " + std::to_string(ped) + " none 51 200 3 1");
    EXPECT_EQ(field("body " + p, "health"), "0.000") << "no lower than 0";
    EXPECT_EQ(ok_answer(game, "ped_damage"),
              "3; " + p + " cj 22 30 3 0; cj " + p + " 31 45 9 2; " + p + " none 51 200 3 1");

    world("damage vehicle " + std::to_string(car) + " cj 51 250.5 10.5 0.25 10.75");
    world("damage vehicle " + std::to_string(car) + " none 0 2000 0 0 0");
    EXPECT_EQ(field("body " + v, "health"), "0.000");
    EXPECT_EQ(ok_answer(game, "vehicle_damage"), "2; " + v +
                                                     " cj 51 250.500 10.500 0.250 10.750; " + v +
                                                     " none 0 2000.000 0.000 " + "0.000 0.000");
    EXPECT_EQ(command(game, "push ped 99999 1 1 1").substr(0, 3), "err");
    EXPECT_EQ(command(game, "damage ped cj cj 1 2 3").substr(0, 3), "err");
}

// The collision sound records its ten arguments, vectors through their pointers; the frontend
// sounds stay apart.
TEST_F(TestbedTest, TheCollisionSoundRecordsItsArguments) {
    const int car = spawn("vehicle 10 0 10");
    const std::string v = format("vehicle %d", car);
    world("hit cj " + v + " 0 63 1 2 3.5 0 -1 0 4.5 0.8 1 0");
    world("hit none none 12 1 -1 -2 -3 0 0 1 0 1 0 1");
    EXPECT_EQ(command(game, "hit building none 12 1 0 0 0 0 0 1 0 1 0 1").substr(0, 3), "err")
        << "a building is no entity to name";
    EXPECT_EQ(ok_answer(game, "hits"),
              "2; cj " + v +
                  " 0 63 1.000 2.000 3.500 0.000 -1.000 0.000 4.500 0.800 1 0; none none 12 1 "
                  "-1.000 -2.000 -3.000 0.000 0.000 1.000 0.000 1.000 0 1");
    EXPECT_EQ(command(game, "sounds"), "ok");
    world("hits clear");
    EXPECT_EQ(ok_answer(game, "hits"), "0");
}

// A helicopter in the vehicle pool: sub-class 3, mass and rotor at the game's offsets, a model
// whose collision box stands on its position, and it is hit as that box; nomodel has no model
// information; heli none takes them all and leaves cars.
TEST_F(TestbedTest, AHelicopterCarriesItsBoxInItsModelInformation) {
    const int car = spawn("vehicle 10 0 10");
    const int heli = std::stoi(ok_answer(game, "heli 0 30 20"));
    const int big = std::stoi(ok_answer(game, "heli 40 30 20 3000 0.5 8 6 3"));
    const int bare = std::stoi(ok_answer(game, "heli -40 30 20 nomodel"));
    const uint32_t pool = peek32(game, 0xB74494);
    const uint32_t objects = peek32(game, pool);
    const auto slot = [&](int handle) {
        return objects + static_cast<uint32_t>(handle >> 8) * 2584;
    };
    const auto model_info = [&](int handle) {
        const uint32_t index = peek32(game, slot(handle) + 34) & 0xFFFF;
        return peek32(game, 0xA9B0C8 + 4 * index);
    };
    const struct {
        int handle;
        float mass, rotor;
        std::string box; // min then max
    } cases[] = {
        {heli, 1500, 0.2f,
         float_hex(-2.5f) + float_hex(-2.5f) + float_hex(0) + float_hex(2.5f) + float_hex(2.5f) +
             float_hex(2.5f)},
        {big, 3000, 0.5f,
         float_hex(-4) + float_hex(-3) + float_hex(0) + float_hex(4) + float_hex(3) + float_hex(3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peek32(game, slot(c.handle) + 1428), 3u);
        EXPECT_EQ(peek_hex(game, slot(c.handle) + 140, 4), float_hex(c.mass));
        EXPECT_EQ(peek_hex(game, slot(c.handle) + 2124, 4), float_hex(c.rotor));
        EXPECT_EQ(peek_hex(game, slot(c.handle) + 1216, 4), float_hex(1000));
        const uint32_t info = model_info(c.handle);
        ASSERT_NE(info, 0u);
        EXPECT_EQ(peek_hex(game, peek32(game, info + 20), 24), c.box);
    }
    EXPECT_EQ(model_info(bare), 0u);
    const uint32_t car_info = model_info(car);
    ASSERT_NE(car_info, 0u);
    const std::string lo = float_hex(-0.8f), hi = float_hex(0.8f);
    EXPECT_EQ(peek_hex(game, peek32(game, car_info + 20), 24), lo + lo + lo + hi + hi + hi)
        << "a vehicle's box lies around its position";
    EXPECT_EQ(ok_answer(game, "shoot bullet none 0 0 21 0 60 21"), format("hit vehicle %d", heli));
    EXPECT_EQ(ok_answer(game, "shoot bullet none 0 0 19.5 0 60 19.5"), "clear")
        << "the box stands on its position";
    world(format("vehicle %d rotor 0.75", heli));
    EXPECT_EQ(peek_hex(game, slot(heli) + 2124, 4), float_hex(0.75f));
    EXPECT_EQ(command(game, format("vehicle %d rotor 1", heli + 100000)).substr(0, 3), "err");
    EXPECT_EQ(command(game, "heli 0 0").substr(0, 3), "err");
    world("heli none");
    for (int h : {heli, big, bare})
        EXPECT_EQ(vehicle(h), "gone");
    EXPECT_NE(vehicle(car), "gone");
}

// The world's variables at their addresses, fires in their slots (on an entity they follow
// it and go out with it), and the library call without a library.
TEST_F(TestbedTest, WindAreaAndFiresLieAtTheGamesAddresses) {
    EXPECT_EQ(peek_hex(game, 0xC813E0, 8), float_hex(0.7071f) + float_hex(0.7071f));
    EXPECT_EQ(peek_hex(game, 0xC812F0, 4), float_hex(0));
    world("weather 0.6 -0.8 0.5");
    world("area 3");
    EXPECT_EQ(peek_hex(game, 0xC813E0, 8), float_hex(0.6f) + float_hex(-0.8f));
    EXPECT_EQ(peek_hex(game, 0xC812F0, 4), float_hex(0.5f));
    EXPECT_EQ(peek32(game, 0xB72914), 3u);

    const int car = spawn("vehicle 10 0 10");
    EXPECT_EQ(ok_answer(game, "fire 1 2 9"), "0");
    EXPECT_EQ(ok_answer(game, "fire on cj"), "1");
    EXPECT_EQ(ok_answer(game, format("fire on vehicle %d", car)), "2");
    EXPECT_EQ(peek_hex(game, 0xB71F80, 20),
              "01000000" + float_hex(1) + float_hex(2) + float_hex(9) + "00000000");
    EXPECT_NE(peek32(game, 0xB71F80 + 40 + 16), 0u) << "the one on CJ names him";
    world("cj 3 4 10 0");
    world(format("vehicle %d destroy", car));
    world("game 1");
    EXPECT_EQ(ok_answer(game, "fires"),
              "2; 0 1.000 2.000 9.000 on none; 1 3.000 4.000 10.000 on cj");
    world("fire none");
    EXPECT_EQ(ok_answer(game, "fires"), "0");
    EXPECT_EQ(ok_answer(game, "fire 5 5 9"), "0") << "slots are free again";

    EXPECT_EQ(command(game, "ryx_do tb_ryx_wind 1 2"), "err no tb_ryx_wind");
}

// The library call finds the export in the loaded library, hands it the rest of the line and
// answers on one line what it wrote, ok or err as it returned.
TEST_F(TestbedTest, TheLibraryCallAnswersTheExportsTextOnOneLine) {
    install("libryx\\plain\\libryx.dll", dir, "libryx.dll");
    world("load libryx.dll");
    EXPECT_EQ(command(game, "ryx_do tb_ryx_wind clear"), "ok cleared");
    EXPECT_EQ(command(game, "ryx_do tb_ryx_wind 1 2"), "err tb_ryx_wind takes nothing or clear");
    const std::string several = command(game, "ryx_do tb_ryx_wind");
    EXPECT_EQ(several.rfind("ok sets 0 sources 0 blasts 0; wind none; ", 0), 0u) << several;
    EXPECT_EQ(several.find('\n'), std::string::npos);
    EXPECT_EQ(command(game, "ryx_do tb_ryx_nothing"), "err no tb_ryx_nothing");
    EXPECT_EQ(command(game, "ryx_do"), "err ryx_do EXPORT ARGS");
}

// The game's audio code reads the camera through 85 address operands in four groups; what each
// group's operands hold in the game.
struct AudioGroup {
    std::span<const sa::AudioSite> sites;
    uint32_t game_value;
};
const AudioGroup kAudioGroups[] = {
    {sa::kAudioMatrixPointerSites, sa::kCameraMatrixPointerField},
    {sa::kAudioPlacementSites, sa::kCameraPlacementPos},
    {sa::kAudioCameraMatrixSites, sa::kCameraMatrixRight},
    {sa::kAudioCameraSites, sa::kCamera},
};

// The hex of a 32-bit value as peek shows it.
std::string u32_hex(uint32_t u) {
    return format("%02X%02X%02X%02X", u & 0xFF, u >> 8 & 0xFF, u >> 16 & 0xFF, u >> 24);
}

bool two_byte(const sa::AudioSite& site) {
    return site.byte == 0x0D || site.byte == 0x35; // 8B ModRM: mov ecx|esi, [address]
}

// What audio_sites answers when every site read the game's value, the camera at `at`; with
// group `g`'s part replaced by `text`.
std::string camera_reads(const std::string& at, int g = -1, const std::string& text = "") {
    std::string groups[] = {"g0 34 ptr 0x00B6F99C at " + at, "g1 39 ptr 0x00B6F02C at " + at,
                            "g2 9 ptr 0x00B6F99C at " + at, "g3 3 ptr 0x00B6F028 at " + at};
    if (g >= 0)
        groups[g] = text;
    return "ok " + groups[0] + "; " + groups[1] + "; " + groups[2] + "; " + groups[3];
}

// Every site holds the game's instruction: the load's 8B and ModRM or the opcode, then the
// operand with the game's value. The camera's matrix pointer holds its view matrix's address
// and its placement is that matrix's position.
TEST_F(TestbedTest, TheAudioCodesCameraReadsHoldTheGamesBytesAtTheirSites) {
    size_t sites = 0;
    for (const AudioGroup& group : kAudioGroups)
        for (const sa::AudioSite& site : group.sites) {
            const std::string want = (two_byte(site) ? "8B" : "") + format("%02X", site.byte) +
                                     u32_hex(group.game_value);
            EXPECT_EQ(
                peek_hex(game, site.operand - (two_byte(site) ? 2 : 1), two_byte(site) ? 6 : 5),
                want)
                << format("site 0x%X", site.operand);
            ++sites;
        }
    EXPECT_EQ(sites, 85u);
    EXPECT_EQ(peek32(game, sa::kCameraMatrixPointerField), sa::kCameraMatrixRight);
    EXPECT_EQ(peek_hex(game, sa::kCameraPlacementPos, 12),
              peek_hex(game, sa::kCameraMatrixPos, 12));
}

// Every pass of the game loop runs the sites, frozen world or not; the menu loop does not.
// Each group reads the camera, and follows it when the camera command moves it and when its
// position row is written directly, as the mod does: the placement follows the row each pass.
// An answer tells what the last pass read.
TEST_F(TestbedTest, EveryGamePassTheAudioCodeReadsTheCameraAndFollowsItsMoves) {
    EXPECT_EQ(ok_answer(game, "audio_sites passes"), "2");
    const std::string behind_cj = field("state", "cam", 3);
    EXPECT_EQ(behind_cj, "0.000 -4.000 11.500");
    EXPECT_EQ(command(game, "audio_sites"), camera_reads(behind_cj));

    world("camera 5 6 7 90");
    EXPECT_EQ(command(game, "audio_sites"), camera_reads(behind_cj)) << "no pass since";
    world("game 1");
    EXPECT_EQ(command(game, "audio_sites"), camera_reads("5.000 6.000 7.000"));

    world("poke B6F9CC " + float_hex(-1) + float_hex(2.5f) + float_hex(30));
    world("mode frozen");
    world("game 1");
    EXPECT_EQ(command(game, "audio_sites"), camera_reads("-1.000 2.500 30.000"));
    EXPECT_EQ(peek_hex(game, sa::kCameraPlacementPos, 12),
              peek_hex(game, sa::kCameraMatrixPos, 12));
    world("menu 3");
    EXPECT_EQ(ok_answer(game, "audio_sites passes"), "4");
    EXPECT_EQ(command(game, "audio_sites bogus"), "err audio_sites takes nothing or passes");
}

// Before its first pass the stand-in has read nothing. A site whose operand points elsewhere
// makes its group mixed, naming it and what it read; a group most of whose sites point
// elsewhere reads that, naming the first site that still reads the game's value; a site whose
// instruction is not the game's, or whose load points at memory that cannot be read, is not
// run. With the operands put back, every group reads the camera again.
TEST_F(TestbedTest, AnAudioSitePointingElsewhereMakesItsGroupMixed) {
    stop(game);
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "audio_sites"), "ok g0 34 none; g1 39 none; g2 9 none; g3 3 none");
    EXPECT_EQ(ok_answer(game, "audio_sites passes"), "0");
    world("camera 1 2 3 0");
    world("game 1");
    const std::string at = "1.000 2.000 3.000";
    ASSERT_EQ(command(game, "audio_sites"), camera_reads(at));

    struct Case {
        std::vector<uint32_t> addresses; // poked
        std::string bytes, original;
        int group;
        std::string text;
    };
    const Case cases[] = {
        {{0x4D7096},
         u32_hex(0xB6F9CC),
         u32_hex(sa::kCameraPlacementPos),
         1,
         "g1 39 mixed 38/39 ptr 0x00B6F02C at " + at + " odd 0x4D7096 read 0x00B6F9CC"},
        // mov esi, [0xA476AC]: the mission flag's offset, 0x664.
        {{0x4E51B7},
         u32_hex(0xA476AC),
         u32_hex(sa::kCameraMatrixPointerField),
         0,
         "g0 34 mixed 33/34 ptr 0x00B6F99C at " + at + " odd 0x4E51B7 read 0x00000664"},
        {{0x4D8255},
         u32_hex(sa::kCamera),
         u32_hex(sa::kCameraMatrixRight),
         2,
         "g2 9 mixed 8/9 ptr 0x00B6F99C at " + at + " odd 0x4D8255 read 0x00B6F028"},
        {{0x505C64, 0x505DDB},
         u32_hex(0x10),
         u32_hex(sa::kCamera),
         3,
         "g3 3 mixed 2/3 ptr 0x00000010 at unreadable odd 0x50622A read 0x00B6F028"},
        {{0x4D705C},
         u32_hex(0x10),
         u32_hex(sa::kCameraMatrixPointerField),
         0,
         "g0 34 mixed 33/34 ptr 0x00B6F99C at " + at + " odd 0x4D705C unrun"},
        {{0x4D7306 - 1},
         "90",
         "A1",
         0,
         "g0 34 mixed 33/34 ptr 0x00B6F99C at " + at + " odd 0x4D7306 unrun"},
    };
    for (const Case& c : cases) {
        for (uint32_t address : c.addresses)
            world(format("poke %X %s", address, c.bytes.c_str()));
        world("game 1");
        EXPECT_EQ(command(game, "audio_sites"), camera_reads(at, c.group, c.text));
        for (uint32_t address : c.addresses)
            world(format("poke %X %s", address, c.original.c_str()));
        world("game 1");
        EXPECT_EQ(command(game, "audio_sites"), camera_reads(at)) << c.text;
    }
    EXPECT_EQ(command(game, "poke 4D7096 B6F"),
              "err poke takes an address and pairs of hex digits");
    EXPECT_EQ(command(game, "poke 10 00"), "err cannot write at 10");
}

// The record of a pool entity from its handle: the pool at 0xB74490 (pedestrians, 1988 bytes a
// slot) or 0xB74494 (vehicles, 2584).
uint32_t pool_record(Game& game, bool vehicle, int handle) {
    const uint32_t pool = peek32(game, vehicle ? 0xB74494 : 0xB74490);
    return peek32(game, pool) + static_cast<uint32_t>(handle >> 8) * (vehicle ? 2584u : 1988u);
}

float peek_float(Game& game, uint32_t address) {
    const uint32_t u = peek32(game, address);
    float f = 0;
    std::memcpy(&f, &u, 4);
    return f;
}

// The game's vehicle creation makes a vehicle only of a model that was requested and then
// loaded: every model of 400 to 611 but the trains. Ordinary cars carry the automobile table
// at 0x871120, the others another one; both move the vehicle through slot 14.
TEST_F(TestbedTest, TheVehicleCreationMakesLoadedModelsWithTheirClassTable) {
    EXPECT_EQ(ok_answer(game, "create_car 411 0 20 10"), "refused") << "not requested";
    world("request_model 411 16");
    EXPECT_EQ(ok_answer(game, "create_car 411 0 20 10"), "refused") << "not loaded";
    const struct {
        int model;
        bool created, automobile;
        uint32_t sub_class;
    } cases[] = {
        {411, true, true, 0},   {596, true, true, 0},   {487, true, false, 3},
        {522, true, false, 9},  {537, false, false, 0}, {399, false, false, 0},
        {612, false, false, 0},
    };
    for (const auto& c : cases)
        world(format("request_model %d 16", c.model));
    world("load_models");
    std::vector<std::string> created = {"411 refused 0.000 20.000 10.000",
                                        "411 refused 0.000 20.000 10.000"};
    uint32_t other_table = 0;
    int first = -1; // the 411, at x 10
    for (const auto& c : cases) {
        const int x = 10 * static_cast<int>(&c - cases) + 10; // each a place of its own
        const std::string answer = ok_answer(game, format("create_car %d %d 20 10", c.model, x));
        if (!c.created) {
            EXPECT_EQ(answer, "refused") << c.model;
            created.push_back(format("%d refused %d.000 20.000 10.000", c.model, x));
            continue;
        }
        const int handle = std::stoi(answer);
        created.push_back(format("%d %d %d.000 20.000 10.000", c.model, handle, x));
        if (first < 0)
            first = handle;
        const uint32_t car = pool_record(game, true, handle);
        const uint32_t table = peek32(game, car);
        if (c.automobile) {
            EXPECT_EQ(table, 0x871120u) << c.model;
        } else {
            EXPECT_NE(table, 0x871120u) << c.model;
            other_table = table;
        }
        EXPECT_EQ(ok_answer(game, format("car_model %d", handle)), std::to_string(c.model));
        EXPECT_EQ(peek32(game, car + 1428), c.sub_class) << c.model;
        EXPECT_EQ(peek_hex(game, car + 1188, 1), "01") << c.model << " is created by 1";
        const uint32_t matrix = peek32(game, car + 20);
        const float rows[2][3] = {{0, 1, 0}, {0, 0, 1}}; // forward north, up
        for (uint32_t row = 0; row < 2; ++row)
            for (uint32_t k = 0; k < 3; ++k)
                EXPECT_EQ(peek_float(game, matrix + 16 + 16 * row + 4 * k), rows[row][k])
                    << c.model << " faces north, upright: row " << row + 1 << " " << k;
        EXPECT_EQ(vehicle(handle),
                  format("%d.000 20.000 10.000 created_by 1 radio off driver none inworld 1", x));
    }
    std::string listed = std::to_string(created.size());
    for (const std::string& c : created)
        listed += "; " + c;
    EXPECT_EQ(ok_answer(game, "created"), listed);
    ASSERT_NE(other_table, 0u);
    EXPECT_NE(peek32(game, 0x871120 + 56), 0u);
    EXPECT_EQ(peek32(game, 0x871120 + 56), peek32(game, other_table + 56))
        << "both tables teleport through slot 14";
    // A car is hit as its model's collision box (4.8 m long) around its position.
    EXPECT_EQ(ok_answer(game, "shoot bullet none 10 0 10 10 17.5 10"), "clear");
    EXPECT_EQ(ok_answer(game, "shoot bullet none 10 0 10 10 17.7 10"),
              format("hit vehicle %d", first));
    EXPECT_EQ(command(game, "create_car 411 5 20").substr(0, 3), "err");
    EXPECT_EQ(command(game, "car_model 99999").substr(0, 3), "err");
}

// A vehicle on loaded ground drives by its move speed and turns by its turn speed about its
// up row each pass, whatever the status bits of its type byte; the static flag holds it; the
// box that bullets hit goes with it.
TEST_F(TestbedTest, AVehicleDrivesAndTurnsByItsSpeedsUnlessStatic) {
    const int car = spawn("vehicle 0 30 10");
    const uint32_t record = pool_record(game, true, car);
    world(format("poke %X %s", record + 54, "22")); // placed by a run: status 4, type 2
    world(format("poke %X ", record + 68) + float_hex(0.2f) + float_hex(0) + float_hex(0.5f));
    world("game 10");
    EXPECT_EQ(ok_answer(game, format("vehicle %d speed", car)),
              "speed 36.000 at 2.000 30.000 10.000")
        << "0.2 m a pass, level";
    EXPECT_EQ(ok_answer(game, "shoot bullet none 2 25 10 2 35 10"), format("hit vehicle %d", car));

    world(format("poke %X %s", record + 28, "85")); // collision, static, visible
    world("game 10");
    EXPECT_EQ(vec(vehicle(car)).x, 2.0f) << "static";
    world(format("poke %X %s", record + 28, "81"));
    world(format("poke %X ", record + 68) + float_hex(0) + float_hex(0) + float_hex(0));
    world(format("poke %X ", record + 88) + float_hex(0.01f));
    world("game 50");
    const uint32_t matrix = peek32(game, record + 20);
    float f[3], r[3];
    for (uint32_t i = 0; i < 3; ++i) {
        r[i] = peek_float(game, matrix + 4 * i);
        f[i] = peek_float(game, matrix + 16 + 4 * i);
    }
    EXPECT_NEAR(f[0], -std::sin(0.5f), 1e-4f) << "turned left by 0.5 rad";
    EXPECT_NEAR(f[1], std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(r[0], std::cos(0.5f), 1e-4f);
    EXPECT_NEAR(r[1], std::sin(0.5f), 1e-4f);
    EXPECT_FLOAT_EQ(f[2], 0.0f);
    EXPECT_EQ(vec(vehicle(car)).x, 2.0f) << "turning in place";
}

// The clock runs a minute per second of game time; a forced weather is the current and the
// next one; the wanted level setter clamps what it is asked to 0..6; the area change sets the
// current area.
TEST_F(TestbedTest, ClockWeatherWantedLevelAndAreaWorkAtTheGamesAddresses) {
    EXPECT_EQ(ok_answer(game, "clock"), "12:00");
    world("clock 23 59");
    EXPECT_EQ(peek_hex(game, 0xB70152, 2), "3B17");
    world("game 49");
    EXPECT_EQ(ok_answer(game, "clock"), "23:59");
    world("game 1");
    EXPECT_EQ(ok_answer(game, "clock"), "00:00") << "a second of game time later";
    EXPECT_EQ(command(game, "clock 24 0").substr(0, 3), "err");

    EXPECT_EQ(ok_answer(game, "weather_ids"), "forced -1 current 0 next 0");
    world("poke C81318 0800");
    world("game 1");
    EXPECT_EQ(ok_answer(game, "weather_ids"), "forced 8 current 8 next 8");
    EXPECT_EQ(peek_hex(game, 0xC8131C, 6), "080000000800");
    world("poke C81318 FFFF");
    world("poke C81320 0200");
    world("game 1");
    EXPECT_EQ(ok_answer(game, "weather_ids"), "forced -1 current 2 next 8");

    EXPECT_EQ(ok_answer(game, "wanted"), "calls 0 on none asked 0 level 0");
    const struct { int asked, stored; } levels[] = {{3, 3}, {9, 6}, {-2, 0}, {6, 6}};
    unsigned calls = 0;
    for (const auto& l : levels) {
        world(format("wanted set %d", l.asked));
        EXPECT_EQ(ok_answer(game, "wanted"),
                  format("calls %u on cj asked %d level %d", ++calls, l.asked, l.stored));
    }

    world("area_change 5");
    EXPECT_EQ(peek32(game, 0xB72914), 5u);
    world("area_change 0");
    EXPECT_EQ(peek32(game, 0xB72914), 0u);
    EXPECT_EQ(ok_answer(game, "area_changes"), "2; 5; 0");
}

// A pickup lies with type 3 in the first free entry of the pool at 0x9788C0 (its type byte at
// 0x9788DC + 32 i) until CJ walks within 1.5 m of it: then its type is 0 and its ammunition is
// his pistol's. Its slot is used again with a higher count in the handle; a full pool answers -1.
TEST_F(TestbedTest, APickupIsCollectedWhenCJWalksOntoIt) {
    EXPECT_EQ(ok_answer(game, "pickup 5 0 9.5"), "65536") << "slot 0, used once";
    EXPECT_EQ(ok_answer(game, "pickup 0 30 9.5 22 3 50"), "65537");
    EXPECT_EQ(peek_hex(game, 0x9788DC, 1), "03");
    EXPECT_EQ(peek_hex(game, 0x9788DC + 32, 1), "03");
    EXPECT_EQ(peek32(game, 0x9788C0 + 8), 34u) << "its ammunition";
    const uint32_t cj = pool_record(game, false, std::stoi(field("body cj", "handle")));
    EXPECT_EQ(peek32(game, cj + 1508), 0u);

    world("cj walk 5 0"); // 0.1 m a pass east
    world("game 30");
    EXPECT_EQ(peek_hex(game, 0x9788DC, 1), "03") << "3.0 m to go";
    world("game 10");
    EXPECT_EQ(peek_hex(game, 0x9788DC, 1), "00") << "within 1.5 m";
    EXPECT_EQ(peek32(game, cj + 1508), 34u);
    EXPECT_EQ(peek32(game, cj + 1496), 22u) << "his pistol";
    EXPECT_EQ(peek_hex(game, 0x9788DC + 32, 1), "03") << "the far one lies on";
    world("game 10");
    EXPECT_EQ(peek32(game, cj + 1508), 34u) << "collected once";
    world("cj walk 0 0");
    EXPECT_EQ(ok_answer(game, "pickups"),
              "2 cj_ammo 34; 65536 type 0 weapon 22 ammo 34 at 5.000 0.000 9.500; 65537 type 3 "
              "weapon 22 ammo 50 at 0.000 30.000 9.500");

    EXPECT_EQ(ok_answer(game, "pickup 40 40 9.5"), "131072") << "slot 0 again";
    for (int i = 2; i < 620; ++i)
        ASSERT_EQ(ok_answer(game, "pickup 40 40 9.5"), std::to_string(65536 + i));
    EXPECT_EQ(ok_answer(game, "pickup 40 40 9.5"), "-1");
}

// The look-at query answers CJ for pedestrians within 20 m of him unless told otherwise, and
// nobody for CJ himself.
TEST_F(TestbedTest, PedestriansNearCJLookAtHimThroughTheLookAtQuery) {
    const int near_ped = spawn("ped 5 0 10"), far_ped = spawn("ped 50 0 10");
    const auto looks = [&](int ped) { return ok_answer(game, format("ped %d lookat", ped)); };
    EXPECT_EQ(looks(near_ped), "cj");
    EXPECT_EQ(looks(far_ped), "none");
    EXPECT_EQ(looks(std::stoi(field("body cj", "handle"))), "none");
    world(format("ped %d lookat cj", far_ped));
    world(format("ped %d lookat none", near_ped));
    EXPECT_EQ(looks(far_ped), "cj");
    EXPECT_EQ(looks(near_ped), "none");
    world(format("ped %d lookat auto", near_ped));
    world("cj 30 0 10 0");
    EXPECT_EQ(looks(near_ped), "none") << "25 m away now";
    EXPECT_EQ(command(game, format("ped %d lookat me", near_ped)).substr(0, 3), "err");

    // A pedestrian put there stays and keeps his health.
    world("game 20");
    EXPECT_EQ(field(format("body ped %d", near_ped), "health"), "100.000");
    const uint32_t ped = pool_record(game, false, near_ped);
    EXPECT_EQ(peek_hex(game, peek32(game, ped + 20) + 48, 12),
              float_hex(5) + float_hex(0) + float_hex(10));
}

// The process command's figures follow what another process does to the game: memory
// committed in it, handles duplicated into it and a thread started in it, and their ends.
TEST_F(TestbedTest, ProcessFiguresFollowCommitsHandlesAndThreads) {
    const ProcessFigures before = process_figures(game);
    EXPECT_GT(before.commit, 1e6);
    EXPECT_GT(before.handles, 10);
    EXPECT_GE(before.threads, 1);

    constexpr SIZE_T kBytes = 4 << 20;
    void* memory = VirtualAllocEx(game.process, nullptr, kBytes, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(process_figures(game).commit - before.commit, static_cast<double>(kBytes));
    ASSERT_TRUE(VirtualFreeEx(game.process, memory, 0, MEM_RELEASE));
    EXPECT_EQ(process_figures(game).commit, before.commit);

    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE copies[3] = {};
    for (HANDLE& copy : copies)
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), event, game.process, &copy, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
    // The thread waits on the first copy; kernel32 lies at the same address in both processes.
    const auto wait = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "WaitForSingleObject")));
    HANDLE thread = CreateRemoteThread(game.process, nullptr, 0, wait, copies[0], 0, nullptr);
    ASSERT_NE(thread, nullptr);
    Sleep(200);
    const ProcessFigures during = process_figures(game);
    EXPECT_EQ(during.handles, before.handles + 3);
    EXPECT_EQ(during.threads, before.threads + 1);

    SetEvent(event);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    for (HANDLE copy : copies) {
        HANDLE back = nullptr; // closed in the game as it comes over
        ASSERT_TRUE(DuplicateHandle(game.process, copy, GetCurrentProcess(), &back, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE));
        CloseHandle(back);
    }
    CloseHandle(event);
    const ProcessFigures after = process_figures(game);
    EXPECT_EQ(after.handles, before.handles);
    EXPECT_EQ(after.threads, before.threads);
}

// The Direct3D 9 a test asks for is the one its game runs on (the fixture checks the d3d9.dll's
// file at every start): DXVK says so in its own log in the game's folder and reports the
// shader model 3 slots of a real driver; Wine's own leaves no such log.
class D3dTest : public EachD3d<GameFolderTest> {};
INSTANTIATE_UNDER_EACH_D3D(D3dTest);

TEST_P(D3dTest, TheGameRunsOnTheDirect3D9ItWasGiven) {
    SetEnvironmentVariableA("DXVK_LOG_LEVEL", "info");
    launch();
    const std::string caps = command(game, "caps");
    stop(game);
    const std::string log = read_file(dir + "\\gta_sa_d3d9.log");
    if (d3d == D3d::dxvk) {
        EXPECT_NE(log.find("DXVK: 2.6"), std::string::npos) << log.substr(0, 200);
        EXPECT_EQ(caps, "ok ps FFFF0300 slots 32768 vs FFFE0300 slots 32768");
    } else {
        EXPECT_EQ(log, "") << "no DXVK log";
        EXPECT_EQ(caps, "ok ps FFFF0300 slots 512 vs FFFE0300 slots 512");
    }
}

} // namespace
