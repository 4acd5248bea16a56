#pragma once

// Small vector and rotation arithmetic on float[3] and quaternions (x, y, z, w).

#include <cmath>

namespace vec {

struct V3 {
    float x, y, z;
};

inline V3 make(const float* p) {
    return {p[0], p[1], p[2]};
}
inline void store(const V3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator-(V3 a) {
    return {-a.x, -a.y, -a.z};
}
inline V3 operator*(V3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(V3 a) {
    return std::sqrt(dot(a, a));
}
// a / |a|, or a unchanged when it is (nearly) zero.
inline V3 normalized(V3 a) {
    const float l = length(a);
    return l > 1e-6f ? a * (1.0f / l) : a;
}

// v rotated by the unit quaternion q: v + w t + q.xyz x t with t = 2 (q.xyz x v).
inline V3 rotate(const float* q, V3 v) {
    const V3 u{q[0], q[1], q[2]};
    const V3 t = cross(u, v) * 2.0f;
    return v + t * q[3] + cross(u, t);
}

// The quaternion of the rotation whose matrix columns are x, y, z (an orthonormal basis).
inline void quat_from_basis(V3 x, V3 y, V3 z, float* q) {
    const float trace = x.x + y.y + z.z;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q[3] = 0.25f * s;
        q[0] = (y.z - z.y) / s;
        q[1] = (z.x - x.z) / s;
        q[2] = (x.y - y.x) / s;
    } else if (x.x > y.y && x.x > z.z) {
        const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2.0f;
        q[3] = (y.z - z.y) / s;
        q[0] = 0.25f * s;
        q[1] = (y.x + x.y) / s;
        q[2] = (z.x + x.z) / s;
    } else if (y.y > z.z) {
        const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2.0f;
        q[3] = (z.x - x.z) / s;
        q[0] = (y.x + x.y) / s;
        q[1] = 0.25f * s;
        q[2] = (z.y + y.z) / s;
    } else {
        const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2.0f;
        q[3] = (x.y - y.x) / s;
        q[0] = (z.x + x.z) / s;
        q[1] = (z.y + y.z) / s;
        q[2] = 0.25f * s;
    }
}

constexpr float kDegreesPerRadian = 57.29578f;

// Heading about z, 0 facing north (+y), positive towards west, of a forward vector.
inline float heading_of(float fx, float fy) {
    return std::atan2(-fx, fy);
}

} // namespace vec
