#pragma once

// The drone controller's insides, shared by its parts: the flight lifecycle (drone.cpp), the
// simulation step (drone_step.cpp), the game camera (drone_camera.cpp) and placement
// (drone_placement.cpp). It holds the state of the one flight, defined in drone.cpp, and the
// functions one part calls in another. Nothing outside the controller includes it; drone.h is
// the controller's interface.

#include "drone.h"

#include "game.h"
#include "kamikaze.h"
#include "sim/ryx_types.h"
#include "vec.h"

#include <cstdint>

namespace drone::detail {

using vec::kDegreesPerRadian;

using Scene = sa::WorldMode;
constexpr Scene kLive = Scene::Live, kFrozenWorld = Scene::FrozenWorld, kReplay = Scene::Replay;

enum Sound : int { kSoundLaunch = 1, kSoundStop = 2, kSoundView = 3, kSoundRefused = 4 };

// The camera pose the drone view hands to the game.
struct Shot {
    bool valid;
    float pos[3];
    float forward[3];
    float up[3];
    float right[3];
    float fov;
    float near_clip;
};

// --- The flight's state ---------------------------------------------------------------------

extern ryx_drone* g_drone;
extern Scene g_launch_scene;
extern bool g_pilot_view;
extern bool g_pilot_moved;
extern bool g_stepped;
extern int32_t g_view;
extern Shot g_shot;
extern ryx_frame g_frame;
extern bool g_have_frame;
extern bool g_osd_visible;
extern bool g_osd_no_signal;
extern kamikaze::Ending g_ending; // the warhead ending; stays zero in the plain flavour
extern float g_spawn_pos[3];
extern float g_spawn_rot[4];
extern float g_pilot_pos[3];
extern int32_t g_clock_ms;
extern int64_t g_last_tick;
extern double g_first_sim_time;
extern float g_fov_scale;
extern float g_fov_passed;

// --- Lifecycle (drone.cpp) ------------------------------------------------------------------

const char* scene_word(Scene s);
Scene world_now();
bool ending_active();
// The ending is over: the view before it comes back.
void end_ending();
void stop(bool home);

// --- The simulation step (drone_step.cpp) ---------------------------------------------------

void step();

// --- The game camera (drone_camera.cpp) -----------------------------------------------------

// The game camera's orientation as a quaternion (x right = -first row, y forward, z up).
void camera_quaternion(float* q);
void compute_shot(const ryx_frame& frame);
// A camera of the library's the game can be given: a place in the world the game's rays may
// reach (world::point_is_safe), and three unit axes.
bool usable_camera(const ryx_camera& cam);

// --- Placement (drone_placement.cpp) --------------------------------------------------------

// The spawn point and rotation, ahead of CJ or his vehicle (live) or of the camera, on the
// ground below; `pilot` and `heading` get the position and heading it was placed from. Returns
// whether the ground was found.
bool place_spawn(Scene scene, sa::CPlaceable* ped, sa::CPlaceable* vehicle, sa::CVector& pilot,
                 float& heading);
void respawn_drone();

} // namespace drone::detail
