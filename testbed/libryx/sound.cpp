// The stand-in library's audio: a motor hum whose pitch follows the throttle, read by the
// host's audio thread, and the listener the host places.

#include "shared.h"

#include <cmath>
#include <cstdio>

using namespace libryx;

namespace libryx {
std::atomic<float> g_audio_pitch{0.0f};
}

namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;

// The audio thread reads these without the lock.
std::atomic<int> g_audio_rate{0};
std::atomic<int> g_audio_channels{0};
std::atomic<double> g_audio_phase{0.0};

// The listener the host placed last: "none" before any call, "cleared" after (null, null).
[[maybe_unused]] char g_listener[128] = "none";
[[maybe_unused]] int g_listener_calls = 0;

} // namespace

RYX_EXPORT int ryx_audio_configure(int rate, int channels) {
    if (rate <= 0 || channels <= 0 || channels > 2)
        return kInvalid;
    g_audio_rate = rate;
    g_audio_channels = channels;
    return kOk;
}

// Called from the host's audio thread, concurrently with the simulation calls.
RYX_EXPORT int ryx_audio_read(float* buffer, int frames) {
    const int rate = g_audio_rate, channels = g_audio_channels;
    if (!buffer || frames <= 0 || rate <= 0)
        return 0;
    const float pitch = g_audio_pitch;
    double phase = g_audio_phase;
    for (int i = 0; i < frames; ++i) {
        const float s = pitch > 0 ? 0.2f * static_cast<float>(std::sin(phase)) : 0.0f;
        phase += kTwoPi * pitch / rate;
        for (int c = 0; c < channels; ++c)
            buffer[i * channels + c] = s;
    }
    g_audio_phase = std::fmod(phase, kTwoPi);
    return frames;
}

#ifndef TB_RYX_OLDER
RYX_EXPORT void ryx_audio_set_listener(const float* position, const float* rotation) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_listener_calls;
    if (!position || !rotation)
        std::snprintf(g_listener, sizeof g_listener, "cleared");
    else
        std::snprintf(g_listener, sizeof g_listener, "at %.2f %.2f %.2f q %.3f %.3f %.3f %.3f",
                      position[0], position[1], position[2], rotation[0], rotation[1], rotation[2],
                      rotation[3]);
}

RYX_EXPORT void tb_ryx_listener(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "%d %s", g_listener_calls, g_listener);
}
#endif
