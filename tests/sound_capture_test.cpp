// The sound capture of the game folders, without the mod: what the stand-in game plays through
// waveOut, in the mod's format, lands in the folder's capture bit for bit, a stream a file,
// with only the silence Wine adds among it; a new start begins with no capture;
// without a device waveOutOpen fails.

#include "harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace harness;

constexpr int kRate = 44100;

// What "tone HZ MS" plays: frame i's left sample is 8192, or -8192 in the odd half periods of
// HZ, its right one the low 16 bits of i.
std::vector<int16_t> tone(int hz, int ms) {
    const int64_t frames = int64_t{kRate} * ms / 1000;
    std::vector<int16_t> samples;
    for (int64_t i = 0; i < frames; ++i) {
        samples.push_back(i * 2 * hz / kRate % 2 ? -8192 : 8192);
        samples.push_back(static_cast<int16_t>(i & 0xFFFF));
    }
    return samples;
}

// "" when the samples are the expected ones, else where and how they differ first.
std::string difference(const std::vector<int16_t>& got, const std::vector<int16_t>& expected) {
    for (size_t i = 0; i < got.size() && i < expected.size(); ++i)
        if (got[i] != expected[i])
            return format("sample %zu (frame %zu %s) is %d, not %d", i, i / 2,
                          i % 2 ? "right" : "left", got[i], expected[i]);
    if (got.size() != expected.size())
        return format("%zu samples, not %zu", got.size(), expected.size());
    return "";
}

// The tone's frames, none of them silent, are the capture's once the silence Wine adds is gone.
void expect_tone(const std::vector<int16_t>& captured, int hz, int ms) {
    EXPECT_EQ(difference(without_silent_frames(captured), tone(hz, ms)), "")
        << "tone " << hz << " " << ms;
}

class SoundCaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = make_game_dir(); }
    void TearDown() override { stop(game); }

    std::string dir;
    Game game;
};

// 1600 ms run the right channel's counter through every 16-bit value.
TEST_F(SoundCaptureTest, EachStreamLandsInAFileOfItsOwnBitForBit) {
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "tone 440 1600"), "ok 70560");
    EXPECT_EQ(command(game, "tone 1000 50"), "ok 2205");
    const std::vector<std::vector<int16_t>> streams = captured_streams(dir);
    ASSERT_EQ(streams.size(), 2u);
    expect_tone(streams[0], 440, 1600);
    expect_tone(streams[1], 1000, 50);
    std::vector<int16_t> both = streams[0];
    both.insert(both.end(), streams[1].begin(), streams[1].end());
    EXPECT_EQ(captured_sound(dir), both);
}

// The capture holds the last run's sound only.
TEST_F(SoundCaptureTest, ANewStartOfTheFolderBeginsWithNoCapture) {
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "tone 440 100"), "ok 4410");
    stop(game);
    ASSERT_EQ(captured_streams(dir).size(), 1u);
    ASSERT_TRUE(start(game, dir));
    EXPECT_TRUE(captured_streams(dir).empty());
    EXPECT_EQ(command(game, "tone 250 20"), "ok 882");
    const std::vector<std::vector<int16_t>> streams = captured_streams(dir);
    ASSERT_EQ(streams.size(), 1u);
    expect_tone(streams[0], 250, 20);
}

TEST_F(SoundCaptureTest, WithoutADeviceWaveOutOpenFailsWithABadDeviceId) {
    set_sound_device(dir, false);
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "tone 440 100"), "err waveOutOpen 2"); // MMSYSERR_BADDEVICEID
    EXPECT_TRUE(captured_streams(dir).empty());
    // The device comes back for the next start.
    stop(game);
    set_sound_device(dir, true);
    ASSERT_TRUE(start(game, dir));
    EXPECT_EQ(command(game, "tone 440 100"), "ok 4410");
    expect_tone(captured_sound(dir), 440, 100);
}

} // namespace
