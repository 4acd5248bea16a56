/*
 * Computes vertices, indices, noise pixels, scale factors and header bytes into buffers the caller
 * owns, and decides whether a draw command or texture can be used. The functions keep no state of
 * their own: the noise seed and band phase are passed in by reference and carry over between
 * calls. fisheye_grid and grid_indices have to agree on row-by-row vertex order. plan_command
 * reads the index array only after its range checks have passed.
 */
#include "picture.h"

#include <cmath>
#include <cstring>

namespace render {

bool lens_wanted(float k1, float k2, float scale) {
    if (!std::isfinite(k1) || !std::isfinite(k2) || !std::isfinite(scale))
        return false;
    return k1 != 0.0f || k2 != 0.0f;
}

void fisheye_grid(float w, float h, float k1, float k2, float scale, Vertex* out) {
    const float a = w / h;
    // Half the picture's diagonal, with its height as 1. Dividing by it puts the corners at r2 =
    // 1: at 16:9, ax is about 1.743 and ay 0.980, and the squares of their halves add up to 1.
    const float d = 0.5f * std::sqrt(a * a + 1.0f);
    const float ax = a / d, ay = 1.0f / d;
    const float s = scale > 0.0f ? scale : 1.0f;
    for (int i = 0; i < kGridRows; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kGridRows - 1);
        const float ny = (t - 0.5f) * ay;
        Vertex* row = out + i * kGridColumns;
        for (int j = 0; j < kGridColumns; ++j) {
            const float u = static_cast<float>(j) / static_cast<float>(kGridColumns - 1);
            const float nx = (u - 0.5f) * ax;
            const float r2 = nx * nx + ny * ny;
            const float f = (k2 * r2 * r2 + k1 * r2 + 1.0f) / s;
            // Dividing by ax and ay returns to texture units. With k1 = 0.2, k2 = 0 and scale 1, f
            // is 1.2 at a corner, so the left edge there samples at u = -0.1, outside the picture.
            row[j] = {u * w - 0.5f,       t * h - 0.5f,      0.0f, 1.0f, 0xFFFFFFFFu,
                      nx * f / ax + 0.5f, ny * f / ay + 0.5f};
        }
    }
}

void grid_indices(uint16_t* out) {
    for (int i = 0; i < kGridRows - 1; ++i)
        for (int j = 0; j < kGridColumns - 1; ++j) {
            // The largest vertex number is 2404, so 16 bits are enough.
            const auto k = static_cast<uint16_t>(i * kGridColumns + j);
            const uint16_t tri[6] = {k,
                                     static_cast<uint16_t>(k + 1),
                                     static_cast<uint16_t>(k + kGridColumns),
                                     static_cast<uint16_t>(k + 1),
                                     static_cast<uint16_t>(k + kGridColumns + 1),
                                     static_cast<uint16_t>(k + kGridColumns)};
            for (uint16_t v : tri)
                *out++ = v;
        }
}

namespace {
// The state must not be 0: shifts and xors of 0 give 0 for ever.
uint32_t next(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
} // namespace

void fill_static(uint32_t& seed, float& band_phase, uint8_t* bits, int pitch) {
    uint32_t x = seed;
    band_phase += static_cast<float>(next(x) & 0xFF) / 255.0f * 0.05f + 0.07f;
    for (int y = 0; y < kStaticHeight; ++y) {
        // The gain swings between 0.5 and 1 over about 140 rows, and the phase step of 0.07 to
        // 0.12 per call moves the bands. About one row in 64 is then brightened, which can push a
        // pixel past 255, hence the cap below.
        float gain = std::sin(static_cast<float>(y) * 0.045f + band_phase) * 0.25f + 0.75f;
        if ((next(x) & 0x3F) == 0)
            gain *= 1.35f;
        auto* row = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(pitch) * y);
        for (int i = 0; i < kStaticWidth; ++i) {
            const float v = static_cast<float>(next(x) & 0xFF) * gain;
            if (v > 255.0f) {
                row[i] = 0xFFFFFFFFu;
            } else {
                const auto n = static_cast<uint32_t>(v);
                row[i] = 0xFF000000u | n << 16 | n << 8 | n;
            }
        }
    }
    seed = x;
}

float ui_scale(float h) {
    return h > 1080.0f ? h / 1080.0f : 1.0f;
}

float cursor_factor(float back_buffer_size, long client_size) {
    return client_size > 0 ? back_buffer_size / static_cast<float>(client_size) : 1.0f;
}

namespace {
// A clip coordinate in target pixels, clamped to the target; false when it is not a number.
bool clip_coordinate(float value, float scale, float limit, long& out) {
    const float v = value * scale;
    if (std::isnan(v))
        return false;
    // Clamping comes before the conversion because a float outside the range of long has no
    // defined result; infinities end up at an edge.
    out = static_cast<long>(v < 0.0f ? 0.0f : v > limit ? limit : v);
    return true;
}
} // namespace

CommandPlan plan_command(const ryx_draw_list& list, uint32_t vertex_count, uint32_t index_count,
                         const ryx_draw_command& c, float scale_x, float scale_y, float target_w,
                         float target_h) {
    CommandPlan plan{};
    // Leftover indices are dropped: 7 give 2 triangles, and only 6 are checked.
    plan.primitives = c.index_count / 3;
    if (plan.primitives == 0) {
        plan.skip = Skip::NoElements;
        return plan;
    }
    if (c.vertex_offset >= vertex_count) {
        plan.skip = Skip::OffsetPastEnd;
        return plan;
    }
    const uint64_t used = static_cast<uint64_t>(plan.primitives) * 3;
    const uint32_t limit = index_limit(index_count);
    // The first test keeps the subtraction from wrapping below zero. With a limit of 100 and a
    // first index of 97, 6 indices are refused because only 3 remain.
    if (c.first_index >= limit || used > limit - c.first_index) {
        plan.skip = Skip::IndexRange;
        return plan;
    }
    if (!clip_coordinate(c.clip[0], scale_x, target_w, plan.clip[0]) ||
        !clip_coordinate(c.clip[1], scale_y, target_h, plan.clip[1]) ||
        !clip_coordinate(c.clip[2], scale_x, target_w, plan.clip[2]) ||
        !clip_coordinate(c.clip[3], scale_y, target_h, plan.clip[3])) {
        plan.skip = Skip::ClipNotFinite;
        return plan;
    }
    // Compared after truncation to whole pixels, so a clip from 10.2 to 10.8 counts as empty.
    if (plan.clip[0] >= plan.clip[2] || plan.clip[1] >= plan.clip[3]) {
        plan.skip = Skip::ClipEmpty;
        return plan;
    }
    // Indices count from the vertex offset: with 100 vertices and an offset of 90, index 9 is the
    // last one accepted.
    const uint32_t available = vertex_count - c.vertex_offset;
    const uint32_t* indices = list.indices + c.first_index;
    uint32_t lo = UINT32_MAX, hi = 0;
    for (uint64_t i = 0; i < used; ++i) {
        const uint32_t index = indices[i];
        lo = index < lo ? index : lo;
        hi = index > hi ? index : hi;
    }
    if (hi >= available) {
        plan.skip = Skip::IndexValue;
        return plan;
    }
    plan.skip = Skip::None;
    plan.min_index = lo;
    plan.max_index = hi;
    return plan;
}

bool texture_usable(const ryx_texture_info& info, uint32_t max_side) {
    return info.pixels && info.width >= 1 && info.height >= 1 && info.width <= max_side &&
           info.height <= max_side;
}

void bmp_header(uint32_t width, uint32_t height, uint8_t* out) {
    std::memset(out, 0, kBmpHeaderSize);
    // Copied bytewise because fields such as the one at offset 2 are not aligned for a 32-bit
    // store.
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(out + at, &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(out + at, &v, 4); };
    put16(0, 0x4D42); // "BM"
    put32(2, width * height * 4 + static_cast<uint32_t>(kBmpHeaderSize));
    put32(10, static_cast<uint32_t>(kBmpHeaderSize));
    put32(14, 40);
    put32(18, width);
    put32(22, static_cast<uint32_t>(-static_cast<int32_t>(height))); // rows top to bottom
    put16(26, 1);
    put16(28, 32);
}

} // namespace render
