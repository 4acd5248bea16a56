// The sound's arithmetic: the library's floats as 16-bit samples, the radio static, and the
// game listener's axes from the pilot's pose.

#include "sound/audio_pcm.h"
#include "sound/ear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Pcm, SamplesClipAtFullScaleAndNonNumbersAreSilent) {
    const struct {
        float in;
        int16_t out;
    } cases[] = {
        {1.5f, 32767},       {-1.5f, -32767}, {kNaN, 0},       {kInf, 0},
        {-kInf, 0},          {1.0f, 32767},   {-1.0f, -32767}, {0.99999f, 32766},
        {-0.99999f, -32766}, {0.0f, 0},       {0.5f, 16383},   {-3e38f, -32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pcm::sample(c.in), c.out) << c.in;
}

TEST(Pcm, StaticIsANoiseOfSixPercentThatGoesOnWhereItStopped) {
    float silence[1024] = {};
    int16_t out[1024];
    uint32_t seed = pcm::kSeed;
    pcm::convert(silence, out, 1024, true, seed);
    int low = 0, high = 0;
    bool differs = false;
    for (int i = 0; i < 1024; ++i) {
        EXPECT_LE(std::abs(out[i]), 1966) << i;
        low = std::min<int>(low, out[i]);
        high = std::max<int>(high, out[i]);
        if (i % 2 == 1 && out[i] != out[i - 1])
            differs = true;
    }
    EXPECT_LT(low, -1800);
    EXPECT_GT(high, 1800);
    EXPECT_TRUE(differs) << "left and right draw their own noise";

    // The first sample by hand: one xorshift step from the seed.
    uint32_t s = pcm::kSeed;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    EXPECT_EQ(pcm::next(pcm::kSeed), s);
    EXPECT_EQ(out[0], static_cast<int16_t>(pcm::noise(s) * 32767.0f));

    // The next block continues the sequence rather than starting it again.
    int16_t again[1024];
    pcm::convert(silence, again, 1024, true, seed);
    uint32_t expect = pcm::kSeed;
    for (int i = 0; i < 1025; ++i)
        expect = pcm::next(expect);
    EXPECT_EQ(again[0], static_cast<int16_t>(pcm::noise(expect) * 32767.0f));

    // Over full scale and over non-numbers: clipped, or the noise alone.
    const float loud[4] = {1.0f, -1.0f, kNaN, kInf};
    int16_t mixed[4];
    uint32_t from = 12345;
    pcm::convert(loud, mixed, 4, true, from);
    for (int16_t m : {mixed[2], mixed[3]})
        EXPECT_LE(std::abs(m), 1966);
    EXPECT_GE(mixed[0], 32767 - 1966);
    EXPECT_LE(mixed[1], -32767 + 1966);
    EXPECT_GE(mixed[1], -32767) << "never -32768";

    // Without static the seed is left alone.
    uint32_t untouched = 7;
    pcm::convert(loud, mixed, 4, false, untouched);
    EXPECT_EQ(untouched, 7u);
}

TEST(Listener, AxesAreOrthonormalWithTheirFallbacks) {
    const struct {
        float forward[3], up[3];
        float r[3], f[3], u[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 1}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 3, 0}, {0, 1, 2}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        float r[3], f[3], u[3];
        ear::axes(c.forward, c.up, r, f, u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(r[i], c.r[i], 1e-6f) << "right " << i;
            EXPECT_NEAR(f[i], c.f[i], 1e-6f) << "forward " << i;
            EXPECT_NEAR(u[i], c.u[i], 1e-6f) << "up " << i;
        }
    }
}

} // namespace
