// The pilot's arithmetic: his seat in the car's frame and back, and the radio controller's
// boxes from his hands and head.

#include "pilot/pilot.h"
#include "render/radio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A game matrix: right, forward, up and position rows of four floats.
std::vector<float> matrix_of(float heading, float x, float y, float z) {
    const float c = std::cos(heading), s = std::sin(heading);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

TEST(PilotSeat, IsTheCarsFrameAndComesBack) {
    const std::vector<float> car = matrix_of(0.7f, 100, -20, 5);
    const std::vector<float> cj = matrix_of(0.9f, 101, -19.5f, 5.4f);
    pilot::Seat seat{};
    pilot::seat_from_world(car.data(), cj.data(), seat);
    // Turned 0.2 further than the car, at its own point in the car.
    EXPECT_NEAR(seat.right[0], std::cos(0.2f), 1e-5f);
    EXPECT_NEAR(seat.right[1], std::sin(0.2f), 1e-5f);
    EXPECT_NEAR(seat.up[2], 1.0f, 1e-6f);
    EXPECT_NEAR(seat.position[2], 0.4f, 1e-5f);
    const float along = std::cos(0.7f) * 1.0f + std::sin(0.7f) * 0.5f;
    EXPECT_NEAR(seat.position[0], along, 1e-4f) << "the offset along the car's right axis";
    // The car has moved and turned since: CJ goes back to the same place in it.
    const std::vector<float> moved = matrix_of(-1.2f, 40, 60, 7);
    std::vector<float> back(16, 7.0f); // the words besides the axes and position stay
    pilot::world_from_seat(moved.data(), seat, back.data());
    pilot::Seat again{};
    pilot::seat_from_world(moved.data(), back.data(), again);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(again.right[i], seat.right[i], 1e-5f);
        EXPECT_NEAR(again.forward[i], seat.forward[i], 1e-5f);
        EXPECT_NEAR(again.position[i], seat.position[i], 1e-4f);
    }
    for (int i : {3, 7, 11, 15})
        EXPECT_EQ(back[i], 7.0f) << "word " << i;
}

// Beside the driver's seat: left of the car's box by the door gap, level with the seat but
// within the box's length, at the car origin's height, in the car's own axes.
TEST(PilotSeat, TheDriversDoorIsBesideTheSeatOutsideTheBox) {
    const std::vector<float> car = matrix_of(0.7f, 100, -20, 5);
    const float lo[3] = {-1.2f, -2.5f, -0.8f}, hi[3] = {1.0f, 2.0f, 0.9f};
    const auto local = [&](const float* p) { // the point in the car's frame
        const float d[3] = {p[0] - car[12], p[1] - car[13], p[2] - car[14]};
        return std::vector<float>{d[0] * car[0] + d[1] * car[1] + d[2] * car[2],
                                  d[0] * car[4] + d[1] * car[5] + d[2] * car[6],
                                  d[0] * car[8] + d[1] * car[9] + d[2] * car[10]};
    };
    const struct {
        float seat_y, along;
    } cases[] = {{0.4f, 0.4f}, {-3.0f, -2.5f}, {7.0f, 2.0f}, {NAN, -2.5f}};
    for (const auto& c : cases) {
        pilot::Seat seat{};
        seat.position[0] = -0.4f;
        seat.position[1] = c.seat_y;
        seat.position[2] = 0.3f;
        float at[3];
        pilot::beside_driver_seat(car.data(), lo, hi, seat, at);
        const std::vector<float> l = local(at);
        EXPECT_NEAR(l[0], -1.2f - pilot::kDoorGap, 1e-4f) << c.seat_y;
        EXPECT_NEAR(l[1], c.along, 1e-4f) << c.seat_y;
        EXPECT_NEAR(l[2], 0.0f, 1e-4f) << c.seat_y;
    }
}

// The vertices of box k (36 each: body first).
struct Box {
    float lo[3], hi[3];
};
Box extent(const std::vector<render::ModelVertex>& v, int k) {
    Box b{{1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f}};
    for (int i = 36 * k; i < 36 * (k + 1); ++i) {
        const float p[3] = {v[i].x, v[i].y, v[i].z};
        for (int a = 0; a < 3; ++a) {
            b.lo[a] = std::fmin(b.lo[a], p[a]);
            b.hi[a] = std::fmax(b.hi[a], p[a]);
        }
    }
    return b;
}

TEST(RadioController, ItsBodySpansTheHandsWithinLimits) {
    const float light[3] = {1, 1, 1};
    // Hands along x at chest height, the head above: the body's width runs along x.
    const float head[3] = {0, 0, 1.6f};
    const struct { float apart, width; } cases[] = {{0.10f, 0.15f}, {0.16f, 0.18f}, {0.30f, 0.21f}};
    for (const auto& c : cases) {
        const float right[3] = {c.apart / 2, 0.3f, 1.2f}, left[3] = {-c.apart / 2, 0.3f, 1.2f};
        std::vector<render::ModelVertex> v;
        ASSERT_TRUE(render::radio_mesh(right, left, head, light, v));
        EXPECT_EQ(v.size(), 612u) << "17 boxes";
        const Box body = extent(v, 0);
        EXPECT_NEAR(body.hi[0] - body.lo[0], c.width, 1e-4f) << c.apart;
    }
    const float right[3] = {0.1f, 0.3f, 1.2f}, left[3] = {-0.1f, 0.3f, 1.2f};
    const float far_head[3] = {0, 0.3f, 2.8f};
    std::vector<render::ModelVertex> v;
    EXPECT_FALSE(render::radio_mesh(right, left, far_head, light, v)) << "a broken skeleton";
    EXPECT_TRUE(v.empty());
}

TEST(RadioController, FacesAreShadedByTheirUpAndTheGameLight) {
    // Hands along x, the head straight above: the body's U axis is world up, so its +U face
    // points up and its half-axis b is vertical.
    const float right[3] = {0.1f, 0, 1.2f}, left[3] = {-0.1f, 0, 1.2f}, head[3] = {0, 0, 1.7f};
    const float night[3] = {0.05f, 0.05f, 0.05f};
    std::vector<render::ModelVertex> v;
    ASSERT_TRUE(render::radio_mesh(right, left, head, night, v));
    // The faces of the body in order: +c, -c, -b, +b, -a, +a (6 vertices each); +b is up.
    EXPECT_EQ(v[18].color, 0xFF020202u) << "43 x 1.0 x 0.05 = 2.15 and 48 x 0.05 = 2.4";
    const float full[3] = {1, 1, 1};
    v.clear();
    ASSERT_TRUE(render::radio_mesh(right, left, head, full, v));
    const uint32_t body = 0x2B2B30;
    auto shaded = [&](float k) {
        auto ch = [&](int shift) { return static_cast<uint32_t>(((body >> shift) & 0xFF) * k); };
        return 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
    };
    EXPECT_EQ(v[18].color, shaded(1.0f)) << "up";
    EXPECT_EQ(v[12].color, shaded(0.2f)) << "down";
    EXPECT_EQ(v[0].color, shaded(0.6f)) << "sideways";
    EXPECT_EQ(v[24].color, shaded(0.6f));
}

} // namespace
