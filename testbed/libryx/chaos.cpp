// Chaos answers: the library of the chaos flavour (TB_RYX_CHAOS, or any flavour after
// tb_ryx_chaos "seed N") answers the host's calls with hostile values a seeded generator picks.
// Each call of each function draws its own choices from the seed, the function and the number
// of the call, so a run with one seed answers every call the same way whatever the timing.
//
// What turns hostile, each with a chance of its own per call and per field:
// - the frame: the size it reports (0 to 2^32 - 1, below and above the record), the time, the
//   flags (bit 12 moves the listener), an arming text without its terminator full of '%', the
//   position, attitude, velocity and altitude, each camera's position, axes, field of view and
//   lens, each motor's spin, damage and hub, impact counts beyond the 16 records with points,
//   normals and speeds that are no numbers or huge and objects that are real entities or random
//   ids, the OSD characters, throttle, wind, every field of the video block and its lines;
// - textures: a new version at every call, no pixels, sizes of 0 or larger than any device
//   takes over a few bytes, other sizes over real pixels, failures;
// - the OSD's and the overlay's draw data: tb_ryx_set_hostile's draw cases, random lists,
//   null, display sizes that are no numbers;
// - the pilot settings: reported sizes from 0 to 2^32 - 1, flags, distances that are no numbers,
//   infinite or negative, failures;
// - the audio mix: NaN, infinities, huge values and random bit patterns, in whole blocks or
//   mixed, partly filled, with answers of 0, negative or more frames than asked;
// - the overlay's open and wants-input answers, its action poll answering non-zero many times
//   or without end until the next tick;
// - the wind record's defaults, and the results of the calls that answer one;
// - casts through the host's raycast callback from and along no numbers, with ranges that are
//   no numbers, infinite or negative, and extended records whose size says 0 to 2^32 - 1.
// The drone itself flies on as without chaos: only what the host is told is spoiled.

#include "shared.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <windows.h>

using namespace libryx;

namespace {

// The functions whose calls are counted, each drawing from a stream of its own.
enum Stream : uint32_t {
    kTick,
    kCast,
    kTexture,
    kOsd,
    kOverlay,
    kPilot,
    kAudio,
    kOpen,
    kWants,
    kPoll,
    kWind,
    kResult,
    kStreams
};
constexpr const char* kStreamNames[kStreams] = {"tick",    "cast",  "texture", "osd",
                                                "overlay", "pilot", "audio",   "open",
                                                "wants",   "poll",  "wind",    "result"};

#ifdef TB_RYX_CHAOS
constexpr uint32_t kDefaultSeed = 1;
#else
constexpr uint32_t kDefaultSeed = 0; // off
#endif

std::atomic<uint32_t> g_seed{0};
std::atomic<bool> g_seed_read{false};
std::atomic<uint32_t> g_calls[kStreams];
std::atomic<uint32_t> g_spoiled[kStreams];
std::atomic<uint32_t> g_texture_version{5000};

// The poll answers non-zero this many more times (UINT32_MAX: until the next tick).
uint32_t g_poll_left = 0;
int g_poll_answer = 0;

constexpr size_t kKeptObjects = 16;
uint32_t g_objects[kKeptObjects];
size_t g_object_count = 0;

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

uint32_t seed() {
    if (!g_seed_read.exchange(true)) {
        uint32_t s = kDefaultSeed;
        char text[32] = {};
        if (s && GetEnvironmentVariableA("TB_RYX_CHAOS_SEED", text, sizeof text))
            s = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
        uint32_t expected = 0;
        g_seed.compare_exchange_strong(expected, s);
    }
    return g_seed.load();
}

// The choices of one call.
struct Dice {
    uint32_t state;

    uint32_t next() {
        state = mix(state + 0x9E3779B9u);
        return state;
    }
    // True with a chance of per_mille in 1000.
    bool chance(uint32_t per_mille) { return next() % 1000 < per_mille; }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    template <typename T, size_t N> T of(const T (&values)[N]) { return values[below(N)]; }

    // A float no drawing or arithmetic can use as it is.
    float bad() {
        constexpr float kValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     FLT_MAX,
                                     -FLT_MAX,
                                     1e30f,
                                     -1e30f,
                                     1e-40f,
                                     0.0f,
                                     -0.0f,
                                     1e7f};
        if (chance(150)) {
            const uint32_t bits = next();
            float f;
            std::memcpy(&f, &bits, 4);
            return f;
        }
        return of(kValues);
    }
    // The value, or with this chance a bad one.
    float maybe(float value, uint32_t per_mille) { return chance(per_mille) ? bad() : value; }
    void maybe(float* values, int n, uint32_t per_mille) {
        if (!chance(per_mille))
            return;
        for (int i = 0; i < n; ++i)
            values[i] = chance(500) ? bad() : values[i];
    }
    uint32_t count(uint32_t truth) {
        constexpr uint32_t kCounts[] = {0,    1,          17,          255,        256,
                                        4096, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        return chance(300) ? next() : chance(500) ? of(kCounts) : truth;
    }
};

// The dice of the next call of a stream, and whether chaos is on at all.
bool roll(Stream s, Dice* dice) {
    const uint32_t sd = seed();
    if (!sd)
        return false;
    const uint32_t call = g_calls[s]++;
    *dice = {mix(sd * 0x9E3779B1u ^ mix(s * 0x85EBCA77u ^ mix(call)))};
    return true;
}

void spoiled(Stream s) {
    ++g_spoiled[s];
}

void spoil_camera(Dice& d, ryx_camera& c) {
    d.maybe(c.position, 3, 60);
    d.maybe(c.forward, 3, 60);
    d.maybe(c.up, 3, 60);
    d.maybe(c.right, 3, 60);
    if (d.chance(40)) // all axes zero
        for (float* v : {c.forward, c.up, c.right})
            std::fill(v, v + 3, 0.0f);
    if (d.chance(80)) {
        constexpr float kFovs[] = {0.0f, -90.0f, 180.0f, 360.0f, 1e-6f, 179.99f, 720.0f};
        c.fov = d.chance(500) ? d.bad() : d.of(kFovs);
    }
    c.lens_aspect = d.maybe(c.lens_aspect, 50);
    c.lens_k1 = d.maybe(c.lens_k1, 50);
    c.lens_k2 = d.maybe(c.lens_k2, 50);
    c.lens_scale = d.maybe(c.lens_scale, 50);
}

uint32_t object_id(Dice& d) {
    if (g_object_count && d.chance(500))
        return g_objects[d.below(static_cast<uint32_t>(g_object_count))];
    if (d.chance(300))
        return d.next();
    constexpr uint32_t kKinds[] = {RYX_OBJECT_PED, RYX_OBJECT_VEHICLE, RYX_OBJECT_OBJECT,
                                   RYX_OBJECT_OTHER};
    return d.of(kKinds) | (d.chance(500) ? d.below(8) << 8 | d.below(256) : d.next() & 0x0FFFFFFF);
}

void spoil_impacts(Dice& d, ryx_frame& f) {
    if (!d.chance(150))
        return;
    const uint32_t real = 1 + d.below(RYX_MAX_IMPACTS);
    for (uint32_t i = 0; i < real; ++i) {
        ryx_impact& im = f.impacts[i];
        for (int k = 0; k < 3; ++k) {
            im.point[k] = f.position[k] + static_cast<float>(d.below(200)) / 100.0f - 1.0f;
            im.normal[k] = k == 2 ? 1.0f : 0.0f;
        }
        d.maybe(im.point, 3, 200);
        d.maybe(im.normal, 3, 300);
        if (d.chance(100))
            std::fill(im.normal, im.normal + 3, 0.0f);
        constexpr float kSpeeds[] = {0.5f, 3.0f, 4.5f, 8.0f, 40.0f, 1e6f, 3e38f};
        im.speed = d.chance(300) ? d.bad() : d.of(kSpeeds);
        im.impulse = d.maybe(im.speed, 300);
        im.object = object_id(d);
        im.motor = static_cast<int32_t>(d.chance(500) ? d.next() : d.below(6) - 1);
    }
    f.impact_count = d.chance(500) ? real : d.count(real);
}

void spoil_video(Dice& d, ryx_frame& f) {
    if (!d.chance(250))
        return;
    f.video_flags = d.chance(500) ? d.below(8) : d.next();
    f.video_system = d.chance(700) ? d.below(3) : d.next();
    f.camera_aspect = d.maybe(f.camera_aspect, 300);
    f.display_aspect = d.maybe(f.display_aspect, 300);
    constexpr uint32_t kSides[] = {0, 1, 2, 3, 64, 720, 4096, 65536, 1000000000u, 0xFFFFFFFFu};
    if (d.chance(300))
        f.video_width = d.of(kSides);
    if (d.chance(300))
        f.video_height = d.of(kSides);
    for (float* v : {&f.luma_cycles, &f.chroma_cycles, &f.subcarrier_cycles, &f.sharpen, &f.roll,
                     &f.noise_seed, &f.block_errors, &f.softness})
        *v = d.maybe(*v, 200);
    d.maybe(f.interference, 4, 200);
    d.maybe(f.upset, 4, 200);
    if (d.chance(300))
        f.field_counter = d.chance(500) ? 777 : d.next(); // stuck or jumping
    if (d.chance(200))
        f.field_parity = d.next();
    if (d.chance(200))
        f.hold = d.next();
    if (d.chance(200))
        f.osd_style = d.next();
    if (d.chance(300))
        f.osd_rows = d.chance(500) ? d.below(40) : d.next();
    if (d.chance(300))
        f.line_count = d.count(f.line_count);
    if (d.chance(300))
        for (ryx_line& l : f.lines) {
            const uint32_t a = d.next(), b = d.next();
            std::memcpy(&l, &a, 4);
            std::memcpy(reinterpret_cast<uint8_t*>(&l) + 4, &b, 4);
        }
}

// A text of n bytes without a terminator, '%' among them.
void unterminated(Dice& d, char* text, size_t n) {
    constexpr char kPattern[] = "%s%n%x%p%%%99999d";
    for (size_t i = 0; i < n; ++i)
        text[i] = d.chance(700) ? kPattern[i % (sizeof kPattern - 1)]
                                : static_cast<char>(1 + d.below(255));
}

uint32_t frame_size(Dice& d, uint32_t truth) {
    constexpr uint32_t kSizes[] = {0,    4,    8,    660,   664,      1940,
                                   4595, 4596, 4611, 4612,  4615,     4616,
                                   4619, 4620, 4865, 65536, 1u << 31, 0xFFFFFFFFu};
    return d.chance(150) ? d.of(kSizes) : truth;
}

} // namespace

namespace libryx {

bool chaos_on() {
    return seed() != 0;
}

void chaos_note_object(uint32_t id) {
    if (!id || !chaos_on())
        return;
    if (std::find(g_objects, g_objects + g_object_count, id) != g_objects + g_object_count)
        return;
    if (g_object_count < kKeptObjects)
        g_objects[g_object_count++] = id;
    else
        g_objects[mix(id) % kKeptObjects] = id;
}

void chaos_frame(ryx_frame& f, uint32_t* reported_size) {
    Dice d;
    if (!roll(kTick, &d))
        return;
    // A new tick ends a poll that never stopped.
    g_poll_left = 0;
    if (!d.chance(700))
        return; // an honest frame now and then
    spoiled(kTick);
    if (g_spoiled[kTick] <= 3) // the log sink with a level beyond the four and '%' in the text
        log(static_cast<ryx_log_level>(d.next()), "%s", "chaos: %s%n%p%x in a library line");
    *reported_size = frame_size(d, *reported_size);
    if (d.chance(100)) {
        constexpr double kTimes[] = {std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     1e300,
                                     -1e300,
                                     0.0,
                                     -1000.0};
        f.sim_time = d.of(kTimes);
    }
    if (d.chance(150))
        f.flags = d.chance(500) ? d.next() : f.flags ^ (1u << d.below(32));
    if (d.chance(100))
        unterminated(d, f.arm_text, sizeof f.arm_text);
    d.maybe(f.position, 3, 80);
    d.maybe(f.attitude, 4, 80);
    if (d.chance(30))
        std::fill(f.attitude, f.attitude + 4, 0.0f);
    d.maybe(f.velocity, 3, 80);
    f.altitude = d.maybe(f.altitude, 80);
    for (ryx_camera& c : f.cameras)
        spoil_camera(d, c);
    for (ryx_motor& m : f.motors) {
        m.spin = d.maybe(m.spin, 80);
        m.damage = d.maybe(m.damage, 80);
        d.maybe(m.hub, 3, 80);
    }
    spoil_impacts(d, f);
    if (d.chance(100))
        for (uint8_t& c : f.osd_chars)
            c = static_cast<uint8_t>(d.next());
    f.throttle = d.maybe(f.throttle, 80);
    d.maybe(f.wind, 3, 80);
    spoil_video(d, f);
}

void chaos_casts(const float* drone) {
    Dice d;
    if (!roll(kCast, &d) || !d.chance(600))
        return;
    spoiled(kCast);
    float from[3] = {drone[0], drone[1], drone[2] + 0.5f};
    // A look around, whose hits give the impacts real entities to name; or a cast that is no
    // ray at all.
    const float angle = static_cast<float>(d.below(360)) * 0.0174533f;
    float dir[3] = {std::cos(angle), std::sin(angle), -0.1f};
    if (d.chance(500)) {
        constexpr float kRange = 60.0f;
        if (g_raycast_ex) {
            ryx_raycast_hit_ex h{};
            h.size = sizeof h;
            if (g_raycast_ex(nullptr, from, dir, kRange, &h))
                chaos_note_object(h.object);
        } else if (g_raycast) {
            ryx_raycast_hit h{};
            if (g_raycast(nullptr, from, dir, kRange, &h))
                chaos_note_object(h.object);
        }
        return;
    }
    d.maybe(from, 3, 400);
    d.maybe(dir, 3, 400);
    if (d.chance(100))
        std::fill(dir, dir + 3, 0.0f);
    constexpr float kRanges[] = {0.0f, -5.0f, 1e30f, 100000.0f, 5.0f};
    const float range = d.chance(400) ? d.bad() : d.of(kRanges);
    if (g_raycast_ex) {
        uint8_t record[128] = {};
        auto* h = reinterpret_cast<ryx_raycast_hit_ex*>(record);
        constexpr uint32_t kSizes[] = {0, 4, 28, 59, 60, 61, 128, 0xFFFFFFFFu};
        h->size = d.of(kSizes);
        g_raycast_ex(nullptr, from, dir, range, h);
    } else if (g_raycast) {
        ryx_raycast_hit h{};
        g_raycast(nullptr, from, dir, range, &h);
    }
}

bool chaos_texture(uint64_t id, ryx_texture_info* info, int* result) {
    Dice d;
    if (!roll(kTexture, &d) || !d.chance(600))
        return false;
    spoiled(kTexture);
    const uint32_t version = ++g_texture_version;
    if (d.chance(100)) {
        *result = d.chance(500) ? kNotFound : static_cast<int>(d.next() | 1);
        return true;
    }
    *result = kOk;
    if (d.chance(400)) {
        hostile_texture_case(d.next(), version, info);
        return true;
    }
    // The real pixels under a new version, at their size or a smaller one (the rows then
    // read as a picture of their own), or sizes no device takes over them.
    library_texture(id, info);
    if (d.chance(300)) {
        info->width = 1 + d.below(info->width);
        info->height = 1 + d.below(info->height);
    } else if (d.chance(200)) {
        constexpr uint32_t kSides[] = {1u << 20, 0xFFFFFFFFu, 65536, 1u << 31};
        info->width = d.chance(500) ? d.of(kSides) : 1;
        info->height = d.chance(500) ? d.of(kSides) : 1;
        if (info->width == 1 && info->height == 1)
            info->width = 0xFFFFFFFFu;
    }
    info->version = d.chance(900) ? version : d.next();
    return true;
}

const ryx_draw_data* chaos_draw_data(Feed feed, float width, float height, bool* took_over) {
    Dice d;
    *took_over = false;
    if (!roll(feed == Feed::osd ? kOsd : kOverlay, &d) || !d.chance(500))
        return nullptr;
    spoiled(feed == Feed::osd ? kOsd : kOverlay);
    *took_over = true;
    if (d.chance(100))
        return nullptr;
    const float w = d.chance(100) ? d.bad() : width, h = d.chance(100) ? d.bad() : height;
    constexpr int kCases[] = {1, 2, 3, 4, 5, 6, 7, 8, 11};
    return hostile_draw_case(feed, d.chance(500) ? kRandomDrawCase : d.of(kCases), d.next(), w, h);
}

bool chaos_pilot(ryx_pilot_config* config, int* result) {
    Dice d;
    if (!config || !roll(kPilot, &d) || !d.chance(500))
        return false;
    spoiled(kPilot);
    if (d.chance(100)) {
        *result = kInvalid;
        return true;
    }
    constexpr uint32_t kSizes[] = {0, 1, 4, 7, 8, 11, 12, 15, 16, 17, 32, 4096, 0xFFFFFFFFu};
    constexpr float kDistances[] = {0.0f, -20.0f, 0.001f, 1e9f, 5.0f, 40.0f};
    ryx_pilot_config c = {d.of(kSizes), d.chance(500) ? d.next() : d.below(4),
                          d.chance(500) ? d.bad() : d.of(kDistances),
                          d.chance(500) ? d.bad() : d.of(kDistances)};
    *config = c; // the caller's 16 bytes, whatever the size says
    *result = kOk;
    return true;
}

bool chaos_audio(float* buffer, int frames, int* answer) {
    Dice d;
    if (!roll(kAudio, &d) || !d.chance(400))
        return false;
    spoiled(kAudio);
    constexpr int kAnswers[] = {0, -1, 1, INT32_MIN, INT32_MAX};
    *answer = d.chance(500) ? frames : d.chance(500) ? frames * 4 : d.of(kAnswers);
    if (!buffer || frames <= 0)
        return true;
    const int floats = frames * 2; // the host reads stereo
    const int filled =
        d.chance(800) ? floats : static_cast<int>(d.below(static_cast<uint32_t>(floats)));
    const bool mixed = d.chance(500);
    const float whole = d.bad();
    for (int i = 0; i < filled; ++i)
        buffer[i] = mixed ? (d.chance(200) ? d.bad() : buffer[i]) : whole;
    return true;
}

bool chaos_flag(int* answer, bool wants_input) {
    Dice d;
    if (!roll(wants_input ? kWants : kOpen, &d) || !d.chance(100))
        return false;
    spoiled(wants_input ? kWants : kOpen);
    constexpr int kAnswers[] = {0, 1, -1, 2, INT32_MIN, INT32_MAX};
    *answer = d.of(kAnswers);
    return true;
}

bool chaos_poll(int* answer) {
    if (g_poll_left > 0) {
        if (g_poll_left != UINT32_MAX)
            --g_poll_left;
        *answer = g_poll_answer;
        return true;
    }
    Dice d;
    if (!roll(kPoll, &d) || !d.chance(50))
        return false;
    spoiled(kPoll);
    // Answers other than 1 mostly: the flight goes on. Now and then one that never stops
    // until the next tick.
    constexpr int kAnswers[] = {2, -1, 7, INT32_MIN, INT32_MAX};
    g_poll_answer = d.chance(20) ? 1 : d.of(kAnswers);
    g_poll_left = d.chance(200) ? UINT32_MAX : d.below(1000);
    *answer = g_poll_answer;
    return true;
}

bool chaos_wind_defaults(ryx_wind* wind) {
    Dice d;
    if (!wind || !roll(kWind, &d) || !d.chance(300))
        return false;
    spoiled(kWind);
    auto* bytes = reinterpret_cast<uint8_t*>(wind);
    for (size_t i = 0; i < sizeof *wind; ++i)
        bytes[i] = static_cast<uint8_t>(d.next());
    wind->wind_x = d.bad();
    wind->wind_y = d.bad();
    return true;
}

void chaos_status(ryx_input_status* status) {
    Dice d;
    if (!status || !roll(kResult, &d) || !d.chance(500))
        return;
    spoiled(kResult);
    status->input = static_cast<int32_t>(d.next());
    unterminated(d, status->input_name, sizeof status->input_name);
    status->needs_setup = static_cast<int32_t>(d.next());
}

int chaos_result(int) {
    Dice d;
    if (!roll(kResult, &d) || !d.chance(100))
        return kOk;
    spoiled(kResult);
    constexpr int kResults[] = {kInvalid, kNotInitialised, kNotFound, -99, 12345, INT32_MIN};
    return d.of(kResults);
}

} // namespace libryx

// Test control: the chaos answers.
//   ""         "chaos seed S tick C/S cast C/S ...": the seed (0: off), then for each function
//              its calls and the answers spoiled since the seed was set
//   "seed N"   chaos with seed N from the next call on (0: off), the counts cleared; answers as
//              ""
RYX_EXPORT int tb_ryx_chaos(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const char* a = args ? args : "";
    while (*a == ' ')
        ++a;
    if (std::strncmp(a, "seed ", 5) == 0) {
        char* end = nullptr;
        const unsigned long s = std::strtoul(a + 5, &end, 10);
        if (end == a + 5 || *end) {
            if (out && size > 0)
                std::snprintf(out, static_cast<size_t>(size), "seed takes a number");
            return 0;
        }
        seed(); // the environment's seed is read before it is replaced
        g_seed = static_cast<uint32_t>(s);
        for (uint32_t i = 0; i < kStreams; ++i)
            g_calls[i] = g_spoiled[i] = 0;
        g_poll_left = 0;
    } else if (*a) {
        if (out && size > 0)
            std::snprintf(out, static_cast<size_t>(size), "tb_ryx_chaos takes nothing or seed N");
        return 0;
    }
    std::string text = "chaos seed " + std::to_string(seed());
    for (uint32_t i = 0; i < kStreams; ++i)
        text += std::string(" ") + kStreamNames[i] + " " + std::to_string(g_calls[i].load()) + "/" +
                std::to_string(g_spoiled[i].load());
    if (out && size > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
    return 1;
}
