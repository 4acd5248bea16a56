// The stand-in library's audio: a motor hum whose pitch follows the throttle, or a pattern a
// test chose, read by the host's audio thread; what the host's audio calls did, which threads
// read; and the listener the host places.

#include "shared.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace libryx;

namespace libryx {
std::atomic<float> g_audio_pitch{0.0f};
bool g_listener_flag = false;
float g_los_position[3] = {};
bool g_have_los = false;
} // namespace libryx

namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr float kHumLevel = 0.2f;
constexpr int kMaxValues = 8;
constexpr int kMaxReaders = 4; // distinct reading threads remembered

enum Pattern : int { kHum, kSilence, kFull, kValues, kSplit };
constexpr const char* kPatternNames[] = {"hum", "silence", "full", "values", "split"};

// The audio thread reads and writes these without the lock.
std::atomic<int> g_audio_rate{0};
std::atomic<int> g_audio_channels{0};
std::atomic<double> g_audio_phase{0.0};
std::atomic<int> g_pattern{kHum};
std::atomic<float> g_values[kMaxValues];
std::atomic<int> g_value_count{0};
std::atomic<uint32_t> g_frames_since_pattern{0}; // where full and values go on from
std::atomic<int> g_short{-1};                    // floats each read fills; -1 all
std::atomic<bool> g_stall{false};                // reads wait until it is cleared
std::atomic<int> g_stalled{0};                   // reads waiting now

// What the host's audio calls did since the last clear.
std::atomic<int> g_configure_calls{0};
std::atomic<int> g_configure_rate{0};
std::atomic<int> g_configure_channels{0};
std::atomic<unsigned> g_reads{0};
std::atomic<int> g_last_frames{0};
std::atomic<DWORD> g_readers[kMaxReaders];
std::atomic<bool> g_more_readers{false};
std::atomic<DWORD> g_last_reader{0};
std::atomic<bool> g_read_on_main{false};
// The thread of the last ryx_audio_configure, and of the last simulation call.
std::atomic<DWORD> g_configure_thread{0};
std::atomic<DWORD> g_simulation_thread{0};

// The listener the host placed last: "none" before any call, "cleared" after (null, null).
[[maybe_unused]] char g_listener[128] = "none";
[[maybe_unused]] int g_listener_calls = 0;

// Remembers the reading thread among the first few distinct ones, without a lock.
void note_reader(DWORD id) {
    for (std::atomic<DWORD>& slot : g_readers) {
        DWORD seen = slot.load();
        if (seen == id)
            return;
        if (seen == 0 && (slot.compare_exchange_strong(seen, id) || seen == id))
            return;
    }
    g_more_readers = true;
}

bool is_reader(DWORD id) {
    for (const std::atomic<DWORD>& slot : g_readers)
        if (slot.load() == id)
            return true;
    return false;
}

int reader_count() {
    int n = 0;
    for (const std::atomic<DWORD>& slot : g_readers)
        n += slot.load() != 0;
    return n + (g_more_readers ? 1 : 0);
}

void forget_calls() {
    g_configure_calls = 0;
    g_configure_rate = 0;
    g_configure_channels = 0;
    g_reads = 0;
    g_last_frames = 0;
    for (std::atomic<DWORD>& slot : g_readers)
        slot = 0;
    g_more_readers = false;
    g_last_reader = 0;
    g_read_on_main = false;
}

// A float as the answers write it: nan, inf, -inf or up to nine significant digits.
void put_float(char* text, size_t size, float v) {
    if (std::isnan(v))
        std::snprintf(text, size, "nan");
    else if (std::isinf(v))
        std::snprintf(text, size, "%s", v < 0 ? "-inf" : "inf");
    else
        std::snprintf(text, size, "%.9g", static_cast<double>(v));
}

// A number of the controls' arguments: what strtof takes (nan, inf, -inf among them), whole.
bool parse_float(const char* word, float& out) {
    char* end = nullptr;
    out = std::strtof(word, &end);
    return end != word && *end == 0;
}

int answer(char* out, int size, int ok, const char* text) {
    if (out && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", text);
    return ok;
}

// The hum at this phase, or silence without a pitch.
float hum(float pitch, double phase) {
    return pitch > 0 ? kHumLevel * static_cast<float>(std::sin(phase)) : 0.0f;
}

} // namespace

void libryx::note_simulation_thread() {
    const DWORD id = GetCurrentThreadId();
    g_simulation_thread = id;
    if (is_reader(id))
        g_read_on_main = true;
}

RYX_EXPORT int ryx_audio_configure(int rate, int channels) {
    ++g_configure_calls;
    g_configure_rate = rate;
    g_configure_channels = channels;
    g_configure_thread = GetCurrentThreadId();
    if (rate <= 0 || channels <= 0 || channels > 2)
        return kInvalid;
    g_audio_rate = rate;
    g_audio_channels = channels;
    return kOk;
}

namespace {

// A read waits while stalled, then is counted with its thread and its frames.
void note_read(int frames) {
    const DWORD thread = GetCurrentThreadId();
    if (g_stall) {
        ++g_stalled;
        while (g_stall)
            Sleep(5);
        --g_stalled;
    }
    ++g_reads;
    g_last_frames = frames;
    note_reader(thread);
    g_last_reader = thread;
    if (thread == g_configure_thread || thread == g_simulation_thread)
        g_read_on_main = true;
}

// The pattern's sample on channel c of the frame, s the hum's.
float pattern_sample(int pattern, uint32_t frame, int channels, int c, int count, float s) {
    switch (pattern) {
    case kSilence:
        return 0.0f;
    case kFull:
        return frame % 2 ? -1.0f : 1.0f;
    case kValues:
        return g_values[(frame * static_cast<uint32_t>(channels) + c) %
                        static_cast<uint32_t>(count)];
    case kSplit:
        return c == 0 ? s : 0.0f;
    default:
        return s;
    }
}

} // namespace

// Called from the host's audio thread, concurrently with the simulation calls: atomics only,
// no lock and no allocation.
RYX_EXPORT int ryx_audio_read(float* buffer, int frames) {
    note_read(frames);
    const int rate = g_audio_rate, channels = g_audio_channels;
    if (!buffer || frames <= 0 || rate <= 0)
        return 0;
    const int pattern = g_pattern, count = g_value_count, fill = g_short;
    const int floats = fill >= 0 && fill < frames * channels ? fill : frames * channels;
    const float pitch = g_audio_pitch;
    double phase = g_audio_phase;
    uint32_t frame = g_frames_since_pattern;
    for (int i = 0; i < frames; ++i, ++frame) {
        const float s = hum(pitch, phase);
        phase += kTwoPi * pitch / rate;
        for (int c = 0; c < channels; ++c) {
            const int at = i * channels + c;
            if (at < floats)
                buffer[at] = pattern_sample(pattern, frame, channels, c, count, s);
        }
    }
    g_audio_phase = std::fmod(phase, kTwoPi);
    g_frames_since_pattern = frame;
    if (int answer = 0; chaos_audio(buffer, frames, &answer))
        return answer;
    return frames;
}

namespace {

using Words = std::vector<std::string>;

// The words of the control's arguments, split at spaces.
Words words(const char* args) {
    Words w;
    for (const char* p = args ? args : "";;) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        const char* end = std::strchr(p, ' ');
        w.emplace_back(p, end ? end : p + std::strlen(p));
        p += w.back().size();
    }
    return w;
}

// The setting name with count words after it.
bool setting(const Words& w, const std::string& name, int count) {
    return w.size() == static_cast<size_t>(count) + 1 && w[0] == name;
}

bool is(const Words& w, size_t i, const char* text) {
    return w.size() > i && w[i] == text;
}

// "pattern NAME" of a pattern other than values: its refusal, nullptr when taken.
const char* set_named_pattern(const std::string& name) {
    int pattern = -1;
    for (int p = 0; p < 5; ++p)
        if (p != kValues && name == kPatternNames[p])
            pattern = p;
    if (pattern < 0)
        return "no such pattern";
    g_frames_since_pattern = 0;
    g_pattern = pattern;
    return nullptr;
}

// "pattern values V1 .. Vk": its refusal, nullptr when taken.
const char* set_values(const Words& w) {
    float values[kMaxValues];
    const size_t count = w.size() - 2;
    if (count < 1 || count > kMaxValues)
        return "pattern values takes 1 to 8 values";
    for (size_t i = 0; i < count; ++i)
        if (!parse_float(w[i + 2].c_str(), values[i]))
            return "pattern values takes numbers, nan, inf and -inf";
    // The audio thread may read while the values change: a read meanwhile may mix them.
    g_value_count = 1;
    for (size_t i = 0; i < count; ++i)
        g_values[i] = values[i];
    g_frames_since_pattern = 0;
    g_value_count = static_cast<int>(count);
    g_pattern = kValues;
    return nullptr;
}

// "short N|off": its refusal, nullptr when taken.
const char* set_short(const std::string& word) {
    char* end = nullptr;
    const long n = std::strtol(word.c_str(), &end, 10);
    if (word == "off")
        g_short = -1;
    else if (end != word.c_str() && *end == 0 && n >= 0 && n < 1 << 24)
        g_short = static_cast<int>(n);
    else
        return "short takes a count or off";
    return nullptr;
}

// A setting other than clear (none for no words): its refusal, nullptr when taken.
const char* set_audio(const Words& w) {
    if (setting(w, "pattern", 1) && !is(w, 1, "values"))
        return set_named_pattern(w[1]);
    if (is(w, 0, "pattern") && is(w, 1, "values"))
        return set_values(w);
    if (setting(w, "short", 1))
        return set_short(w[1]);
    if (setting(w, "listener", 1) && (is(w, 1, "on") || is(w, 1, "off"))) {
        g_listener_flag = is(w, 1, "on");
        return nullptr;
    }
    if (setting(w, "stall", 1) && (is(w, 1, "on") || is(w, 1, "off"))) {
        g_stall = is(w, 1, "on");
        return nullptr;
    }
    if (!w.empty())
        return "tb_ryx_audio takes nothing, pattern hum|silence|full|split|values V1 .., "
               "short N|off, listener on|off, stall on|off or clear";
    return nullptr;
}

// The answer to "": the calls, the threads and the settings.
void describe_audio(char* text, size_t size) {
    char pattern[9 * 24] = "";
    std::snprintf(pattern, sizeof pattern, "%s", kPatternNames[g_pattern]);
    if (g_pattern == kValues)
        for (int i = 0; i < g_value_count; ++i) {
            char v[24];
            put_float(v, sizeof v, g_values[i]);
            std::strcat(pattern, " ");
            std::strcat(pattern, v);
        }
    char fill[16] = "off";
    if (g_short >= 0)
        std::snprintf(fill, sizeof fill, "%d", g_short.load());
    char los[64] = "none";
    if (g_have_los)
        std::snprintf(los, sizeof los, "%.2f %.2f %.2f", g_los_position[0], g_los_position[1],
                      g_los_position[2]);
    std::snprintf(text, size,
                  "configure %d rate %d channels %d reads %u frames %d threads %d tid %lu main %d "
                  "pattern %s short %s pitch %.1f level %.2f listener %s los %s stalled %d",
                  g_configure_calls.load(), g_configure_rate.load(), g_configure_channels.load(),
                  g_reads.load(), g_last_frames.load(), reader_count(),
                  static_cast<unsigned long>(g_last_reader.load()), g_read_on_main ? 1 : 0, pattern,
                  fill, static_cast<double>(g_audio_pitch.load()), static_cast<double>(kHumLevel),
                  g_listener_flag ? "on" : "off", los, g_stalled.load());
}

} // namespace

// Test control: the audio the library gives and what the host's audio calls did.
//   ""                  answers "configure N rate R channels C reads N frames F threads T
//                       tid ID main 0|1 pattern P short S pitch H level L listener on|off los X Y
//                       Z": the configure calls and the last one's arguments, the reads and the
//                       frames the last one asked for, how many distinct threads read (5:
//                       more than four) and the last one's id, whether one of them was the thread
//                       of the configure call or of the simulation calls, the pattern ("values V1
//                       V2 ..." with its values), the floats each read fills ("off": all), the
//                       hum's pitch in Hz and level, whether frames carry
//                       RYX_FLAG_LISTENER_AT_PILOT, where the last frame's line-of-sight
//                       camera stood ("los none" before any), and how many reads are stalled
//                       now
//   "pattern hum"       the motor hum on every channel (the default)
//   "pattern silence"   every sample 0
//   "pattern full"      +1 and -1 in turn, frame by frame, on every channel
//   "pattern values V1 .. Vk"
//                       up to 8 values (numbers, nan, inf, -inf) repeated over the interleaved
//                       samples in order, going on from one read to the next
//   "pattern split"     the hum on the left, silence on the right
//   "short N" | "short off"
//                       each read fills only the first N floats and leaves the rest as they
//                       were, though it answers every frame; off: every float (at start)
//   "listener on|off"   frames carry RYX_FLAG_LISTENER_AT_PILOT or not (off at start)
//   "stall on|off"      each read waits, before it reads, until stall is off again (off at
//                       start); the answer's "stalled N" says how many reads wait now
//   "clear"             forgets the calls and threads; answers "cleared"
// Every setting answers as "".
RYX_EXPORT int tb_ryx_audio(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const Words w = words(args);
    if (setting(w, "clear", 0)) {
        forget_calls();
        return answer(out, size, 1, "cleared");
    }
    if (const char* refused = set_audio(w))
        return answer(out, size, 0, refused);
    char text[512];
    describe_audio(text, sizeof text);
    return answer(out, size, 1, text);
}

#ifndef TB_RYX_OLDER
RYX_EXPORT void ryx_audio_set_listener(const float* position, const float* rotation) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    note_simulation_thread();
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
