// What the host does to the drone, and the controls through which tests see it: the wind the
// host sets (recorded; it does not move the drone), the propeller damage it deals, the motor
// hubs the frames give, impacts queued for the next frames, and a forced position, velocity
// and attitude.
//
// Every control has the form `int NAME(const char* args, char* out, int size)`: it answers
// non-zero on success and writes one line of text (several, apart by '\n', for tb_ryx_wind)
// into out, NUL-terminated and never more than size bytes. A refused call changes nothing
// and writes the reason. Numbers in answers are fixed-point with three decimals (blast
// positions two), flags eight hex digits.

#include "shared.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace libryx;

namespace {

// The library's own bytes of a wind record are 0xA0 + their offset, and flags bit 0 is the
// library's; the host sets only wind_x, wind_y and kWindInterior.
constexpr uint8_t kWindPattern = 0xA0;
constexpr uint32_t kWindLibraryFlag = 1u << 0;
constexpr uint32_t kWindInterior = 1u << 1;
constexpr int kMaxSources = 32; // the library refuses longer lists
constexpr size_t kKeptBlasts = 64;
constexpr size_t kAnswerLimit = 4000;

// Motor hubs, body frame: 0 front left, 1 front right, 2 rear left, 3 rear right.
constexpr float kHubSide = 0.09f, kHubHeight = 0.02f;
constexpr float kDefaultHubs[4][3] = {{-kHubSide, kHubSide, kHubHeight},
                                      {kHubSide, kHubSide, kHubHeight},
                                      {-kHubSide, -kHubSide, kHubHeight},
                                      {kHubSide, -kHubSide, kHubHeight}};

constexpr size_t kMaxQueuedImpacts = 256;

} // namespace

namespace libryx {

ryx_wind g_wind;
float g_hubs[4][3] = {{-kHubSide, kHubSide, kHubHeight},
                      {kHubSide, kHubSide, kHubHeight},
                      {-kHubSide, -kHubSide, kHubHeight},
                      {kHubSide, -kHubSide, kHubHeight}};
ForcedMotion g_forced;

} // namespace libryx

namespace {

struct Blast {
    float position[3];
    float strength;
};

struct WindLog {
    unsigned sets = 0, source_calls = 0, blasts = 0; // calls since the last clear
    bool have_wind = false;                          // a wind record was set
    std::vector<ryx_wind_source> sources;            // the last list the library took
    std::vector<Blast> kept;                         // the first kKeptBlasts since the clear
};
WindLog g_wind_log;

struct DamageLog {
    unsigned calls = 0, ignored = 0; // ignored: no drone, no such motor or an amount not finite
    int last_motor = 0;
    float last_amount = 0;
};
DamageLog g_damage_log;

std::vector<ryx_drone*> g_drones;
std::deque<ryx_impact> g_impact_queue;
unsigned g_impacts_published = 0;

void wind_defaults(ryx_wind* wind) {
    auto* bytes = reinterpret_cast<uint8_t*>(wind);
    for (size_t i = 0; i < sizeof *wind; ++i)
        bytes[i] = static_cast<uint8_t>(kWindPattern + i);
    wind->wind_x = wind->wind_y = 0;
    wind->flags = kWindLibraryFlag;
}

// Whether the host left everything but its own fields as the defaults gave them.
bool wind_defaults_kept(const ryx_wind& w) {
    ryx_wind d;
    wind_defaults(&d);
    return std::memcmp(w.library_0, d.library_0, sizeof d.library_0) == 0 &&
           std::memcmp(w.library_12, d.library_12, sizeof d.library_12) == 0 &&
           std::memcmp(w.library_28, d.library_28, sizeof d.library_28) == 0 &&
           (w.flags & ~kWindInterior) == d.flags;
}

// A multi-line answer, built whole and then handed out: as many whole lines as fit in the
// caller's buffer (and under kAnswerLimit), then the line "truncated" when some did not.
struct Answer {
    std::string text;
};

constexpr char kTruncated[] = "\ntruncated";

void line(Answer& a, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void line(Answer& a, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!a.text.empty())
        a.text += '\n';
    a.text += text;
}

void hand_out(const Answer& a, char* out, int size) {
    if (!out || size <= 0)
        return;
    const size_t limit = std::min(static_cast<size_t>(size), kAnswerLimit) - 1; // the NUL
    std::string text = a.text;
    const size_t mark = sizeof kTruncated - 1;
    if (text.size() > limit && limit >= mark) {
        // The longest run of whole lines that leaves room for the mark; a first line too long
        // for the buffer is cut where the buffer ends.
        const size_t cut = text.rfind('\n', limit - mark);
        if (cut != std::string::npos)
            text = text.substr(0, cut) + kTruncated;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

// A one-line answer; answers ok so a control can end with `return reply(...)`.
int reply(char* out, int size, int ok, const char* format, ...)
    __attribute__((format(gnu_printf, 4, 5)));
int reply(char* out, int size, int ok, const char* format, ...) {
    if (out && size > 0) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(out, static_cast<size_t>(size), format, args);
        va_end(args);
    }
    return ok;
}

// The words of a control's arguments.
std::vector<std::string> words(const char* args) {
    std::vector<std::string> out;
    const char* p = args ? args : "";
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        if (p > start)
            out.emplace_back(start, p);
    }
    return out;
}

// n finite numbers from w[first] on, each a whole word.
bool numbers(const std::vector<std::string>& w, size_t first, size_t n, float* out) {
    if (w.size() < first + n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const char* text = w[first + i].c_str();
        char* end = nullptr;
        errno = 0;
        const float v = std::strtof(text, &end);
        if (end == text || *end || errno == ERANGE || !std::isfinite(v))
            return false;
        out[i] = v;
    }
    return true;
}

// A 32-bit unsigned id: 0x and hex digits, or decimal digits.
bool object_id(const std::string& word, uint32_t* out) {
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    if (digits.empty() || digits.size() > 10)
        return false;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

bool whole_number(const std::string& word, int* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (end == word.c_str() || *end || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *out = static_cast<int>(v);
    return true;
}

ryx_drone* newest_drone() {
    return g_drones.empty() ? nullptr : g_drones.back();
}

float clamp01(float v) {
    return std::fmin(1.0f, std::fmax(0.0f, v));
}

int damage_answer(char* out, int size) {
    char damage[64] = "none";
    if (const ryx_drone* d = newest_drone())
        std::snprintf(damage, sizeof damage, "%.3f %.3f %.3f %.3f", d->motor_damage[0],
                      d->motor_damage[1], d->motor_damage[2], d->motor_damage[3]);
    char last[48] = "none";
    if (g_damage_log.calls)
        std::snprintf(last, sizeof last, "%d %.3f", g_damage_log.last_motor,
                      g_damage_log.last_amount);
    return reply(out, size, 1, "damage %s calls %u ignored %u last %s", damage, g_damage_log.calls,
                 g_damage_log.ignored, last);
}

int hubs_answer(char* out, int size) {
    const auto& h = g_hubs;
    return reply(out, size, 1, "hubs %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f",
                 h[0][0], h[0][1], h[0][2], h[1][0], h[1][1], h[1][2], h[2][0], h[2][1], h[2][2],
                 h[3][0], h[3][1], h[3][2]);
}

int impact_answer(char* out, int size) {
    return reply(out, size, 1, "queued %u published %u",
                 static_cast<unsigned>(g_impact_queue.size()), g_impacts_published);
}

// The forced motion, "vel off" or "vel X Y Z", then "att off" or "att X Y Z W", after
// `lead` (with a space) when it is not empty.
int motion_answer(char* out, int size, const char* lead) {
    char vel[64] = "off", att[80] = "off";
    const ForcedMotion& m = g_forced;
    if (m.velocity_on)
        std::snprintf(vel, sizeof vel, "%.3f %.3f %.3f", m.velocity[0], m.velocity[1],
                      m.velocity[2]);
    if (m.attitude_on)
        std::snprintf(att, sizeof att, "%.3f %.3f %.3f %.3f", m.attitude[0], m.attitude[1],
                      m.attitude[2], m.attitude[3]);
    return reply(out, size, 1, "%s%svel %s att %s", lead, *lead ? " " : "", vel, att);
}

// An angle in radians as degrees within -180..180.
float degrees(float radians) {
    return std::remainder(radians, 6.2831853f) * 57.29578f + 0.0f; // no -0
}

int channels_answer(char* out, int size) {
    const float* c = g_input.values;
    char state[128] = "drone none";
    if (const ryx_drone* d = newest_drone())
        std::snprintf(state, sizeof state,
                      "motors %d roll %.2f pitch %.2f yaw %.2f vz %.3f height %.3f",
                      d->motors ? 1 : 0, degrees(d->roll), degrees(-d->pitch), degrees(d->yaw),
                      d->velocity[2], d->position[2]);
    return reply(out, size, 1,
                 "channels %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f calls %u live %d %s",
                 c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], g_input.calls,
                 channels_live() ? 1 : 0, state);
}

} // namespace

void libryx::drone_created(ryx_drone* drone) {
    g_drones.push_back(drone);
}

void libryx::drone_deleted(ryx_drone* drone) {
    g_drones.erase(std::remove(g_drones.begin(), g_drones.end(), drone), g_drones.end());
}

void libryx::publish_impacts(ryx_frame& f, uint32_t covered) {
    covered = std::min(covered, RYX_MAX_IMPACTS);
    uint32_t used = std::min(f.impact_count, RYX_MAX_IMPACTS);
    while (used < covered && !g_impact_queue.empty()) {
        f.impacts[used++] = g_impact_queue.front();
        g_impact_queue.pop_front();
        ++g_impacts_published;
    }
    f.impact_count = std::max(f.impact_count, used);
}

#ifndef TB_RYX_OLDER
// Fills the library's bytes with 0xA0 + their offset and sets flags bit 0 (the library's);
// no wind.
RYX_EXPORT void ryx_wind_defaults(ryx_wind* wind) {
    if (wind)
        wind_defaults(wind);
    chaos_wind_defaults(wind);
}

// Takes the record (recorded for tb_ryx_wind; the drone flies as without wind).
RYX_EXPORT int ryx_wind_set(const ryx_wind* wind) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_wind_log.sets;
    if (!wind)
        return kInvalid;
    g_wind = *wind;
    g_wind_log.have_wind = true;
    return chaos_result(0);
}

// Takes a list of up to 32 sources; a longer one, a negative count or no array for a
// positive count is refused and the last list stays. Every call is counted.
RYX_EXPORT int ryx_wind_set_sources(const ryx_wind_source* sources, int count) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_wind_log.source_calls;
    if (count < 0 || count > kMaxSources || (count > 0 && !sources))
        return kInvalid;
    g_wind_log.sources.assign(sources, sources + count);
    return chaos_result(0);
}

// A blast of the given strength at the position (0 0 0 recorded for none); a negative
// strength is refused, but recorded like every other call.
RYX_EXPORT int ryx_wind_add_blast(const float* position, float strength) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_wind_log.blasts;
    if (g_wind_log.kept.size() < kKeptBlasts) {
        Blast b{{0, 0, 0}, strength};
        if (position)
            std::memcpy(b.position, position, sizeof b.position);
        g_wind_log.kept.push_back(b);
    }
    return strength >= 0 ? chaos_result(0) : kInvalid;
}

// Adds amount to the damage of motor 0..3, or of all four for -1, each held within 0..1.
// Other motors and an amount that is not finite change nothing. Every call is recorded.
RYX_EXPORT void ryx_drone_damage_props(ryx_drone* drone, int motor, float amount) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    ++g_damage_log.calls;
    g_damage_log.last_motor = motor;
    g_damage_log.last_amount = amount;
    if (!drone || motor < -1 || motor > 3 || !std::isfinite(amount)) {
        ++g_damage_log.ignored;
        return;
    }
    for (int m = motor < 0 ? 0 : motor; m <= (motor < 0 ? 3 : motor); ++m)
        drone->motor_damage[m] = clamp01(drone->motor_damage[m] + amount);
}
#endif

// Test control: what the host did to the wind.
//   ""      answers, one item a line:
//             sets S sources C blasts B         calls since the last clear (refused ones too)
//             wind X Y flags FFFFFFFF defaults kept K    the last record set ("wind none"
//                       before any); K 1 when its library bytes and every flags bit but
//                       bit 1 are as ryx_wind_defaults gave them, else 0
//             source list N                      the last list taken, then a line for each:
//             source I hub X Y Z dir X Y Z speed S radius R extra E
//             blast list K                       the blasts kept (at most 64), a line each:
//             blast I at X Y Z strength S
//           Lines that do not fit in the answer (at most 4000 bytes) give way to one line
//           "truncated".
//   "clear" forgets the counts and the blasts (the last record and list stay); answers
//           "cleared".
RYX_EXPORT int tb_ryx_wind(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    WindLog& log = g_wind_log;
    if (w.size() == 1 && w[0] == "clear") {
        log.sets = log.source_calls = log.blasts = 0;
        log.kept.clear();
        return reply(out, size, 1, "cleared");
    }
    if (!w.empty())
        return reply(out, size, 0, "tb_ryx_wind takes nothing or clear");
    Answer a;
    line(a, "sets %u sources %u blasts %u", log.sets, log.source_calls, log.blasts);
    if (log.have_wind)
        line(a, "wind %.3f %.3f flags %08X defaults kept %d", g_wind.wind_x, g_wind.wind_y,
             g_wind.flags, wind_defaults_kept(g_wind) ? 1 : 0);
    else
        line(a, "wind none");
    line(a, "source list %u", static_cast<unsigned>(log.sources.size()));
    for (size_t i = 0; i < log.sources.size(); ++i) {
        const ryx_wind_source& s = log.sources[i];
        line(a, "source %u hub %.3f %.3f %.3f dir %.3f %.3f %.3f speed %.3f radius %.3f extra %.3f",
             static_cast<unsigned>(i), s.hub[0], s.hub[1], s.hub[2], s.downwash[0], s.downwash[1],
             s.downwash[2], s.speed, s.radius, s.zero);
    }
    line(a, "blast list %u", static_cast<unsigned>(log.kept.size()));
    for (size_t i = 0; i < log.kept.size(); ++i) {
        const Blast& b = log.kept[i];
        line(a, "blast %u at %.2f %.2f %.2f strength %.3f", static_cast<unsigned>(i), b.position[0],
             b.position[1], b.position[2], b.strength);
    }
    hand_out(a, out, size);
    return 1;
}

// Test control: the propeller damage of the newest drone.
//   ""                "damage D0 D1 D2 D3 calls N ignored K last M A": the four motors'
//                     damage ("damage none" without a drone), the ryx_drone_damage_props
//                     calls, those that changed nothing, the last call's motor and amount
//                     ("last none" before any call)
//   "repair"          every motor intact; answers as ""
//   "set D0 D1 D2 D3" the four values, each held within 0..1; answers as ""
//   "clear"           forgets the calls (the damage stays); answers as ""
// "repair" and "set" fail without a drone.
RYX_EXPORT int tb_ryx_damage(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    if (w.empty())
        return damage_answer(out, size);
    if (w.size() == 1 && w[0] == "clear") {
        g_damage_log = {};
        return damage_answer(out, size);
    }
    ryx_drone* d = newest_drone();
    float values[4];
    const bool repair = w.size() == 1 && w[0] == "repair";
    const bool set = w.size() == 5 && w[0] == "set" && numbers(w, 1, 4, values);
    if (!repair && !set)
        return reply(out, size, 0, "tb_ryx_damage takes nothing, repair, set D0 D1 D2 D3 or clear");
    if (!d)
        return reply(out, size, 0, "no drone");
    for (int m = 0; m < 4; ++m)
        d->motor_damage[m] = repair ? 0.0f : clamp01(values[m]);
    return damage_answer(out, size);
}

// Test control: the motor hubs every frame gives (body frame: x right, y forward, z up).
//   ""                       "hubs X0 Y0 Z0 X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3"
//   "none"                   every hub 0 0 0 (not given); answers as ""
//   "default"                the library's own: 0 front left -0.09 0.09 0.02, 1 front right
//                            0.09 0.09 0.02, 2 rear left -0.09 -0.09 0.02, 3 rear right
//                            0.09 -0.09 0.02; answers as ""
//   "X0 Y0 Z0 ... X3 Y3 Z3"  these twelve; answers as ""
RYX_EXPORT int tb_ryx_hubs(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    float values[12];
    if (w.size() == 1 && w[0] == "none")
        std::memset(g_hubs, 0, sizeof g_hubs);
    else if (w.size() == 1 && w[0] == "default")
        std::memcpy(g_hubs, kDefaultHubs, sizeof g_hubs);
    else if (w.size() == 12 && numbers(w, 0, 12, values))
        std::memcpy(g_hubs, values, sizeof g_hubs);
    else if (!w.empty())
        return reply(out, size, 0, "tb_ryx_hubs takes nothing, none, default or 12 numbers");
    return hubs_answer(out, size);
}

// Test control: impacts for the next frames. Each queued impact is in exactly one frame, the
// first one published after it was queued that has a free record (16 a frame, after the
// drone's own collisions); ticks that publish no frame keep the queue.
//   ""                  "queued Q published P": impacts waiting, impacts published so far
//   "PX PY PZ NX NY NZ SPEED OBJECT [MOTOR [IMPULSE]]"
//                       queues one: point, normal, speed, object id (0x and hex digits, or
//                       decimal; 32 bits), the motor hit (-1 none, the default) and the
//                       impulse (default half the speed); answers as ""
//   "count N"           queues N impacts (0..256) like tb_ryx_report_impacts gives: record i
//                       of them with speed 2 + i, object 0xAB000000 + i, all else 0
//   "clear"             drops the queue; answers as ""
// At most 256 wait; a call that would queue more fails and queues none.
RYX_EXPORT int tb_ryx_impact(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    const size_t room = kMaxQueuedImpacts - g_impact_queue.size();
    if (w.empty())
        return impact_answer(out, size);
    if (w.size() == 1 && w[0] == "clear") {
        g_impact_queue.clear();
        return impact_answer(out, size);
    }
    if (w[0] == "count") {
        int n = 0;
        if (w.size() != 2 || !whole_number(w[1], &n) || n < 0 ||
            n > static_cast<int>(kMaxQueuedImpacts))
            return reply(out, size, 0, "count takes a number of impacts from 0 to 256");
        if (static_cast<size_t>(n) > room)
            return reply(out, size, 0, "the queue has room for %u more",
                         static_cast<unsigned>(room));
        for (int i = 0; i < n; ++i) {
            ryx_impact im{};
            im.speed = 2.0f + static_cast<float>(i);
            im.object = 0xAB000000u + static_cast<uint32_t>(i);
            g_impact_queue.push_back(im);
        }
        return impact_answer(out, size);
    }
    float values[8];
    ryx_impact im{};
    im.motor = -1;
    const bool ok = w.size() >= 8 && w.size() <= 10 && numbers(w, 0, 7, values) &&
                    object_id(w[7], &im.object) &&
                    (w.size() < 9 || whole_number(w[8], &im.motor)) &&
                    (w.size() < 10 || numbers(w, 9, 1, &values[7]));
    if (!ok)
        return reply(out, size, 0,
                     "tb_ryx_impact takes PX PY PZ NX NY NZ SPEED OBJECT [MOTOR [IMPULSE]], "
                     "count N or clear");
    if (!room)
        return reply(out, size, 0, "the queue is full");
    std::memcpy(im.point, values, sizeof im.point);
    std::memcpy(im.normal, values + 3, sizeof im.normal);
    im.speed = values[6];
    im.impulse = w.size() == 10 ? values[7] : 0.5f * values[6];
    g_impact_queue.push_back(im);
    return impact_answer(out, size);
}

// Test control: the drone's motion.
//   ""                 "vel off|VX VY VZ att off|QX QY QZ QW": what is forced
//   "pos X Y Z"        the drone stands there, at rest, from the next tick on (as
//                      tb_ryx_place); answers "place X Y Z " and then as ""
//   "vel VX VY VZ"     the frames give this velocity and the drone moves by it each tick
//                      (stopping at what the host's raycast meets, as in flight); answers as ""
//   "vel off"          the drone flies again, from the velocity it had; answers as ""
//   "att QX QY QZ QW"  the frames and their cameras give this attitude (normalised; the
//                      flight keeps its own); answers as ""
//   "att off"          the drone's own attitude again; answers as ""
RYX_EXPORT int tb_ryx_motion(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    if (w.empty())
        return motion_answer(out, size, "");
    float v[4];
    const std::string& what = w[0];
    const bool off = w.size() == 2 && w[1] == "off";
    if (what == "pos" && w.size() == 4 && numbers(w, 1, 3, v)) {
        place_drone(v);
        char lead[96];
        std::snprintf(lead, sizeof lead, "place %.3f %.3f %.3f", v[0], v[1], v[2]);
        return motion_answer(out, size, lead);
    }
    if (what == "vel" && (off || (w.size() == 4 && numbers(w, 1, 3, v)))) {
        g_forced.velocity_on = !off;
        if (!off)
            std::memcpy(g_forced.velocity, v, sizeof g_forced.velocity);
        return motion_answer(out, size, "");
    }
    if (what == "att" && (off || (w.size() == 5 && numbers(w, 1, 4, v)))) {
        if (!off) {
            const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
            if (!(length > 1e-6f) || !std::isfinite(length))
                return reply(out, size, 0, "att takes a quaternion of non-zero length");
            for (int i = 0; i < 4; ++i)
                g_forced.attitude[i] = v[i] / length;
        }
        g_forced.attitude_on = !off;
        return motion_answer(out, size, "");
    }
    return reply(out, size, 0,
                 "tb_ryx_motion takes nothing, pos X Y Z, vel VX VY VZ, vel off, "
                 "att QX QY QZ QW or att off");
}

// Test control: the stick channels and the flight they give.
//   ""       "channels C0 .. C9 calls N live L motors M roll R pitch P yaw Y vz V height H":
//            the ten channels (the resting values 0 0 -1 0 -1 1 -1 -1 -1 -1 while none are
//            in force), the ryx_input_set_channels calls that carried channels, whether
//            injected channels fly the drone (1) or the keys do (0); then of the newest
//            drone ("drone none" without one): whether its motors run, its bank (positive
//            right side down), nose-down angle and heading (0 north, positive towards west)
//            in degrees, its vertical speed and the height of its skids
//   "clear"  forgets the calls; answers as ""
RYX_EXPORT int tb_ryx_channels(const char* args, char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const auto w = words(args);
    if (w.size() == 1 && w[0] == "clear")
        g_input.calls = 0;
    else if (!w.empty())
        return reply(out, size, 0, "tb_ryx_channels takes nothing or clear");
    return channels_answer(out, size);
}
