/*
 * Harms and shoves the game entities the drone ran into, using the impacts listed in a published
 * frame. on_frame drops unusable and recently handled impacts, apply finds the entity again from
 * the kind and handle packed into the object id, and remember notes the ids that had an effect.
 * Impacts are taken in list order, so when two name the same entity, the first with an effect
 * holds back the other.
 */
#include "effects.h"

#include "game.h"
#include "ryxlog.h"

#include <windows.h>

#include <cmath>

namespace effects {
namespace {

struct Recent {
    uint32_t id;
    uint32_t ms;
};

constexpr int kRecent = 16;
// Compared with <=, so a gap of 499 ms is still a repeat and 500 ms is the first that passes.
constexpr uint32_t kRepeatMs = 499;
constexpr int kWeaponDrone = 49;
constexpr int kBodyPartTorso = 3;
constexpr float kPushPerVelocity = 0.013f;
constexpr float kMinSpeed = 1.0f, kPedSpeed = 4.0f, kVehicleSpeed = 5.0f;
// Beyond any drone's speed: a faster velocity or impact acts as this fast.
constexpr float kMaxSpeed = 150.0f;

Recent g_recent[kRecent] = {};
// Impacts the library names can hit the same few at every other frame.
ryxlog::Recurring g_lines{"effects:", 10};

// The unsigned difference stays right when GetTickCount wraps: 5 minus 0xFFFFFFFB is 10 ms. Unused
// entries hold id 0, which on_frame never asks about because it skips a zero handle.
bool recently(uint32_t id, uint32_t now) {
    bool found = false;
    for (const Recent& r : g_recent)
        if (r.id == id && now - r.ms <= kRepeatMs)
            found = true;
    return found;
}

// Overwrites the entry with the smallest time; unused ones hold 0 and so go first.
void remember(uint32_t id, uint32_t now) {
    Recent* oldest = &g_recent[0];
    for (Recent& r : g_recent)
        if (r.ms < oldest->ms)
            oldest = &r;
    *oldest = {id, now};
}

bool finite(const float* v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float capped(float speed) {
    return speed < kMaxSpeed ? speed : kMaxSpeed;
}

// Shoves the entity along the drone's velocity, at most kMaxSpeed of it; a velocity that is no
// number shoves nothing.
void shove(sa::CPlaceable* e, const float* velocity) {
    if (!finite(velocity))
        return;
    // Summed in double, because the squares of large but finite floats would overflow: 1e30
    // squared is past a float's range.
    const double length = std::sqrt(static_cast<double>(velocity[0]) * velocity[0] +
                                    static_cast<double>(velocity[1]) * velocity[1] +
                                    static_cast<double>(velocity[2]) * velocity[2]);
    // At 300 m/s the scale is 150 / 300 * 0.013 = 0.0065, which gives the same force of 1.95 as
    // 150 m/s does.
    const float scale = length > kMaxSpeed
                            ? static_cast<float>(kMaxSpeed / length) * kPushPerVelocity
                            : kPushPerVelocity;
    const float force[3] = {velocity[0] * scale, velocity[1] * scale, velocity[2] * scale};
    sa::push(e, force);
}

// True when something was affected.
bool apply(const ryx_impact& im, const float* velocity) {
    const int handle = static_cast<int>(im.object & RYX_OBJECT_HANDLE_MASK);
    switch (im.object & RYX_OBJECT_KIND_MASK) {
    case RYX_OBJECT_PED: {
        sa::CPlaceable* ped = sa::ped_from_handle(handle);
        sa::CPlaceable* cj = sa::find_player_ped();
        if (!ped || ped == cj || !(im.speed >= kPedSpeed))
            return false;
        const float before = sa::ped_health(ped);
        // Truncated to whole points: the slowest hit that counts, 4 m/s, takes 8 and the cap of
        // 150 m/s takes 300.
        const int amount = static_cast<int>(2.0f * capped(im.speed));
        sa::damage_ped(ped, cj, kWeaponDrone, amount, kBodyPartTorso);
        shove(ped, velocity);
        if (ryxlog::may_write(g_lines))
            ryxlog::write("effects: ped %d hit at %.1f m/s, health %.0f -> %.0f", handle, im.speed,
                          before, sa::ped_health(ped));
        return true;
    }
    case RYX_OBJECT_VEHICLE: {
        sa::CPlaceable* vehicle = sa::vehicle_from_handle(handle);
        if (!vehicle || !(im.speed >= kVehicleSpeed))
            return false;
        shove(vehicle, velocity);
        // An impact without a finite point still shoves the vehicle and counts as affected, but
        // does no damage.
        if (finite(im.point))
            sa::damage_vehicle(vehicle, sa::find_player_ped(), kWeaponDrone,
                               3.0f * capped(im.speed), im.point);
        if (ryxlog::may_write(g_lines))
            ryxlog::write("effects: vehicle %d hit at %.1f m/s", handle, im.speed);
        return true;
    }
    case RYX_OBJECT_OBJECT: {
        sa::CPlaceable* object = sa::object_from_handle(handle);
        if (!object)
            return false;
        shove(object, velocity);
        if (ryxlog::may_write(g_lines))
            ryxlog::write("effects: object %d hit at %.1f m/s", handle, im.speed);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

void on_frame(const ryx_frame& frame) {
    for (uint32_t i = 0; i < ryx::impacts_to_read(frame); ++i) {
        const ryx_impact& im = frame.impacts[i];
        if ((im.object & RYX_OBJECT_HANDLE_MASK) == 0 || !(im.speed >= kMinSpeed) ||
            !std::isfinite(im.speed))
            continue;
        const uint32_t now = GetTickCount();
        if (recently(im.object, now))
            continue;
        // A touch too soft to have an effect is not remembered, so a harder hit on the same
        // pedestrian in the next frame still counts.
        if (apply(im, frame.velocity))
            remember(im.object, now);
    }
}

} // namespace effects
