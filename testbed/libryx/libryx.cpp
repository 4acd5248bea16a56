// The stand-in for the simulation library libryx.dll. It honours the contract the core binds
// to (every function with its arguments and results, the records byte for byte) with simple
// behaviour of its own: a drone that stands where it was put, keys and channels that are
// stored, an overlay that opens and closes, draw data over three textures, and a motor hum
// for the audio thread.
//
// Build variants: TB_RYX_OLDER (no optional function), TB_RYX_MISSING_TWO (without
// ryx_drone_repair and ryx_gps_set_home), TB_RYX_WARHEAD (exports
// ryx_kamikaze_poll_detonation), TB_RYX_INIT_FAILS (initialisation fails),
// TB_RYX_INIT_ANSWERS_3 (initialisation always answers "already initialised").

#include "ryx_types.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#define RYX_EXPORT extern "C" __declspec(dllexport)

struct ryx_drone {
    float position[3]; // the drone's skids
    float rotation[4];
    float velocity[3];
    float yaw, pitch, roll; // attitude, radians
    float pilot[3];
    float motor_damage[4];
    float spin[4];
    float throttle;
    double sim_time;
    bool ground;
    double arm_at; // warhead variant: armed one second after creation or reset
    bool armed;
    bool detonated; // the warhead went off: the drone is gone until it is reset
    bool pending;   // a detonation not yet polled
    ryx_detonation detonation;
};

namespace {

enum Result : int {
    kOk = 0,
    kInvalid = -1,
    kInitFailed = -2,
    kAlreadyInitialised = -3,
    kNotInitialised = -4,
    kNotFound = -6,
    kNoSharedFolder = -7,
};

constexpr int kKeyF8 = 280;
constexpr int kKeyEscape = 27;
constexpr int kMaxChannels = 10;
constexpr float kPi = 3.14159265f;

std::recursive_mutex g_mutex; // every call but audio
bool g_initialised = false;
ryx_log_fn g_log = nullptr;
std::string g_data_dir;
std::string g_host;
std::string g_last_error = "no error";
uint32_t g_flags = 0;
ryx_raycast_fn g_raycast = nullptr;
ryx_raycast_ex_fn g_raycast_ex = nullptr;
bool g_keys[512];
float g_channels[kMaxChannels];
bool g_overlay_open = false;
float g_display[3];
float g_mouse[2];
bool g_buttons[3];
std::string g_action_label;
int g_action_pending = 0;
float g_home[3];
float g_last_pilot[3];
[[maybe_unused]] ryx_pilot_config g_pilot = {sizeof(ryx_pilot_config), 3, 20.0f, 10.0f};
ryx_wind g_wind;
std::vector<ryx_wind_source> g_sources;
[[maybe_unused]] ryx_material g_materials[8];
int g_fail_ticks = 0;
int g_impacts_to_report = 0;
float g_camera_fov = 90.0f;
float g_lens[3] = {4.0f / 3.0f, 0.0f, 0.0f}; // aspect, k1, k2

// The audio thread reads these without the lock.
std::atomic<int> g_audio_rate{0};
std::atomic<int> g_audio_channels{0};
std::atomic<float> g_audio_pitch{0.0f};
std::atomic<double> g_audio_phase{0.0};

void log(ryx_log_level level, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
void log(ryx_log_level level, const char* format, ...) {
    if (!g_log)
        return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_log(nullptr, level, text);
}

void identity(float* q) {
    q[0] = q[1] = q[2] = 0.0f;
    q[3] = 1.0f;
}

// Rotates v by the unit quaternion q (x, y, z, w).
void rotate(const float* q, const float* v, float* out) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]),
                tz = 2 * (x * v[1] - y * v[0]);
    out[0] = v[0] + w * tx + (y * tz - z * ty);
    out[1] = v[1] + w * ty + (z * tx - x * tz);
    out[2] = v[2] + w * tz + (x * ty - y * tx);
}

// The three textures: 0 the user interface atlas, 1 a panel, 2 the OSD chip's 16 by 16 glyphs.
struct Texture {
    uint32_t width, height;
    std::vector<uint8_t> pixels;
};
Texture g_textures[3];

void make_textures() {
    if (!g_textures[0].pixels.empty())
        return;
    const uint32_t sizes[3] = {64, 32, 256};
    for (int t = 0; t < 3; ++t) {
        Texture& tex = g_textures[t];
        tex.width = tex.height = sizes[t];
        tex.pixels.resize(tex.width * tex.height * 4);
        for (uint32_t y = 0; y < tex.height; ++y)
            for (uint32_t x = 0; x < tex.width; ++x) {
                uint8_t* p = &tex.pixels[(y * tex.width + x) * 4];
                // The glyph grid: a lit frame in every 16 by 16 cell but the blank ones.
                const uint32_t cell = (y / 16) * 16 + x / 16;
                const bool edge = x % 16 == 2 || x % 16 == 13 || y % 16 == 2 || y % 16 == 13;
                const bool lit = t == 2 ? edge && cell != 0 && cell != 32 : true;
                p[0] = p[1] = p[2] = lit ? 255 : 0;
                p[3] = lit ? 255 : 0;
            }
    }
}

// Draw data: one list of quads.
struct DrawBuffer {
    std::vector<ryx_draw_vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<ryx_draw_command> commands;
    ryx_draw_list list;
    ryx_draw_data data;

    void clear() {
        vertices.clear();
        indices.clear();
        commands.clear();
    }
    void quad(float x0, float y0, float x1, float y1, uint32_t rgba, uint64_t texture) {
        const uint32_t base = static_cast<uint32_t>(vertices.size());
        vertices.push_back({x0, y0, 0, 0, rgba});
        vertices.push_back({x1, y0, 1, 0, rgba});
        vertices.push_back({x1, y1, 1, 1, rgba});
        vertices.push_back({x0, y1, 0, 1, rgba});
        ryx_draw_command c{};
        c.clip[0] = x0;
        c.clip[1] = y0;
        c.clip[2] = x1;
        c.clip[3] = y1;
        c.texture = texture;
        c.first_index = static_cast<uint32_t>(indices.size());
        c.index_count = 6;
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(base + i);
        commands.push_back(c);
    }
    const ryx_draw_data* finish(float w, float h) {
        list = {vertices.data(), static_cast<uint32_t>(vertices.size()),
                indices.data(),  static_cast<uint32_t>(indices.size()),
                commands.data(), static_cast<uint32_t>(commands.size())};
        data = {w, h, commands.empty() ? 0u : 1u, &list};
        return &data;
    }
};
DrawBuffer g_osd;
DrawBuffer g_overlay;

} // namespace

// Test control: opens or closes the overlay as its own key would.
RYX_EXPORT void tb_ryx_set_overlay_open(int open) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_overlay_open = open != 0;
}

RYX_EXPORT void ryx_global_config_defaults(ryx_global_config* config) {
    std::memset(config, 0, sizeof *config);
    config->value_12 = 4;
    config->value_16 = 2;
    config->value_20 = 1.0f;
    config->value_32 = 1;
    config->flags = 0x1;
}

RYX_EXPORT int ryx_global_init(const ryx_global_config* config) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!config || !config->data_dir) {
        g_last_error = "no configuration";
        return kInvalid;
    }
#ifdef TB_RYX_INIT_FAILS
    g_last_error = "the testbed variant refuses to initialise";
    return kInitFailed;
#endif
    if (g_initialised) {
        g_log = config->log; // a reloaded host hands in its sink again
        return kAlreadyInitialised;
    }
    // Strings of the configuration are copied: they live only for this call.
    g_data_dir = config->data_dir;
    g_host = std::string(config->host_name ? config->host_name : "?") + " (" +
             (config->host_id ? config->host_id : "?") + " " +
             (config->host_build ? config->host_build : "?") + ")";
    g_flags = config->flags;
    g_log = config->log;
    g_initialised = true;
    make_textures();
    log(1, "testbed libryx ready for %s, data in %s, flags %08X", g_host.c_str(),
        g_data_dir.c_str(), g_flags);
#ifdef TB_RYX_INIT_ANSWERS_3
    return kAlreadyInitialised;
#else
    return kOk;
#endif
}

RYX_EXPORT const char* ryx_last_error() {
    return g_last_error.c_str();
}

RYX_EXPORT const char* ryx_result_string(int result) {
    switch (result) {
    case kOk:
        return "ok";
    case kInvalid:
        return "invalid argument";
    case kInitFailed:
        return "initialisation failed";
    case kAlreadyInitialised:
        return "already initialised";
    case kNotInitialised:
        return "not initialised";
    case kNotFound:
        return "not found";
    case kNoSharedFolder:
        return "no shared data folder";
    default:
        return "unknown result";
    }
}

RYX_EXPORT const char* ryx_version_string() {
    return "1.0-testbed";
}

RYX_EXPORT int ryx_world_set_raycast_callback(ryx_raycast_fn fn, void*) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_raycast = fn;
    g_raycast_ex = nullptr;
    return kOk;
}

RYX_EXPORT void ryx_drone_desc_defaults(ryx_drone_desc* desc) {
    std::memset(desc, 0, sizeof *desc);
    identity(desc->spawn_rotation);
}

int g_fail_creates = 0;

// Test control: the next n creations fail.
RYX_EXPORT void tb_ryx_fail_creates(int n) {
    g_fail_creates = n;
}

RYX_EXPORT int ryx_drone_create(const ryx_drone_desc* desc, ryx_drone** out) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_initialised)
        return kNotInitialised;
    if (g_fail_creates > 0) {
        --g_fail_creates;
        g_last_error = "the testbed was told to refuse this drone";
        return kInvalid;
    }
    if (!desc || !out)
        return kInvalid;
    auto* d = new ryx_drone{};
    std::memcpy(d->position, desc->spawn_position, sizeof d->position);
    std::memcpy(d->rotation, desc->spawn_rotation, sizeof d->rotation);
    std::memcpy(d->pilot, desc->pilot_position, sizeof d->pilot);
    d->yaw = 2.0f * std::atan2(d->rotation[2], d->rotation[3]); // a rotation about z
    d->arm_at = 1.0;
    *out = d;
    log(1, "drone created at %.2f %.2f %.2f rotation %.3f %.3f %.3f %.3f pilot %.2f %.2f %.2f",
        d->position[0], d->position[1], d->position[2], d->rotation[0], d->rotation[1],
        d->rotation[2], d->rotation[3], d->pilot[0], d->pilot[1], d->pilot[2]);
    return kOk;
}

RYX_EXPORT void ryx_drone_delete(ryx_drone* drone) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    delete drone;
    g_audio_pitch = 0.0f;
}

RYX_EXPORT int ryx_drone_reset(ryx_drone* drone, const float* position, const float* rotation) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!drone || !position)
        return kInvalid;
    std::memcpy(drone->position, position, sizeof drone->position);
    std::memset(drone->velocity, 0, sizeof drone->velocity);
    drone->detonated = drone->pending = drone->armed = false;
    drone->arm_at = drone->sim_time + 1.0; // arms again one second after the reset
    if (rotation) {
        std::memcpy(drone->rotation, rotation, sizeof drone->rotation);
        drone->yaw = 2.0f * std::atan2(rotation[2], rotation[3]);
        drone->pitch = drone->roll = 0;
    }
    return kOk;
}

#ifndef TB_RYX_MISSING_TWO
RYX_EXPORT int ryx_drone_repair(ryx_drone* drone) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!drone)
        return kInvalid;
    std::memset(drone->motor_damage, 0, sizeof drone->motor_damage);
    return kOk;
}
#endif

namespace {

constexpr float kGravity = 9.81f;
constexpr float kRadius = 0.15f; // collision radius around the drone's centre
constexpr float kCentre = 0.1f;  // the centre above the skids

void axis_angle(const float* axis, float angle, float* q) {
    const float s = std::sin(angle / 2);
    q[0] = axis[0] * s;
    q[1] = axis[1] * s;
    q[2] = axis[2] * s;
    q[3] = std::cos(angle / 2);
}

void multiply(const float* a, const float* b, float* out) {
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void attitude(ryx_drone* d) {
    static const float kX[3] = {1, 0, 0}, kY[3] = {0, 1, 0}, kZ[3] = {0, 0, 1};
    float qy[4], qp[4], qr[4], t[4];
    axis_angle(kZ, d->yaw, qy);
    axis_angle(kX, d->pitch, qp);
    axis_angle(kY, d->roll, qr);
    multiply(qy, qp, t);
    multiply(t, qr, d->rotation);
}

// Casts through the host's callback; false without one or on a miss.
bool cast(const float* from, const float* dir, float range, float* distance, float* normal,
          uint32_t* object) {
    // Either kind of record gives the distance, the normal and the object hit.
    auto take = [&](const auto& h) {
        *distance = h.distance;
        std::memcpy(normal, h.normal, 12);
        *object = h.object;
        return true;
    };
    if (g_raycast_ex) {
        ryx_raycast_hit_ex h{};
        h.size = sizeof h;
        return g_raycast_ex(nullptr, from, dir, range, &h) && take(h);
    }
    if (g_raycast) {
        ryx_raycast_hit h{};
        return g_raycast(nullptr, from, dir, range, &h) && take(h);
    }
    return false;
}

[[maybe_unused]] void detonate(ryx_drone* d, uint32_t cause, const float* at, uint32_t object) {
    d->armed = false;
    d->detonated = true;
    d->pending = true;
    std::memset(&d->detonation, 0, sizeof d->detonation);
    d->detonation.cause = cause;
    std::memcpy(d->detonation.position, at, sizeof d->detonation.position);
    std::memcpy(d->detonation.velocity, d->velocity, sizeof d->detonation.velocity);
    d->detonation.object = object;
    std::memset(d->velocity, 0, sizeof d->velocity);
    log(1, "warhead: detonation (cause %u)", cause);
}

float approach(float value, float target, float rate, float dt) {
    const float step = rate * dt;
    return value < target ? std::fmin(target, value + step) : std::fmax(target, value - step);
}

// One step of a simple quadcopter: thrust along the body's up axis, gravity, drag; keys in
// angle mode (arrows tilt, A and D turn, W climbs, S sinks) or the ten channels in rate mode.
void fly(ryx_drone* d, float dt, ryx_frame& f) {
    const bool channels =
        g_channels[0] != 0 || g_channels[1] != 0 || g_channels[2] != 0 || g_channels[3] != 0;
    float yaw_rate;
    if (channels) {
        d->throttle = std::fmax(0.0f, std::fmin(1.0f, g_channels[0]));
        d->roll += g_channels[1] * 3.5f * dt;
        d->pitch -= g_channels[2] * 3.5f * dt;
        yaw_rate = -g_channels[3] * 3.5f;
    } else {
        d->throttle = g_keys[87] ? 1.0f : g_keys[83] ? 0.0f : 0.5f;
        const float tilt = 0.35f;
        d->pitch = approach(d->pitch, g_keys[258] ? -tilt : g_keys[259] ? tilt : 0.0f, 2.0f, dt);
        d->roll = approach(d->roll, g_keys[257] ? tilt : g_keys[256] ? -tilt : 0.0f, 2.0f, dt);
        yaw_rate = g_keys[65] ? 1.5f : g_keys[68] ? -1.5f : 0.0f;
    }
    d->yaw += yaw_rate * dt;
    attitude(d);
    float up[3];
    rotate(d->rotation, std::array<float, 3>{0, 0, 1}.data(), up);
    const float thrust = d->throttle * 2.0f * kGravity;
    float a[3];
    for (int i = 0; i < 3; ++i)
        a[i] = up[i] * thrust - 0.3f * d->velocity[i];
    a[2] -= kGravity;
    for (int i = 0; i < 3; ++i)
        d->velocity[i] += a[i] * dt;

    // Move, stopping at what the ray meets.
    float centre[3] = {d->position[0], d->position[1], d->position[2] + kCentre};
    float delta[3], length = 0;
    for (int i = 0; i < 3; ++i) {
        delta[i] = d->velocity[i] * dt;
        length += delta[i] * delta[i];
    }
    length = std::sqrt(length);
    float distance = 0, normal[3] = {0, 0, 1};
    uint32_t object = 0;
    if (length > 1e-6f) {
        const float dir[3] = {delta[0] / length, delta[1] / length, delta[2] / length};
        float travel = length;
        if (cast(centre, dir, length + kRadius, &distance, normal, &object)) {
            travel = std::fmax(0.0f, distance - kRadius);
            const float vn = d->velocity[0] * normal[0] + d->velocity[1] * normal[1] +
                             d->velocity[2] * normal[2];
            if (vn < 0) {
                if (f.impact_count < RYX_MAX_IMPACTS) {
                    ryx_impact& im = f.impacts[f.impact_count++];
                    for (int i = 0; i < 3; ++i) {
                        im.point[i] = centre[i] + dir[i] * distance;
                        im.normal[i] = normal[i];
                    }
                    im.speed = -vn;
                    im.impulse = 0.5f * -vn;
                    im.object = object;
                    im.motor = -1;
                }
#ifdef TB_RYX_WARHEAD
                if (d->armed && -vn >= 3.0f)
                    detonate(d, 0, centre, object);
#endif
                for (int i = 0; i < 3; ++i)
                    d->velocity[i] -= vn * normal[i];
            }
        }
        for (int i = 0; i < 3; ++i)
            d->position[i] += dir[i] * travel;
    }
    // Ground contact: something right under the skids.
    const float down[3] = {0, 0, -1};
    float below[3] = {d->position[0], d->position[1], d->position[2] + kCentre};
    d->ground = cast(below, down, kCentre + 0.02f, &distance, normal, &object);
    if (d->ground && d->velocity[2] < 0)
        d->velocity[2] = 0;
}

} // namespace

// The simulated time of the last drone ticked, for tests.
RYX_EXPORT double tb_ryx_sim_time;
double tb_ryx_sim_time = 0.0;

RYX_EXPORT int ryx_drone_tick(ryx_drone* drone, float dt, ryx_frame* frame) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!drone || !frame || frame->size < offsetof(ryx_frame, impacts))
        return kInvalid;
    if (g_fail_ticks > 0) {
        --g_fail_ticks;
        g_last_error = "the testbed was told to fail this tick";
        return kInvalid;
    }
    drone->sim_time += dt;
    tb_ryx_sim_time = drone->sim_time;
    ryx_frame f{};
    f.size = frame->size;
#ifdef TB_RYX_WARHEAD
    if (!drone->armed && !drone->detonated && drone->sim_time >= drone->arm_at) {
        drone->armed = true;
        log(1, "warhead: armed");
    }
    if (drone->armed && g_keys[88]) { // X, the explode switch
        const float at[3] = {drone->position[0], drone->position[1], drone->position[2] + kCentre};
        detonate(drone, 1, at, 0);
    }
#endif
    if (!drone->detonated)
        fly(drone, dt, f);
    if (g_impacts_to_report > 0) {
        f.impact_count = static_cast<uint32_t>(g_impacts_to_report);
        for (uint32_t i = 0; i < RYX_MAX_IMPACTS; ++i) {
            f.impacts[i].speed = 2.0f + static_cast<float>(i);
            f.impacts[i].object = 0xAB000000u + i;
        }
        g_impacts_to_report = 0;
    }
    f.sim_time = drone->sim_time;
    f.flags = drone->ground ? static_cast<uint32_t>(RYX_FLAG_GROUND_CONTACT) : 0u;
    if (drone->armed)
        f.flags |= RYX_FLAG_ARMED;
    std::snprintf(f.arm_text, sizeof f.arm_text, "%s",
                  drone->armed       ? "armed"
                  : drone->detonated ? "detonated"
                                     : "disarmed");
    std::memcpy(f.position, drone->position, sizeof f.position);
    std::memcpy(f.attitude, drone->rotation, sizeof f.attitude);
    std::memcpy(f.velocity, drone->velocity, sizeof f.velocity);
    f.altitude = drone->position[2];
    // The three cameras share the drone's axes.
    const float forward[3] = {0, 1, 0}, up[3] = {0, 0, 1}, right[3] = {1, 0, 0};
    float axes[3][3];
    rotate(drone->rotation, forward, axes[0]);
    rotate(drone->rotation, up, axes[1]);
    rotate(drone->rotation, right, axes[2]);
    const float back[3] = {0, -3, 1};
    for (int c = 0; c < 3; ++c) {
        ryx_camera& cam = f.cameras[c];
        std::memcpy(cam.forward, axes[0], sizeof cam.forward);
        std::memcpy(cam.up, axes[1], sizeof cam.up);
        std::memcpy(cam.right, axes[2], sizeof cam.right);
        std::memcpy(cam.position, drone->position, sizeof cam.position);
        cam.position[2] += kCentre;
        cam.fov = g_camera_fov;
    }
    float offset[3];
    rotate(drone->rotation, back, offset);
    for (int i = 0; i < 3; ++i)
        f.cameras[1].position[i] += offset[i];
    // The line-of-sight camera looks from the pilot at the drone.
    std::memcpy(f.cameras[2].position, drone->pilot, sizeof f.cameras[2].position);
    f.cameras[0].lens_aspect = g_lens[0];
    f.cameras[0].lens_k1 = g_lens[1];
    f.cameras[0].lens_k2 = g_lens[2];
    f.cameras[0].lens_scale = 1.0f;
    const float hubs[4][2] = {{0.1f, 0.1f}, {-0.1f, 0.1f}, {-0.1f, -0.1f}, {0.1f, -0.1f}};
    for (int m = 0; m < 4; ++m) {
        drone->spin[m] =
            std::fmod(drone->spin[m] + dt * (10.0f + 60.0f * drone->throttle), 2 * kPi);
        f.motors[m].spin = drone->spin[m];
        f.motors[m].damage = drone->motor_damage[m];
        f.motors[m].hub[0] = hubs[m][0];
        f.motors[m].hub[1] = hubs[m][1];
    }
    f.throttle = drone->throttle;
    f.wind[0] = g_wind.wind_x;
    f.wind[1] = g_wind.wind_y;
    g_audio_pitch = 80.0f + 200.0f * f.throttle;
    // Only what the caller's record covers is written.
    const size_t n = frame->size < sizeof f ? frame->size : sizeof f;
    std::memcpy(frame, &f, n);
    return kOk;
}

// Test controls.
RYX_EXPORT void tb_ryx_fail_ticks(int n) {
    g_fail_ticks = n;
}
RYX_EXPORT void tb_ryx_report_impacts(int n) {
    g_impacts_to_report = n;
}
RYX_EXPORT void tb_ryx_set_camera_fov(int degrees) {
    g_camera_fov = static_cast<float>(degrees);
}
RYX_EXPORT void tb_ryx_set_lens(int percent_k1) {
    g_lens[1] = static_cast<float>(percent_k1) / 100.0f;
}
RYX_EXPORT void tb_ryx_set_lens_aspect(int hundredths) {
    g_lens[0] = static_cast<float>(hundredths) / 100.0f;
}
// The GPS home and the pilot position the host gave last, for tests.
RYX_EXPORT void tb_ryx_state(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "home %.2f %.2f %.2f pilot %.2f %.2f %.2f",
                  g_home[0], g_home[1], g_home[2], g_last_pilot[0], g_last_pilot[1],
                  g_last_pilot[2]);
}
// Casts a ray through the host's callback with a hit record of the given size and describes
// the answer.
RYX_EXPORT void tb_ryx_cast(const float* from, const float* dir, float range, int size, char* out,
                            int out_size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_raycast_ex) {
        uint8_t record[128] = {};
        auto* h = reinterpret_cast<ryx_raycast_hit_ex*>(record);
        h->size = static_cast<uint32_t>(size);
        const int hit = g_raycast_ex(nullptr, from, dir, range, h);
        std::snprintf(
            out, static_cast<size_t>(out_size),
            "hit=%d d=%.4f n=%.3f,%.3f,%.3f vehicle=%u object=%08x pose=%u at=%.2f,%.2f,%.2f "
            "q=%.3f,%.3f,%.3f,%.3f",
            hit, h->distance, h->normal[0], h->normal[1], h->normal[2], h->vehicle, h->object,
            h->pose_valid, h->entity_position[0], h->entity_position[1], h->entity_position[2],
            h->entity_rotation[0], h->entity_rotation[1], h->entity_rotation[2],
            h->entity_rotation[3]);
    } else if (g_raycast) {
        ryx_raycast_hit h{};
        const int hit = g_raycast(nullptr, from, dir, range, &h);
        std::snprintf(out, static_cast<size_t>(out_size),
                      "hit=%d d=%.4f n=%.3f,%.3f,%.3f vehicle=%u object=%08x", hit, h.distance,
                      h.normal[0], h.normal[1], h.normal[2], h.vehicle, h.object);
    } else {
        std::snprintf(out, static_cast<size_t>(out_size), "no callback");
    }
}

std::string g_key_log; // "code:down" of every key event, for tests

// Hands out the key events received since the last call, and forgets them.
RYX_EXPORT void tb_ryx_key_log(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "%s", g_key_log.c_str());
    g_key_log.clear();
}

// Chooses an overlay action as a click on its button would.
RYX_EXPORT void tb_ryx_choose_action(int) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_action_label.empty())
        ++g_action_pending;
}

RYX_EXPORT void ryx_input_key(int key, int down) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (key < 0 || key >= 512)
        return;
    char event[16];
    std::snprintf(event, sizeof event, "%s%d:%d", g_key_log.empty() ? "" : " ", key, down);
    g_key_log += event;
    const bool pressed = down && !g_keys[key];
    g_keys[key] = down != 0;
    if (pressed && key == kKeyF8)
        g_overlay_open = !g_overlay_open;
    else if (pressed && key == kKeyEscape)
        g_overlay_open = false;
}

RYX_EXPORT int ryx_input_get_status(ryx_input_status* status) {
    if (!status || status->size < offsetof(ryx_input_status, input_name))
        return kInvalid;
    status->input = 0;
    if (ryx::covers(status->size, offsetof(ryx_input_status, needs_setup)))
        std::snprintf(status->input_name, sizeof status->input_name, "keyboard");
    if (ryx::covers(status->size, offsetof(ryx_input_status, needs_setup) + 4))
        status->needs_setup = 0;
    return kOk;
}

RYX_EXPORT void ryx_input_set_channels(const float* channels, int count) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (int i = 0; i < count && i < kMaxChannels; ++i)
        g_channels[i] = channels[i];
}

RYX_EXPORT int ryx_texture_get(uint64_t id, ryx_texture_info* info) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!info || id > 2 || !g_initialised)
        return kNotFound;
    const Texture& t = g_textures[id];
    *info = {t.width, t.height, t.pixels.data(), 1};
    return kOk;
}

RYX_EXPORT int ryx_overlay_is_open() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return g_overlay_open;
}

RYX_EXPORT int ryx_overlay_wants_input() {
    return ryx_overlay_is_open();
}

RYX_EXPORT void ryx_overlay_set_display(float w, float h, float scale) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_display[0] = w;
    g_display[1] = h;
    g_display[2] = scale;
}

RYX_EXPORT void ryx_overlay_mouse_move(float x, float y) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_mouse[0] = x;
    g_mouse[1] = y;
}

// A click on the action button (the panel's top strip) chooses the action.
RYX_EXPORT void ryx_overlay_mouse_button(int button, int down) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (button < 0 || button > 2)
        return;
    const bool pressed = down && !g_buttons[button];
    g_buttons[button] = down != 0;
    if (pressed && button == 0 && g_overlay_open && !g_action_label.empty() && g_mouse[0] >= 40 &&
        g_mouse[0] < 240 && g_mouse[1] >= 40 && g_mouse[1] < 70)
        ++g_action_pending;
}

RYX_EXPORT void ryx_overlay_mouse_wheel(float) {}

RYX_EXPORT const ryx_draw_data* ryx_overlay_render(float) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_overlay.clear();
    if (g_overlay_open) {
        g_overlay.quad(40, 40, 240, 200, 0xC0302020u, 1);
        if (!g_action_label.empty())
            g_overlay.quad(40, 40, 240, 70, 0xFF40A0FFu, 0);
        g_overlay.quad(g_mouse[0], g_mouse[1], g_mouse[0] + 6, g_mouse[1] + 6, 0xFFFFFFFFu, 3);
    }
    return g_overlay.finish(g_display[0], g_display[1]);
}

RYX_EXPORT const ryx_draw_data* ryx_osd_draw_data(const ryx_frame* frame, int width, int height,
                                                  uint32_t) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_osd.clear();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A crosshair and a throttle bar.
    g_osd.quad(w / 2 - 10, h / 2 - 1, w / 2 + 10, h / 2 + 1, 0xFFFFFFFFu, 3);
    g_osd.quad(w / 2 - 1, h / 2 - 10, w / 2 + 1, h / 2 + 10, 0xFFFFFFFFu, 3);
    const float throttle = frame ? frame->throttle : 0.0f;
    g_osd.quad(20, h - 30 - 100 * throttle, 30, h - 30, 0xFF00FF00u, 0);
    return g_osd.finish(w, h);
}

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
        phase += 2.0 * 3.141592653589793 * pitch / rate;
        for (int c = 0; c < channels; ++c)
            buffer[i * channels + c] = s;
    }
    g_audio_phase = std::fmod(phase, 2.0 * 3.141592653589793);
    return frames;
}

RYX_EXPORT void ryx_overlay_set_action(int id, const char* label) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (id == 1)
        g_action_label = label ? label : "";
}

RYX_EXPORT int ryx_overlay_poll_action() {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_action_pending == 0)
        return 0;
    --g_action_pending;
    return 1;
}

#ifndef TB_RYX_MISSING_TWO
RYX_EXPORT void ryx_gps_set_home(const float* position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::memcpy(g_home, position, sizeof g_home);
}
#endif

#ifndef TB_RYX_OLDER
RYX_EXPORT void ryx_wind_defaults(ryx_wind* wind) {
    std::memset(wind, 0, sizeof *wind);
}

RYX_EXPORT int ryx_wind_set(const ryx_wind* wind) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_wind = *wind;
    return kOk;
}

RYX_EXPORT int ryx_wind_set_sources(const ryx_wind_source* sources, int count) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (count < 0 || count > 32)
        return kInvalid;
    g_sources.assign(sources, sources + count);
    return kOk;
}

RYX_EXPORT int ryx_wind_add_blast(const float*, float strength) {
    return strength >= 0 ? kOk : kInvalid;
}

// The shared folder: TB_RYX_SHARED_DIR when set ("!fail" makes the call fail), else a folder
// in the user's application data.
RYX_EXPORT int ryx_shared_data_dir(char* buffer, int size) {
    char dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("TB_RYX_SHARED_DIR", dir, sizeof dir)) {
        if (!GetEnvironmentVariableA("APPDATA", dir, sizeof dir))
            return kNoSharedFolder;
        std::strncat(dir, "\\libryx-testbed", sizeof dir - std::strlen(dir) - 1);
    }
    if (std::strcmp(dir, "!fail") == 0 || size <= 0 ||
        std::strlen(dir) >= static_cast<size_t>(size))
        return kNoSharedFolder;
    std::strcpy(buffer, dir);
    return kOk;
}

// The view the host reported last, for tests.
RYX_EXPORT int32_t tb_ryx_view;
int32_t tb_ryx_view = 0;

RYX_EXPORT void ryx_set_view(ryx_view view) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    tb_ryx_view = view;
}

// The listener the host placed last: "none" before any call, "cleared" after (null, null).
char g_listener[128] = "none";
int g_listener_calls = 0;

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

RYX_EXPORT void ryx_drone_set_pilot_position(ryx_drone* drone, const float* position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (drone && position) {
        std::memcpy(drone->pilot, position, sizeof drone->pilot);
        std::memcpy(g_last_pilot, position, sizeof g_last_pilot);
    }
}

RYX_EXPORT int ryx_pilot_set_support(uint32_t flags, float start, float end) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_pilot.flags = flags;
    g_pilot.start_distance = start;
    g_pilot.end_distance = end;
    return kOk;
}

RYX_EXPORT int ryx_pilot_get_config(ryx_pilot_config* config) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!config || config->size < sizeof *config)
        return kInvalid;
    *config = g_pilot;
    return kOk;
}

RYX_EXPORT void ryx_drone_damage_props(ryx_drone* drone, int motor, float amount) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (drone && motor >= 0 && motor < 4)
        drone->motor_damage[motor] = std::fmin(1.0f, drone->motor_damage[motor] + amount);
}

RYX_EXPORT int ryx_world_set_raycast_callback_ex(ryx_raycast_ex_fn fn, void*) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_raycast_ex = fn;
    g_raycast = nullptr;
    return kOk;
}

RYX_EXPORT int ryx_material_set(int id, const ryx_material* material) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (id < 0 || id >= 8 || !material)
        return kInvalid;
    g_materials[id] = *material;
    log(0, "material %d: %.2f %.2f %u", id, material->a, material->b, material->c);
    return kOk;
}
#endif

#ifdef TB_RYX_WARHEAD
// Reports each detonation once: 1 with the record filled, 0 when there is none.
RYX_EXPORT int ryx_kamikaze_poll_detonation(ryx_drone* drone, ryx_detonation* out) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!drone || !out || !drone->pending)
        return 0;
    drone->pending = false;
    *out = drone->detonation;
    return 1;
}
#endif
