/*
 * Turns blocks of float samples into 16-bit PCM: non-finite input becomes silence, the rest is
 * clipped and scaled, and noise can be added from a generator whose state the caller carries
 * between blocks.
 */
#include "audio_pcm.h"

#include <cmath>

namespace pcm {
namespace {

constexpr float kFull = 32767.0f;
constexpr float kStaticLevel = 0.06f;

bool finite(float x) {
    // A NaN fails this comparison just as an infinity does.
    return std::fabs(x) <= 3.4028235e38f;
}

int16_t clipped(float y) {
    if (y < -1.0f)
        return -32767;
    if (y > 1.0f)
        return 32767;
    return static_cast<int16_t>(y * kFull);
}

} // namespace

int16_t sample(float x) {
    return finite(x) ? clipped(x) : 0;
}

uint32_t next(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

float noise(uint32_t s) {
    return (static_cast<float>(s >> 8) * (1.0f / 8388608.0f) - 1.0f) * kStaticLevel;
}

void convert(const float* in, int16_t* out, int count, bool with_static, uint32_t& seed) {
    if (!with_static) {
        for (int i = 0; i < count; ++i)
            out[i] = sample(in[i]);
        return;
    }
    uint32_t s = seed;
    for (int i = 0; i < count; ++i) {
        s = next(s);
        // Clipping follows the mix: 0.98 plus noise of 0.05 is 1.03, which becomes 32767.
        out[i] = clipped(noise(s) + (finite(in[i]) ? in[i] : 0.0f));
    }
    seed = s;
}

} // namespace pcm
