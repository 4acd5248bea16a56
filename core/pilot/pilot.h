#pragma once

// CJ as the pilot: his pose while the drone flies (the pilot's pose on foot, or seated as he was
// in his car) and his drawing at home while his body stands in at the drone.

#include "game.h"

#include <cstdint>

namespace pilot {

// CJ's pose in the car he was taken out of, in the car's frame.
struct Seat {
    int32_t vehicle; // pool handle; -1 in an empty seat
    float right[3];
    float forward[3];
    float up[3];
    float position[3];
    void* anim; // the animation he was playing in the seat, or null
};
static_assert(sizeof(Seat) == 56);

void install_hooks();
// Poses the pedestrian (seated when a seat was given), or releases him when pose is false.
void hold(sa::CPlaceable* ped, bool pose);
// The hierarchy of the pedestrian's strongest full-body animation, or null.
void* seat_anim(sa::CPlaceable* ped);
// Where CJ is drawn while his body is away at the drone; null home: he is back.
void away(const sa::CVector* home, const Seat* seat);
// Pushes a new position of the pedestrian through to his model.
void moved(sa::CPlaceable* ped);
// Releases the pose and every animation reference (core unload).
void shutdown();

// The seat of a pedestrian in a car from both game matrices (16 floats: right, forward, up,
// position rows of four), and the pedestrian's world axes and position back from a seat (the
// fourth word of each row is left as it is: the game keeps flags there).
void seat_from_world(const float* car, const float* ped, Seat& out);
void world_from_seat(const float* car, const Seat& seat, float* ped);
// The point on the driver's (left) side of a car, kDoorGap outside its collision box (given in
// the car's axes around its origin), level with the seat along the car and at the car origin's
// height: where CJ stands when he cannot be seated again.
constexpr float kDoorGap = 1.0f;
void beside_driver_seat(const float* car, const float* box_min, const float* box_max,
                        const Seat& seat, float* out);

} // namespace pilot
