// The arithmetic of the goggle picture: the lens grid, the static, the overlay's scale and
// cursor factor, the checks of the library's draw commands, the screenshot header and the
// drone model's triangles.

#include "render/model.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace render;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A scale of 2 with both coefficients at 0 still draws nothing, so the scale alone does not ask
// for the lens. One value that is not finite is enough to refuse it, even beside a good
// coefficient.
TEST(Fisheye, IsDrawnOnlyForFiniteCoefficientsThatAreNotBothZero) {
    const struct {
        float k1, k2, scale;
        bool wanted;
    } cases[] = {
        {0, 0, 1, false},    {0, 0, 2, false},       {0.2f, 0, 1, true},     {0, -0.1f, 1, true},
        {kNaN, 0, 1, false}, {0.2f, kNaN, 1, false}, {0.2f, 0, kInf, false}, {kInf, 0, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_wanted(c.k1, c.k2, c.scale), c.wanted)
            << c.k1 << " " << c.k2 << " " << c.scale;
}

TEST(Fisheye, GridMapsOneToOneWithoutDistortionAndStretchesTheCorners) {
    std::vector<Vertex> grid(kGridVertices);
    fisheye_grid(640, 480, 0, 0, 1, grid.data());
    // A step of 97 over rows of 65 vertices moves 32 columns on each time, so the sample does not
    // stay in one column.
    for (int i = 0; i < kGridVertices; i += 97) {
        // Positions lie half a pixel up and left, the Direct3D 9 rule for matching texels to
        // pixels: x runs from -0.5 to 639.5 while u runs from 0 to 1.
        EXPECT_FLOAT_EQ(grid[i].u, (grid[i].x + 0.5f) / 640.0f) << i;
        EXPECT_FLOAT_EQ(grid[i].v, (grid[i].y + 0.5f) / 480.0f) << i;
        EXPECT_EQ(grid[i].color, 0xFFFFFFFFu);
        EXPECT_EQ(grid[i].rhw, 1.0f);
    }
    // The corner lies at normalised radius 1, where f = (k2 + k1 + 1) / scale.
    fisheye_grid(640, 480, 0.3f, 0.1f, 2.0f, grid.data());
    // Here f is 1.4 / 2 = 0.7, so the last corner samples at 0.5 + 0.35 = 0.85 and the first at
    // 0.15.
    const float f = (0.1f + 0.3f + 1.0f) / 2.0f;
    const Vertex& corner = grid[kGridVertices - 1];
    EXPECT_FLOAT_EQ(corner.x, 639.5f);
    EXPECT_FLOAT_EQ(corner.y, 479.5f);
    EXPECT_NEAR(corner.u, 0.5f + 0.5f * f, 1e-5f);
    EXPECT_NEAR(corner.v, 0.5f + 0.5f * f, 1e-5f);
    EXPECT_NEAR(grid[0].u, 0.5f - 0.5f * f, 1e-5f);
    // Row 18 of 0 to 36 and column 32 of 0 to 64 is the exact middle, where the radius is 0 and
    // distortion moves nothing.
    const Vertex& centre = grid[18 * kGridColumns + 32];
    EXPECT_FLOAT_EQ(centre.u, 0.5f);
    EXPECT_FLOAT_EQ(centre.v, 0.5f);
    // Halfway along the top edge: r^2 = ny^2 with ny = -0.5 / d, d = 0.5 sqrt(a^2 + 1).
    const float a = 640.0f / 480.0f, d = 0.5f * std::sqrt(a * a + 1), ny = -0.5f / d;
    // With a = 4/3, d is 0.8333 and ny is -0.6, so r2 = 0.36 and f_top = (0.01296 + 0.108 + 1) / 2
    // = 0.56048. The v expected below is therefore about 0.2198.
    const float r2 = ny * ny, f_top = (0.1f * r2 * r2 + 0.3f * r2 + 1) / 2.0f;
    EXPECT_NEAR(grid[32].v, 0.5f - 0.5f * f_top, 1e-5f);
    EXPECT_FLOAT_EQ(grid[32].u, 0.5f);
    // A scale of 0 or less means 1.
    fisheye_grid(640, 480, 0.3f, 0.1f, 0.0f, grid.data());
    // With the scale taken as 1, f is 1.4 and u becomes 1.2, outside the texture; the grid does
    // not clamp it.
    EXPECT_NEAR(grid[kGridVertices - 1].u, 0.5f + 0.5f * 1.4f, 1e-5f);
}

TEST(Fisheye, IndicesCoverEveryCellWithTwoTriangles) {
    std::vector<uint16_t> indices(kGridTriangles * 3);
    // Each cell gives its top left, top right and bottom left corners, then top right, bottom
    // right and bottom left. Both triangles wind the same way, and 65 is the step to the next row.
    grid_indices(indices.data());
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 65, 1, 66, 65}));
    // The top left corner of the last cell is vertex 2338. Its opposite corner, 2338 + 66 = 2404,
    // is the last of 65 x 37 vertices, so 16-bit indices are enough.
    const uint16_t last = 35 * 65 + 63;
    EXPECT_EQ(
        std::vector<uint16_t>(indices.end() - 6, indices.end()),
        (std::vector<uint16_t>{last, uint16_t(last + 1), uint16_t(last + 65), uint16_t(last + 1),
                               uint16_t(last + 66), uint16_t(last + 65)}));
    for (uint16_t i : indices)
        ASSERT_LT(i, kGridVertices);
}

TEST(Static, IsGreyNoiseThatChangesEveryFrameAndKeepsToItsRows) {
    // The pitch is 64 bytes wider than the pixels, so a writer that took rows to be packed would
    // put them in the wrong place and spoil the 0xAB filler.
    const int pitch = kStaticWidth * 4 + 64;
    std::vector<uint8_t> a(pitch * kStaticHeight, 0xAB), b(a);
    uint32_t seed = 0x2545F491u, again = seed;
    float phase = 0, phase_again = 0;
    // Seed and phase are passed by reference and carry the state from one frame to the next; the
    // caller keeps them.
    fill_static(seed, phase, a.data(), pitch);
    fill_static(again, phase_again, b.data(), pitch);
    EXPECT_EQ(a, b) << "the same state gives the same picture";
    EXPECT_EQ(seed, again);
    EXPECT_NE(seed, 0x2545F491u);
    // One frame moves the phase by 0.07 to 0.12.
    EXPECT_GE(phase, 0.07f);
    EXPECT_LE(phase, 0.12f);
    double sum = 0;
    for (int y = 0; y < kStaticHeight; ++y) {
        for (int x = 0; x < kStaticWidth; ++x) {
            const uint8_t* p = &a[y * pitch + x * 4];
            // Equal colour bytes make the pixel grey, and the fourth byte, alpha, must be opaque.
            ASSERT_EQ(p[0], p[1]);
            ASSERT_EQ(p[1], p[2]);
            ASSERT_EQ(p[3], 0xFF);
            sum += p[0];
        }
        for (int x = kStaticWidth * 4; x < pitch; ++x)
            ASSERT_EQ(a[y * pitch + x], 0xAB) << "the pitch's padding is left alone";
    }
    const double mean = sum / (kStaticWidth * kStaticHeight);
    // The range is wide because the noise is only asked to be mid-dark on average, neither black
    // nor white.
    EXPECT_GT(mean, 60.0);
    EXPECT_LT(mean, 140.0);
    fill_static(seed, phase, b.data(), pitch);
    // The padding is the same in both buffers, so the difference must be in the pixels.
    EXPECT_NE(a, b) << "the next frame's static differs";
    EXPECT_GT(phase, 0.14f) << "the bands move on";
}

TEST(Overlay, ScaleAndCursorFactor) {
    // The scale is height / 1080 but not below 1: 720 lines would give 0.67 and are raised to 1,
    // while 1200 give 1.11.
    EXPECT_EQ(ui_scale(720), 1.0f);
    EXPECT_EQ(ui_scale(1080), 1.0f);
    EXPECT_FLOAT_EQ(ui_scale(1200), 1200.0f / 1080.0f);
    EXPECT_FLOAT_EQ(cursor_factor(640, 624), 640.0f / 624.0f);
    // A second size of 0 or less cannot be divided by, so the factor falls back to 1.
    EXPECT_EQ(cursor_factor(640, 0), 1.0f);
    EXPECT_EQ(cursor_factor(640, -5), 1.0f);
    // Red and blue change places while alpha and green stay: 11 22 33 becomes 33 22 11 under the
    // same 80.
    EXPECT_EQ(to_argb(0x80112233u), 0x80332211u);
    EXPECT_EQ(to_argb(0xFF0080FFu), 0xFFFF8000u);
}

// A list of four vertices and six indices (0 1 2, 0 2 3) laid out for a 100 x 50 display.
struct ListFixture {
    ryx_draw_vertex vertices[4] = {};
    uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    // The list points into this same object, so a copied fixture would still refer to the
    // original's arrays. Changing f.indices therefore changes what the list shows.
    ryx_draw_list list{vertices, 4, indices, 6, nullptr, 0};
    // The clip is given by its edges, left, top, right and bottom, not by a size. Fields not set
    // here stay zero.
    ryx_draw_command command(float x0, float y0, float x1, float y1, uint32_t first, uint32_t count,
                             uint32_t offset) {
        ryx_draw_command c{};
        c.clip[0] = x0;
        c.clip[1] = y0;
        c.clip[2] = x1;
        c.clip[3] = y1;
        c.first_index = first;
        c.index_count = count;
        c.vertex_offset = offset;
        return c;
    }
};

TEST(DrawCommands, AreCheckedAgainstWhatTheListDeclares) {
    ListFixture f;
    // Some refusals rest on arithmetic. 0xFFFFFFFD + 6 wraps to 3 in 32 bits and would look in
    // range, and with an offset of 1 index 3 names vertex 4 of a list that ends at 3. Infinite
    // clip edges are accepted and clamped; only NaN is refused.
    const struct {
        const char* name;
        ryx_draw_command c;
        Skip skip;
    } cases[] = {
        {"whole", f.command(0, 0, 100, 50, 0, 6, 0), Skip::None},
        {"no indices", f.command(0, 0, 100, 50, 0, 0, 0), Skip::NoElements},
        {"two indices", f.command(0, 0, 100, 50, 0, 2, 0), Skip::NoElements},
        {"offset at the end", f.command(0, 0, 100, 50, 0, 6, 4), Skip::OffsetPastEnd},
        {"indices beyond the count", f.command(0, 0, 100, 50, 3, 6, 0), Skip::IndexRange},
        {"first index past the end", f.command(0, 0, 100, 50, 106, 3, 0), Skip::IndexRange},
        {"first index wraps", f.command(0, 0, 100, 50, 0xFFFFFFFDu, 6, 0), Skip::IndexRange},
        {"index beyond the offset's vertices", f.command(0, 0, 100, 50, 0, 6, 1), Skip::IndexValue},
        {"clip not a number", f.command(kNaN, 0, 100, 50, 0, 6, 0), Skip::ClipNotFinite},
        {"clip inverted", f.command(60, 0, 40, 50, 0, 6, 0), Skip::ClipEmpty},
        {"clip of no height", f.command(0, 20, 100, 20, 0, 6, 0), Skip::ClipEmpty},
        {"clip beyond the target", f.command(-1e30f, -kInf, 1e30f, kInf, 0, 6, 0), Skip::None},
    };
    for (const auto& c : cases) {
        const CommandPlan plan = plan_command(f.list, 4, 6, c.c, 2.0f, 2.0f, 200, 100);
        EXPECT_EQ(plan.skip, c.skip) << c.name;
    }
    // Planned once more to see the rectangle itself, which the table above does not check.
    const CommandPlan huge =
        plan_command(f.list, 4, 6, f.command(-1e30f, -kInf, 1e30f, kInf, 0, 6, 0), 2, 2, 200, 100);
    EXPECT_EQ(std::vector<long>(huge.clip, huge.clip + 4), (std::vector<long>{0, 0, 200, 100}))
        << "clamped to the target";
}

// A list that leaves its index count at 0 does not give it: its commands reach as far as they
// say, and their indices must still name the list's vertices.
TEST(DrawCommands, AnIndexCountOfZeroIsNotGiven) {
    ListFixture f;
    // Twelve indices back the reads past the sixth, so the cases stay inside real memory. Starting
    // at 9 they are 0 1 9, where 9 is no vertex; starting at 6 they are 3 2 1, which fit at offset
    // 0 but reach vertex 4 at offset 1.
    uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 3, 2, 1, 0, 1, 9};
    f.list.indices = indices;
    f.list.index_count = 0;
    const struct {
        const char* name;
        ryx_draw_command c;
        Skip skip;
    } cases[] = {
        {"the first six", f.command(0, 0, 100, 50, 0, 6, 0), Skip::None},
        {"beyond any count it might have given", f.command(0, 0, 100, 50, 6, 3, 0), Skip::None},
        {"an index beyond the vertices", f.command(0, 0, 100, 50, 9, 3, 0), Skip::IndexValue},
        {"one beyond the offset's vertices", f.command(0, 0, 100, 50, 6, 3, 1), Skip::IndexValue},
        {"offset at the end", f.command(0, 0, 100, 50, 0, 6, 4), Skip::OffsetPastEnd},
        {"first index wraps", f.command(0, 0, 100, 50, 0xFFFFFFFDu, 6, 0), Skip::IndexRange},
    };
    for (const auto& c : cases) {
        const CommandPlan plan = plan_command(f.list, 4, 0, c.c, 2.0f, 2.0f, 200, 100);
        EXPECT_EQ(plan.skip, c.skip) << c.name;
    }
    // The same command that passed without a count needs 6 + 3 = 9 indices, more than the 6 now
    // declared.
    const CommandPlan counted =
        plan_command(f.list, 4, 6, f.command(0, 0, 100, 50, 6, 3, 0), 2, 2, 200, 100);
    EXPECT_EQ(counted.skip, Skip::IndexRange) << "a count that is given bounds them";
}

TEST(DrawCommands, UseOnlyTheVerticesTheirIndicesName) {
    ListFixture f;
    f.indices[3] = 1; // the second triangle: 1 2 3
    f.indices[4] = 2;
    f.indices[5] = 3;
    const CommandPlan plan =
        plan_command(f.list, 4, 6, f.command(10.9f, 5.5f, 50.2f, 30.99f, 3, 3, 0), 2, 2, 200, 100);
    ASSERT_EQ(plan.skip, Skip::None);
    // The range covers just this command's triangle, 1 2 3, and leaves out vertex 0, which only
    // the first triangle uses.
    EXPECT_EQ(plan.min_index, 1u);
    EXPECT_EQ(plan.max_index, 3u);
    EXPECT_EQ(plan.primitives, 1u);
    // At scale 2 the edges are 21.8, 11.0, 100.4 and 61.98; dropping the fractions gives 21, 11,
    // 100 and 61.
    EXPECT_EQ(std::vector<long>(plan.clip, plan.clip + 4), (std::vector<long>{21, 11, 100, 61}))
        << "scaled, then truncated";
    // Seven indices make two triangles; the seventh is not read.
    f.indices[5] = 1000;
    const CommandPlan seven =
        plan_command(f.list, 4, 6, f.command(0, 0, 1, 1, 0, 7, 0), 1, 1, 1, 1);
    // Seven is cut to whole triangles before the range check, so the six declared indices suffice
    // and the refusal comes from a value, not from the range.
    EXPECT_EQ(seven.skip, Skip::IndexValue) << "the sixth index names vertex 1000";
    f.indices[5] = 3;
    uint32_t indices[7] = {0, 1, 2, 0, 2, 3, 0xFFFFFFFFu};
    f.list.indices = indices;
    // The seventh index would fail the value check if it were read; a plan without a skip and with
    // a highest index of 3 shows that it is not.
    const CommandPlan two = plan_command(f.list, 4, 7, f.command(0, 0, 1, 1, 0, 7, 0), 1, 1, 1, 1);
    EXPECT_EQ(two.skip, Skip::None);
    EXPECT_EQ(two.primitives, 2u);
    EXPECT_EQ(two.max_index, 3u);
}

TEST(DrawCommands, TexturesNeedPixelsAndASizeTheDeviceTakes) {
    const uint8_t pixel[4] = {};
    // The limit itself, 8192, is allowed. The square of 1048576 is 2^40, which is 0 in 32 bits, so
    // a check of the product alone could miss it. One pixel backs all the sizes, so the check must
    // not read pixels.
    const struct {
        uint32_t w, h;
        const uint8_t* pixels;
        bool usable;
    } cases[] = {
        {1, 1, pixel, true},      {8192, 8192, pixel, true}, {0, 0, pixel, false},
        {64, 0, pixel, false},    {8193, 1, pixel, false},   {1048576, 1048576, pixel, false},
        {64, 64, nullptr, false},
    };
    for (const auto& c : cases) {
        const ryx_texture_info info{c.w, c.h, c.pixels, 1};
        EXPECT_EQ(texture_usable(info, 8192), c.usable) << c.w << " x " << c.h;
    }
}

TEST(Screenshot, HeaderIsA32BitTopDownBitmap) {
    uint8_t h[kBmpHeaderSize];
    bmp_header(640, 480, h);
    // memcpy is used because offsets such as 2 and 10 are not aligned for a 32-bit read.
    auto u32 = [&](int at) {
        uint32_t v;
        std::memcpy(&v, h + at, 4);
        return v;
    };
    auto u16 = [&](int at) { return static_cast<unsigned>(h[at] | h[at + 1] << 8); };
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // The size counts the pixels and both headers: 1228800 + 14 + 40 = 1228854.
    EXPECT_EQ(u32(2), 640u * 480 * 4 + 54);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 640u);
    // A negative height marks the rows as stored from the top down; a positive one would show the
    // picture upside down.
    EXPECT_EQ(static_cast<int32_t>(u32(22)), -480);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 32u);
    for (int at = 30; at < 54; at += 4)
        EXPECT_EQ(u32(at), 0u) << at;
}

drone::ModelPose level_pose(float spin) {
    // The braces zero what is not set below, including the motor positions, so this pose uses the
    // default X layout.
    drone::ModelPose p{};
    const float pos[3] = {10, 20, 30}, right[3] = {1, 0, 0}, up[3] = {0, 0, 1},
                forward[3] = {0, 1, 0};
    std::memcpy(p.pos, pos, sizeof pos);
    std::memcpy(p.right, right, sizeof right);
    std::memcpy(p.up, up, sizeof up);
    std::memcpy(p.forward, forward, sizeof forward);
    for (int i = 0; i < 4; ++i)
        p.prop_spin[i] = spin;
    return p;
}

TEST(DroneModel, PropellersTurnIntoDiscsAboveTheSpinThreshold) {
    const float light[3] = {1, 1, 1};
    std::vector<ModelVertex> v;
    // A still model is 15 boxes of 12 triangles: three for the body and three for each of four
    // motors, 180 in all. A disc of 20 triangles replaces a propeller box of 12, so four discs
    // give 212 and one gives 188. The limit of 1000 is itself still blades, and NaN counts as not
    // spinning.
    const struct {
        float spin;
        size_t triangles;
    } cases[] = {{0, 180}, {1000.0f, 180}, {1000.5f, 212}, {5000, 212}, {kNaN, 180}};
    for (const auto& c : cases) {
        ASSERT_TRUE(build_model(level_pose(c.spin), light, v));
        EXPECT_EQ(v.size(), c.triangles * 3) << c.spin;
    }
    drone::ModelPose one = level_pose(0);
    one.prop_spin[2] = 2000;
    ASSERT_TRUE(build_model(one, light, v));
    EXPECT_EQ(v.size(), 188u * 3);
    ASSERT_LE(v.size(), static_cast<size_t>(kModelMaxVertices));
    // The disc is translucent and unshaded.
    size_t translucent = 0;
    for (const ModelVertex& m : v)
        translucent += (m.color >> 24) == 0x50 && (m.color & 0xFFFFFF) == 0x808088;
    // One disc of 20 triangles has 60 vertices, and nothing else in the model may have this
    // colour.
    EXPECT_EQ(translucent, 60u);
}

// The mean of the 36 vertices of the box that starts at vertex `first`.
std::vector<float> box_centre(const std::vector<ModelVertex>& v, size_t first) {
    std::vector<float> c(3, 0.0f);
    // A box has 12 triangles, so 36 vertices. Corners on a face's diagonal occur twice, but as
    // opposite pairs, so the plain mean is still the centre. The caller must make sure that 36
    // vertices follow `first`.
    for (size_t i = first; i < first + 36; ++i) {
        c[0] += v[i].x / 36;
        c[1] += v[i].y / 36;
        c[2] += v[i].z / 36;
    }
    return c;
}

TEST(DroneModel, MotorsWithoutAPositionTakeTheXLayout) {
    const float light[3] = {1, 1, 1};
    drone::ModelPose p = level_pose(0);
    for (int i = 0; i < 4; ++i)
        p.prop_pos[i][2] = 0.05f; // x and y both 0: not given, z ignored
    p.prop_pos[3][0] = 0.12f;     // given
    p.prop_pos[3][1] = -0.1f;
    std::vector<ModelVertex> v;
    ASSERT_TRUE(build_model(p, light, v));
    const float expected[4][3] = {
        {-0.08f, 0.08f, 0}, {0.08f, 0.08f, 0}, {-0.08f, -0.08f, 0}, {0.12f, -0.1f, 0.05f}};
    for (int i = 0; i < 4; ++i) {
        // Body, top and front come first; then per motor: arm, motor, propeller.
        const std::vector<float> motor = box_centre(v, 36 * (3 + 3 * i + 1));
        EXPECT_NEAR(motor[0], 10 + expected[i][0], 1e-4f) << i;
        EXPECT_NEAR(motor[1], 20 + expected[i][1], 1e-4f) << i;
        // The motor box is centred 0.012 above its mount. Motor 3 keeps its given height, 30 +
        // 0.05 + 0.012 = 30.062, while the others drop the 0.05.
        EXPECT_NEAR(motor[2], 30 + expected[i][2] + 0.012f, 1e-4f) << i;
    }
}

TEST(DroneModel, LightIsClampedAndShadesEachFace) {
    float light[3];
    const float night[3] = {0.01f, 0.0f, 0.05f}, dark[3] = {0.0f, 0.02f, 0.0f};
    // Each channel is held between 0.05 and 1. The day values agree with 0.4 of the first colour
    // plus the second: green 0.2 + 0.6 = 0.8, blue 0.1 + 0.5 = 0.6, and red 1.3 is cut to 1.
    model_light(night, dark, light);
    EXPECT_EQ(light[0], 0.05f);
    EXPECT_EQ(light[1], 0.05f);
    EXPECT_NEAR(light[2], 0.05f, 1e-6f);
    const float day[3] = {1, 0.5f, 0.25f}, sun[3] = {0.9f, 0.6f, 0.5f};
    model_light(day, sun, light);
    EXPECT_EQ(light[0], 1.0f);
    EXPECT_NEAR(light[1], 0.8f, 1e-6f);
    EXPECT_NEAR(light[2], 0.6f, 1e-6f);

    std::vector<ModelVertex> v;
    const float full[3] = {1, 1, 1};
    ASSERT_TRUE(build_model(level_pose(0), full, v));
    // The front block (third box): +D face shade 1.0, -D 0.45.
    EXPECT_EQ(v[72].color, 0xFFA01818u);
    EXPECT_EQ(v[72 + 6].color, 0xFF470A0Au) << "160 x 0.45f is just below 72; 24 x 0.45 = 10.8";
    const float faint[3] = {0.05f, 0.05f, 0.05f};
    ASSERT_TRUE(build_model(level_pose(0), faint, v));
    // At the lowest light 160 x 0.05 = 8 and 24 x 0.05 = 1.2, cut to 1; alpha is not dimmed.
    EXPECT_EQ(v[72].color, 0xFF080101u) << "still faintly there at night";
}

TEST(DroneModel, APoseThatIsNotANumberDrawsNothing) {
    const float light[3] = {1, 1, 1};
    std::vector<ModelVertex> v;
    drone::ModelPose p = level_pose(0);
    // One bad component in an axis refuses the whole model, whereas a spin that is NaN only keeps
    // the blades.
    p.up[1] = kNaN;
    EXPECT_FALSE(build_model(p, light, v));
    EXPECT_TRUE(v.empty());
    p = level_pose(0);
    // Infinity is refused as well, and a single motor position is enough.
    p.prop_pos[1][0] = kInf;
    EXPECT_FALSE(build_model(p, light, v));
}

} // namespace
