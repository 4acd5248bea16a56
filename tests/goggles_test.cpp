// The goggle picture in the stand-in game, as a player sees it: the on-screen display and the
// settings overlay with the mouse, the fisheye, the lost signal's static, the game text kept
// where it belongs, the drone's model, screenshots through shot.txt, a device reset, hostile
// draw data, and the device left as it was found. Pixels are read from screenshots; the tests
// of the picture run under Wine's Direct3D 9 and under DXVK.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace harness;

namespace {

// These colours are compared exactly, without a tolerance. kSky is also what a pixel must read
// where nothing was drawn over the world, and kGarage is the opaque half of the game's garage
// text.
constexpr Rgb kSky = {90, 140, 200};
constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kGarage = {255, 220, 0};

class GogglesTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    // CJ on foot at (0, 0, 10) over the ground at 9, and the library loaded (so its test
    // controls can be called). Its frames carry no video feed: these tests look at the plain
    // goggle picture, which the feed (drawn wherever the device runs the built-in shaders)
    // would cover.
    void load() {
        start_on_foot();
        press(VK_F8);
        world("ryx_video flags 0");
    }
    // The library loaded, then the drone launched in first person and its frames published.
    void load_and_fly() {
        load();
        fly();
    }
    void control(const char* name, int value) {
        world(format("call libryx.dll %s %d", name, value));
    }
    // The stand-in library's record of the overlay's display and mouse.
    std::string overlay_input() { return ok_answer(game, "ryx_mouse"); }
    // The number after word in an answer.
    static double number_after(const std::string& text, const std::string& word) {
        std::istringstream in(text);
        for (std::string w; in >> w;)
            if (w == word && in >> w)
                return std::stod(w);
        ADD_FAILURE() << "no " << word << " in \"" << text << "\"";
        return 0;
    }
    std::string draw_calls() { return ok_answer(game, "draw_calls"); }
    std::string state_check() { return ok_answer(game, "check_state"); }
    // Every check point ran and nothing was left changed.
    void expect_state_kept(const char* when) {
        const std::string s = state_check();
        EXPECT_NE(s.find("changed none"), std::string::npos) << when << ": " << s;
    }
    int grid_draws() {
        const std::string calls = draw_calls();
        int n = 0;
        for (size_t at = 0; (at = calls.find("verts=2405", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
};

// The tests of the picture run under each Direct3D 9.
using GogglesPictureTest = EachD3d<GogglesTest>;

// Pixels darker than anything of the stand-in's world: the model's body, arms and motors.
int dark_pixels(const Bitmap& b) {
    // The limits are strict: (49, 49, 59) counts and (50, 0, 0) does not. The overlay's panel at
    // (60, 70, 90) stays above them. Each comparison adds 0 or 1 to the sum.
    int n = 0;
    for (const Rgb& p : b.pixels)
        n += p.r < 50 && p.g < 50 && p.b < 60;
    return n;
}

TEST_P(GogglesPictureTest, FirstPersonShowsTheOnScreenDisplay) {
    load_and_fly();
    const Bitmap b = picture("osd");
    ASSERT_EQ(b.width, 640);
    EXPECT_EQ(b.at(320, 240), kWhite) << "the crosshair";
    EXPECT_EQ(b.at(300, 200), kSky);
    EXPECT_TRUE(close_to(b.at(25, 425), {255, 128, 0}, 2)) << b.at(25, 425)
                                                           << ": the throttle bar, "
                                                              "its colour turned to the device's";
    EXPECT_FALSE(close_to(b.at(25, 395), {255, 128, 0}, 60)) << "cut off by its clip rectangle";
    // The swatch of the atlas: red, blue and green quadrants, and half-transparent white.
    EXPECT_TRUE(close_to(b.at(50, 396), {255, 0, 0}, 2)) << b.at(50, 396);
    EXPECT_TRUE(close_to(b.at(94, 396), {0, 0, 255}, 2)) << b.at(94, 396);
    EXPECT_TRUE(close_to(b.at(94, 440), {0, 255, 0}, 2)) << b.at(94, 440);
    const Rgb ground = b.at(36, 440), half = b.at(50, 440);
    EXPECT_TRUE(
        close_to(half, {(255 + ground.r) / 2, (255 + ground.g) / 2, (255 + ground.b) / 2}, 4))
        << half << " over " << ground;
    // Each quad's draw is given the four vertices it uses, not the rest of its list: the
    // crosshair's two quads, the throttle bar and the swatch (after four unused vertices).
    const std::string calls = draw_calls();
    auto occurrences = [&](const std::string& what) {
        int n = 0;
        for (size_t at = 0; (at = calls.find(what, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(occurrences("fmt=32"), 4) << calls;
    EXPECT_EQ(occurrences("verts=4 prims=2 fmt=32"), 4) << calls;
    EXPECT_EQ(occurrences("IUP type=4 min=4 verts=4"), 1) << calls << ": the crosshair's second";
    const std::string input = overlay_input();
    EXPECT_DOUBLE_EQ(number_after(input, "first_dt"), 0.016) << input;
    EXPECT_DOUBLE_EQ(number_after(input, "scale"), 1.0) << input;

    // The overlay is asked once a frame, whether there is a picture to compose or not.
    const double before = number_after(overlay_input(), "renders");
    frames("game", 7);
    frames("menu", 3);
    EXPECT_EQ(number_after(overlay_input(), "renders") - before, 10.0);
}

TEST_P(GogglesPictureTest, TheOverlayFollowsTheMouseAndAClickIsOnePressAndOneRelease) {
    load_and_fly();
    std::istringstream client(ok_answer(game, "client"));
    int cw = 0, ch = 0;
    client >> cw >> ch;
    ASSERT_GT(cw, 0);
    world("mouse 150 300");
    world("button 0 down");
    world("button 0 up");
    frames("game", 2);
    EXPECT_NE(overlay_input().find("events none"), std::string::npos)
        << "the mouse is not fed while the overlay is closed";

    control("tb_ryx_set_overlay_open", 1);
    frames("game", 2);
    const std::string moved = overlay_input();
    const double x = number_after(moved, "at"), fx = 640.0 / cw, fy = 480.0 / ch;
    EXPECT_NEAR(x, 150 * fx, 0.01) << moved;
    EXPECT_NE(moved.find(format("at %.1f %.1f", 150 * fx, 300 * fy)), std::string::npos)
        << moved << ": client pixels scaled to the back buffer's";
    const int cx = static_cast<int>(150 * fx) + 3, cy = static_cast<int>(300 * fy) + 3;
    Bitmap b = picture("overlay");
    EXPECT_EQ(b.at(cx, cy), kWhite) << "the cursor square";
    EXPECT_TRUE(close_to(b.at(140, 150), {60, 70, 90}, 3)) << b.at(140, 150) << ": the panel";
    EXPECT_EQ(b.at(320, 240), kWhite) << "the on-screen display under it";

    world("mouse 300 200");
    frames("game", 1);
    b = picture("moved");
    EXPECT_EQ(b.at(static_cast<int>(300 * fx) + 3, static_cast<int>(200 * fy) + 3), kWhite);
    EXPECT_NE(b.at(cx, cy), kWhite) << "the cursor left its old place";

    world("button 0 down");
    frames("game", 5);
    world("button 0 up");
    frames("game", 5);
    world("button 1 down");
    frames("game", 1);
    world("button 1 up");
    frames("game", 1);
    EXPECT_NE(overlay_input().find("events 0:1 0:0 1:1 1:0"), std::string::npos)
        << "one press and one release per click, however long it is held";
    world("check_state on");
    frames("game", 2);
    frames("menu", 2); // the overlay is drawn in the menu too
    const std::string check = state_check();
    EXPECT_NE(check.find("menu=2"), std::string::npos) << check;
    expect_state_kept("overlay");
    EXPECT_EQ(state_field("mouse_ret"), "1") << "the game's cursor is left alone while open";
}

// A library that leaves its lists' index counts at 0 gives none: its display and overlay are
// drawn as they are with the counts.
TEST_P(GogglesPictureTest, ListsWithoutTheirIndexCountsDrawTheSamePicture) {
    load_and_fly();
    control("tb_ryx_set_overlay_open", 1);
    world("mouse 150 300");
    frames("game", 2);
    const Bitmap counted = picture("counted");
    ASSERT_EQ(counted.at(320, 240), kWhite) << "the crosshair";
    ASSERT_TRUE(close_to(counted.at(140, 150), {60, 70, 90}, 3)) << "the overlay's panel";
    control("tb_ryx_set_index_counts", 0);
    const Bitmap uncounted = picture("uncounted");
    control("tb_ryx_set_index_counts", 1);
    ASSERT_EQ(uncounted.pixels.size(), counted.pixels.size());
    size_t differ = 0;
    for (size_t i = 0; i < counted.pixels.size(); ++i)
        differ += !(counted.pixels[i] == uncounted.pixels[i]);
    EXPECT_EQ(differ, 0u) << "pixels that differ without the index counts";
    EXPECT_EQ(count("render: draw command with indices "), 0);
}

TEST_P(GogglesPictureTest, ABackBufferTallerThan1080LinesScalesTheOverlay) {
    load_and_fly();
    world("reset 1280 1200");
    frames("game", 2);
    const std::string input = overlay_input();
    EXPECT_NE(input.find("display 1280 1200 scale 1.111"), std::string::npos) << input;
    EXPECT_EQ(picture("tall").at(640, 600), kWhite) << "the crosshair at the new centre";
}

TEST_P(GogglesPictureTest, TheFisheyeSamplesTheFlatPictureWhereTheLensSays) {
    load();
    control("tb_ryx_set_osd", 0);
    // Buildings all over the view, near and far, low and tall.
    for (const char* b : {"1 8 9 5 12 12", "-8 14 9 -4 16 10", "-12 10 9 -8 14 16", "5 5 9 8 7 14",
                          "-3 20 9 3 22 11", "-6 4 11 -4 6 13"})
        ok_answer(game, std::string("box ") + b);
    fly();
    world("check_state on");
    const Bitmap flat = picture("flat");
    EXPECT_EQ(grid_draws(), 0) << "no lens pass without coefficients";
    control("tb_ryx_set_lens_scale", 80);
    frames("game", 2);
    EXPECT_EQ(grid_draws(), 0) << "a scale alone is no lens";

    const double k1 = 0.3, k2 = 0.1, scale = 1.1;
    control("tb_ryx_set_lens", 30);
    control("tb_ryx_set_lens_k2", 10);
    control("tb_ryx_set_lens_scale", 110);
    frames("game", 2);
    const Bitmap warped = picture("warped");
    EXPECT_EQ(grid_draws(), 1);
    expect_state_kept("fisheye");
    ASSERT_EQ(flat.width, warped.width);

    const double w = 640, h = 480, a = w / h, d = 0.5 * std::sqrt(a * a + 1);
    auto sample = [&](double x, double y) { // bilinear, as the device samples the scene copy
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int px, int py) {
            px = px < 0 ? 0 : px > 639 ? 639 : px;
            py = py < 0 ? 0 : py > 479 ? 479 : py;
            return flat.at(px, py);
        };
        auto mix = [&](int c00, int c10, int c01, int c11) {
            return static_cast<int>(std::lround((c00 * (1 - fx) + c10 * fx) * (1 - fy) +
                                                (c01 * (1 - fx) + c11 * fx) * fy));
        };
        const Rgb p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1),
                  p11 = at(x0 + 1, y0 + 1);
        return Rgb{mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
                   mix(p00.b, p10.b, p01.b, p11.b)};
    };
    // Where the lens moved the picture, it must have moved it where the mapping says.
    int checked = 0, matched = 0, moved = 0, moved_matched = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const double u = (x + 0.5) / w, v = (y + 0.5) / h;
            const double nx = (u - 0.5) * a / d, ny = (v - 0.5) / d, r2 = nx * nx + ny * ny;
            const double f = (k2 * r2 * r2 + k1 * r2 + 1) / scale;
            const double su = 0.5 + (u - 0.5) * f, sv = 0.5 + (v - 0.5) * f;
            if (su < 0 || su > 1 || sv < 0 || sv > 1)
                continue;
            ++checked;
            const bool as_mapped =
                close_to(warped.at(x, y), sample(su * w - 0.5, sv * h - 0.5), 12);
            const bool changed = !close_to(warped.at(x, y), flat.at(x, y), 12);
            matched += as_mapped;
            moved += changed;
            moved_matched += changed && as_mapped;
        }
    EXPECT_GT(checked, 200000);
    EXPECT_GE(matched, checked * 99 / 100) << matched << " of " << checked;
    EXPECT_GT(moved, 2000) << "the lens did change the picture";
    EXPECT_GE(moved_matched, moved * 9 / 10) << moved_matched << " of " << moved;
    EXPECT_TRUE(close_to(warped.at(320, 240), flat.at(320, 240), 2)) << "the centre stays";
}

TEST_P(GogglesPictureTest, GarageTextDuringAFlightLandsInTheKeptLayerOnce) {
    start_on_foot();
    const Bitmap vanilla = picture("vanilla"); // the game's own drawing of the text
    const Rgb translucent = vanilla.at(400, 65);
    EXPECT_EQ(vanilla.at(240, 65), kGarage);
    press(VK_F8);
    world("ryx_video flags 0"); // the plain goggle picture, as load() has it
    fly();
    world("check_state on");
    frames("game", 3);
    const Bitmap b = picture("kept");
    EXPECT_EQ(b.at(240, 65), kGarage) << "the opaque half";
    EXPECT_TRUE(close_to(b.at(400, 65), translucent, 2))
        << b.at(400, 65) << " vs " << translucent << ": the translucent half over the sky, "
        << "blended once";
    EXPECT_EQ(b.at(400, 30), kSky) << "nothing around it";
    EXPECT_EQ(b.at(320, 240), kWhite) << "the on-screen display too";
    expect_state_kept("kept UI");
}

TEST_P(GogglesPictureTest, WithoutALayerTheGameTextStaysHiddenAndTheLogSaysSoThreeTimes) {
    // Refused from before the library loads: the layer is made then.
    start_on_foot();
    world("device_fail rt_texture 1000");
    press(VK_F8);
    world("ryx_video flags 0");
    fly();
    EXPECT_EQ(count_messages(messages(), "render: no kept UI layer: the game UI stays hidden"), 3);
    const Bitmap hidden = picture("hidden");
    EXPECT_EQ(hidden.at(240, 65), kSky) << "not drawn into the wrong picture";
    world("device_fail rt_texture 0");
    frames("game", 2);
    EXPECT_EQ(picture("back").at(240, 65), kGarage) << "the layer is made once it can be";
}

// A pass whose device call fails says so three times, and the frame goes on without it.
TEST_P(GogglesPictureTest, FailedPassesAreLoggedThreeTimesAndTheFrameGoesOn) {
    load_and_fly();
    control("tb_ryx_set_lens", 30);
    world("check_state on");
    world("device_fail stretch_rect 6");
    frames("game", 3);
    EXPECT_EQ(grid_draws(), 0) << "no scene copy, no lens";
    EXPECT_EQ(picture("unwarped").at(320, 240), kWhite) << "the display is still drawn";
    frames("game", 3);
    EXPECT_EQ(count_messages(messages(), "render: fisheye pass failed (format 22)"), 3);
    EXPECT_EQ(grid_draws(), 1) << "the lens is back once the copy works";

    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    world("device_fail render_target 1");
    world("touch ryx-data\\shot.txt");
    frames("game", 10);
    EXPECT_EQ(count_messages(messages(), "render: screenshot failed (format 22)"), 1);
    EXPECT_EQ(GetFileAttributesA((dir + "\\ryx-data\\shot.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the trigger is used up";
    EXPECT_EQ(GetFileAttributesA((dir + "\\ryx-data\\shots").c_str()), INVALID_FILE_ATTRIBUTES)
        << "no file";
    expect_state_kept("failed passes");
}

TEST_P(GogglesPictureTest, TheChaseViewShowsTheModelAndBuildingsHideIt) {
    load();
    control("tb_ryx_set_camera_fov", 45);
    control("tb_ryx_set_osd", 0);
    fly();
    world("cj 3 -3 10 0"); // out of the chase camera's way
    world("check_state on");
    EXPECT_EQ(dark_pixels(picture("first-person")), 0) << "no model in the drone's own picture";
    EXPECT_EQ(count_messages(messages(), "render: drone model"), 0);
    press('C');
    frames("game", 3);
    const Bitmap chase = picture("chase");
    EXPECT_GT(dark_pixels(chase), 50) << "the model, 3 m ahead";
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "render: drone model 212 tris (hr 00000000), light 1.00 1.00 1.00"),
              2)
        << "hovering, the propellers are discs; the first two draws are logged";
    expect_state_kept("chase view");

    world("light 0 0 0 0 0 0");
    frames("game", 2);
    EXPECT_GT(dark_pixels(picture("night")), 50) << "faint at night, but drawn";
    ok_answer(game, "box -1 0.2 8 1 0.4 11"); // a wall between the chase camera and the drone
    frames("game", 2);
    EXPECT_EQ(dark_pixels(picture("hidden")), 0);
    EXPECT_EQ(count_messages(messages(), "render: drone model"), 2) << "still only two lines";
    const char* kModelDraw = "UP type=4 prims=212 stride=16";
    EXPECT_NE(draw_calls().find(kModelDraw), std::string::npos) << "drawn, behind the wall";
    press('C');
    press('C');
    frames("game", 2);
    EXPECT_EQ(draw_calls().find(kModelDraw), std::string::npos) << "first person: no model";
    press('F');
    frames("game", 2);
    EXPECT_NE(draw_calls().find(kModelDraw), std::string::npos) << "the pilot sees the drone";
}

// Where the trigger or the picture cannot be written, the log says so and no picture is taken
// again and again: a trigger that a delete leaves behind (another program holds it open, as
// Wine also leaves one in a folder nobody may write) is said once; a shots "folder" that is a
// file loses the picture with a line; a trigger that is a folder cannot be asked for by a run.
TEST_F(GogglesTest, TriggersAndPicturesThatCannotBeWrittenAreSaid) {
    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    const std::string trigger = dir + "\\ryx-data\\shot.txt";
    ASSERT_TRUE(write_file(trigger, ""));
    HANDLE held = CreateFileA(trigger.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    start_on_foot();
    frames("game", 40);
    auto m = messages();
    EXPECT_EQ(count_messages(m, "render: cannot delete " + trigger + " (error 0): no screenshot"),
              1);
    EXPECT_EQ(count_messages(m, "render: screenshot"), 0);
    CloseHandle(held);
    frames("game", 10);
    EXPECT_EQ(GetFileAttributesA(trigger.c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(write_file(dir + "\\ryx-data\\shots", "a file"));
    world("touch ryx-data\\shot.txt");
    frames("game", 20);
    m = messages();
    EXPECT_EQ(count_messages(m, "render: cannot write " + dir + "\\ryx-data\\shots\\"), 1);
    EXPECT_EQ(count_messages(m, "render: screenshot"), 0);

    ASSERT_TRUE(CreateDirectoryA(trigger.c_str(), nullptr));
    ok_answer(game, "write ryx-data\\autotest.txt secs=30 hover shots=0.2");
    ASSERT_TRUE(wait_for("autotest: cannot ask for the shot"));
    // (At the first tick from 0.2 s on: on a loaded machine that may be a tenth later.)
    int refused = 0;
    for (const std::string& line : lines("autotest: cannot ask for the shot at 0."))
        refused += line.find(" s: cannot create " + trigger + " (error ") != std::string::npos;
    EXPECT_EQ(refused, 1);
}

TEST_P(GogglesPictureTest, ShotTxtSavesExactlyThePicturePresented) {
    load_and_fly();
    control("tb_ryx_set_overlay_open", 1);
    frames("game", 1);
    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    const std::string trigger = dir + "\\ryx-data\\shot.txt";
    ASSERT_TRUE(write_file(trigger, ""));
    int passes = 0;
    Bitmap ours;
    while (GetFileAttributesA(trigger.c_str()) != INVALID_FILE_ATTRIBUTES && passes < 12) {
        ours = picture("ours");
        ++passes;
    }
    EXPECT_LE(passes, 10) << "looked for every tenth frame";
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\ryx-data\\shots\\*.bmp").c_str(), &found);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string name = found.cFileName;
    EXPECT_FALSE(FindNextFileA(h, &found)) << "exactly one";
    FindClose(h);
    EXPECT_EQ(name.size(), 14u) << name << ": HHMMSS-mmm.bmp";
    EXPECT_EQ(
        count_messages(messages(), "render: screenshot " + dir + "\\ryx-data\\shots\\" + name), 1);
    const Bitmap shot = read_bmp(dir + "\\ryx-data\\shots\\" + name);
    EXPECT_EQ(shot.bits, 32);
    EXPECT_TRUE(shot.top_down);
    EXPECT_EQ(read_file(dir + "\\ryx-data\\shots\\" + name).size(), 640u * 480 * 4 + 54);
    ASSERT_EQ(shot.width, ours.width);
    ASSERT_EQ(shot.height, ours.height);
    EXPECT_TRUE(shot.pixels == ours.pixels) << "the same pixels as the game presented";
    EXPECT_TRUE(close_to(shot.at(140, 150), {60, 70, 90}, 3)) << "the overlay is in it";
    frames("game", 30);
    EXPECT_EQ(count_messages(messages(), "render: screenshot "), 1) << "one shot per trigger";
}

TEST_F(GogglesTest, ATriggerThatCannotBeDeletedMakesNoShotAndOneLine) {
    start_on_foot(); // no library: the trigger is served all the same
    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    const std::string trigger = dir + "\\ryx-data\\shot.txt";
    ASSERT_TRUE(write_file(trigger, ""));
    // Here deletion is not shared, so the delete call itself fails, unlike in the test above,
    // where it succeeds and only the name stays. The trigger is therefore still there when the
    // handle is closed, and then gives its picture.
    HANDLE held = CreateFileA(trigger.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    frames("game", 45);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "render: cannot delete " + trigger), 1);
    EXPECT_EQ(count_messages(m, "render: screenshot"), 0);
    CloseHandle(held);
    frames("game", 10);
    EXPECT_EQ(count_messages(messages(), "render: screenshot " + dir + "\\ryx-data\\shots\\"), 1)
        << "taken once the trigger can go";
    EXPECT_EQ(GetFileAttributesA(trigger.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_P(GogglesPictureTest, AnotherRenderTargetAtTheEndOfTheFrameIsLeftAlone) {
    load_and_fly();
    CreateDirectoryA((dir + "\\ryx-data").c_str(), nullptr);
    ASSERT_TRUE(write_file(dir + "\\ryx-data\\shot.txt", ""));
    world("foreign_target 25");
    world("check_state on");
    EXPECT_NE(picture("foreign").at(320, 240), kWhite) << "no composition into another target";
    frames("game", 22);
    EXPECT_EQ(count_messages(messages(), "render: screenshot"), 0) << "and no screenshot";
    frames("game", 12);
    EXPECT_EQ(count_messages(messages(), "render: screenshot"), 1);
    EXPECT_EQ(picture("back").at(320, 240), kWhite);
    expect_state_kept("another target");
}

TEST_P(GogglesPictureTest, ADeviceResetMidFlightFreesAndRecreatesWhatItMust) {
    load_and_fly();
    control("tb_ryx_set_lens", 30);
    control("tb_ryx_set_overlay_open", 1);
    world("check_state on");
    frames("game", 3);
    EXPECT_EQ(grid_draws(), 1);
    for (const char* size : {"800 600", "640 480", "640 480"}) {
        ASSERT_EQ(command(game, std::string("reset ") + size), "ok")
            << "the core's default-pool textures were released first";
        frames("game", 3);
        EXPECT_EQ(grid_draws(), 1) << size;
        const Bitmap b = picture("after");
        EXPECT_EQ(b.at(b.width / 2, b.height / 2), kWhite) << size;
        EXPECT_TRUE(close_to(b.at(140, 150), {60, 70, 90}, 3)) << size << ": the overlay";
        EXPECT_EQ(b.at(b.width * 45 / 100, b.height / 8), kGarage) << size << ": the kept text";
    }
    expect_state_kept("resets");
    EXPECT_EQ(count_messages(messages(), "render: "), 0) << "no failure on the way";
}

// The draws of the last pass into the warm-up's small target of the back buffer's format with
// the frame's own vertices (the video feed's quads have a stride of their own), and whether
// every draw of that pass went there.
struct WarmDraws {
    int count;
    bool only;
};
WarmDraws warm_draws(const std::string& calls) {
    WarmDraws w{0, true};
    std::istringstream in(calls);
    std::string item;
    std::getline(in, item, ';'); // the count
    while (std::getline(in, item, ';')) {
        const bool small = item.find("rt=24x18") != std::string::npos;
        w.count += small && item.find("stride=28") != std::string::npos;
        w.only = w.only && small;
    }
    return w;
}

// The frame's own passes are drawn into a small target as soon as the library is loaded, and
// again later while no drone flies, so that a device that builds a pipeline at a state's first
// draw builds them before the first flight; the targets a flight draws with are made then. The
// first flight's frame makes nothing, its picture is the one a session without the warm-up
// shows, and the game's state stays as it was.
TEST_P(GogglesPictureTest, TheFramesOwnPassesAreWarmedWhileTheLibraryLoads) {
    // The library loaded; the lens bent, the on-screen display off (its clock differs between
    // sessions).
    const auto load_bent = [this](const char* device_fail) {
        stop(game);
        start_on_foot();
        if (device_fail)
            world(device_fail);
        world("check_state on");
        press(VK_F8);
        world("ryx_video flags 0");
        control("tb_ryx_set_osd", 0);
        control("tb_ryx_set_lens", 30);
    };
    // The textures and surfaces made so far.
    const auto made_so_far = [this] {
        const std::string counts = ok_answer(game, "device_counts");
        int n = 0;
        for (const char* kind : {"rt_textures=", "managed_textures=", "render_targets="}) {
            const size_t at = counts.find(kind);
            n += at == std::string::npos ? -1000 : std::stoi(counts.substr(at + strlen(kind)));
        }
        return n;
    };
    // The first flight: its picture, and whether it made a texture or surface.
    const auto first_flight = [&](bool& made) {
        const int before = made_so_far();
        fly();
        const Bitmap b = picture("first");
        made = made_so_far() != before;
        return b;
    };

    // Without: the warm-up's scene copy refused.
    load_bent("device_fail rt_texture 1 640x480");
    EXPECT_EQ(count("render: the warm-up failed: the frame's passes are built at their first "
                    "draw"),
              1);
    bool made = false;
    const Bitmap without = first_flight(made);
    EXPECT_TRUE(made) << "the scene's copy and the kept layer are made by the flight";

    load_bent(nullptr);
    // Drawn again while nobody flies: the lens grid, the static, the kept UI and a command with
    // each of the three library textures and with none, nothing onto the back buffer.
    ASSERT_TRUE(wait_until([&] { return warm_draws(draw_calls()).count > 0; }));
    const WarmDraws again = warm_draws(draw_calls());
    EXPECT_EQ(again.count, 7) << draw_calls();
    EXPECT_TRUE(again.only) << draw_calls();
    expect_state_kept("the warm-up");
    const Bitmap with = first_flight(made);
    EXPECT_FALSE(made) << "everything the first frame draws with was made before";
    EXPECT_EQ(count("render: "), 0);
    ASSERT_EQ(with.width, without.width);
    EXPECT_TRUE(with.pixels == without.pixels) << "the first flight's picture is unchanged";
    // Not while a drone flies: two seconds of flight by the clock, none drawn.
    const ULONGLONG until = GetTickCount64() + 2000;
    while (GetTickCount64() < until && !HasFailure()) {
        frames("game", 1);
        EXPECT_EQ(warm_draws(draw_calls()).count, 0);
    }
    // A device reset frees the targets: the new device's first frame makes and warms them, in
    // a flight too.
    ASSERT_EQ(command(game, "reset"), "ok");
    frames("game", 1);
    EXPECT_EQ(warm_draws(draw_calls()).count, 7) << draw_calls();
    expect_state_kept("flight");
}

// The number starts 17 characters on, the length of "managed_textures=". A missing field gives -1,
// and as the caller expects one more than before, two missing fields do not pass as equal.
int managed_textures(const std::string& counts) {
    const size_t at = counts.find("managed_textures=");
    return at == std::string::npos ? -1 : std::stoi(counts.substr(at + 17));
}

TEST_P(GogglesPictureTest, TexturesAreUploadedAgainOnlyWhenTheyChange) {
    load_and_fly();
    const std::string before = ok_answer(game, "device_counts");
    frames("game", 20);
    EXPECT_EQ(ok_answer(game, "device_counts"), before) << "nothing is made again per frame";
    control("tb_ryx_bump_texture", 0);
    const Bitmap b = picture("bumped");
    EXPECT_TRUE(close_to(b.at(50, 396), {0, 0, 255}, 2)) << b.at(50, 396)
                                                         << ": red and blue "
                                                            "swapped";
    EXPECT_EQ(ok_answer(game, "device_counts"), before) << "a new version is uploaded in place";
    control("tb_ryx_set_texture_size", 32032); // texture 0 at 32 x 32
    const Bitmap small = picture("resized");
    EXPECT_TRUE(close_to(small.at(50, 396), {0, 0, 255}, 2)) << small.at(50, 396);
    EXPECT_EQ(managed_textures(ok_answer(game, "device_counts")), managed_textures(before) + 1)
        << "a new size makes a new texture";
}

TEST_F(GogglesTest, DuringAFlightTheHudIsHiddenAndComesBackInThePilotView) {
    load_and_fly();
    frames("game", 1);
    std::string flying = ",";
    flying += trace();
    flying += ",";
    for (const char* hidden : {",hud,", ",radio:this,", ",pickup,", ",messages:0,",
                               ",hud_after_fade,", ",messages:1,", ",hide_peds:args,"})
        EXPECT_EQ(flying.find(hidden), std::string::npos) << hidden << " in " << flying;
    for (const char* shown : {",scene,", ",garage,", ",mouse:args,", ",end_update,"})
        EXPECT_NE(flying.find(shown), std::string::npos) << shown << " in " << flying;
    EXPECT_EQ(state_field("hide_ret"), "0") << "the hidden-pedestrians call is skipped";
    EXPECT_EQ(state_field("mouse_ret"), "0");
    control("tb_ryx_set_overlay_open", 1);
    frames("game", 1);
    EXPECT_EQ(trace().find("mouse:args"), std::string::npos);
    EXPECT_EQ(state_field("mouse_ret"), "1") << "the overlay's answer";
    control("tb_ryx_set_overlay_open", 0);
    press('F');
    frames("game", 1);
    EXPECT_EQ(trace(), kGameFrame) << "the pilot view shows the game as it is";
    EXPECT_EQ(state_field("hide_ret"), "1");
}

TEST_P(GogglesPictureTest, HostileDrawDataIsSkippedAndTheFrameGoesOn) {
    load_and_fly();
    control("tb_ryx_set_overlay_open", 1);
    world("check_state on");
    control("tb_ryx_set_hostile", -1);
    frames("game", 60);
    control("tb_ryx_set_overlay_open", 0);
    press('C'); // the model in the chase view, from a pose that is not a number
    frames("game", 60);
    press('C');
    press('C');
    frames("game", 10);
    control("tb_ryx_set_hostile", 0);
    frames("game", 3);
    expect_state_kept("hostile data");
    const Bitmap b = picture("after");
    EXPECT_EQ(b.at(320, 240), kWhite) << "the display is drawn again";
    const auto m = messages();
    int render_lines = 0;
    for (const std::string& line : m)
        render_lines += line.rfind("render: ", 0) == 0;
    EXPECT_GT(render_lines, 3) << "the bad input was seen";
    EXPECT_LE(render_lines, 40) << "and logged within limits";
    EXPECT_EQ(count_messages(m, "render: draw data with 2147483647 lists: the first 256 drawn"), 3);
    EXPECT_EQ(count_messages(m, "render: drone model pose is not finite: not drawn"), 3);
}

INSTANTIATE_UNDER_EACH_D3D(GogglesPictureTest);

} // namespace
