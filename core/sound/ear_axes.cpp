/*
 * Builds three perpendicular unit axes by normalising forward, taking out of up its part along
 * forward and crossing the two, with substitutes where a length is too small to divide by.
 */
#include "ear.h"

#include <cmath>

namespace ear {
namespace {

constexpr float kTiny = 0.0001f;

float length(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void scale(float* v, float by) {
    v[0] *= by;
    v[1] *= by;
    v[2] *= by;
}

} // namespace

void axes(const float* forward, const float* up, float* r, float* f, float* u) {
    f[0] = forward[0];
    f[1] = forward[1];
    f[2] = forward[2];
    float len = length(f);
    // Negated so that a NaN length also takes the fallback.
    if (!(len > kTiny)) {
        f[0] = 0.0f;
        f[1] = 1.0f;
        f[2] = 0.0f;
        len = 1.0f;
    }
    scale(f, 1.0f / len);

    const float along = up[0] * f[0] + up[1] * f[1] + up[2] * f[2];
    for (int i = 0; i < 3; ++i)
        u[i] = up[i] - along * f[i];
    len = length(u);
    if (!(len > kTiny)) {
        // Perpendicular to f, and zero only when f lies along x; then plain z serves.
        u[0] = 0.0f;
        u[1] = -f[2];
        u[2] = f[1];
        len = length(u);
        if (!(len > kTiny)) {
            u[0] = 0.0f;
            u[1] = 0.0f;
            u[2] = 1.0f;
            len = 1.0f;
        }
    }
    scale(u, 1.0f / len);

    r[0] = f[2] * u[1] - f[1] * u[2];
    r[1] = f[0] * u[2] - f[2] * u[0];
    r[2] = f[1] * u[0] - f[0] * u[1];
}

} // namespace ear
