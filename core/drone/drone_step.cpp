// The drone controller's simulation step: the time since the last step, one tick of the
// library's drone, the detonations it reports and the ending each starts, the frame kept for
// the display and the camera, the pilot and the stand-in kept with the flight, the impacts and
// the once-a-second state line in the log, and the frame published to the display.

#include "drone.h"
#include "drone_internal.h"

#include "game.h"
#include "kamikaze.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "pilot/pilot.h"
#include "pilot/standin.h"
#include "world/wind.h"
#include "world/sfx.h"
#include "world/effects.h"
#include "world/damage.h"
#include "sound/audio.h"

#include <windows.h>

#include <cstring>

namespace drone::detail {
namespace {

constexpr float kMaxDt = 0.1f;
constexpr double kHoldBack = 0.05;

// A detonation: the game's explosion, then the ending the choice (or the test overrides) asks
// for, on the controller's clock.
void detonated(const ryx_detonation& d) {
    kamikaze::explode(d);
    const Tuning& t = tuning();
    const kamikaze::Choice choice =
        kamikaze::with_overrides(kamikaze::ending_choice(), t.ending, t.dur, t.then);
    g_ending = kamikaze::make_ending(choice, g_clock_ms, g_view);
    if (g_ending.no_signal) {
        audio::set_static(true);
        g_osd_no_signal = true;
        g_osd_visible = true;
    }
    ryxlog::write("kamikaze: ending (%s, %.1f s, then %s)",
                  g_ending.no_signal ? "signal" : "cutscene", choice.duration,
                  kamikaze::then_word(g_ending.then));
}

// --- The simulation step ------------------------------------------------------------------

float step_dt() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    float dt =
        static_cast<float>(now.QuadPart - g_last_tick) / static_cast<float>(frequency.QuadPart);
    g_last_tick = now.QuadPart;
    return dt > kMaxDt ? kMaxDt : dt;
}

// One tick of the library's drone into frame and the detonations it reports; false when the
// tick failed or its frame is held back (the flight's first 50 ms).
bool library_tick(float dt, ryx_frame& frame) {
    static int reported = 0;
    std::memset(&frame, 0, sizeof frame);
    frame.size = sizeof frame;
    const int result = ryxapi::ryx.ryx_drone_tick(g_drone, dt, &frame);
    if (result != 0) {
        if (reported++ <= 4)
            ryxlog::write("ryx_drone_tick: %s", ryxapi::ryx.ryx_result_string(result));
        return false;
    }
    ryx_detonation detonation;
    while (kamikaze::poll(g_drone, &detonation))
        detonated(detonation);
    if (g_first_sim_time < 0.0) {
        g_first_sim_time = frame.sim_time;
        return false;
    }
    return !(frame.sim_time < g_first_sim_time + kHoldBack);
}

// The pilot kept with the flight: where the camera stood for a flight away from the live world,
// otherwise the stand-in (while flying), CJ's pose and the stand-in's place as GPS home and pilot.
void keep_pilot(const ryx_frame& frame) {
    if (g_launch_scene != kLive) {
        ryxapi::ryx.ryx_gps_set_home(g_pilot_pos);
        ryxapi::set_pilot_position(g_drone, g_pilot_pos);
        return;
    }
    if (!g_pilot_view)
        standin::update(frame.position);
    sa::CPlaceable* cj = sa::find_player_ped();
    if (cj && !sa::find_player_vehicle()) {
        bool pose = !g_pilot_view;
        if (pose && ryxapi::ryx.ryx_pilot_get_config && !(frame.flags & RYX_FLAG_PILOT_POSE))
            pose = false;
        if (pose)
            pose = (ryxapi::pilot_config().flags & 2u) != 0;
        pilot::hold(cj, pose);
    }
    float home[3];
    standin::home(home);
    ryxapi::ryx.ryx_gps_set_home(home);
    home[2] -= 1.0f;
    ryxapi::set_pilot_position(g_drone, home);
}

void log_impacts(const ryx_frame& frame) {
    static ryxlog::Recurring impact_lines{"impact at", 32};
    for (uint32_t i = 0; i < ryx::impacts_to_read(frame); ++i) {
        const ryx_impact& im = frame.impacts[i];
        if (im.speed >= 1.0f && ryxlog::may_write(impact_lines))
            ryxlog::write("impact at %.2f %.2f %.2f n %.2f %.2f %.2f speed %.1f impulse %.2f motor "
                          "%d object %08x",
                          im.point[0], im.point[1], im.point[2], im.normal[0], im.normal[1],
                          im.normal[2], im.speed, im.impulse, im.motor, im.object);
    }
}

// The drone's state line, once a second.
void log_state(const ryx_frame& frame, float dt) {
    static float log_timer = 0.0f;
    log_timer += dt;
    if (!(log_timer > 1.0f))
        return;
    log_timer = 0.0f;
    ryxlog::write("drone pos %.2f %.2f %.2f flags 0x%x alt %.2f thr %.2f fov %.1f (game %.1f, "
                  "scale %.3f) near %.3f wind %.1f %.1f %.1f arm '%.*s'",
                  frame.position[0], frame.position[1], frame.position[2], frame.flags,
                  frame.altitude, frame.throttle, g_shot.fov, g_fov_passed, g_fov_scale,
                  g_shot.near_clip, frame.wind[0], frame.wind[1], frame.wind[2],
                  static_cast<int>(sizeof frame.arm_text), frame.arm_text);
}

} // namespace

void step() {
    const float dt = step_dt();
    wind::update(dt, g_have_frame ? g_frame.position : g_spawn_pos);
    ryx_frame frame;
    if (!library_tick(dt, frame))
        return;
    std::memcpy(&g_frame, &frame, sizeof frame);
    g_have_frame = true;
    keep_pilot(frame);
    if (!ending_active())
        g_osd_visible = !g_pilot_view && g_view == 0;
    if (!g_ending.los_view && !g_pilot_view)
        compute_shot(frame);
    log_impacts(frame);
    if (world_now() == kLive) {
        effects::on_frame(frame);
        damage::update(g_drone, frame, dt);
    }
    sfx::on_frame(frame);
    log_state(frame, dt);
}

} // namespace drone::detail

namespace drone {

using namespace detail;

bool osd_frame(ryx_frame* out, bool* no_signal) {
    if (!g_osd_visible || !g_have_frame)
        return false;
    std::memcpy(out, &g_frame, sizeof g_frame);
    *no_signal = g_osd_no_signal;
    return true;
}

} // namespace drone
