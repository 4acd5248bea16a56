// The drone controller's placement: the spawn ahead of CJ, his vehicle or the camera, found
// with a ray down to the ground; putting the drone back at its spawn (placed in front of CJ
// again once the pilot view has let him move), or at a given point; and moving CJ, or his
// vehicle, to where the drone is, which ends the flight.

#include "drone.h"
#include "drone_internal.h"

#include "game.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "pilot/pilot.h"
#include "pilot/standin.h"
#include "world/sfx.h"
#include "vec.h"
#include "world/world.h"

#include <cmath>
#include <cstring>

namespace drone::detail {
namespace {

// --- Spawn placement --------------------------------------------------------------------

bool down_ray(const float* from, float range, float* distance) {
    const float down[3] = {0.0f, 0.0f, -1.0f};
    ryx_raycast_hit hit{};
    if (!world::raycast(nullptr, from, down, range, &hit))
        return false;
    *distance = hit.distance;
    return true;
}

} // namespace

bool place_spawn(Scene scene, sa::CPlaceable* ped, sa::CPlaceable* vehicle, sa::CVector& pilot,
                 float& heading) {
    sa::CVector p;
    float h;
    if (scene != kLive) {
        const float* pos = sa::camera_row(sa::kCameraMatrixPos);
        const float* fwd = sa::camera_row(sa::kCameraMatrixForward);
        p = {pos[0], pos[1], pos[2]};
        h = vec::heading_of(fwd[0], fwd[1]);
    } else {
        sa::CPlaceable* reference = vehicle && sa::matrix(vehicle) ? vehicle : ped;
        const float* m = sa::matrix(reference);
        p = {m[12], m[13], m[14]};
        h = vec::heading_of(m[4], m[5]);
    }
    const float ahead = vehicle ? 4.0f : 2.0f;
    g_spawn_pos[0] = p.x + ahead * -std::sin(h);
    g_spawn_pos[1] = p.y + ahead * std::cos(h);
    bool hit;
    float d = 0.0f;
    if (scene == kLive) {
        world::ignore(ped);
        const float from[3] = {g_spawn_pos[0], g_spawn_pos[1], p.z + 1.0f};
        hit = down_ray(from, 5.0f, &d);
        g_spawn_pos[2] = hit ? (p.z + 1.0f) - d : p.z - 1.0f;
    } else {
        world::ignore(nullptr);
        const float from[3] = {g_spawn_pos[0], g_spawn_pos[1], p.z};
        hit = down_ray(from, 300.0f, &d);
        g_spawn_pos[2] = hit ? p.z - d : p.z;
    }
    g_spawn_rot[0] = 0.0f;
    g_spawn_rot[1] = 0.0f;
    g_spawn_rot[2] = std::sin(h / 2);
    g_spawn_rot[3] = std::cos(h / 2);
    pilot = p;
    heading = h;
    return hit;
}

void respawn_drone() {
    standin::end(true);
    if (g_launch_scene == kLive && g_pilot_moved) {
        sa::CPlaceable* cj = sa::find_player_ped();
        if (cj && sa::matrix(cj)) {
            sa::CVector pilot;
            float heading;
            const bool hit = place_spawn(kLive, cj, sa::find_player_vehicle(), pilot, heading);
            ryxlog::write("drone respawned at %.2f %.2f %.2f, in front of CJ (ground %s)",
                          g_spawn_pos[0], g_spawn_pos[1], g_spawn_pos[2], hit ? "hit" : "missed");
        }
    }
    ryxapi::ryx.ryx_drone_reset(g_drone, g_spawn_pos, g_spawn_rot);
    ryxapi::ryx.ryx_drone_repair(g_drone);
    if (ending_active())
        end_ending();
}

} // namespace drone::detail

namespace drone {

using namespace detail;

// --- Placement ------------------------------------------------------------------------------

void respawn() {
    if (!g_drone)
        return;
    if (ending_active())
        ryxlog::write("kamikaze: ending cut short: respawn");
    respawn_drone();
}

void place(const float* pos) {
    if (g_drone)
        ryxapi::ryx.ryx_drone_reset(g_drone, pos, nullptr);
}

void move_cj_here() {
    // Without a flight or a published frame there is nowhere to move him to.
    if (!g_drone || !g_have_frame)
        return;
    // Nowhere to put him when the drone's position is no place in the world.
    if (g_launch_scene != kLive || !world::point_is_safe(g_frame.position)) {
        sfx::play(kSoundRefused);
        return;
    }
    float target[3];
    std::memcpy(target, g_frame.position, sizeof target);
    const float fx = g_frame.cameras[0].forward[0], fy = g_frame.cameras[0].forward[1];
    const float h = fx * fx + fy * fy > 1e-6f ? vec::heading_of(fx, fy) : 0.0f;
    const float from[3] = {target[0], target[1], target[2] + 0.5f};
    float d = 0.0f;
    const bool hit = down_ray(from, 300.0f, &d);
    if (hit)
        target[2] = (target[2] + 0.5f) - d;
    stop(false);
    sa::CPlaceable* cj = sa::find_player_ped();
    if (!cj)
        return;
    const sa::CVector t{target[0], target[1], target[2]};
    sa::load_scene_around(t);
    sa::CPlaceable* vehicle = sa::find_player_vehicle();
    if (vehicle) {
        sa::teleport(vehicle, {t.x, t.y, t.z + 1.5f});
        sa::set_heading(vehicle, h);
    } else {
        sa::teleport(cj, {t.x, t.y, t.z + 1.0f});
        sa::set_ped_rotation(cj, h);
        sa::set_heading(cj, h);
    }
    sfx::play(kSoundLaunch);
    ryxlog::write("moved CJ%s to the drone: %.2f %.2f %.2f (ground %s) heading %.1f",
                  vehicle ? " and his vehicle" : "", t.x, t.y, t.z, hit ? "hit" : "missed",
                  h * kDegreesPerRadian);
}

} // namespace drone
