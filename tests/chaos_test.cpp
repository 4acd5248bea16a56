// The mod with the chaos flavour of the stand-in library, whose every answer may be hostile
// (testbed/libryx/chaos.cpp): a flight in first person, the chase view, the pilot view and
// standing in, with the video feed when the build has its compiler. The game keeps answering,
// nothing the library says reaches the game as a value that is not a number, the state the mod
// must put back is back after the flight, and the log grows by a bounded number of lines.
//
// The soak (scripts/soak/chaos.sh) runs the same flight for longer: TARNFLY_CHAOS_FRAMES sets
// the frames and TARNFLY_CHAOS_SEED the seed (1), and the figures are printed as lines
// beginning "soak chaos:".

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

using namespace harness;

namespace {

constexpr int kFrames = 1600;            // the regular test's flight; the soak sets its own
constexpr int kBatch = 20;               // frames between checks
constexpr DWORD kAnswerWithinMs = 60000; // a game that does not answer by then hangs
// Lines the log may grow by: a fixed allowance for the lines each kind of event writes a
// limited number of times, a small rate per frame, and one per second of the flight for the
// lines that go by the clock by design (the once-a-second state line, the wind every ten
// seconds, each recurring kind's burst a minute). A loaded machine runs fewer frames a second.
constexpr size_t kFixedLines = 600;
constexpr double kLinesPerFrame = 0.1;
constexpr double kLinesPerSecond = 1.5;

int frames_wanted() {
    char text[32] = {};
    if (GetEnvironmentVariableA("TARNFLY_CHAOS_FRAMES", text, sizeof text)) {
        const int n = std::atoi(text);
        if (n > 0)
            return n;
    }
    return kFrames;
}

// Whether a text holds a value that is not a number as the stand-in prints one.
bool has_non_number(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos;
}

class ChaosTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("chaos");
        char seed[16] = "1";
        GetEnvironmentVariableA("TARNFLY_CHAOS_SEED", seed, sizeof seed);
        SetEnvironmentVariableA("TB_RYX_CHAOS_SEED", seed);
        video_feed = have_vkd3dsh();
        if (video_feed) {
            install_compiler(dir);
            SetEnvironmentVariableA("WINE_D3D_CONFIG", "MaxVersionGL=0x30001");
        }
    }
    void TearDown() override {
        if (hung && game.process)
            TerminateProcess(game.process, 99);
        GameTest::TearDown();
        SetEnvironmentVariableA("WINE_D3D_CONFIG", nullptr);
        SetEnvironmentVariableA("TB_RYX_CHAOS_SEED", nullptr);
    }

    // A command whose answer must come within kAnswerWithinMs; "" (and hung) when it does not.
    std::string ask(const std::string& line) {
        if (hung)
            return "";
        const std::string text = line + "\n";
        DWORD written = 0;
        if (!WriteFile(game.to_game, text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr))
            return "";
        const DWORD start = GetTickCount();
        std::string answer;
        for (;;) {
            DWORD available = 0;
            if (!PeekNamedPipe(game.from_game, nullptr, 0, nullptr, &available, nullptr))
                return "";
            if (available == 0) {
                if (GetTickCount() - start > kAnswerWithinMs) {
                    hung = true;
                    return "";
                }
                Sleep(GetTickCount() - start < 5 ? 0 : 1); // answers come within a few ms
                continue;
            }
            char c = 0;
            DWORD got = 0;
            if (!ReadFile(game.from_game, &c, 1, &got, nullptr) || got != 1)
                return "";
            if (c == '\n')
                return answer;
            if (c != '\r')
                answer += c;
        }
    }
    // Frames of the game loop; false when the game did not answer.
    bool run(int n) {
        const bool ok = ask(format("game %d", n)) == "ok";
        if (ok)
            frames_run += n;
        return ok;
    }
    // A key pressed and released, with a game pass each.
    bool tap(int vk) {
        return ask(format("key %d down", vk)) == "ok" && run(1) &&
               ask(format("key %d up", vk)) == "ok" && run(1);
    }
    int library_view() {
        const std::string at = ask("sym libryx.dll tb_ryx_view");
        std::istringstream in(at);
        std::string ok;
        unsigned long address = 0;
        in >> ok >> std::hex >> address;
        std::istringstream peek(ask(format("peek %08lX 4", address)));
        std::string hex;
        peek >> ok >> hex;
        return hex.size() == 8 ? static_cast<int>(std::stoul(hex.substr(0, 2), nullptr, 16)) : -1;
    }
    std::string chaos_figures() { return ask("ryx_do tb_ryx_chaos"); }
    // The flight, launched again whenever the library's answers ended it (its action poll
    // answering 1 moves CJ to the drone and ends the flight).
    bool flying() {
        const auto m = messages();
        return count_messages(m, "drone launched at ") > count_messages(m, "drone stopped");
    }
    bool keep_flying() { return flying() || tap(VK_F7); }
    // Frames in batches, each followed by the checks: the game answers, and nothing it was
    // given is not a number.
    void fly_for(
        int n, const std::function<bool()>& each = [] { return true; }) {
        for (int done = 0; done < n && !hung; done += kBatch) {
            // Frame by frame, where the game's sounds were heard from (a place that is no
            // number lasts only until the next frame's listener).
            for (int i = 0; i < std::min(kBatch, n - done); ++i) {
                ASSERT_TRUE(run(1)) << "the game stopped answering";
                const std::string heard = ask("audio_sites");
                if (has_non_number(heard) && bad_states++ == 0)
                    first_bad_state = format("after %d frames: sounds heard ", frames_run) + heard;
            }
            ASSERT_TRUE(keep_flying());
            ASSERT_TRUE(each());
            std::string state = ask("state");
            for (const std::string& body : bodies)
                state += "; " + body + ": " + ask("body " + body);
            if (!sane(state) && bad_states++ == 0)
                first_bad_state = format("after %d frames: ", frames_run) + state;
        }
    }

    // Whether a state holds only numbers the game can go on with: no NaN or infinity, and
    // neither CJ, the camera, the find-player answers nor an entity's speed beyond any the game
    // knows.
    static bool sane(const std::string& state) {
        if (has_non_number(state))
            return false;
        std::istringstream in(state);
        for (std::string word; in >> word;) {
            const bool vector = word == "cj" || word == "cam" || word == "fwd" || word == "coors" ||
                                word == "centre" || word == "stream" || word == "speed";
            const int n = vector ? 3 : word == "fov" || word == "near" ? 1 : 0;
            for (int i = 0; i < n && in >> word; ++i)
                if (std::fabs(std::strtod(word.c_str(), nullptr)) > 1e6)
                    return false;
        }
        return true;
    }
    // Others near the flight, which the library's impacts may name: "ped H", "vehicle H", ...
    void populate() {
        for (const char* what :
             {"ped 4 4 10", "ped 0 9 10", "vehicle -5 6 10", "object 2 -5 10", "object -3 -2 10"}) {
            std::istringstream in(ask(std::string("spawn ") + what));
            std::string ok, pointer, handle;
            in >> ok >> pointer >> handle;
            ASSERT_EQ(ok, "ok") << what;
            const std::string body =
                std::string(what).substr(0, std::string(what).find(' ')) + " " + handle;
            ASSERT_EQ(ask("body " + body).rfind("ok", 0), 0u) << body;
            bodies.push_back(body);
        }
        // A helicopter's rotor for the wind's sources, the weather's wind blowing.
        ASSERT_EQ(ask("heli 25 25 9").rfind("ok", 0), 0u);
        ASSERT_EQ(ask("weather 0.7071 0.7071 0.6"), "ok");
    }

    std::vector<std::string> bodies;
    // The flight in every view (the test's body; the soak's too).
    void flight();

    // What the flight's checks compare with: taken before it starts.
    struct Before {
        std::string flags;
        size_t lines = 0, bytes = 0;
        DWORD start = 0;
    };
    void take_off(Before& before);
    void fly_every_view(int total, int part);
    void land();
    void check_log(const Before& before);
    void check_put_back(const Before& before);
    void check_exit();

    bool video_feed = false;
    bool hung = false;
    int bad_states = 0; // states seen with a value that is not a number
    std::string first_bad_state;
    int frames_run = 0;
};

// CJ on foot among others, the library's overlay and the video feed's shaders ready, the state
// check on, then F7.
void ChaosTest::take_off(Before& before) {
    start_on_foot();
    before.flags = state_field("flags");
    ASSERT_TRUE(tap(VK_F8)) << "the game stopped answering";
    populate();
    if (video_feed)
        for (int i = 0; i < 600 && count_messages(messages(), "video: shaders ") == 0; ++i) {
            ASSERT_EQ(ask("sleep 100"), "ok");
            ASSERT_TRUE(run(1)) << "the game stopped answering";
        }
    ASSERT_EQ(ask("check_state on"), "ok");
    before.lines = log_messages(dir).size();
    before.start = GetTickCount();
    before.bytes = log_size(dir);
    ASSERT_TRUE(tap(VK_F7));
}

// The flight in first person, the chase view, the pilot view and standing in, a part of the
// frames each; the game given no value that is not a number.
void ChaosTest::fly_every_view(int total, int part) {
    // First person, then the chase view (C until the library is told so: while the library
    // says its overlay wants the keys, C is the library's).
    fly_for(part);
    for (int i = 0; i < 50 && library_view() != 1 && !hung; ++i) {
        ASSERT_TRUE(keep_flying());
        ASSERT_TRUE(tap('C'));
    }
    fly_for(part);
    // The pilot view, then back to the drone.
    for (int i = 0; i < 50 && library_view() != 3 && !hung; ++i) {
        ASSERT_TRUE(keep_flying());
        ASSERT_TRUE(tap('F'));
    }
    fly_for(part);
    for (int i = 0; i < 50 && library_view() == 3 && !hung; ++i)
        ASSERT_TRUE(tap(VK_F7));
    // Standing in: the drone far from CJ, put back there after every batch.
    fly_for(total - 3 * part, [this] { return ask("ryx_place 0 60 30") == "ok"; });
    ASSERT_FALSE(hung) << "the game stopped answering";
    EXPECT_EQ(bad_states, 0) << "the game was given values that are not numbers, first "
                             << first_bad_state;
    const std::string figures = chaos_figures();
    std::printf("soak chaos: chaos %s\n", figures.c_str());
}

// The flight ends; the library answers honestly again.
void ChaosTest::land() {
    ASSERT_EQ(ask("ryx_do tb_ryx_chaos seed 0").rfind("ok", 0), 0u);
    for (int i = 0; i < 5 && flying(); ++i)
        ASSERT_TRUE(tap(VK_F7)); // from the pilot view back to the drone, then the stop
    ASSERT_FALSE(flying());
    ASSERT_TRUE(run(5));
}

// The log grew during the flight, no faster than the frames and the clock allow; the
// messages it holds most often are printed for a failure's message.
void ChaosTest::check_log(const Before& before) {
    const auto m = messages();
    const size_t lines = m.size() - before.lines;
    const size_t bytes = log_size(dir) - before.bytes;
    const double seconds = (GetTickCount() - before.start) / 1000.0;
    std::printf("soak chaos: frames %d in %.0f s, log %zu lines %zu bytes (%.3f lines per frame, "
                "%.2f per second)\n",
                frames_run, seconds, lines, bytes, static_cast<double>(lines) / frames_run,
                static_cast<double>(lines) / seconds);
    EXPECT_GT(m.size(), before.lines);
    EXPECT_LE(static_cast<double>(lines),
              kFixedLines + kLinesPerFrame * frames_run + kLinesPerSecond * seconds)
        << "the log grows faster than the frames and the clock allow";
    std::map<std::string, int> kinds;
    for (size_t i = before.lines; i < m.size(); ++i)
        ++kinds[m[i].substr(0, std::min<size_t>(m[i].size(), 24))];
    std::vector<std::pair<int, std::string>> most;
    for (const auto& [kind, n] : kinds)
        most.emplace_back(n, kind);
    std::sort(most.rbegin(), most.rend());
    for (size_t i = 0; i < most.size() && i < 8; ++i)
        std::printf("soak chaos: %d lines \"%s...\"\n", most[i].first, most[i].second.c_str());
}

// What the mod put in place during the flight is back: the device's state at its check
// points, the camera given back to the game and its HUD, CJ's controls and his place.
void ChaosTest::check_put_back(const Before& before) {
    const std::string check = ask("check_state");
    EXPECT_NE(check.find("changed none"), std::string::npos) << check;
    EXPECT_EQ(trace(), kGameFrame) << "the game's frame runs as it does without the mod";
    const std::string after = ask("state");
    EXPECT_FALSE(has_non_number(after)) << after;
    EXPECT_EQ(state_field("lock"), "0") << "CJ's controls are his again";
    EXPECT_EQ(state_field("flags"), before.flags) << "CJ seen and hit as before";
    EXPECT_EQ(state_field("inworld"), "1");
}

// The game still answers, then ends cleanly without an exception.
void ChaosTest::check_exit() {
    const bool answered = !ask("state").empty();
    std::printf("soak chaos: the game answered at the end: %s\n", answered ? "yes" : "no");
    EXPECT_TRUE(answered);
    const DWORD code = stop(game);
    const std::string errors = read_file(dir + "\\testbed-stderr.txt");
    int exceptions = 0;
    for (size_t at = 0; (at = errors.find("xception", at)) != std::string::npos; ++at)
        ++exceptions;
    std::printf("soak chaos: game exit code %lu, exceptions seen %d\n", code, exceptions);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(exceptions, 0) << errors.substr(0, 2000);
}

void ChaosTest::flight() {
    const int total = frames_wanted();
    const int part = std::max(kBatch, total / 5);
    Before before;
    ASSERT_NO_FATAL_FAILURE(take_off(before));
    ASSERT_NO_FATAL_FAILURE(fly_every_view(total, part));
    ASSERT_NO_FATAL_FAILURE(land());
    check_log(before);
    check_put_back(before);
    check_exit();
}

TEST_F(ChaosTest, AFlightWithAHostileLibraryKeepsTheGameRunningAndTheStateIntact) {
    flight();
}

// The same flight for longer, run by scripts/soak/chaos.sh (TARNFLY_CHAOS_FRAMES frames) in a
// game folder of its own.
TEST_F(ChaosTest, DISABLED_Soak) {
    flight();
}

// A drone the library places far outside the world (a finite position no game ray may reach):
// CJ does not stand in for it there, the game camera stays where it was, and "Move CJ here"
// is refused with the refusal sound instead of sending CJ there.
TEST_F(GameTest, ADronePositionOutsideTheWorldIsNotGivenToTheGame) {
    install_library("plain");
    start_on_foot();
    press(VK_F8);
    fly();
    const V3 cam = state_vec("cam");
    ASSERT_EQ(ok_answer(game, "ryx_do tb_ryx_motion pos 1e9 5 10").rfind("place", 0), 0u);
    frames("game", 10);
    EXPECT_EQ(count_messages(messages(), "standin: CJ stands in for the drone"), 0);
    const V3 centre = state_vec("centre"), now = state_vec("cam");
    EXPECT_NEAR(centre.x, 0.0f, 0.01f) << "the world streams around CJ";
    EXPECT_NEAR(now.x, cam.x, 0.01f) << "the camera stays where it was";
    EXPECT_NEAR(now.y, cam.y, 0.01f);
    const std::string sounds = command(game, "sounds");
    world("call libryx.dll tb_ryx_choose_action 1");
    frames("game", 2);
    EXPECT_EQ(count_messages(messages(), "moved CJ"), 0);
    EXPECT_NEAR(state_vec("cj").x, 0.0f, 0.01f) << "CJ stays home";
    EXPECT_EQ(command(game, "sounds"), sounds + " 4") << "the refusal sound";
    EXPECT_EQ(count_messages(messages(), "drone stopped"), 0) << "the flight goes on";
}

} // namespace
