// The stand-in library's drone: a simple quadcopter that the keys or the channels fly, its
// collisions through the host's raycast callback, and the frame ryx_drone_tick fills (its
// video block in video.cpp).

#include "shared.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace libryx;

namespace {

constexpr int kSpinFollowsThrottle = -1;
constexpr float kSpinIdle = 300.0f;   // the motors' spin rate at throttle 0
constexpr float kSpinRange = 1700.0f; // added at full throttle

int g_fail_creates = 0;
int g_fail_ticks = 0;
int g_impacts_to_report = 0;
float g_camera_fov = 90.0f;
float g_lens[3] = {4.0f / 3.0f, 0.0f, 0.0f}; // aspect, k1, k2
float g_lens_scale = 1.0f;
int g_spin_rate = kSpinFollowsThrottle;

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

// The channels at rest: sticks centred, throttle low, disarmed, OSD on.
constexpr float kResting[kMaxChannels] = {0, 0, -1, 0, -1, 1, -1, -1, -1, -1};
// Injected channels stay in force this long (simulated time of ticks) after the last call.
constexpr float kChannelHold = 0.25f;

// Whether the channels fly the next tick: set since the last tick, or within kChannelHold of
// simulated time before it.
bool in_force() {
    return g_input.live && (g_input.set_since_tick || g_input.age < kChannelHold - 1e-5f);
}

// Before a tick: fresh channels restart their clock; stale ones go back to rest, and the
// keys fly again.
void age_channels() {
    if (g_input.set_since_tick) {
        g_input.set_since_tick = false;
        g_input.age = 0;
    } else if (g_input.live && !in_force()) {
        clear_channels();
    }
}

} // namespace

Channels libryx::g_input = [] {
    Channels c;
    std::memcpy(c.values, kResting, sizeof c.values);
    return c;
}();

// Takes the first count channels (at most ten; the others keep their values), each held
// within -1..1; one that is not a number takes its resting value.
void libryx::take_channels(const float* values, int count) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!values || count <= 0)
        return;
    for (int i = 0; i < count && i < kMaxChannels; ++i)
        g_input.values[i] =
            std::isnan(values[i]) ? kResting[i] : std::fmin(1.0f, std::fmax(-1.0f, values[i]));
    ++g_input.calls;
    g_input.live = g_input.set_since_tick = true;
    g_input.age = 0;
}

void libryx::clear_channels() {
    std::memcpy(g_input.values, kResting, sizeof g_input.values);
    g_input.live = g_input.set_since_tick = false;
    g_input.age = 0;
}

bool libryx::channels_live() {
    return in_force();
}

bool libryx::channels_hide_osd() {
    return in_force() && g_input.values[9] > 0;
}

RYX_EXPORT void ryx_drone_desc_defaults(ryx_drone_desc* desc) {
    std::memset(desc, 0, sizeof *desc);
    identity(desc->spawn_rotation);
}

// Test control: the next n creations fail.
RYX_EXPORT void tb_ryx_fail_creates(int n) {
    g_fail_creates = n;
}

// The simulated time of the last drone ticked (0 from its creation until its first tick), for
// tests.
RYX_EXPORT double tb_ryx_sim_time;
double tb_ryx_sim_time = 0.0;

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
    d->motors = true;
    *out = d;
    clear_channels();      // a new flight starts on the keys
    tb_ryx_sim_time = 0.0; // the new drone has not flown yet
    drone_created(d);
    log(1, "drone created at %.2f %.2f %.2f rotation %.3f %.3f %.3f %.3f pilot %.2f %.2f %.2f",
        d->position[0], d->position[1], d->position[2], d->rotation[0], d->rotation[1],
        d->rotation[2], d->rotation[3], d->pilot[0], d->pilot[1], d->pilot[2]);
    return kOk;
}

RYX_EXPORT void ryx_drone_delete(ryx_drone* drone) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    drone_deleted(drone);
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
    clear_channels();
    if (rotation) {
        std::memcpy(drone->rotation, rotation, sizeof drone->rotation);
        drone->yaw = 2.0f * std::atan2(rotation[2], rotation[3]);
        drone->pitch = drone->roll = 0;
    }
    return chaos_result(0);
}

#ifndef TB_RYX_MISSING_TWO
RYX_EXPORT int ryx_drone_repair(ryx_drone* drone) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!drone)
        return kInvalid;
    std::memset(drone->motor_damage, 0, sizeof drone->motor_damage);
    return chaos_result(0);
}
#endif

namespace {

constexpr float kGravity = 9.81f;
constexpr float kRadius = 0.15f; // collision radius around the drone's centre
constexpr float kCentre = 0.1f;  // the centre above the skids

// Channel flight (angle mode).
constexpr float kDegree = 0.017453292f;
constexpr float kMaxTilt = 30 * kDegree;  // bank or nose-down angle at full stick
constexpr float kTiltRate = 6.0f;         // rad/s towards the angle the sticks ask for
constexpr float kYawRate = 120 * kDegree; // turn rate at full stick
constexpr float kHoverStick = -0.71f;     // the throttle stick that hovers
constexpr float kLiftPerStick = 15.0f;    // m/s^2 of thrust per unit of throttle stick
constexpr float kDrag = 0.5f;             // 1/s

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
        chaos_note_object(h.object);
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

// Keyboard flight: arrows tilt (0.35 rad), A and D turn (1.5 rad/s), W climbs (throttle 1),
// S sinks (0), else throttle 0.5 hovers; thrust 2 g at full throttle, drag 0.3/s.
void fly_keys(ryx_drone* d, float dt, float* a) {
    d->motors = true;
    d->throttle = g_keys[87] ? 1.0f : g_keys[83] ? 0.0f : 0.5f;
    const float tilt = 0.35f;
    d->pitch = approach(d->pitch, g_keys[258] ? -tilt : g_keys[259] ? tilt : 0.0f, 2.0f, dt);
    d->roll = approach(d->roll, g_keys[257] ? tilt : g_keys[256] ? -tilt : 0.0f, 2.0f, dt);
    d->yaw += (g_keys[65] ? 1.5f : g_keys[68] ? -1.5f : 0.0f) * dt;
    attitude(d);
    float up[3];
    rotate(d->rotation, std::array<float, 3>{0, 0, 1}.data(), up);
    const float thrust = d->throttle * 2.0f * kGravity;
    for (int i = 0; i < 3; ++i)
        a[i] = up[i] * thrust - 0.3f * d->velocity[i];
    a[2] -= kGravity;
}

// Channel flight in angle mode: the roll and pitch sticks set the bank and nose-down angles
// (kMaxTilt at full stick, reached at kTiltRate), the yaw stick the turn rate (positive turns
// right, clockwise seen from above: the heading, positive towards west, falls), the throttle
// stick the thrust along the body's up axis, kGravity + (t - kHoverStick) * kLiftPerStick, so
// that kHoverStick hovers level. Tilting tips that thrust: it pushes the drone along the tilt
// and lifts less (by the cosine). Drag kDrag. The motors run only while channel 4 is above 0.
void fly_channels(ryx_drone* d, float dt, float* a) {
    const float* c = g_input.values;
    d->motors = c[4] > 0;
    d->throttle = (c[2] + 1) / 2;
    const float roll = d->motors ? c[0] * kMaxTilt : 0.0f;
    const float pitch = d->motors ? -c[1] * kMaxTilt : 0.0f; // about x: negative is nose down
    d->roll = approach(d->roll, roll, kTiltRate, dt);
    d->pitch = approach(d->pitch, pitch, kTiltRate, dt);
    if (d->motors)
        d->yaw -= c[3] * kYawRate * dt;
    attitude(d);
    float up[3];
    rotate(d->rotation, std::array<float, 3>{0, 0, 1}.data(), up);
    const float thrust =
        d->motors ? std::fmax(0.0f, kGravity + (c[2] - kHoverStick) * kLiftPerStick) : 0.0f;
    for (int i = 0; i < 3; ++i)
        a[i] = up[i] * thrust - kDrag * d->velocity[i];
    a[2] -= kGravity;
}

// The velocity after the step: the acceleration's, stopped from sinking into what the drone
// stands on, unless a control holds it.
void accelerate(ryx_drone* d, float dt, const float* a) {
    if (g_forced.velocity_on) // a control holds the velocity: the drone moves at it
        std::memcpy(d->velocity, g_forced.velocity, sizeof d->velocity);
    else {
        for (int i = 0; i < 3; ++i)
            d->velocity[i] += a[i] * dt;
        if (d->ground && d->velocity[2] < 0) // what it stands on holds it up
            d->velocity[2] = 0;
    }
}

// An impact at the point at along the ray from from on a surface with normal n, when the
// drone moves into it: recorded in the frame while there is room, setting off an armed
// warhead when hard enough, and the velocity into the surface taken off.
void hit_surface(ryx_drone* d, ryx_frame& f, const float* from, const float* dir, float at,
                 const float* n, uint32_t what) {
    const float vn = d->velocity[0] * n[0] + d->velocity[1] * n[1] + d->velocity[2] * n[2];
    if (vn >= 0)
        return;
    if (f.impact_count < RYX_MAX_IMPACTS) {
        ryx_impact& im = f.impacts[f.impact_count++];
        for (int i = 0; i < 3; ++i) {
            im.point[i] = from[i] + dir[i] * at;
            im.normal[i] = n[i];
        }
        im.speed = -vn;
        im.impulse = 0.5f * -vn;
        im.object = what;
        im.motor = -1;
    }
#ifdef TB_RYX_WARHEAD
    if (d->armed && -vn >= 3.0f)
        detonate(d, 0, from, what);
#endif
    for (int i = 0; i < 3; ++i)
        d->velocity[i] -= vn * n[i];
}

// Move, stopping at what the ray meets.
void move_drone(ryx_drone* d, float dt, ryx_frame& f) {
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
            hit_surface(d, f, centre, dir, distance, normal, object);
        }
        for (int i = 0; i < 3; ++i)
            d->position[i] += dir[i] * travel;
    }
}

// Ground contact: something right under the skids. Coming down, the move stops the centre
// kRadius short of the surface; the skids then settle onto it.
void settle(ryx_drone* d, ryx_frame& f, bool descending) {
    const float down[3] = {0, 0, -1};
    float below[3] = {d->position[0], d->position[1], d->position[2] + kCentre};
    float distance = 0, normal[3] = {0, 0, 1};
    uint32_t object = 0;
    d->ground = false;
    if (cast(below, down, kRadius + 0.02f, &distance, normal, &object)) {
        if (descending && distance > kCentre) {
            // A step that ended just above the surface lands on it: that is an impact too.
            hit_surface(d, f, below, down, distance, normal, object);
            d->position[2] = below[2] - distance;
            distance = kCentre;
        }
        d->ground = distance <= kCentre + 0.02f;
    }
    if (d->ground && d->velocity[2] < 0)
        d->velocity[2] = 0;
}

// One step of a simple quadcopter: thrust along the body's up axis, gravity, drag; flown by
// the channels while they are in force, else by the keys.
void fly(ryx_drone* d, float dt, ryx_frame& f) {
    float a[3];
    if (g_input.live)
        fly_channels(d, dt, a);
    else
        fly_keys(d, dt, a);
    accelerate(d, dt, a);
    const bool descending = d->velocity[2] < 0;
    move_drone(d, dt, f);
    settle(d, f, descending);
}

} // namespace

namespace {
// The time steps the host ticked with since a test last asked.
struct Steps {
    unsigned count = 0;
    float last = 0, longest = 0;
} g_steps;
} // namespace

// "steps N last DT longest DT" since last asked, and forgets them.
RYX_EXPORT void tb_ryx_steps(char* out, int size) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::snprintf(out, static_cast<size_t>(size), "steps %u last %.6f longest %.6f", g_steps.count,
                  static_cast<double>(g_steps.last), static_cast<double>(g_steps.longest));
    g_steps = {};
}

namespace {
// A place a test asked for: the next tick puts the drone there, at rest.
bool g_place_pending = false;
float g_place[3];
} // namespace

void libryx::place_drone(const float* position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    std::memcpy(g_place, position, sizeof g_place);
    g_place_pending = true;
}

// Test control: the drone is at this position (x, y, z of its skids) from the next tick on.
RYX_EXPORT void tb_ryx_place(const float* position) {
    place_drone(position);
}

namespace {

// A failure a test asked for in place of the tick: its result, or 0 for none.
int refused_tick() {
    if (g_fail_ticks > 0) {
        --g_fail_ticks;
        g_last_error = "the testbed was told to fail this tick";
        return kInvalid;
    }
    if (const int chaos = chaos_result(0)) {
        g_last_error = std::string(1500, 'x') + " %s%n%p chaos";
        return chaos;
    }
    return 0;
}

void count_step(float dt) {
    ++g_steps.count;
    g_steps.last = dt;
    g_steps.longest = std::fmax(g_steps.longest, dt);
}

#ifdef TB_RYX_WARHEAD
// The warhead arms itself after its delay; X, the explode switch, sets it off.
void warhead(ryx_drone* drone) {
    if (!drone->armed && !drone->detonated && drone->sim_time >= drone->arm_at) {
        drone->armed = true;
        log(1, "warhead: armed");
    }
    if (drone->armed && g_keys[88]) { // X, the explode switch
        const float at[3] = {drone->position[0], drone->position[1], drone->position[2] + kCentre};
        detonate(drone, 1, at, 0);
    }
}
#endif

// Impacts a test asked for, in place of the flight's.
void forced_impacts(ryx_frame& f) {
    if (g_impacts_to_report <= 0)
        return;
    f.impact_count = static_cast<uint32_t>(g_impacts_to_report);
    for (uint32_t i = 0; i < RYX_MAX_IMPACTS; ++i) {
        f.impacts[i].speed = 2.0f + static_cast<float>(i);
        f.impacts[i].object = 0xAB000000u + i;
    }
    g_impacts_to_report = 0;
}

// The frame's time, flags, arm text and the drone's pose (at the attitude given).
void frame_state(const ryx_drone* drone, const float* rotation, ryx_frame& f) {
    f.sim_time = drone->sim_time;
    f.flags = drone->ground ? static_cast<uint32_t>(RYX_FLAG_GROUND_CONTACT) : 0u;
    if (drone->armed)
        f.flags |= RYX_FLAG_ARMED;
    if (g_pilot_pose_flag)
        f.flags |= RYX_FLAG_PILOT_POSE;
    if (g_listener_flag)
        f.flags |= RYX_FLAG_LISTENER_AT_PILOT;
    std::snprintf(f.arm_text, sizeof f.arm_text, "%s",
                  drone->armed       ? "armed"
                  : drone->detonated ? "detonated"
                                     : "disarmed");
    std::memcpy(f.position, drone->position, sizeof f.position);
    std::memcpy(f.attitude, rotation, sizeof f.attitude);
    std::memcpy(f.velocity, g_forced.velocity_on ? g_forced.velocity : drone->velocity,
                sizeof f.velocity);
    f.altitude = drone->position[2];
}

// The three cameras with the drone's axes at its centre, the chase camera behind and above.
void drone_cameras(const ryx_drone* drone, const float* rotation, ryx_frame& f) {
    const float forward[3] = {0, 1, 0}, up[3] = {0, 0, 1}, right[3] = {1, 0, 0};
    float axes[3][3];
    rotate(rotation, forward, axes[0]);
    rotate(rotation, up, axes[1]);
    rotate(rotation, right, axes[2]);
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
    rotate(rotation, back, offset);
    for (int i = 0; i < 3; ++i)
        f.cameras[1].position[i] += offset[i];
}

// The line-of-sight camera stands at the pilot and looks at the drone, upright; the drone's
// axes while it is too close to the pilot, or straight above or below him.
void los_camera(const ryx_drone* drone, ryx_camera& los) {
    std::memcpy(los.position, drone->pilot, sizeof los.position);
    const float to[3] = {drone->position[0] - los.position[0], drone->position[1] - los.position[1],
                         drone->position[2] + kCentre - los.position[2]};
    const float distance = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const float level = std::sqrt(to[0] * to[0] + to[1] * to[1]);
    if (distance > 1e-3f && level > 1e-3f * distance) {
        for (int i = 0; i < 3; ++i)
            los.forward[i] = to[i] / distance;
        // right = forward x (0, 0, 1), up = right x forward
        const float side[3] = {to[1] / level, -to[0] / level, 0.0f};
        std::memcpy(los.right, side, sizeof los.right);
        los.up[0] = side[1] * los.forward[2];
        los.up[1] = -side[0] * los.forward[2];
        los.up[2] = side[0] * los.forward[1] - side[1] * los.forward[0];
    }
    std::memcpy(g_los_position, los.position, sizeof g_los_position);
    g_have_los = true;
}

// The lens, the motors, the throttle and the wind, and the motors' pitch for the sound.
void lens_and_motors(const ryx_drone* drone, ryx_frame& f) {
    f.cameras[0].lens_aspect = g_lens[0];
    f.cameras[0].lens_k1 = g_lens[1];
    f.cameras[0].lens_k2 = g_lens[2];
    f.cameras[0].lens_scale = g_lens_scale;
    const float spin = g_spin_rate != kSpinFollowsThrottle ? static_cast<float>(g_spin_rate)
                       : drone->motors ? kSpinIdle + kSpinRange * drone->throttle
                                       : 0.0f;
    for (int m = 0; m < 4; ++m) {
        f.motors[m].spin = spin;
        f.motors[m].damage = drone->motor_damage[m];
        std::memcpy(f.motors[m].hub, g_hubs[m], sizeof f.motors[m].hub);
    }
    f.throttle = drone->throttle;
    f.wind[0] = g_wind.wind_x;
    f.wind[1] = g_wind.wind_y;
    g_audio_pitch = drone->motors ? 80.0f + 200.0f * f.throttle : 0.0f; // stopped motors: silence
}

// The frame into the caller's record: only what the record covers, and no more than the size
// reported, is written.
void publish(const ryx_drone* drone, ryx_frame& f, ryx_frame* frame) {
    const uint32_t size = reported_size(frame->size);
    const size_t impacts_end = offsetof(ryx_frame, impacts);
    publish_impacts(f, size > impacts_end
                           ? static_cast<uint32_t>((size - impacts_end) / sizeof(ryx_impact))
                           : 0);
    hostile_frame(f);
    uint32_t reported = size;
    if (chaos_on()) {
        chaos_casts(drone->position);
        chaos_frame(f, &reported);
    }
    f.size = reported;
    std::memcpy(frame, &f, size);
}

} // namespace

RYX_EXPORT int ryx_drone_tick(ryx_drone* drone, float dt, ryx_frame* frame) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    note_simulation_thread();
    if (!drone || !frame || frame->size < offsetof(ryx_frame, impacts))
        return kInvalid;
    if (g_place_pending) {
        g_place_pending = false;
        std::memcpy(drone->position, g_place, sizeof drone->position);
        std::memset(drone->velocity, 0, sizeof drone->velocity);
    }
    if (const int refused = refused_tick())
        return refused;
    count_step(dt);
    drone->sim_time += dt;
    age_channels();
    tb_ryx_sim_time = drone->sim_time;
    ryx_frame f{};
    f.size = frame->size;
#ifdef TB_RYX_WARHEAD
    warhead(drone);
#endif
    if (!drone->detonated)
        fly(drone, dt, f);
    if (g_input.live)
        g_input.age += dt;
    forced_impacts(f);
    // A forced attitude is what the frame and its cameras give; the flight keeps its own.
    const float* rotation = g_forced.attitude_on ? g_forced.attitude : drone->rotation;
    frame_state(drone, rotation, f);
    drone_cameras(drone, rotation, f);
    los_camera(drone, f.cameras[2]);
    lens_and_motors(drone, f);
    fill_video(f, drone->detonated);
    publish(drone, f, frame);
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
RYX_EXPORT void tb_ryx_set_lens_k2(int percent) {
    g_lens[2] = static_cast<float>(percent) / 100.0f;
}
RYX_EXPORT void tb_ryx_set_lens_scale(int percent) {
    g_lens_scale = static_cast<float>(percent) / 100.0f;
}
RYX_EXPORT void tb_ryx_set_lens_aspect(int hundredths) {
    g_lens[0] = static_cast<float>(hundredths) / 100.0f;
}
// The motors' spin rate: -1 follows the throttle, any other value is reported as it is.
RYX_EXPORT void tb_ryx_set_spin(int rate) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    g_spin_rate = rate;
}

#ifndef TB_RYX_OLDER
RYX_EXPORT void ryx_drone_set_pilot_position(ryx_drone* drone, const float* position) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (drone && position) {
        std::memcpy(drone->pilot, position, sizeof drone->pilot);
        std::memcpy(g_last_pilot, position, sizeof g_last_pilot);
    }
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
