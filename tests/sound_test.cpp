// The drone's sound as the sound card receives it (the game folder's capture device), and the
// game's own sounds heard from the pilot: the audio code's camera reads turned to the
// listener while the library asks for it, and back.

#include "game_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <sstream>

using namespace harness;

namespace {

// The word after name in a text of "name value" pairs.
std::string word_after(const std::string& text, const std::string& name, int words = 1) {
    return words_after(text, name, words).value_or("");
}

// The left and right channels of interleaved samples.
struct Channels {
    std::vector<int16_t> left, right;
};
Channels split(const std::vector<int16_t>& s) {
    Channels c;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        c.left.push_back(s[i]);
        c.right.push_back(s[i + 1]);
    }
    return c;
}

// The frequency of a tone from its upward zero crossings, over frames [from, to).
double frequency(const std::vector<int16_t>& mono, size_t from, size_t to) {
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i < mono.size(); ++i)
        if (mono[i - 1] < 0 && mono[i] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    return crossings > 1 ? (crossings - 1) * 44100.0 / static_cast<double>(last - first) : 0.0;
}

class SoundTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_library("plain");
    }
    std::string audio(const std::string& args = "") { return ryx("tb_ryx_audio", args); }
    // CJ on foot, the library loaded (library_setup then runs in it), the drone launched and
    // its frames published.
    void load_and_fly(const std::vector<std::string>& library_setup = {}) {
        start_on_foot();
        press(VK_F8);
        for (const std::string& s : library_setup)
            audio(s);
        fly();
    }
    // The 85 operands of the audio code's camera reads.
    std::vector<uint32_t> operands() {
        std::vector<uint32_t> out;
        auto add = [&](const auto& sites) {
            for (const sa::AudioSite& s : sites)
                out.push_back(peek32(game, s.operand));
        };
        add(sa::kAudioMatrixPointerSites);
        add(sa::kAudioPlacementSites);
        add(sa::kAudioCameraMatrixSites);
        add(sa::kAudioCameraSites);
        return out;
    }
    // What the game's own values are at every operand.
    static std::vector<uint32_t> game_values() {
        std::vector<uint32_t> out;
        out.insert(out.end(), std::size(sa::kAudioMatrixPointerSites),
                   sa::kCameraMatrixPointerField);
        out.insert(out.end(), std::size(sa::kAudioPlacementSites), sa::kCameraPlacementPos);
        out.insert(out.end(), std::size(sa::kAudioCameraMatrixSites), sa::kCameraMatrixRight);
        out.insert(out.end(), std::size(sa::kAudioCameraSites), sa::kCamera);
        return out;
    }
    // Group g of the audio code's reads in the last pass: "N ptr 0x... at X Y Z".
    std::string group(int g) {
        const std::string all = ok_answer(game, "audio_sites");
        const std::string tag = format("g%d ", g);
        const size_t at = all.find(tag);
        if (at == std::string::npos)
            return "";
        const size_t end = all.find(';', at);
        return all.substr(at + tag.size(), end == std::string::npos ? end : end - at - tag.size());
    }
};

TEST_F(SoundTest, FlyingPlaysTheHumWhosePitchFollowsTheThrottle) {
    load_and_fly();
    play_for(600);
    const float idle = std::stof(word_after(audio(), "pitch"));
    key('W', true);
    play_for(600);
    const float climbing = std::stof(word_after(audio(), "pitch"));
    press(VK_F7);
    key('W', false);
    ASSERT_GT(climbing, idle * 1.2f) << "the throttle raises the motors' pitch";
    EXPECT_EQ(count("audio: started"), 1);
    EXPECT_EQ(count("audio: stopped"), 1);
    const std::string state = audio();
    EXPECT_EQ(word_after(state, "threads"), "1") << state;
    EXPECT_EQ(word_after(state, "main"), "0") << "read on a thread of its own: " << state;
    EXPECT_EQ(word_after(state, "configure"), "1");
    EXPECT_EQ(word_after(state, "rate"), "44100");
    EXPECT_EQ(word_after(state, "channels"), "2");
    EXPECT_EQ(word_after(state, "frames"), "512");

    stop(game);
    // Without the silence Wine's driver puts where its queue ran low (a full-scale hum has no
    // silent frame of its own but the rare one at a zero crossing).
    const Channels c = split(without_silent_frames(captured_sound(dir)));
    ASSERT_GT(c.left.size(), 44100u / 2) << "over half a second of sound";
    EXPECT_EQ(c.left, c.right) << "no static: both channels alike";
    const int peak = *std::max_element(c.left.begin(), c.left.end());
    EXPECT_NEAR(peak, 0.2 * 32767, 0.02 * 32767) << "the library's level";
    // The first and the last tenth of a second: the idle and the climbing pitch.
    const size_t begin = 0;
    const size_t n = c.left.size();
    EXPECT_NEAR(frequency(c.left, begin, begin + 4410), idle, idle * 0.03);
    EXPECT_NEAR(frequency(c.left, n - 4410, n), climbing, climbing * 0.03);
}

TEST_F(SoundTest, SamplesAreClippedAndNonNumbersSilenced) {
    load_and_fly({"pattern values 1.5 -1.5 nan inf 1.0 -1.0 0.99999 -inf"});
    play_for(200);
    press(VK_F7);
    stop(game);
    const std::vector<int16_t> s = captured_sound(dir);
    const int16_t period[8] = {32767, -32767, 0, 0, 32767, -32767, 32766, 0};
    // The pattern runs on over the samples; find where it starts and follow it for a block.
    size_t at = 0;
    while (at + 8 <= s.size() && !std::equal(period, period + 8, s.begin() + at))
        ++at;
    ASSERT_LT(at + 2048, s.size()) << "no pattern in the capture";
    for (size_t i = 0; i < 2048; ++i)
        ASSERT_EQ(s[at + i], period[i % 8]) << "sample " << i;
    EXPECT_EQ(std::count(s.begin(), s.end(), int16_t{-32768}), 0) << "never below -32767";
}

TEST_F(SoundTest, AShortBlockIsNotPaddedWithTheLastOne) {
    // Full blocks of 0.5 first, then blocks of which the library fills the first 100 floats
    // with 0.25: the rest must be silence, not the 0.5 left from before.
    load_and_fly({"pattern values 0.5"});
    play_for(200);
    audio("pattern values 0.25");
    audio("short 100");
    play_for(300);
    press(VK_F7);
    stop(game);
    const std::vector<int16_t> s = captured_sound(dir);
    const auto quarter = std::find(s.begin(), s.end(), int16_t{8191});
    ASSERT_NE(quarter, s.end()) << "no short blocks";
    EXPECT_EQ(std::count(quarter, s.end(), int16_t{16383}), 0) << "stale samples replayed";
    // Once the short reads began, each block is 100 samples of 0.25, then silence (full blocks
    // of 0.25 may come first, read between the two settings).
    size_t runs = 0;
    for (auto it = quarter; it != s.end();) {
        const auto end = std::find_if(it, s.end(), [](int16_t v) { return v != 8191; });
        if (runs > 0 || end - it == 100) {
            EXPECT_EQ(end - it, 100) << "a run of 0.25 after " << runs << " short blocks";
        }
        runs += end - it == 100;
        it = std::find(end, s.end(), int16_t{8191});
    }
    EXPECT_GT(runs, 5u);
}

TEST_F(SoundTest, NothingIsReadAfterTheStopAndEachFlightHasOneWorker) {
    load_and_fly();
    play_for(300);
    const std::string first = audio();
    const std::string worker = word_after(first, "tid");
    ASSERT_FALSE(worker.empty()) << first;
    EXPECT_EQ(ok_answer(game, "thread " + worker), "running");
    press(VK_F7);
    const std::string reads = word_after(audio(), "reads");
    world("sleep 300");
    frames("game", 2);
    EXPECT_EQ(word_after(audio(), "reads"), reads) << "no read after the stop";
    EXPECT_NE(ok_answer(game, "thread " + worker), "running") << "the worker is gone";

    // A second flight: one new worker, then gone again.
    press(VK_F7);
    play_for(200);
    const std::string second = audio();
    EXPECT_EQ(word_after(second, "threads"), "2") << second;
    EXPECT_NE(word_after(second, "tid"), worker);
    press(VK_F7);
    EXPECT_EQ(count("audio: started"), 2);
    EXPECT_EQ(count("audio: stopped"), 2);
    stop(game);
    EXPECT_EQ(captured_streams(dir).size(), 2u) << "one stream a flight";
}

TEST_F(SoundTest, WithoutASoundDeviceTheFlightGoesOnSilently) {
    set_sound_device(dir, false);
    load_and_fly();
    play_for(200);
    press(VK_F7);
    EXPECT_EQ(count("audio: waveOutOpen failed (2)"), 1);
    EXPECT_EQ(count("audio: stopped"), 1);
    EXPECT_EQ(count("drone stopped"), 1);
    EXPECT_EQ(word_after(audio(), "reads"), "0");
}

// --- The game's listener --------------------------------------------------------------------

TEST_F(SoundTest, TheGamesSoundsAreHeardFromThePilotWhileTheLibraryAsks) {
    load_and_fly();
    frames("game", 2);
    EXPECT_EQ(operands(), game_values());
    EXPECT_EQ(group(1).substr(0, 17), "39 ptr 0x00B6F02C");
    audio("listener on");
    play_for(100);
    const std::string los = word_after(audio(), "los", 3);
    ASSERT_EQ(count("ear: 85 of 85 audio camera reads as expected"), 1);
    EXPECT_EQ(count("ear: the game's sounds heard from the pilot at "), 1);
    // Every group of the game's code now reads the listener at the pilot.
    const std::vector<uint32_t> on = operands();
    const std::vector<uint32_t> vanilla = game_values();
    for (size_t i = 0; i < on.size(); ++i)
        EXPECT_NE(on[i], vanilla[i]) << "site " << i;
    for (int g = 0; g < 4; ++g) {
        const std::string read = group(g);
        EXPECT_EQ(read.find("mixed"), std::string::npos) << read;
        std::istringstream in(read.substr(read.find(" at ") + 4));
        float x = 0, y = 0, z = 0;
        ASSERT_TRUE(in >> x >> y >> z) << read;
        std::istringstream want(los);
        float lx = 0, ly = 0, lz = 0;
        ASSERT_TRUE(want >> lx >> ly >> lz) << los;
        EXPECT_NEAR(x, lx, 0.01f) << "group " << g << ": " << read;
        EXPECT_NEAR(y, ly, 0.01f) << "group " << g;
        EXPECT_NEAR(z, lz, 0.01f) << "group " << g;
    }
    EXPECT_NE(group(3).find("ptr 0x"), std::string::npos);
    EXPECT_EQ(group(3).find("ptr 0x00B6F028"), std::string::npos) << "the module's listener";

    // Not asked any more: back at the camera; asked again: at the pilot, with no new check.
    audio("listener off");
    frames("game", 2);
    EXPECT_EQ(count("ear: the game's sounds heard from the camera again"), 1);
    EXPECT_EQ(operands(), vanilla);
    EXPECT_EQ(group(2).substr(0, 16), "9 ptr 0x00B6F99C");
    audio("listener on");
    frames("game", 2);
    EXPECT_EQ(count("ear: the game's sounds heard from the pilot at "), 2);
    EXPECT_EQ(count("ear: 85 of 85"), 1) << "checked once";
    // The pilot view and the stop put the camera back.
    press('F');
    frames("game", 2);
    EXPECT_EQ(count("ear: the game's sounds heard from the camera again"), 2);
    EXPECT_EQ(operands(), vanilla);
    press(VK_F7); // back to the drone's view: at the pilot again
    frames("game", 2);
    EXPECT_EQ(count("ear: the game's sounds heard from the pilot at "), 3);
    press(VK_F7);
    frames("game", 2);
    ASSERT_EQ(count("drone stopped"), 1);
    EXPECT_EQ(count("ear: the game's sounds heard from the camera again"), 3);
    EXPECT_EQ(operands(), vanilla);
}

TEST_F(SoundTest, OneAlteredReadLeavesThemAllAsTheyAre) {
    const struct {
        const char* poke;
        uint32_t site;
    } cases[] = {
        {"--poke 4D705C=00F0B600", 0x4D705C}, // group 0's first operand elsewhere
        {"--poke 506229=BA", 0x506229},       // group 3's last: mov edx, not mov ecx
    };
    for (const auto& c : cases) {
        stop(game);
        launch(c.poke);
        world("ground 9");
        world("cj 0 0 10 0");
        frames("game", 2);
        const std::vector<uint32_t> before = operands();
        press(VK_F8);
        audio("listener on");
        press(VK_F7);
        play_for(100);
        EXPECT_EQ(count("ear: 84 of 85 audio camera reads as expected; the game's sounds stay at "
                        "the camera"),
                  1)
            << c.poke;
        EXPECT_EQ(count("ear: the game's sounds heard from"), 0);
        EXPECT_EQ(operands(), before) << "nothing written";
        press(VK_F7);
        EXPECT_EQ(peek_hex(game, c.site, 1),
                  std::string(c.poke).substr(std::string(c.poke).find('=') + 1, 2));
    }
}

// The warhead flavour's lost signal: static in both channels, each its own, only while the
// ending shows it.
class WarheadSoundTest : public SoundTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        install_other_flavour_core();
        install_library("warhead");
    }
};

TEST_F(WarheadSoundTest, TheLostSignalAddsStaticToEachChannelAndTheEndingTakesItAway) {
    start_on_foot();
    press(VK_F8);
    audio("pattern silence");
    fly();
    climb_to(11.0f);
    ASSERT_TRUE(wait_for("libryx info: warhead: armed")) << "a second after the launch";
    ASSERT_EQ(count("libryx info: warhead: armed"), 1);
    press('X');
    world("pace 16");
    frames("game", 170); // the 3 s ending in game time, and the respawn
    frames("game", 30);
    world("pace 0");
    ASSERT_EQ(count("kamikaze: ending over, respawn"), 1);
    press(VK_F7);
    stop(game);
    const Channels c = split(captured_sound(dir));
    const auto loud = [](int16_t v) { return v != 0; };
    const auto first = std::find_if(c.left.begin(), c.left.end(), loud);
    ASSERT_NE(first, c.left.end()) << "no static";
    const size_t from = static_cast<size_t>(first - c.left.begin());
    size_t to = c.left.size();
    while (to > from && c.left[to - 1] == 0 && c.right[to - 1] == 0)
        --to;
    ASSERT_GT(to - from, 44100u) << "static over the ending's seconds";
    size_t apart = 0;
    for (size_t i = from; i < to; ++i) {
        ASSERT_LE(std::abs(c.left[i]), 1966) << i;
        ASSERT_LE(std::abs(c.right[i]), 1966) << i;
        apart += c.left[i] != c.right[i];
    }
    EXPECT_GT(apart, (to - from) * 9 / 10) << "each channel draws its own noise";
    EXPECT_GT(c.left.size() - to, 44100u / 5) << "silence again after the ending, alike on both";
}

// A worker stuck in the library when the core unloads is not waited for beyond its time: the
// game runs on, the log says so, and the old core stays in memory while the worker runs in it,
// so the next core is loaded once the worker has ended and the core file is touched again.
TEST_F(SoundTest, AWorkerStuckInTheLibraryAtTheUnloadHoldsTheOldCoreUntilItEnds) {
    load_and_fly();
    ASSERT_TRUE(wait_until([&] { return word_after(audio(), "reads") != "0"; }));
    const std::string worker = word_after(audio(), "tid");
    audio("stall on");
    ASSERT_TRUE(wait_until([&] { return word_after(audio(), "stalled") == "1"; }));
    set_write_time(dir + "\\Tarnfly.core.dll", 7); // a rebuilt core
    ASSERT_TRUE(wait_for("core unloaded"));
    auto m = messages();
    const auto late = std::find(m.begin(), m.end(), "audio: the worker did not end in 2000 ms");
    const auto stopped = std::find(m.begin(), m.end(), "audio: stopped");
    const auto unloaded = std::find(m.begin(), m.end(), "core unloaded");
    ASSERT_NE(late, m.end());
    EXPECT_LT(late, stopped);
    EXPECT_LT(stopped, unloaded);
    EXPECT_EQ(count_messages(m, "drone stopped"), 1);
    EXPECT_EQ(count_messages(m, "loader: cannot copy the core "), 1)
        << "the old core's copy is still in use by the worker";
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 1);
    EXPECT_EQ(ok_answer(game, "thread " + worker), "running");
    frames("game", 5);
    EXPECT_EQ(trace(), kGameFrame) << "the game runs on, without the core's hooks";

    audio("stall off");
    ASSERT_TRUE(wait_until([&] { return ok_answer(game, "thread " + worker) != "running"; }));
    EXPECT_EQ(word_after(audio(), "stalled"), "0");
    set_write_time(dir + "\\Tarnfly.core.dll", 8);
    ASSERT_TRUE(wait_until([&] { return count("loader: core loaded") == 2; }));
    press(VK_F8);
    press(VK_F7);
    ASSERT_TRUE(wait_until([&] { return count("audio: started") == 2; }));
    press(VK_F7);
    EXPECT_EQ(count("audio: stopped"), 2);
    EXPECT_EQ(count("audio: the worker did not end in 2000 ms"), 1);
}

TEST_F(SoundTest, AReloadDuringPlaybackStopsTheSoundAndPutsTheReadsBack) {
    load_and_fly({"listener on"});
    play_for(200);
    ASSERT_EQ(count("ear: the game's sounds heard from the pilot at "), 1);
    const std::string worker = word_after(audio(), "tid");
    set_write_time(dir + "\\Tarnfly.core.dll", 7); // a rebuilt core
    frames("game", 31);
    const auto m = messages();
    ASSERT_EQ(count_messages(m, "core unloaded"), 1);
    const auto stopped = std::find(m.begin(), m.end(), "audio: stopped");
    const auto unloaded = std::find(m.begin(), m.end(), "core unloaded");
    EXPECT_LT(stopped, unloaded) << "the sound stops before the code goes";
    EXPECT_EQ(count_messages(m, "ear: the game's sounds heard from the camera again"), 1);
    EXPECT_EQ(operands(), game_values());
    EXPECT_NE(ok_answer(game, "thread " + worker), "running");
    EXPECT_EQ(count_messages(m, "loader: core loaded"), 2) << "the new core took the old's place";
    // The new core flies and plays again.
    press(VK_F8);
    press(VK_F7);
    play_for(200);
    EXPECT_EQ(count("audio: started"), 2);
    EXPECT_EQ(count("ear: the game's sounds heard from the pilot at "), 2);
    press(VK_F7);
    EXPECT_EQ(count("audio: stopped"), 2);
}

} // namespace
