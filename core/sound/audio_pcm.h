#pragma once

// The conversion of the library's float samples to the 16-bit PCM the sound card plays, with
// the radio static that can be mixed in.

#include <cstdint>

namespace pcm {

// The seed of the static's noise generator at the core's start.
constexpr uint32_t kSeed = 0x9E3779B9u;

// One sample: not a number (or infinite) is silence, beyond +-1 is full scale (+-32767),
// otherwise x * 32767 truncated towards zero.
int16_t sample(float x);
// The next state of the noise generator (xorshift 13, 17, 5).
uint32_t next(uint32_t s);
// The static's noise for a generator state: (s >> 8) / 2^23 - 1, times 0.06.
float noise(uint32_t s);
// Converts count samples; with static every sample draws its own noise from seed, which is
// left where the block ended.
void convert(const float* in, int16_t* out, int count, bool with_static, uint32_t& seed);

} // namespace pcm
