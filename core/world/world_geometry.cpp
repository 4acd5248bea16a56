/*
 * Holds the geometry and formulas behind wind, bullets, explosions, fire and rotors, without
 * calling the game or the library. State that must last between calls, such as the smoothed
 * direction or the explosion record, belongs to the caller and is passed in by reference or
 * pointer.
 */
#include "world_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace geometry {

using vec::V3;

V3 nearest_on_segment(V3 a, V3 b, V3 p) {
    const V3 ab = b - a;
    const float len2 = vec::dot(ab, ab);
    // The guard avoids dividing by almost zero; the clamp then keeps the point between the two
    // ends.
    float t = len2 <= 1e-6f ? 0.0f : vec::dot(p - a, ab) / len2;
    t = std::clamp(t, 0.0f, 1.0f);
    return a + ab * t;
}

Disc rotor_disc(bool has_box, const float* box_min, const float* box_max) {
    const float size = has_box ? std::fmax(box_max[0] - box_min[0], box_max[1] - box_min[1]) : 0.0f;
    if (!has_box || !std::isfinite(size) || !std::isfinite(box_max[2]))
        return {4.2f, 2.0f};
    // A box 10 m across gives a radius of 4.2 m; above about 19 m the radius stays at 8.
    return {std::clamp(0.42f * size, 0.3f, 8.0f), box_max[2]};
}

// Momentum theory for a hovering rotor, v = sqrt(T / (2 rho A)), with an air density of 1.2. For
// 1000 kg and a radius of 4.2 m that is sqrt(9810 / 133), about 8.6 m/s. Spin is squared under the
// root, so half of 0.15 gives half the speed. The radius must not be 0.
float downwash_speed(float mass, float rotor_speed, float radius) {
    const float area_factor = 7.539823f * radius * radius; // 2.4 pi R^2
    const float thrust = mass > 0.0f ? mass * 9.81f : 0.0f;
    const float spin = std::min(rotor_speed / 0.15f, 1.0f);
    return std::sqrt(thrust * spin * spin / area_factor);
}

float wind_speed(float strength) {
    return std::fmax(11.0f * strength, 0.5f);
}

void follow_direction(float* dir, bool& valid, float wx, float wy, float dt) {
    if (!valid) {
        const float len = std::hypot(wx, wy);
        if (len > 0.01f) {
            dir[0] = wx / len;
            dir[1] = wy / len;
        }
        valid = true;
        return;
    }
    // The exponential makes the lag independent of the step size and keeps k below 1, so a long
    // step cannot overshoot. A step of 0.02 s closes about 0.5 % of the gap.
    const float k = 1.0f - std::exp(-0.25f * dt);
    dir[0] += (wx - dir[0]) * k;
    dir[1] += (wy - dir[1]) * k;
}

// Following x and y separately shortens the vector during a turn, and a full reversal can take it
// through zero, hence the normalising and the fallback.
void direction_used(const float* dir, float* out) {
    const float len = std::hypot(dir[0], dir[1]);
    if (len > 0.001f) {
        out[0] = dir[0] / len;
        out[1] = dir[1] / len;
    } else {
        out[0] = out[1] = 0.7071f;
    }
}

void prop_positions(const float* position, const float* attitude, const float local[4][3],
                    float out[4][3]) {
    for (int i = 0; i < 4; ++i) {
        V3 hub = vec::make(local[i]);
        if (hub.x == 0.0f && hub.y == 0.0f) {
            // Default order: 0 front left, 1 front right, 2 rear left, 3 rear right.
            hub.x = (i & 1) ? 0.08f : -0.08f;
            hub.y = i < 2 ? 0.08f : -0.08f;
        }
        // Raised before rotating, so the offset follows the drone's own up axis.
        hub.z += 0.025f;
        vec::store(vec::rotate(attitude, hub) + vec::make(position), out[i]);
    }
}

bool bullet_hits_prop(V3 s, V3 e, V3 prop, V3 up) {
    const float a = vec::dot(s - prop, up);
    const float b = vec::dot(e - prop, up);
    // a and b are the heights of the two ends over the disc's plane; opposite signs mean a
    // crossing. With a = 0.3 and b = -0.1 it lies 0.75 of the way along. a != b keeps a path lying
    // in the plane from dividing by zero and leaves it to the test below.
    if (a * b <= 0.0f && a != b) {
        const V3 x = s + (e - s) * (a / (a - b));
        if (vec::length(x - prop) < kPropRadius)
            return true;
    }
    const V3 p = nearest_on_segment(s, e, prop) - prop;
    return std::fabs(vec::dot(p, up)) < 0.012f && vec::length(p) < kPropRadius;
}

bool explosion_reaches(float radius, float distance_squared) {
    return radius > 1.0f ? distance_squared <= radius * radius : distance_squared <= 1.0f;
}

bool fire_reaches(const float* fire, bool on_entity, const float* prop) {
    const float reach2 = on_entity ? 4.0f : 1.44f;
    const float dx = prop[0] - fire[0], dy = prop[1] - fire[1], dz = prop[2] - fire[2];
    return dx * dx + dy * dy <= reach2 && dz >= -1.0f && dz <= 2.5f;
}

bool turn_towards_drone(V3 s, V3& e, V3 aim, V3 centre) {
    const V3 q = nearest_on_segment(s, e, aim);
    const float from_shooter = vec::length(s - aim);
    if (!(vec::length(q - aim) < 1.5f && from_shooter > 0.5f))
        return false;
    // Scaling by similar triangles: with CJ 10 m from the shooter and a 40 m bullet path, the end
    // moves by four times centre - aim, so a shot straight at aim now passes through centre.
    e = e + (centre - aim) * (vec::length(e - s) / from_shooter);
    return true;
}

bool in_rotor_disc(V3 hub, V3 up, float radius, V3 drone, float* radial) {
    const V3 d = drone - hub;
    const float along = vec::dot(d, up);
    // Pythagoras gives the squared distance from the axis. Rounding can make it slightly negative
    // near the axis, so it is limited to 0 before the root. radial is written even when the answer
    // is false.
    const float off_axis2 = vec::dot(d, d) - along * along;
    const float reach = radius + kPropRadius;
    *radial = std::sqrt(std::max(off_axis2, 0.0f));
    return std::fabs(along) <= 0.4f && off_axis2 <= reach * reach;
}

// The slot is recorded on every call, burning or not, so an explosion that goes out and starts
// again in the same place is new again.
bool explosion_is_new(ExplosionSlots& slots, int i, const float* pos, bool active) {
    const float* seen = slots.pos[i];
    const bool changed = !(pos[0] == seen[0] && pos[1] == seen[1] && pos[2] == seen[2]);
    const bool was_active = slots.active[i];
    std::memcpy(slots.pos[i], pos, sizeof slots.pos[i]);
    slots.active[i] = active;
    return active && (!was_active || changed);
}

} // namespace geometry
