// The drone controller: launch and stop, the per-tick driver, the simulation step, the game
// camera, spawn placement and moving CJ.

#include "drone.h"

#include "game.h"
#include "kamikaze.h"
#include "keys.h"
#include "ryxapi.h"
#include "ryxlog.h"
#include "render/render.h"
#include "stubs.h"
#include "vec.h"
#include "world.h"

#include <windows.h>

#include <cmath>
#include <cstring>

namespace drone {
namespace {

using vec::kDegreesPerRadian;

using Scene = sa::WorldMode;
constexpr Scene kLive = Scene::Live, kFrozenWorld = Scene::FrozenWorld, kReplay = Scene::Replay;

enum Sound : int { kSoundLaunch = 1, kSoundStop = 2, kSoundView = 3, kSoundRefused = 4 };

// Longest time in seconds that one simulation step may cover; step_dt() cuts longer gaps down to
// this.
constexpr float kMaxDt = 0.1f;
// Simulated seconds that must pass after a flight's first tick before step() publishes frames.
// Until then there is no shot and no OSD.
constexpr double kHoldBack = 0.05;
constexpr float kFovCap = 170.0f;
constexpr float kDefaultNear = 0.2f;
// Outside the live world the controller's clock runs on real time, and one tick adds at most this
// much to it.
constexpr uint32_t kMaxClockStepMs = 100;

// The camera that camera() writes into the game. While valid is false, the game's own camera and
// field of view stay as they are.
struct Shot {
    bool valid;
    float pos[3];
    float forward[3];
    float up[3];
    float right[3];
    float fov;
    float near_clip;
};

ryx_drone* g_drone = nullptr;
Scene g_launch_scene = kLive;
// The drone still exists and is simulated, but the game's camera and controls are back with CJ.
bool g_pilot_view = false;
// Set by to_pilot() and kept until the next launch. From then on a respawn looks for a new place
// in front of CJ instead of reusing the launch place.
bool g_pilot_moved = false;
// The F press that led to the pilot view is still held. The controls stay locked until it is
// released, so the same press does not also act on CJ.
bool g_pilot_key_down = false;
// camera() has run since the last tick, so the simulation has already advanced in this pass.
bool g_stepped = false;
// The chosen view: 0 first person, 1 chase, 2 line of sight. It is also the index into the frame's
// cameras.
int32_t g_view = 0;
Shot g_shot;
ryx_frame g_frame;
bool g_have_frame = false;
bool g_osd_visible = false;
bool g_osd_no_signal = false;
kamikaze::Ending g_ending; // the warhead ending; stays zero in the plain flavour
float g_spawn_pos[3];
float g_spawn_rot[4];
float g_pilot_pos[3];
float g_fov_before = 70.0f;
uint32_t g_clock_real = 0;
int32_t g_clock_game = 0;
// Controller time in ms, built from per-tick differences. It is not reset at launch, so only
// distances between two readings mean anything.
int32_t g_clock_ms = 0;
int64_t g_last_tick = 0;
// Simulation time of the flight's first tick; negative while there has been none.
double g_first_sim_time = -1.0;
// Ratio between the view window the game really uses and the tangent of half the angle passed to
// it. It is a first value that observe_view_window() corrects by measurement.
float g_fov_scale = 0.75f;
float g_fov_passed = 0.0f;

const char* scene_word(Scene s) {
    return s == kReplay ? "replay" : s == kFrozenWorld ? "frozen world" : "live";
}

Scene world_now() {
    return sa::world_mode();
}

bool ending_active() {
    return g_ending.playing;
}

// The window in front, read once per tick: whether it is the game's, and its keyboard layout.
struct Front {
    bool ours;
    HKL layout;
};

Front front_window() {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    return {pid == GetCurrentProcessId(), GetKeyboardLayout(thread)};
}

// The controller's key detector: keys read as up while another program has the focus.
bool key_pressed(const Front& front, int vk) {
    static keys::Edges edges;
    const bool down = front.ours && (GetAsyncKeyState(vk) & 0x8000) != 0;
    return keys::edge(edges, vk, down);
}

struct KeyRow {
    int vk;
    int library_key;
    unsigned scan;
    bool flight;
};
// A row with a scan code names a key position, which is turned into a virtual key through the
// front window's layout; a row with scan 0 uses its vk directly. The row count also appears in
// was_down and in the loop of forward_keys(), so the three must change together.
constexpr KeyRow kKeys[18] = {
    {0, 87, 0x11, true},   {0, 65, 0x1E, true},   {0, 83, 0x1F, true},  {0, 68, 0x20, true},
    {0, 84, 0x14, true},   {0, 66, 0x30, true},   {0, 75, 0x25, true},  {0, 88, 0x2D, true},
    {0x0D, 13, 0, true},   {0x25, 256, 0, true},  {0x27, 257, 0, true}, {0x26, 258, 0, true},
    {0x28, 259, 0, true},  {0x77, 280, 0, false}, {0x1B, 27, 0, false}, {0x09, 9, 0, false},
    {0x08, 266, 0, false}, {0x20, 32, 0, false},
};

// Hands key changes to the library. The first pass only records the states, so keys held
// while the library loads are not reported as presses.
void forward_keys(const Front& front) {
    static bool primed = false;
    static bool was_down[18];
    // In the pilot view the flight keys belong to the game, so they are withheld from the library
    // unless its overlay wants input.
    const bool all_keys = !g_pilot_view || ryxapi::ryx.ryx_overlay_wants_input() != 0;
    for (int i = 0; i < 18; ++i) {
        const KeyRow& row = kKeys[i];
        const int vk =
            row.scan ? static_cast<int>(MapVirtualKeyExW(row.scan, MAPVK_VSC_TO_VK, front.layout))
                     : row.vk;
        // A held key reads as up as soon as the focus is lost or its row is withheld. The
        // comparison below then sends its release, so the library is not left with a stuck key.
        const bool down = vk != 0 && front.ours && (all_keys || !row.flight) &&
                          (GetAsyncKeyState(vk) & 0x8000) != 0;
        if (primed && down != was_down[i])
            ryxapi::ryx.ryx_input_key(row.library_key, down ? 1 : 0);
        was_down[i] = down;
    }
    primed = true;
}

void set_lock(bool locked) {
    sa::lock_player_controls(locked);
}

void hold_cj_for_overlay() {
    // Acts only without a drone, and only when the overlay's wish changes. During a flight tick()
    // sets the lock itself on each pass.
    static bool held = false;
    const bool wants = ryxapi::ryx.ryx_overlay_wants_input() != 0;
    if (g_drone || wants == held)
        return;
    set_lock(world_now() == kReplay ? false : wants);
    held = wants;
}

// --- Spawn placement --------------------------------------------------------------------

bool down_ray(const float* from, float range, float* distance) {
    // The distance is written on a hit only, so callers give it a value of their own beforehand.
    const float down[3] = {0.0f, 0.0f, -1.0f};
    ryx_raycast_hit hit{};
    if (!world::raycast(nullptr, from, down, range, &hit))
        return false;
    *distance = hit.distance;
    return true;
}

bool place_spawn(Scene scene, sa::CPlaceable* ped, sa::CPlaceable* vehicle, sa::CVector& pilot,
                 float& heading) {
    // Writes g_spawn_pos and g_spawn_rot, hands back the reference point and heading, and returns
    // whether ground was found. In the live world the ped must exist and have a matrix; in the
    // other scenes the game camera is the reference and the ped is not touched.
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
    // Heading 0 looks along +y and grows counterclockwise. On foot, h = 0 moves the start by (0,
    // 2) and h = 90 degrees by (-2, 0).
    g_spawn_pos[0] = p.x + ahead * -std::sin(h);
    g_spawn_pos[1] = p.y + ahead * std::cos(h);
    bool hit;
    float d = 0.0f;
    if (scene == kLive) {
        world::ignore(ped);
        // The ray starts 1 above the reference so that it does not begin below ground on a rising
        // slope. With p.z = 10 it starts at 11; a hit after 2 gives 9, which is also the height
        // assumed on a miss.
        const float from[3] = {g_spawn_pos[0], g_spawn_pos[1], p.z + 1.0f};
        hit = down_ray(from, 5.0f, &d);
        g_spawn_pos[2] = hit ? (p.z + 1.0f) - d : p.z - 1.0f;
    } else {
        world::ignore(nullptr);
        // The camera can hang far above the ground, hence the longer ray. On a miss the drone
        // starts at the camera's own height.
        const float from[3] = {g_spawn_pos[0], g_spawn_pos[1], p.z};
        hit = down_ray(from, 300.0f, &d);
        g_spawn_pos[2] = hit ? p.z - d : p.z;
    }
    g_spawn_rot[0] = 0.0f;
    g_spawn_rot[1] = 0.0f;
    // Rotation about z by h, stored as x, y, z, w. The half angle belongs to the quaternion form:
    // h = 90 degrees gives (0, 0, 0.707, 0.707).
    g_spawn_rot[2] = std::sin(h / 2);
    g_spawn_rot[3] = std::cos(h / 2);
    pilot = p;
    heading = h;
    return hit;
}

// The ending is over: the view before it comes back.
void end_ending() {
    if (g_ending.no_signal && !g_ending.los_view)
        audio::set_static(false);
    // The saved view has to be read before g_ending is cleared below.
    g_view = g_ending.view;
    g_osd_no_signal = false;
    g_ending = {};
}

// A detonation: the game's explosion, then the ending the choice (or the test overrides) asks
// for, on the controller's clock.
void detonated(const ryx_detonation& d) {
    kamikaze::explode(d);
    const Tuning& t = tuning();
    const kamikaze::Choice choice =
        kamikaze::with_overrides(kamikaze::ending_choice(), t.ending, t.dur, t.then);
    // The ending gets the current view to restore later, and the current clock, against which
    // tick() tests its deadline.
    g_ending = kamikaze::make_ending(choice, g_clock_ms, g_view);
    if (g_ending.no_signal) {
        audio::set_static(true);
        g_osd_no_signal = true;
        // Shown even if the flight was in another view. step() leaves this flag alone while an
        // ending plays, so the value set here lasts until the ending is over.
        g_osd_visible = true;
    }
    ryxlog::write("kamikaze: ending (%s, %.1f s, then %s)",
                  g_ending.no_signal ? "signal" : "cutscene", choice.duration,
                  kamikaze::then_word(g_ending.then));
}

void respawn_drone() {
    // Puts the drone back at its spawn place, repairs it and finishes a playing ending. The launch
    // place is reused unless the player has been back with CJ; if CJ or his matrix is missing
    // then, the last spawn place still serves.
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

// --- Launch and stop ------------------------------------------------------------------------

void launch() {
    // Creates the drone and resets the per-flight state. Each early return happens before the
    // controls are locked, so a failed launch leaves the player in command.
    if (!ryxapi::load()) {
        sa::show_help_message("RYX: libryx failed to load, see Tarnfly.log");
        return;
    }
    const Scene scene = world_now();
    sa::CPlaceable* cj = sa::find_player_ped();
    sa::CPlaceable* vehicle = nullptr;
    if (scene == kLive) {
        // place_spawn() reads CJ's matrix in the live world. The other scenes start from the
        // camera and can do without him.
        if (!cj || !sa::matrix(cj)) {
            sfx::play(kSoundRefused);
            return;
        }
        vehicle = sa::find_player_vehicle();
    }
    sa::CVector pilot;
    float heading = 0.0f;
    const bool ground = place_spawn(scene, cj, vehicle, pilot, heading);

    ryx_drone_desc desc;
    // The defaults fill the whole descriptor first; the fields set afterwards override them.
    ryxapi::ryx.ryx_drone_desc_defaults(&desc);
    std::memcpy(desc.spawn_position, g_spawn_pos, sizeof g_spawn_pos);
    std::memcpy(desc.spawn_rotation, g_spawn_rot, sizeof g_spawn_rot);
    desc.pilot_position[0] = pilot.x;
    desc.pilot_position[1] = pilot.y;
    // In the live world the pilot's point lies 1 below the origin of CJ or his vehicle. step()
    // lowers the home position by the same amount, so the pilot does not jump with the first
    // frame.
    desc.pilot_position[2] = scene == kLive ? pilot.z - 1.0f : pilot.z;
    const int result = ryxapi::ryx.ryx_drone_create(&desc, &g_drone);
    if (result != 0) {
        ryxlog::write("ryx_drone_create: %s (%s)", ryxapi::ryx.ryx_result_string(result),
                      ryxapi::ryx.ryx_last_error());
        sa::show_help_message("RYX: drone creation failed, see Tarnfly.log");
        sfx::play(kSoundRefused);
        g_drone = nullptr;
        return;
    }
    g_pilot_pos[0] = pilot.x;
    g_pilot_pos[1] = pilot.y;
    g_pilot_pos[2] = pilot.z;
    g_launch_scene = scene;
    g_fov_before = sa::draw_fov();
    // Both clock bases start here, so the first tick adds only the time since launch and not the
    // time since the previous flight.
    g_clock_game = sa::game_time_ms();
    g_clock_real = GetTickCount();
    ryxapi::set_raycast(true);
    g_ending = {};

    float home[3];
    if (scene == kLive)
        standin::home(home);
    else
        std::memcpy(home, g_pilot_pos, sizeof home);
    ryxapi::ryx.ryx_gps_set_home(home);
    wind::reset();
    set_lock(scene != kReplay);

    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The first step is measured from here, so the time spent creating the drone does not enter
    // the simulation.
    g_last_tick = now.QuadPart;
    g_first_sim_time = -1.0;
    g_have_frame = false;
    g_shot.valid = false;
    g_pilot_view = false;
    g_pilot_moved = false;

    g_view = tuning().view % 3;
    ryxapi::set_view(g_view == 1 ? 1 : g_view == 2 ? 2 : 0);
    audio::start();
    // Action 1 is the number that tick() takes as the request to move CJ. It is offered only where
    // move_cj_here() accepts it.
    if (scene == kLive)
        ryxapi::ryx.ryx_overlay_set_action(1, "Move CJ here (Y)");
    sfx::play(kSoundLaunch);

    ryx_input_status status{};
    status.size = sizeof status;
    ryxapi::ryx.ryx_input_get_status(&status);
    // The name goes to a %s below, so it is terminated here whatever the library wrote.
    status.input_name[sizeof status.input_name - 1] = 0;
    const char* where = scene != kLive ? "under the camera" : vehicle ? "in a vehicle" : "on foot";
    ryxlog::write("drone launched at %.2f %.2f %.2f heading %.1f (ground %s, %s, %s), input %d "
                  "'%s'%s",
                  g_spawn_pos[0], g_spawn_pos[1], g_spawn_pos[2], heading * kDegreesPerRadian,
                  ground ? "hit" : "missed", scene_word(scene), where, status.input,
                  status.input_name, status.needs_setup ? " (needs setup)" : "");
}

void stop(bool home) {
    // Undoes what launch() set up. The parts that need a drone sit behind the g_drone test, while
    // sounds, lock, views and ending are reset in any case.
    ryxapi::ryx.ryx_overlay_set_action(1, nullptr);
    audio::stop();
    g_shot.valid = false;
    standin::end(home);
    set_lock(false);
    damage::reset();
    ear::clear();
    if (g_pilot_view && ryxapi::ryx.ryx_audio_set_listener)
        ryxapi::ryx.ryx_audio_set_listener(nullptr, nullptr);
    g_pilot_view = false;
    if (g_drone) {
        // Ray casting is switched off before the drone is deleted and before g_drone is cleared.
        ryxapi::set_raycast(false);
        world::ignore(nullptr);
        ryxapi::ryx.ryx_drone_delete(g_drone);
        g_drone = nullptr;
    }
    g_osd_visible = false;
    g_osd_no_signal = false;
    g_ending = {};
    // Outside the live world camera_outside_process() may have overwritten the drawn field of
    // view, so the value saved at launch is put back.
    if (world_now() != kLive)
        sa::set_draw_fov(g_fov_before);
    g_launch_scene = kLive;
    ryxlog::write("drone stopped");
}

void to_pilot() {
    if (g_launch_scene != kLive) {
        sfx::play(kSoundRefused);
        return;
    }
    standin::end(true);
    g_pilot_view = true;
    g_pilot_moved = true;
    g_pilot_key_down = true;
    // The drone keeps being simulated, but step() computes no shot in the pilot view. With the old
    // one invalid, camera() returns the requested angle and the game's camera is free again.
    g_shot.valid = false;
    g_osd_visible = false;
    audio::set_static(false);
    sfx::play(kSoundStop);
    ryxlog::write("pilot view: back to CJ, the drone left at %.2f %.2f %.2f%s", g_frame.position[0],
                  g_frame.position[1], g_frame.position[2],
                  g_frame.flags & RYX_FLAG_ARMED ? " (armed)" : "");
}

void back_to_drone() {
    g_pilot_view = false;
    if (ryxapi::ryx.ryx_audio_set_listener)
        ryxapi::ryx.ryx_audio_set_listener(nullptr, nullptr);
    // A no-signal ending is still playing: static and the OSD, which to_pilot() switched off, come
    // back, and the view returns to first person.
    if (ending_active() && g_ending.no_signal) {
        g_ending.los_view = false;
        g_view = 0;
        audio::set_static(true);
        g_osd_no_signal = true;
        g_osd_visible = true;
    }
    set_lock(world_now() != kReplay);
    sfx::play(kSoundLaunch);
    ryxlog::write("pilot view over: back to the drone");
}

// The flight cannot go on in this world mode.
bool world_mode_ends_flight(Scene launched, Scene now) {
    // A flight begun in the live world survives a change of mode. One begun in a replay or a
    // frozen world ends as soon as the mode differs, since its start place came from that scene's
    // camera.
    return launched != kLive && now != launched;
}

// The game camera's orientation as a quaternion (x right = -first row, y forward, z up).
void camera_quaternion(float* q) {
    const vec::V3 x = -vec::make(sa::camera_row(sa::kCameraMatrixRight));
    vec::quat_from_basis(x, vec::make(sa::camera_row(sa::kCameraMatrixForward)),
                         vec::make(sa::camera_row(sa::kCameraMatrixUp)), q);
}

// --- The simulation step ------------------------------------------------------------------

float step_dt() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    float dt =
        static_cast<float>(now.QuadPart - g_last_tick) / static_cast<float>(frequency.QuadPart);
    // Stored before the cut below, so the excess is dropped and not made up later: after a 0.5 s
    // hitch the simulation advances 0.1 s and goes on from there.
    g_last_tick = now.QuadPart;
    return dt > kMaxDt ? kMaxDt : dt;
}

float near_probe(const ryx_camera& cam, float fov) {
    // Casts nine rays through the centre, edges and corners of the view, taken as 2.4 times as
    // wide as high, and brings the near plane in front of the closest hit so that the camera does
    // not look through walls.
    const float t1 = std::tan(0.5f * fov / kDegreesPerRadian);
    const float t2 = 2.4f * t1;
    float near_clip = 0.25f;
    const vec::V3 f = vec::make(cam.forward), u = vec::make(cam.up), r = vec::make(cam.right);
    for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b) {
            const vec::V3 d =
                f + u * (t1 * static_cast<float>(a)) + r * (t2 * static_cast<float>(b));
            // A slanted ray is l times as long as its depth along the view axis, so ranges are
            // multiplied by l and hits divided by it. At 90 degrees a corner has l = 2.79: a hit
            // at 0.279 means depth 0.1, and the result is 0.08.
            const float l = vec::length(d);
            float dir[3];
            vec::store(d * (1.0f / l), dir);
            ryx_raycast_hit hit{};
            // The range shrinks with each nearer hit, so later rays search only for something
            // closer still.
            if (world::raycast(nullptr, cam.position, dir, near_clip * l, &hit))
                near_clip = std::fmin(near_clip, hit.distance / l);
        }
    // The factor leaves a margin before the surface. With nothing in reach, 0.25 becomes 0.2,
    // which is also the upper limit.
    near_clip *= 0.8f;
    return near_clip < 0.02f ? 0.02f : near_clip > 0.2f ? 0.2f : near_clip;
}

void compute_shot(const ryx_frame& frame) {
    const Tuning& t = tuning();
    const ryx_camera* cam;
    float fov, near_clip;
    // The chase and line-of-sight cameras use their own angle and a fixed near plane. Lens, video
    // and wall probing matter only in first person.
    if (g_view != 0) {
        cam = &frame.cameras[g_view == 1 ? 1 : 2];
        fov = cam->fov;
        near_clip = t.near_clip > 0 ? t.near_clip : kDefaultNear;
    } else {
        cam = &frame.cameras[0];
        if (t.fov > 0) {
            fov = t.fov;
        } else {
            const float screen = render::aspect();
            float r = 1.0f;
            // A usable video picture wider than the screen widens the view by the ratio of the two
            // aspects: 16:9 on a 4:3 screen gives 1.333.
            const float a = frame.camera_aspect;
            if ((video::flags(frame) & 2u) && ryx::has_video_block(frame) && a > 0.1f &&
                video::usable() && a > screen)
                r = a / screen;
            fov =
                first_person_fov(cam->fov, screen, r, cam->lens_k1, cam->lens_k2, cam->lens_aspect);
            // The tangent of half the angle grows without limit towards 180 degrees, and
            // fov_to_pass() takes that tangent again.
            if (fov > kFovCap)
                fov = kFovCap;
        }
        near_clip = t.near_clip > 0 ? t.near_clip : near_probe(*cam, fov);
    }
    g_shot.valid = true;
    std::memcpy(g_shot.pos, cam->position, sizeof g_shot.pos);
    std::memcpy(g_shot.forward, cam->forward, sizeof g_shot.forward);
    std::memcpy(g_shot.up, cam->up, sizeof g_shot.up);
    std::memcpy(g_shot.right, cam->right, sizeof g_shot.right);
    g_shot.fov = fov;
    g_shot.near_clip = near_clip;
}

void step() {
    // Advances the simulation once and publishes the result in g_frame and g_shot. An early return
    // leaves the previous frame and shot in place, so the camera holds its last picture.
    static float log_timer = 0.0f;
    static int reported = 0;
    const float dt = step_dt();
    wind::update(dt, g_have_frame ? g_frame.position : g_spawn_pos);

    ryx_frame frame;
    // Zeroed first, so whatever the library does not fill in reads as 0. The size tells it how
    // large the caller's structure is.
    std::memset(&frame, 0, sizeof frame);
    frame.size = sizeof frame;
    const int result = ryxapi::ryx.ryx_drone_tick(g_drone, dt, &frame);
    if (result != 0) {
        // The first five failures are logged. The counter is static, so they are counted over all
        // flights together.
        if (reported++ <= 4)
            ryxlog::write("ryx_drone_tick: %s", ryxapi::ryx.ryx_result_string(result));
        return;
    }
    ryx_detonation detonation;
    // Drained before the hold-back below can return, so a detonation is handled in the same step
    // that reports it.
    while (kamikaze::poll(g_drone, &detonation))
        detonated(detonation);
    if (g_first_sim_time < 0.0) {
        g_first_sim_time = frame.sim_time;
        return;
    }
    // With a first time of 0.10, nothing is published before 0.15. The ticks in between still run;
    // only their frames are dropped.
    if (frame.sim_time < g_first_sim_time + kHoldBack)
        return;
    std::memcpy(&g_frame, &frame, sizeof frame);
    g_have_frame = true;

    // Without a live CJ, the pilot and home stay at the camera position recorded at launch.
    if (g_launch_scene != kLive) {
        ryxapi::ryx.ryx_gps_set_home(g_pilot_pos);
        ryxapi::set_pilot_position(g_drone, g_pilot_pos);
    } else {
        if (!g_pilot_view)
            standin::update(frame.position);
        sa::CPlaceable* cj = sa::find_player_ped();
        if (cj && !sa::find_player_vehicle()) {
            bool pose = !g_pilot_view;
            // The function pointer may be null. The frame's pose flag is required only when it is
            // present.
            if (pose && ryxapi::ryx.ryx_pilot_get_config && !(frame.flags & RYX_FLAG_PILOT_POSE))
                pose = false;
            if (pose)
                pose = (ryxapi::pilot_config().flags & 2u) != 0;
            pilot::hold(cj, pose);
        }
        float home[3];
        standin::home(home);
        ryxapi::ryx.ryx_gps_set_home(home);
        // The GPS home keeps the unlowered height; only the pilot's position is put 1 lower, as in
        // launch(). The order of these lines therefore matters.
        home[2] -= 1.0f;
        ryxapi::set_pilot_position(g_drone, home);
    }
    // While an ending plays, detonated() and the view changes decide about the OSD.
    if (!ending_active())
        g_osd_visible = !g_pilot_view && g_view == 0;
    // A line-of-sight ending keeps the last shot, so the picture stands still while the simulation
    // goes on.
    if (!g_ending.los_view && !g_pilot_view)
        compute_shot(frame);

    for (uint32_t i = 0; i < ryx::impacts_to_read(frame); ++i) {
        const ryx_impact& im = frame.impacts[i];
        if (im.speed >= 1.0f)
            ryxlog::write("impact at %.2f %.2f %.2f n %.2f %.2f %.2f speed %.1f impulse %.2f motor "
                          "%d object %08x",
                          im.point[0], im.point[1], im.point[2], im.normal[0], im.normal[1],
                          im.normal[2], im.speed, im.impulse, im.motor, im.object);
    }
    // Effects and damage act on the game world, so they are left out of replays and the frozen
    // world.
    if (world_now() == kLive) {
        effects::on_frame(frame);
        damage::update(g_drone, frame, dt);
    }
    sfx::on_frame(frame);

    log_timer += dt;
    if (log_timer > 1.0f) {
        log_timer = 0.0f;
        ryxlog::write("drone pos %.2f %.2f %.2f flags 0x%x alt %.2f thr %.2f fov %.1f (game %.1f, "
                      "scale %.3f) near %.3f wind %.1f %.1f %.1f arm '%s'",
                      frame.position[0], frame.position[1], frame.position[2], frame.flags,
                      frame.altitude, frame.throttle, g_shot.fov, g_fov_passed, g_fov_scale,
                      g_shot.near_clip, frame.wind[0], frame.wind[1], frame.wind[2],
                      frame.arm_text);
    }
}

} // namespace

// --- Plain arithmetic -----------------------------------------------------------------------

float first_person_fov(float camera_fov, float screen_aspect, float aspect_factor, float k1,
                       float k2, float lens_aspect) {
    // Works on the tangent of half the vertical angle, because widening is linear there and not in
    // degrees: 90 degrees with a factor of 1.333 gives 2 * atan(1.333) = 106.3 degrees.
    float h = std::tan(0.5f * camera_fov / kDegreesPerRadian);
    if ((k1 != 0.0f || k2 != 0.0f) && lens_aspect > 0.0f) {
        // u and w are the half height's share of the squared half diagonal for the lens's and the
        // screen's aspect: 0.36 for 4:3, 0.24 for 16:9. Scaling by the distortion polynomial at
        // both points moves the angle from one shape to the other; equal aspects cancel out.
        const float u = 1.0f / (1.0f + lens_aspect * lens_aspect);
        const float w = 1.0f / (1.0f + screen_aspect * screen_aspect);
        h = h * (1.0f + k1 * u + k2 * u * u) / (1.0f + k1 * w + k2 * w * w);
    }
    return 2.0f * std::atan(h * aspect_factor) * kDegreesPerRadian;
}

// Inverts the scale that observe_view_window() measures. For 90 wanted degrees and a scale of
// 0.75, tan(45) / 0.75 = 1.333, so 106.3 degrees are passed.
float fov_to_pass(float wanted_fov, float scale) {
    return 2.0f * std::atan(std::tan(0.5f * wanted_fov / kDegreesPerRadian) / scale) *
           kDegreesPerRadian;
}

// --- Entry points ---------------------------------------------------------------------------

void toggle() {
    // From the pilot view the key returns to the waiting drone instead of ending the flight;
    // stopping takes a second press.
    if (!g_drone) {
        launch();
    } else if (!g_pilot_view) {
        stop(true);
        sfx::play(kSoundStop);
    } else {
        back_to_drone();
    }
}

void tick() {
    static int32_t reported_view = 0;
    const Front front = front_window();
    if (!ryxapi::loaded()) {
        // Until the library is loaded there is nothing to feed or draw, so F8 is the one key
        // looked at.
        if (key_pressed(front, VK_F8)) {
            ryxlog::write("F8 pressed, loading libryx");
            ryxapi::load();
        }
        return;
    }
    kamikaze::init();
    forward_keys(front);
    hold_cj_for_overlay();
    bool move_request = false;
    // The queue is emptied before the test for a drone. Several requests in one tick count as one,
    // and requests made without a flight are dropped rather than kept for the next.
    while (const int action = ryxapi::ryx.ryx_overlay_poll_action())
        move_request = move_request || action == 1;
    if (!g_drone)
        return;

    const int32_t game = sa::game_time_ms();
    const uint32_t now = GetTickCount();
    const Scene mode = world_now();
    int32_t d;
    if (mode != kLive) {
        // Unsigned subtraction stays right when the tick count wraps around. A gap of 250 ms
        // counts as 100 here.
        const uint32_t real = now - g_clock_real;
        d = static_cast<int32_t>(real < kMaxClockStepMs ? real : kMaxClockStepMs);
    } else {
        d = static_cast<int32_t>(static_cast<uint32_t>(game) - static_cast<uint32_t>(g_clock_game));
    }
    // Both bases move on every tick, whichever clock was used, so a change of world mode causes no
    // jump.
    g_clock_real = now;
    // Added as unsigned numbers, because signed overflow is undefined in C++.
    g_clock_ms = static_cast<int32_t>(static_cast<uint32_t>(g_clock_ms) + static_cast<uint32_t>(d));
    g_clock_game = game;

    if (world_mode_ends_flight(g_launch_scene, mode)) {
        ryxlog::write("%s over, drone stopped", scene_word(g_launch_scene));
        stop(false);
        sfx::play(kSoundStop);
        return;
    }
    if (g_launch_scene == kLive) {
        sa::CPlaceable* cj = sa::find_player_ped();
        // A missing player counts as a dead one, since the rest of the tick relies on him in a
        // live flight.
        if (!cj || sa::ped_health(cj) <= 0.0f) {
            ryxlog::write("CJ died, drone stopped");
            stop(true);
            return;
        }
    }

    // All four keys are read before the overlay is asked, so a press made while it takes input is
    // used up now and does not take effect after it closes.
    const bool c = key_pressed(front, 'C'), r = key_pressed(front, 'R'),
               y = key_pressed(front, 'Y'), f = key_pressed(front, 'F');
    if (ryxapi::ryx.ryx_overlay_wants_input() == 0) {
        if (y)
            move_request = true;
        // Decided before to_pilot() changes g_pilot_view, so C pressed in the same tick does not
        // also switch the view. In the pilot view F does nothing here.
        const bool f_to_pilot = f && !g_pilot_view;
        if (f_to_pilot) {
            if (g_launch_scene == kLive)
                to_pilot();
            else
                sfx::play(kSoundRefused);
        }
        if (!f_to_pilot && c && !ending_active() && !g_pilot_view) {
            g_view = (g_view + 1) % 3;
            sfx::play(kSoundView);
        }
        if (r)
            respawn();
    }

    if (ending_active()) {
        // A move request outranks the deadline: move_cj_here() stops the flight further down, so
        // respawning first would be wasted.
        if (move_request) {
            if (g_launch_scene == kLive)
                ryxlog::write("kamikaze: ending cut short: Move CJ here");
        } else if (kamikaze::deadline_reached(g_ending, g_clock_ms)) {
            ryxlog::write("kamikaze: ending over, %s", kamikaze::then_word(g_ending.then));
            // The value 1 ends the flight; the other values bring the drone back to its spawn
            // place.
            if (g_ending.then == 1) {
                stop(true);
                return;
            }
            respawn_drone();
        }
    }

    if (g_pilot_key_down && (GetAsyncKeyState('F') & 0x8000) == 0)
        g_pilot_key_down = false;
    // Set anew on each tick, since world mode, view and overlay can all change in between. A
    // replay is not locked; the pilot view locks only for the overlay or until F is released.
    if (mode == kReplay)
        set_lock(false);
    else if (!g_pilot_view || g_pilot_key_down)
        set_lock(true);
    else
        set_lock(ryxapi::ryx.ryx_overlay_wants_input() != 0);

    // In the pilot view sound is heard from the game's camera. to_pilot() does not set the
    // listener itself, and back_to_drone() and stop() clear it.
    if (g_pilot_view && ryxapi::ryx.ryx_audio_set_listener) {
        float q[4];
        camera_quaternion(q);
        ryxapi::ryx.ryx_audio_set_listener(sa::camera_row(sa::kCameraMatrixPos), q);
    }
    if (g_have_frame && (g_frame.flags & RYX_FLAG_LISTENER_AT_PILOT) && !g_pilot_view)
        ear::set(g_frame.cameras[2].position, g_frame.cameras[2].forward, g_frame.cameras[2].up);
    else
        ear::clear();

    const int32_t view = g_pilot_view                           ? 3
                         : ending_active() && g_ending.los_view ? 2
                         : g_view == 1 || g_view == 2           ? g_view
                                                                : 0;
    if (view != reported_view) {
        reported_view = view;
        ryxapi::set_view(view);
    }
    // The target comes from g_frame, so a request made before the first published frame has no
    // effect.
    if (move_request && g_have_frame)
        move_cj_here();
    // The simulation normally advances inside camera(). If the game has not called it since the
    // last tick, the step and the camera are done here. The drone is tested again because the move
    // above may have deleted it.
    if (g_drone && !g_stepped)
        camera_outside_process();
    g_stepped = false;
}

void shutdown() {
    if (g_drone)
        stop(true);
    if (ryxapi::loaded())
        set_lock(false);
}

bool active() {
    return g_drone != nullptr;
}
bool flying_view() {
    return g_drone != nullptr && !g_pilot_view;
}
bool pilot_view() {
    return g_drone != nullptr && g_pilot_view;
}
bool hide_hud() {
    return flying_view();
}
bool hide_text() {
    return flying_view() && g_have_frame && (g_frame.flags & RYX_FLAG_HIDE_TEXT);
}
bool ending() {
    return ending_active();
}

bool osd_frame(ryx_frame* out, bool* no_signal) {
    // On false, neither output is written, so the caller must not read them.
    if (!g_osd_visible || !g_have_frame)
        return false;
    std::memcpy(out, &g_frame, sizeof g_frame);
    *no_signal = g_osd_no_signal;
    return true;
}

const ryx_frame* last_frame() {
    // Never null, but it points at the live buffer that the next step overwrites. It is zero
    // before the first frame and keeps the last flight's content after a stop.
    return &g_frame;
}

Tuning& tuning() {
    // One shared, writable set. Angle and near plane are read anew for each shot, the view only at
    // launch.
    static Tuning t;
    return t;
}

void inject_channels(const float* channels) {
    if (ryxapi::loaded())
        ryxapi::ryx.ryx_input_set_channels(channels, 10);
}

// --- The game camera ------------------------------------------------------------------------

float camera(float requested_fov) {
    if (!g_drone)
        return requested_fov;
    // Runs even in the pilot view, where it keeps the drone flying although no shot comes of it.
    step();
    g_stepped = true;
    if (!g_drone || !g_shot.valid)
        return requested_fov;
    // The game's row points to the left, so the right vector is negated, as in
    // camera_quaternion().
    vec::store(-vec::make(g_shot.right), sa::camera_row(sa::kCameraMatrixRight));
    std::memcpy(sa::camera_row(sa::kCameraMatrixForward), g_shot.forward, sizeof g_shot.forward);
    std::memcpy(sa::camera_row(sa::kCameraMatrixUp), g_shot.up, sizeof g_shot.up);
    std::memcpy(sa::camera_row(sa::kCameraMatrixPos), g_shot.pos, sizeof g_shot.pos);
    sa::set_near_clip(g_shot.near_clip);
    g_fov_passed = fov_to_pass(g_shot.fov, g_fov_scale);
    return g_fov_passed;
}

void camera_outside_process() {
    static Scene reported = kLive;
    const float f = camera(sa::draw_fov());
    if (!g_shot.valid)
        return;
    // The matrix rows and near plane were written by camera(); the two updates after this line
    // bring the game's derived matrix and frustum into step with them.
    sa::set_draw_fov(f);
    sa::camera_update_matrix();
    sa::camera_update_frustum();
    const Scene mode = world_now();
    if (mode != reported) {
        reported = mode;
        ryxlog::write("camera: applied outside CCamera::Process (%s)", scene_word(mode));
    }
}

void observe_view_window(float window) {
    static int reported = 0;
    if (!g_drone || !g_shot.valid || g_fov_passed <= 0.0f || window <= 0.0f)
        return;
    // If 106.3 degrees were passed, the half tangent is 1.333; an observed window of 1.0 then
    // means a scale of 0.75. The next call of camera() uses the new value.
    const float scale = window / std::tan(0.5f * g_fov_passed / kDegreesPerRadian);
    // Tiny differences are ignored, so the angle does not jitter and the log does not fill up.
    if (std::fabs(scale - g_fov_scale) <= 0.002f)
        return;
    if (reported++ <= 9)
        ryxlog::write("camera: view window %.4f for SetFOV %.2f: scale %.4f (was %.4f)", window,
                      g_fov_passed, scale, g_fov_scale);
    g_fov_scale = scale;
}

bool model_pose(ModelPose* out) {
    if (!g_drone || !g_have_frame)
        return false;
    // In first person the camera sits in the drone, so no model is wanted. A line-of-sight ending
    // is the exception, because its view may still be number 0.
    if (!g_pilot_view && (!g_shot.valid || (g_view == 0 && !g_ending.los_view)))
        return false;
    const float* q = g_frame.attitude;
    // The attitude turns the body axes into world axes: x is right, y forward, z up.
    vec::store(vec::rotate(q, {1, 0, 0}), out->right);
    vec::store(vec::rotate(q, {0, 0, 1}), out->up);
    vec::store(vec::rotate(q, {0, 1, 0}), out->forward);
    std::memcpy(out->pos, g_frame.position, sizeof out->pos);
    if (g_pilot_view) {
        std::memcpy(out->cam_pos, sa::camera_row(sa::kCameraMatrixPos), sizeof out->cam_pos);
        vec::store(-vec::make(sa::camera_row(sa::kCameraMatrixRight)), out->cam_right);
        std::memcpy(out->cam_up, sa::camera_row(sa::kCameraMatrixUp), sizeof out->cam_up);
        std::memcpy(out->cam_forward, sa::camera_row(sa::kCameraMatrixForward),
                    sizeof out->cam_forward);
    } else {
        std::memcpy(out->cam_pos, g_shot.pos, sizeof out->cam_pos);
        std::memcpy(out->cam_right, g_shot.right, sizeof out->cam_right);
        std::memcpy(out->cam_up, g_shot.up, sizeof out->cam_up);
        std::memcpy(out->cam_forward, g_shot.forward, sizeof out->cam_forward);
    }
    for (int i = 0; i < 4; ++i) {
        std::memcpy(out->prop_pos[i], g_frame.motors[i].hub, sizeof out->prop_pos[i]);
        out->prop_spin[i] = g_frame.motors[i].spin;
    }
    return true;
}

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
    if (g_launch_scene != kLive) {
        sfx::play(kSoundRefused);
        return;
    }
    float target[3];
    std::memcpy(target, g_frame.position, sizeof target);
    // A camera looking almost straight up or down has no usable horizontal direction, so heading 0
    // is used.
    const float fx = g_frame.cameras[0].forward[0], fy = g_frame.cameras[0].forward[1];
    const float h = fx * fx + fy * fy > 1e-6f ? vec::heading_of(fx, fy) : 0.0f;
    // Starts 0.5 above the drone, which may rest on the ground. From z = 20, a hit after 15.5 puts
    // the ground at 5; CJ then goes to 6, a vehicle to 6.5.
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
    // The area is loaded before anyone is moved there, so that the ground exists on arrival.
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
