// The radio controller's triangles, from the pilot's hand and head points.

#include "radio.h"

#include "vec.h"

#include <cmath>

namespace render {
namespace {

using vec::V3;

// A vector no longer than this is taken to have no direction.
constexpr float kTiny = 0.00001f;

// The length is tested before dividing, so coinciding points give the fallback instead of
// infinities.
V3 unit_or(V3 v, V3 fallback) {
    const float l = vec::length(v);
    return l > kTiny ? v * (1.0f / l) : fallback;
}

// The up component of the outward normal of each face (+c, -c, -b, +b, -a, +a).
void face_ups(V3 a, V3 b, V3 c, float* up) {
    const V3 axes[3] = {c, b, a};
    for (int i = 0; i < 3; ++i) {
        const float l = vec::length(axes[i]);
        // Only z matters, as z is the world's up. A c axis pointing straight up gives 1 for +c and
        // -1 for -c.
        const float z = l >= kTiny ? axes[i].z / l : 1.0f;
        // The faces come as +c, -c, then -b, +b, then -a, +a.
        const bool plus_first = i == 0;
        up[2 * i] = plus_first ? z : -z;
        up[2 * i + 1] = plus_first ? -z : z;
    }
}

// shift picks the channel of a 0xRRGGBB colour: 16 red, 8 green, 0 blue.
uint32_t channel(uint32_t rgb, int shift, float k, float light) {
    const float v = static_cast<float>((rgb >> shift) & 0xFF) * k * light;
    return v > 255.0f ? 255u : static_cast<uint32_t>(v);
}

// a, b and c are half-extents, and bits 0, 1 and 2 of a corner's number choose their plus sides.
// The order of faces must match the one face_ups fills.
void box(std::vector<ModelVertex>& out, V3 centre, V3 a, V3 b, V3 c, uint32_t rgb,
         const float* light) {
    static const int faces[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    V3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = centre + a * ((i & 1) ? 1.0f : -1.0f) + b * ((i & 2) ? 1.0f : -1.0f) +
                     c * ((i & 4) ? 1.0f : -1.0f);
    float up[6];
    face_ups(a, b, c, up);
    for (int f = 0; f < 6; ++f) {
        // Brightness follows the world: 1 for a face looking straight up, 0.6 for an upright one,
        // 0.2 for one looking down. It changes as the controller tilts.
        const float k = 0.6f + 0.4f * up[f];
        const uint32_t colour = 0xFF000000u | channel(rgb, 16, k, light[0]) << 16 |
                                channel(rgb, 8, k, light[1]) << 8 | channel(rgb, 0, k, light[2]);
        const int* q = faces[f];
        for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]})
            out.push_back({corners[i].x, corners[i].y, corners[i].z, colour});
    }
}

} // namespace

bool radio_mesh(const float* right_hand, const float* left_hand, const float* head,
                const float* light, std::vector<ModelVertex>& out) {
    const V3 r = vec::make(right_hand), l = vec::make(left_hand), h = vec::make(head);
    const V3 c = (r + l) * 0.5f;
    // The test runs before the first box, so a refusal leaves out as it was.
    if (vec::length(c - h) > 1.5f)
        return false;
    const V3 z{0.0f, 0.0f, 1.0f};
    const float span = vec::length(r - l);
    // a runs from the left hand to the right. u is the direction to the head with its part along a
    // removed, which makes it perpendicular to a. Coinciding hands, or a head in line with them,
    // fall back to world up.
    const V3 a = unit_or(r - l, z);
    const V3 towards_head = h - c;
    const V3 u = unit_or(towards_head - a * vec::dot(towards_head, a), z);
    // With a to the right and u up, the cross product points forward, away from the pilot.
    const V3 n = vec::cross(u, a);
    const V3 centre = c - u * 0.01f;
    float width = span + 0.02f;
    // Hands 0.16 apart give a width of 0.18; hands 0.5 apart are held to 0.21, so the case does
    // not stretch with them.
    width = width < 0.15f ? 0.15f : width > 0.21f ? 0.21f : width;
    const float w = width / 2.0f;
    box(out, centre, a * w, u * 0.022f, n * 0.05f, 0x2B2B30, light);
    // s mirrors the seven boxes of a side: -1 is the left hand's end, 1 the right's.
    for (const float s : {-1.0f, 1.0f}) {
        box(out, centre + a * (s * (w - 0.022f)) - n * 0.06f, a * 0.022f, u * 0.024f, n * 0.03f,
            0x141416, light);
        // The centre sits 0.004 inside the end with a half-width of 0.004, so the outer face is
        // flush with the body's.
        box(out, centre + a * (s * (w - 0.004f)), a * 0.004f, u * 0.023f, n * 0.035f, 0xD06818,
            light);
        // The next three boxes stack along u from the body's top at 0.022: 0.022 to 0.025, 0.023
        // to 0.045 and 0.044 to 0.05. They overlap so that no gap shows.
        const V3 p = centre + a * (s * 0.26f * width);
        box(out, p + u * 0.0235f, a * 0.021f, u * 0.0015f, n * 0.021f, 0x3C3C44, light);
        box(out, p + u * 0.034f, a * 0.0035f, u * 0.011f, n * 0.0035f, 0xA0A0A8, light);
        box(out, p + u * 0.047f, a * 0.0065f, u * 0.003f, n * 0.0065f, 0x1E1E20, light);
        // Both fractions of the width are below 0.5, which keeps these two inside the body's end
        // on the far edge.
        for (const float t : {0.36f, 0.44f})
            box(out, centre + a * (s * t * width) + n * 0.058f, a * 0.003f, u * 0.003f, n * 0.009f,
                0xA0A0A8, light);
    }
    // It spans 0.0218 to 0.0242 along u, sunk slightly into the top face.
    box(out, centre + u * 0.023f - n * 0.028f, a * 0.018f, u * 0.0012f, n * 0.012f, 0x1A3050,
        light);
    // The antenna leans forward from the far edge, a little away from the pilot's face.
    const V3 lean = n * 0.9f - u * 0.35f;
    const float lean_length = vec::length(lean);
    const V3 d = lean_length > kTiny ? lean * (1.0f / lean_length) : V3{0.0f, 0.0f, 0.0f};
    const V3 d_axis = lean_length > kTiny ? d * 0.06f : V3{0.0f, 0.0f, 0.06f};
    const V3 e = vec::cross(d, a);
    const float e_length = vec::length(e);
    const V3 e_axis = e_length > kTiny ? e * (0.005f / e_length) : V3{0.0f, 0.0f, 0.005f};
    // The centre is pushed out by the half-length, so the box starts at the far edge and reaches
    // 0.12 along d. It is the 17th box; radio.cpp sizes its vertex store for that number.
    box(out, centre + a * (0.18f * width) + n * 0.05f + d * 0.06f, a * 0.005f, e_axis, d_axis,
        0x141416, light);
    return true;
}

} // namespace render
