// The pilot's seat: his pose in the car's frame and back.

#include "pilot.h"

namespace pilot {

void seat_from_world(const float* car, const float* ped, Seat& out) {
    auto local = [&](const float* v, float* o) {
        for (int axis = 0; axis < 3; ++axis)
            o[axis] = car[4 * axis] * v[0] + car[4 * axis + 1] * v[1] + car[4 * axis + 2] * v[2];
    };
    local(ped, out.right);
    local(ped + 4, out.forward);
    local(ped + 8, out.up);
    const float d[3] = {ped[12] - car[12], ped[13] - car[13], ped[14] - car[14]};
    local(d, out.position);
}

void world_from_seat(const float* car, const Seat& seat, float* ped) {
    auto world = [&](const float* l, float* o) {
        for (int i = 0; i < 3; ++i)
            o[i] = l[0] * car[i] + l[1] * car[4 + i] + l[2] * car[8 + i];
    };
    world(seat.right, ped);
    world(seat.forward, ped + 4);
    world(seat.up, ped + 8);
    world(seat.position, ped + 12);
    for (int i = 0; i < 3; ++i)
        ped[12 + i] += car[12 + i];
}

void beside_driver_seat(const float* car, const float* box_min, const float* box_max,
                        const Seat& seat, float* out) {
    const float along = seat.position[1];
    // Within the box's length (its rear end for a seat that is no number).
    const float y = along >= box_min[1] ? (along <= box_max[1] ? along : box_max[1]) : box_min[1];
    const float x = box_min[0] - kDoorGap;
    for (int i = 0; i < 3; ++i)
        out[i] = car[12 + i] + x * car[i] + y * car[4 + i];
}

} // namespace pilot
