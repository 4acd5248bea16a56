// The drone model's triangles, from its pose and the frame's light.

#include "model.h"

#include "vec.h"

#include <cmath>

namespace render {
namespace {

using vec::V3;

struct Rgb {
    float r, g, b;
};

constexpr Rgb kBody = {28, 28, 31}, kTop = {32, 56, 104}, kFront = {160, 24, 24},
              kMotor = {85, 85, 92}, kBlade = {64, 64, 70};
constexpr float kPropRadius = 0.0635f;

// Drops the fraction and caps at 255. The value must not be negative, because converting a
// negative float to unsigned is undefined; the lower bound of 0.05 in model_light keeps the
// products here positive.
uint32_t channel(float value) {
    const auto v = static_cast<uint32_t>(value);
    return v > 255 ? 255 : v;
}

uint32_t shaded(Rgb c, float shade, const float* light, uint32_t alpha) {
    return alpha << 24 | channel(c.r * shade * light[0]) << 16 |
           channel(c.g * shade * light[1]) << 8 | channel(c.b * shade * light[2]);
}

void push(std::vector<ModelVertex>& out, V3 p, uint32_t color) {
    out.push_back({p.x, p.y, p.z, color});
}

// The centre is c, and a, b and d are half-extents along the box's own axes. Bits 0, 1 and 2 of a
// corner's number choose the plus side of a, b and d, so corner 5 is c + a - b + d. The first face
// is the plus d side at full shade and the second its opposite at 0.45, which is why callers pass
// the up vector as d.
void box(std::vector<ModelVertex>& out, V3 c, V3 a, V3 b, V3 d, Rgb color, const float* light) {
    static const int faces[6][4] = {{4, 5, 7, 6}, {0, 2, 3, 1}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const float shades[6] = {1.0f, 0.45f, 0.7f, 0.8f, 0.6f, 0.75f};
    V3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = c + a * ((i & 1) ? 1.0f : -1.0f) + b * ((i & 2) ? 1.0f : -1.0f) +
                     d * ((i & 4) ? 1.0f : -1.0f);
    for (int f = 0; f < 6; ++f) {
        const uint32_t col = shaded(color, shades[f], light, 255);
        const int* q = faces[f];
        for (int k : {q[0], q[1], q[2], q[0], q[2], q[3]})
            push(out, corners[k], col);
    }
}

bool finite(const std::vector<ModelVertex>& vertices) {
    for (const ModelVertex& v : vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return false;
    return true;
}

} // namespace

void model_light(const float* directional, const float* ambient, float* out) {
    for (int c = 0; c < 3; ++c) {
        const float v = 0.4f * directional[c] + ambient[c];
        // NaN is tested first because it fails both comparisons and would otherwise pass through.
        // Directional 0.5 with ambient 0.2 gives 0.4.
        out[c] = std::isnan(v) ? 1.0f : v < 0.05f ? 0.05f : v > 1.0f ? 1.0f : v;
    }
}

bool build_model(const drone::ModelPose& pose, const float* light, std::vector<ModelVertex>& out) {
    out.clear();
    const V3 p = vec::make(pose.pos), r = vec::make(pose.right), u = vec::make(pose.up),
             f = vec::make(pose.forward);
    box(out, p, r * 0.022f, f * 0.07f, u * 0.012f, kBody, light);
    box(out, p + u * 0.032f, r * 0.018f, f * 0.045f, u * 0.016f, kTop, light);
    box(out, p + f * 0.075f + u * 0.008f, r * 0.012f, f * 0.012f, u * 0.012f, kFront, light);
    for (int i = 0; i < 4; ++i) {
        float x = pose.prop_pos[i][0], y = pose.prop_pos[i][1], z = pose.prop_pos[i][2];
        // Only x and y decide this, so a z given alone is replaced too. Propeller 0 lands front
        // left and propeller 3 rear right.
        if (x == 0.0f && y == 0.0f) { // not given: the X layout
            x = (i & 1) ? 0.08f : -0.08f;
            y = (i & 2) ? -0.08f : 0.08f;
            z = 0.0f;
        }
        const V3 arm = r * x + f * y;
        const V3 m = p + arm + u * z;
        const float len = std::sqrt(x * x + y * y);
        // f * x - r * y is perpendicular to the arm and as long as it, so dividing by len makes
        // the half-width 0.009 for an arm of any length. The threshold avoids dividing by almost
        // nothing.
        const float across = len > 0.0001f ? 0.009f / len : 0.009f;
        box(out, p + (arm + u * z) * 0.5f, arm * 0.5f, (f * x - r * y) * across, u * 0.003f, kBody,
            light);
        box(out, m + u * 0.012f, r * 0.013f, f * 0.013f, u * 0.01f, kMotor, light);
        const V3 hub = m + u * 0.025f;
        if (pose.prop_spin[i] > kDiscSpin) {
            const uint32_t col = 0x50u << 24 | channel(128.0f * light[0]) << 16 |
                                 channel(128.0f * light[1]) << 8 | channel(136.0f * light[2]);
            // Each of the 20 wedges spans 18 degrees around the hub.
            constexpr float kStep = 2.0f * 3.14159265f / kDiscTriangles;
            for (int k = 1; k <= kDiscTriangles; ++k) {
                const float a0 = kStep * static_cast<float>(k - 1),
                            a1 = kStep * static_cast<float>(k);
                push(out, hub, col);
                push(out, hub + (r * std::cos(a0) + f * std::sin(a0)) * kPropRadius, col);
                push(out, hub + (r * std::cos(a1) + f * std::sin(a1)) * kPropRadius, col);
            }
        } else {
            // f + r is about 1.4142 long for unit axes, so 0.7071 brings the blade's half-length
            // back to kPropRadius.
            box(out, hub, (f + r) * (0.7071f * kPropRadius), (f - r) * (0.7071f * 0.006f),
                u * 0.0015f, kBlade, light);
        }
    }
    // Checking the finished vertices catches a bad number from any pose field that reached them,
    // as well as overflow along the way.
    if (finite(out))
        return true;
    out.clear();
    return false;
}

} // namespace render
