// Another plug-in (foreign.asi) that patched the game before Tarnfly: every call site, every
// prologue the core detours, the player's control slot and the audio code's camera reads. Each
// of the mod's patches chains onto what it found or is skipped with its line, a flight with
// every subsystem runs, the other plug-in's hooks keep counting, and when the core goes its
// bytes are back exactly as the other plug-in left them.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <regex>

using namespace harness;

namespace {

// Every place the loader and the core patch, with the byte count each patch covers.
struct Point {
    std::string name;
    uint32_t address;
    unsigned size;
};

// The prologues the core detours, in the order foreign.asi's "all" detours them.
const Point kPrologues[] = {
    {"release video memory", sa::kReleaseVideoMemory, sizeof sa::kReleaseVideoMemoryPrologue},
    {"find player coors", sa::kFindPlayerCoors, sizeof sa::kFindPlayerCoorsPrologue},
    {"find player centre", sa::kFindPlayerCentreOfWorld,
     sizeof sa::kFindPlayerCentreOfWorldPrologue},
    {"find player centre no sniper", sa::kFindPlayerCentreNoSniper,
     sizeof sa::kFindPlayerCentreNoSniperPrologue},
    {"compute damage response", sa::kComputeDamageResponse,
     sizeof sa::kComputeDamageResponsePrologue},
    {"bullet impact", sa::kDoBulletImpact, sizeof sa::kDoBulletImpactPrologue},
};

std::vector<sa::Entry> call_sites() {
    std::vector<sa::Entry> out;
    for (const sa::Entry& e : sa::kInterface)
        if (e.kind == sa::Kind::Call)
            out.push_back(e);
    return out;
}

std::vector<Point> patch_points() {
    std::vector<Point> out;
    for (const sa::Entry& e : call_sites())
        out.push_back({e.name, e.address, 5});
    out.insert(out.end(), std::begin(kPrologues), std::end(kPrologues));
    out.push_back({"player control slot", sa::kPlayerControlSlot, 4});
    auto audio = [&](const auto& sites, const char* group) {
        for (const sa::AudioSite& s : sites)
            out.push_back({format("audio %s %06X", group, s.operand), s.operand, 4});
    };
    audio(sa::kAudioMatrixPointerSites, "matrix pointer");
    audio(sa::kAudioPlacementSites, "placement");
    audio(sa::kAudioCameraMatrixSites, "view matrix");
    audio(sa::kAudioCameraSites, "camera");
    return out;
}

struct Range {
    uint32_t base = 0, size = 0;
    bool holds(uint32_t a) const { return a >= base && a < base + size; }
};

class ForeignTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
        install("foreign.asi", dir);
        if (have_vkd3dsh()) {
            install_compiler(dir);
            SetEnvironmentVariableA("WINE_D3D_CONFIG", "MaxVersionGL=0x30001");
        }
    }
    void TearDown() override {
        GameTest::TearDown();
        for (const char* v : {"WINE_D3D_CONFIG", "TB_FOREIGN_DETOURS", "TB_FOREIGN_SLOTS",
                              "TB_FOREIGN_AUDIO", "TB_FOREIGN_DROP"})
            SetEnvironmentVariableA(v, nullptr);
    }
    // foreign.asi patches every call site and the control slot; with prologues, also every
    // prologue the core detours and the audio code's camera reads.
    void patch_everything(bool prologues) {
        SetEnvironmentVariableA("TB_FOREIGN_SITES", "all");
        SetEnvironmentVariableA("TB_FOREIGN_SLOTS", "all");
        if (prologues) {
            SetEnvironmentVariableA("TB_FOREIGN_DETOURS", "all");
            SetEnvironmentVariableA("TB_FOREIGN_AUDIO", "1");
        }
    }
    Range module(const std::string& name) {
        const std::string range = ok_answer(game, "module " + name);
        return {static_cast<uint32_t>(std::stoul(range.substr(0, 8), nullptr, 16)),
                static_cast<uint32_t>(std::stoul(range.substr(9, 8), nullptr, 16))};
    }
    std::vector<std::string> snapshot(const std::vector<Point>& points) {
        std::vector<std::string> out;
        for (const Point& p : points)
            out.push_back(peek_hex(game, p.address, p.size));
        return out;
    }
    // foreign.asi's counters: its call-site hooks (in the order of the interface's table), its
    // detours (in kPrologues' order) and its control-slot hook.
    struct Hits {
        std::vector<uint32_t> calls, detours;
        uint32_t slot = 0;
    };
    Hits hits() {
        Hits h;
        const uint32_t calls = symbol(game, "foreign.asi", "foreign_hits");
        const uint32_t detours = symbol(game, "foreign.asi", "foreign_detour_hits");
        const uint32_t slots = symbol(game, "foreign.asi", "foreign_slot_hits");
        EXPECT_TRUE(calls && detours && slots);
        for (size_t i = 0; i < call_sites().size(); ++i)
            h.calls.push_back(peek32(game, calls + 4 * static_cast<uint32_t>(i)));
        for (size_t i = 0; i < std::size(kPrologues); ++i)
            h.detours.push_back(peek32(game, detours + 4 * static_cast<uint32_t>(i)));
        h.slot = peek32(game, slots);
        return h;
    }
    // Every hook of foreign.asi that the game's loop passes each frame counted on since before;
    // the radio's and the menu loop's are passed only now and then.
    void expect_counting_on(const Hits& before, const Hits& after, bool detoured,
                            const char* when) {
        const std::vector<sa::Entry> sites = call_sites();
        for (size_t i = 0; i < sites.size(); ++i) {
            const uint32_t a = sites[i].address;
            if (a == sa::kRadioOnCall || a == sa::kRadioOffCall || a == sa::kMenuLoopPadsCall ||
                a == sa::kFrontendEndUpdateCall)
                continue;
            EXPECT_GT(after.calls[i], before.calls[i]) << sites[i].name << " " << when;
        }
        for (size_t i = 1; detoured && i < 4; ++i) // the find-player functions, every pass
            EXPECT_GT(after.detours[i], before.detours[i]) << kPrologues[i].name << " " << when;
        EXPECT_GT(after.slot, before.slot) << "control slot " << when;
    }
    // Whether the last pass drew the video feed's passes (its signal at 720 x 240 for NTSC).
    bool video_drawn() {
        return ok_answer(game, "draw_calls").find("rt=720x240") != std::string::npos;
    }
    // The library loaded (and the shaders compiled when there is a compiler), the listener
    // asked for, wind, a helicopter and a fire near the flight, the drone launched.
    void fly_with_everything() {
        world("ground 9");
        world("cj 0 0 10 0");
        world("weather 0 1 0.5");
        frames("game", 2);
        press(VK_F8);
        if (have_vkd3dsh()) {
            ASSERT_TRUE(wait_for("video: shaders compiled in "));
        }
        ryx("tb_ryx_audio", "listener on");
        ok_answer(game, "heli 20 40 9");
        ok_answer(game, "fire 0 60 9");
        fly();
        world("pace 16");
        frames("game", 20);
        // Beyond the start distance: CJ stands in (or says why he cannot); a bullet, an
        // explosion and a device reset while the drone flies there.
        world("ryx_place 0 40 15");
        frames("game", 10);
        ok_answer(game, "shoot bullet cj 0 30 15 0 50 15");
        ok_answer(game, "explosion 10 40 12 0");
        frames("game", 20);
        world("pace 0");
        drawn_video = video_drawn();
        ASSERT_EQ(command(game, "reset"), "ok");
        frames("game", 10);
    }
    bool drawn_video = false;
    // An unload of the core with no core after it.
    void unload_core(int unloads = 1) {
        ASSERT_TRUE(write_file(dir + "\\Tarnfly.core.dll", "broken"));
        set_write_time(dir + "\\Tarnfly.core.dll", 500);
        frames("game", 31);
        ASSERT_EQ(count("core unloaded"), unloads);
    }
    // After the core's unload: foreign.asi's bytes at points as it left them (left), its hooks
    // still counting and the game's functions still running behind them.
    void expect_as_left(const std::vector<Point>& points, const std::vector<std::string>& left,
                        bool detoured) {
        const std::vector<std::string> after = snapshot(points);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(after[i], left[i]) << points[i].name << ": as foreign.asi left it";
        const Hits unloaded = hits();
        frames("game", 5);
        expect_counting_on(unloaded, hits(), detoured, "after the core's unload");
        EXPECT_EQ(trace(), kGameFrame)
            << "the game's functions still run behind foreign.asi's hooks";
    }
};

TEST_F(ForeignTest, EverythingPatchedFirstChainsOrIsSkippedAndBothKeepWorking) {
    patch_everything(true);
    launch();
    const Range foreign = module("foreign.asi");
    ASSERT_NE(foreign.base, 0u);
    const std::vector<Point> points = patch_points();
    const std::vector<std::string> left = snapshot(points); // as foreign.asi left them
    for (const sa::Entry& e : call_sites()) {
        if (!is_loader_site(e.address)) {
            ASSERT_TRUE(foreign.holds(call_target(game, e.address))) << e.name;
        }
    }
    for (const Point& p : kPrologues)
        ASSERT_EQ(peek_hex(game, p.address, 1), "E9") << p.name;
    const std::string control = format("%08X", peek32(game, sa::kPlayerControlSlot));
    ASSERT_TRUE(foreign.holds(peek32(game, sa::kPlayerControlSlot)));

    frames("game", 2); // the core installs its patches
    const auto m = messages();
    const std::string in_foreign =
        std::regex_replace(dir, std::regex("\\\\"), "\\\\") + "\\\\foreign\\.asi \\(vanilla ";
    for (const sa::Entry& e : call_sites()) {
        int chained = 0;
        const std::regex line(
            format("patch: call at %08X already goes to [0-9A-F]{8} in ", e.address) + in_foreign +
            format("%08X\\); chaining", e.target));
        for (const std::string& s : m)
            chained += std::regex_match(s, line);
        EXPECT_EQ(chained, 1) << e.name;
    }
    for (const Point& p : kPrologues)
        EXPECT_EQ(count_messages(m, format("patch: unexpected code at %08X (another mod?); "
                                           "detour skipped",
                                           p.address)),
                  1)
            << p.name;
    EXPECT_EQ(count_messages(m, "hooks: camera 1, scene 1, frame 1/1, hud 1 1 1 1 1 1, kept 1, "
                                "mouse 1, pads 1, hide peds 1, cover los 1, device reset 0"),
              1);
    EXPECT_EQ(count_messages(m, "standin: hooks coors 0 centre 0/0 damage 0 control " + control +
                                    " radio 1/1"),
              1);
    EXPECT_EQ(count_messages(m, "pilot: hooks render list 1, effects 1, peds after prerender 1"),
              1);
    EXPECT_EQ(count_messages(m, "damage: bullet hook 0"), 1);

    const Hits start = hits();
    fly_with_everything();
    EXPECT_EQ(count("ear: 0 of 85 audio camera reads as expected; the game's sounds stay at the "
                    "camera"),
              1);
    EXPECT_EQ(count("ear: the game's sounds heard from"), 0);
    EXPECT_EQ(count("audio: started"), 1);
    EXPECT_EQ(count("wind: weather "), 1);
    EXPECT_EQ(count("wind: blast of explosion type 0"), 1);
    EXPECT_EQ(count("standin: CJ's body cannot be protected at the drone (damage 0, control 1); "
                    "the game still finds the player at CJ (find-player hooks off), he stays"),
              1);
    EXPECT_NEAR(state_vec("centre").y, 0.0f, 0.01f) << "the streaming stays at CJ";
    EXPECT_EQ(count("damage: bullet from"), 0) << "no bullet hook";
    // The prologues and the audio code's reads are foreign.asi's still; the call sites and the
    // control slot chain through the core.
    const std::vector<std::string> flying_bytes = snapshot(points);
    for (size_t i = 0; i < points.size(); ++i) {
        const bool chained = (i < call_sites().size() && !is_loader_site(points[i].address)) ||
                             points[i].address == sa::kPlayerControlSlot;
        EXPECT_EQ(flying_bytes[i] == left[i], !chained) << points[i].name;
    }
    EXPECT_EQ(count("render: no device reset hook: no video feed, and the picture's targets are "
                    "made anew every frame"),
              1);
    EXPECT_FALSE(video_drawn()) << "no video feed without the reset hook";
    const Hits flying = hits();
    expect_counting_on(start, flying, true, "during the flight");
    EXPECT_GT(flying.detours[0], start.detours[0]) << "the device reset's release";
    EXPECT_GT(flying.detours[5], start.detours[5]) << "the bullet";
    const std::string audio = ok_answer(game, "audio_sites");
    EXPECT_EQ(audio.find("mixed"), std::string::npos) << audio;
    EXPECT_NE(audio.find("g3 3 ptr " +
                         format("0x%08X", symbol(game, "foreign.asi", "foreign_listener")) +
                         " at 111.000 222.000 33.000"),
              std::string::npos)
        << audio;

    // Reloads during the flight: each core finds foreign.asi's bytes again and chains anew.
    for (int i = 1; i <= 3; ++i) {
        set_write_time(dir + "\\Tarnfly.core.dll", i);
        frames("game", 31);
    }
    ASSERT_EQ(count("core unloaded"), 3);
    EXPECT_EQ(count("hooks: "), 4);
    EXPECT_EQ(count("patch: call at "), 2 + 4 * static_cast<int>(call_sites().size() - 2));
    EXPECT_EQ(count("patch: unexpected code at "), 4 * static_cast<int>(std::size(kPrologues)));
    unload_core(4);
    expect_as_left(points, left, true);
}

TEST_F(ForeignTest, ChainedCallSitesAndControlSlotKeepEveryFeatureOn) {
    patch_everything(false);
    launch();
    const Range foreign = module("foreign.asi");
    const std::vector<Point> points = patch_points();
    const std::vector<std::string> left = snapshot(points);
    const std::string control = format("%08X", peek32(game, sa::kPlayerControlSlot));
    ASSERT_TRUE(foreign.holds(peek32(game, sa::kPlayerControlSlot)));

    frames("game", 2);
    const auto m = messages();
    EXPECT_EQ(count_messages(m, "patch: call at "), static_cast<int>(call_sites().size()));
    EXPECT_EQ(count_messages(m, "patch: unexpected code"), 0);
    EXPECT_EQ(count_messages(m, kAllOn), 1);
    EXPECT_EQ(count_messages(m, "standin: hooks coors 1 centre 1/1 damage 1 control " + control +
                                    " radio 1/1"),
              1);
    EXPECT_EQ(count_messages(m, "damage: bullet hook 1"), 1);

    const Hits start = hits();
    fly_with_everything();
    EXPECT_EQ(drawn_video, have_vkd3dsh()) << "the video feed";
    EXPECT_EQ(count("render: no device reset hook"), 0);
    EXPECT_EQ(count("ear: 85 of 85 audio camera reads as expected"), 1);
    EXPECT_EQ(count("ear: the game's sounds heard from the pilot at "), 1);
    EXPECT_EQ(count("audio: started"), 1);
    EXPECT_EQ(count("standin: CJ stands in for the drone"), 1);
    EXPECT_EQ(count("pilot: CJ in the pilot's pose"), 1);
    EXPECT_EQ(count("wind: blast of explosion type 0"), 1);
    EXPECT_GE(count("damage: bullet from"), 1);
    const Hits flying = hits();
    expect_counting_on(start, flying, false, "during the flight");
    EXPECT_EQ(bad_calls(), "0") << "the game's functions got what the game gave both hooks";

    press(VK_F7);
    frames("game", 2);
    EXPECT_EQ(count("standin: over"), 1);
    const Hits stopped = hits();
    frames("game", 3);
    expect_counting_on(stopped, hits(), false, "after the stop");
    unload_core();
    expect_as_left(points, left, false);
}

// Hooks that drop what the game passed (foreign.asi's, told to) are caught at every call site and
// slot whose function takes something, by what the stand-in's functions find in its place;
// those of the functions without arguments change nothing.
TEST_F(ForeignTest, HooksThatDropTheGamesArgumentsAreCaughtWhereverThereAreAny) {
    DeleteFileA((dir + "\\Tarnfly.asi").c_str());
    patch_everything(false);
    SetEnvironmentVariableA("TB_FOREIGN_DROP", "1");
    launch();
    world("ground 9");
    world("car 0 0 10 0");
    frames("game", 2);
    world("cj getout");
    frames("game", 2);
    frames("menu", 1);
    const std::string bad = bad_calls();
    EXPECT_EQ(bad.substr(0, bad.find(';')).substr(bad.find(' ') + 1),
              "control,end_update,fov,hide_peds,los,messages,mouse,radio,radio_off,radio_on")
        << bad;
    frames("game", 1);
    const std::string frame = trace();
    for (const char* call : {"process", "pads", "render_list", "scene", "effects", "pickup", "hud",
                             "garage", "hud_after_fade"})
        EXPECT_NE(("," + frame + ",").find(format(",%s,", call)), std::string::npos)
            << call << " in " << frame;
}

} // namespace
