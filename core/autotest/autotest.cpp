/*
 * Flies scripted test flights that a text file sets up and starts. The tick entry point compares
 * the file's last write time with the one last read; a difference ends the current flight, parses
 * the new settings and either launches at once or first moves CJ and waits. Launching stages the
 * scene and starts the drone, after which every tick feeds it stick channels chosen by elapsed
 * time, keeps a target or perch car in order and logs measurements. The stages share the
 * file-level variables below, which launching resets, and they take time from one clock that
 * restarts at launch.
 */
#include "autotest.h"

#include "autotest_config.h"
#include "drone/drone.h"
#include "game.h"
#include "paths.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "vec.h"
#include "world/world.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace autotest {
namespace {

// Degrees in one radian; dividing by it turns degrees into radians, so 90 / 57.29578 gives 1.5708.
constexpr float kRad = 57.29578f;
constexpr float kWaitAfterMove = 3.0f;
// This limit and the next are squared, since horizontal2 returns squared distances: they stand for
// 4 m and 0.5 m.
constexpr float kTargetRelease2 = 4.0f * 4.0f;
constexpr float kTargetDrift2 = 0.5f * 0.5f;
constexpr int kHeadBone = 5;

// What perch_measure gathers and finish prints. The extremes start at 0, so low_lift is never
// above 0, and they stop changing once fell is set, while frames and off_roof go on counting.
struct PerchStats {
    float max_slip, max_lift, low_lift;
    int frames, off_roof;
    bool fell;
    float fell_at;
};

// Besides holding the settings this is run state: drop_pickup and after_blast clear pickup and
// endact once they are used, so each acts once per reading of the trigger file.
Config g_cfg;
// Starts at zero, so a trigger file already there at the first tick counts as changed and starts a
// run.
FILETIME g_trigger_time = {};
bool g_waiting = false;
bool g_running = false;
// Marks the start of the wait after CJ is moved, and is set again in launch, from where it times
// the flight.
LARGE_INTEGER g_t0 = {};
// Height the throttle holds; 0 means none has been chosen yet.
float g_hold_z = 0.0f;
// Game time at which the blast ending was first seen; 0 means none is noted.
int32_t g_blast_ms = 0;
unsigned g_next_shot = 0;
// A pool handle, not a pointer, with 0 for none. It is looked up anew on each use, so an entity
// that has since gone shows up as null.
int g_target = 0;
bool g_target_car = false;
float g_target_at[3] = {};
int g_perch_car = 0;
bool g_perched = false;
bool g_have_l0 = false;
// The drone's resting offset in the car's own axes (right, forward, up), from which slip and lift
// are measured.
float g_perch_l0[3] = {};
PerchStats g_ps = {};
int g_pickup = -1;
float g_next_log = 2.0f;

const std::string& data_dir() {
    static const std::string dir = paths::mod_dir() + "\\ryx-data";
    return dir;
}
const std::string& trigger_path() {
    static const std::string path = data_dir() + "\\autotest.txt";
    return path;
}
const std::string& shot_path() {
    static const std::string path = data_dir() + "\\shot.txt";
    return path;
}

float seconds_since(const LARGE_INTEGER& t0) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Subtracting the 64-bit counts before the conversion keeps short intervals exact however
    // large the counter has grown.
    return static_cast<float>(static_cast<double>(now.QuadPart - t0.QuadPart) /
                              static_cast<double>(frequency.QuadPart));
}

// The log shows the trigger text as read, with bytes that are no text as '?'.
void log_config(const char* text, unsigned length) {
    char shown[kMaxText + 1];
    unsigned n = 0;
    for (; n < length && text[n]; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        shown[n] = (c >= 0x20 && c != 0x7F) || c == '\n' || c == '\r' || c == '\t'
                       ? static_cast<char>(c)
                       : '?';
    }
    shown[n] = 0;
    ryxlog::write("autotest: config '%s' -> %.0f s, %u shots", shown, g_cfg.secs, g_cfg.shot_count);
    if (g_cfg.refused[0])
        ryxlog::write("autotest: refused (not a finite number): %s", g_cfg.refused);
}

// Reads the trigger file; false when it exists but cannot be read now (tried again later).
bool read_config() {
    char buffer[kMaxText + 1] = {};
    DWORD got = 0;
    HANDLE f = CreateFileA(trigger_path().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file is not a failure: the empty buffer is parsed as it is. Other errors, such as
    // the file being held open by its writer, return false, and tick then leaves the stored time
    // alone so the next tick tries again.
    if (f == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
    } else {
        // At most kMaxText bytes are read into a zeroed buffer one byte longer, so the text stays
        // terminated even when the file is longer.
        const BOOL ok = ReadFile(f, buffer, kMaxText, &got, nullptr);
        CloseHandle(f);
        if (!ok)
            return false;
    }
    parse(buffer, got, g_cfg, drone::tuning());
    ryxapi::set_plain_raycast(g_cfg.rayplain);
    log_config(buffer, got);
    return true;
}

float t_now() {
    return seconds_since(g_t0);
}

// The last frame, or null while there is none or its size is still 0. Callers have to allow for
// null.
const ryx_frame* frame() {
    const ryx_frame* f = drone::last_frame();
    return f && f->size != 0 ? f : nullptr;
}

// Squared distance with height ignored; compare it with squared limits.
float horizontal2(const float* a, const float* b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    return dx * dx + dy * dy;
}
float horizontal2(const sa::CVector& a, const float* b) {
    const float at[3] = {a.x, a.y, a.z};
    return horizontal2(at, b);
}

// A point dist metres in front of CJ (along his forward row) and up metres above him.
sa::CVector ahead_of(sa::CPlaceable* cj, float dist, float up) {
    const float* m = sa::matrix(cj);
    const sa::CVector p = sa::position(cj);
    // Elements 4 to 6 are the forward row. Without a matrix the world's +Y serves as forward,
    // which matches the heading of 0 that heading_of_cj returns then.
    const float fx = m ? m[4] : 0.0f, fy = m ? m[5] : 1.0f, fz = m ? m[6] : 0.0f;
    return {p.x + fx * dist, p.y + fy * dist, p.z + fz * dist + up};
}
float heading_of_cj(sa::CPlaceable* cj) {
    const float* m = sa::matrix(cj);
    // Heading 0 looks along +Y and grows anticlockwise: forward (0, 1) gives 0, forward (-1, 0)
    // gives atan2(1, 0) = 1.5708.
    return m ? std::atan2(-m[4], m[5]) : 0.0f;
}

// The entity of a pool nearest to from (horizontally) among those that take, and its squared
// distance.
template <class Take>
sa::CPlaceable* nearest_in(uint32_t pool, uint32_t stride, const float* from, Take take,
                           float* d2_out) {
    // With no match the result is null and the distance is 0, which would look very close, so
    // callers must test the pointer first. On equal distances the lower slot wins.
    sa::CPlaceable* best = nullptr;
    float best_d2 = 0.0f;
    for (int i = 0, n = sa::pool_slots(pool); i < n; ++i) {
        sa::CPlaceable* e = sa::pool_entity(pool, stride, i);
        if (!e || !take(e))
            continue;
        const float d2 = horizontal2(sa::position(e), from);
        if (!best || d2 < best_d2) {
            best = e;
            best_d2 = d2;
        }
    }
    *d2_out = best_d2;
    return best;
}

// The nearest ordinary car other than skip, and its squared horizontal distance.
sa::CPlaceable* nearest_car(const float* from, sa::CPlaceable* skip, float* d2_out) {
    return nearest_in(
        sa::kVehiclePool, sa::kVehicleStride, from,
        [skip](sa::CPlaceable* v) { return v != skip && sa::is_ordinary_car(v); }, d2_out);
}

// Seats CJ at the wheel of a nearby or newly made car. It does nothing if he already has a
// vehicle, has no matrix, or the vehicle pool has no slots.
void put_cj_in_a_car(sa::CPlaceable* cj) {
    if (!sa::matrix(cj) || !sa::pool_slots(sa::kVehiclePool) || sa::find_player_vehicle())
        return;
    const sa::CVector p = sa::position(cj);
    const float at[3] = {p.x, p.y, p.z};
    float d2 = 0.0f;
    sa::CPlaceable* car = nearest_car(at, nullptr, &d2);
    // 900 is 30 m squared; with the nearest car farther off than that, a new one is created.
    if (!car || d2 > 900.0f) {
        car = sa::create_car(sa::kModelDefaultCar, ahead_of(cj, 3.0f, 0.5f));
        if (!car) {
            ryxlog::write("autotest: no car for CJ");
            return;
        }
        sa::vehicle_created_by(car) = 1;
        ryxlog::write("autotest: created a car for CJ");
    }
    // The seat has to be empty before CJ takes it, so the driver's tasks are flushed and the seat
    // is looked at again. If the driver is still there, CJ stays on foot.
    if (sa::CPlaceable* driver = sa::vehicle_driver(car)) {
        sa::flush_tasks(driver, true);
        const bool out = sa::vehicle_driver(car) == nullptr;
        ryxlog::write("autotest: the car's driver %s", out ? "got out" : "stayed in (FAILED)");
        if (!out)
            return;
    }
    sa::set_abandoned(car);
    sa::teleport_flagged(car, ahead_of(cj, 3.0f, 0.5f), true);
    sa::set_heading(car, heading_of_cj(cj));
    sa::zero_speeds(car);
    if (sa::ped_intelligence(cj))
        sa::flush_tasks(cj, false);
    sa::set_in_as_driver(cj, car);
    ryxlog::write("autotest: CJ in car %d (%s)", sa::pool_handle(car, sa::kTypeVehicle),
                  sa::find_player_vehicle() == car ? "driving" : "FAILED");
}

// Moves the nearest living ped g_cfg.ped metres in front of CJ and notes the spot, where
// hold_target then keeps it.
void place_target_ped(sa::CPlaceable* cj) {
    const sa::CVector p = sa::position(cj);
    const float at[3] = {p.x, p.y, p.z};
    float d2 = 0.0f;
    sa::CPlaceable* best = nearest_in(
        sa::kPedPool, sa::kPedStride, at,
        [cj](sa::CPlaceable* ped) { return ped != cj && sa::ped_health(ped) > 0.0f; }, &d2);
    if (!best) {
        ryxlog::write("autotest: no ped to use as a target");
        return;
    }
    const sa::CVector to = ahead_of(cj, g_cfg.ped, 0.0f);
    // Uses CJ's own height, not that of the point ahead, so a tilted forward row does not raise or
    // sink the ped.
    sa::teleport_flagged(best, {to.x, to.y, p.z}, false);
    // Half a turn from CJ's heading, so the two face each other.
    const float facing = heading_of_cj(cj) + 3.14159265f;
    sa::set_ped_rotation(best, facing);
    sa::set_heading(best, facing);
    g_target = sa::pool_handle(best, sa::kTypePed);
    g_target_car = false;
    g_target_at[0] = to.x;
    g_target_at[1] = to.y;
    g_target_at[2] = p.z;
    ryxlog::write("autotest: target ped %d (health %.0f) at %.2f %.2f %.2f", g_target,
                  sa::ped_health(best), to.x, to.y, p.z);
}

// Puts a car ahead of CJ, either as something to fly at or as the roof to perch on. CJ's own
// vehicle is passed over in the search.
void place_target_car(sa::CPlaceable* cj) {
    const float dist = g_cfg.perch ? 5.0f : g_cfg.car;
    const sa::CVector p = sa::position(cj);
    const float at[3] = {p.x, p.y, p.z};
    float d2 = 0.0f;
    sa::CPlaceable* car = nearest_car(at, sa::find_player_vehicle(), &d2);
    const bool close_by = car && d2 <= 2500.0f;
    bool use = false;
    // A plain target takes the nearest car at whatever distance and none is created for it. A
    // perch takes one only within 50 m (2500 squared) and with no model asked for. With the
    // nearest car 60 m away, the plain target uses it and the perch creates its own.
    if (car)
        use = g_cfg.perch ? close_by && g_cfg.model < 1 : true;
    if (!use) {
        car = nullptr;
        if (g_cfg.perch) {
            car = sa::create_car(g_cfg.model > 0 ? g_cfg.model : sa::kModelDefaultCar,
                                 ahead_of(cj, dist, 0.5f));
            if (car) {
                sa::vehicle_created_by(car) = 1;
                ryxlog::write("autotest: created a car as the target");
            }
        }
        if (!car) {
            ryxlog::write("autotest: no vehicle to use as a target");
            return;
        }
    }
    const sa::CVector to = ahead_of(cj, dist, 0.5f);
    sa::set_abandoned(car);
    sa::teleport_flagged(car, to, true);
    // A quarter turn from CJ's heading, so the car stands broadside to him.
    sa::set_heading(car, heading_of_cj(cj) + 1.5708f);
    sa::zero_speeds(car);
    g_target = sa::pool_handle(car, sa::kTypeVehicle);
    g_target_car = true;
    g_target_at[0] = to.x;
    g_target_at[1] = to.y;
    g_target_at[2] = to.z;
    ryxlog::write("autotest: target vehicle %d at %.2f %.2f %.2f", g_target, to.x, to.y, to.z);
    // The handle moves from g_target to g_perch_car, because hold_target would otherwise zero the
    // speeds that perch writes to drive the car.
    if (g_cfg.perch) {
        g_perch_car = g_target;
        g_target = 0;
        sa::place_on_road(car);
        sa::release_static(car);
    }
}

void launch() {
    g_target = 0;
    g_perch_car = 0;
    g_perched = false;
    g_pickup = -1;
    sa::CPlaceable* cj = sa::find_player_ped();
    // Goes before the target car is chosen, so that the car CJ now sits in is the one the search
    // skips.
    if (cj && g_cfg.incar)
        put_cj_in_a_car(cj);
    if (cj && g_cfg.ped > 0.0f)
        place_target_ped(cj);
    // Shares g_target with the ped above: if both are asked for and a car is found, the ped is no
    // longer held.
    if (cj && (g_cfg.car > 0.0f || g_cfg.perch))
        place_target_car(cj);
    if (g_cfg.time >= 0)
        sa::set_clock(g_cfg.time % 24, 0);
    // -2 leaves the weather as it is; other negative values are still passed on, with the second
    // argument false.
    if (g_cfg.weather != -2)
        sa::set_weather(g_cfg.weather, g_cfg.weather >= 0);
    if (cj && g_cfg.wanted >= 0)
        sa::set_wanted_level(cj, g_cfg.wanted);
    drone::end_flight(); // a run starts from no flight, also from the pilot view
    drone::toggle();
    if (!drone::active()) {
        ryxlog::write("autotest: drone did not launch");
        return;
    }
    g_running = true;
    g_blast_ms = 0;
    g_hold_z = 0.0f;
    g_next_shot = 0;
    g_next_log = 2.0f;
    // The clock starts only after the staging, so the times in the settings count from launch.
    QueryPerformanceCounter(&g_t0);
    ryxlog::write("autotest: flying");
}

void finish(const char* name) {
    if (g_perched) {
        // Share of measured frames without ground contact, 30 of 120 giving 25 %. The guard covers
        // a run that ends before the first measured frame.
        const float off = g_ps.frames > 0 ? 100.0f * static_cast<float>(g_ps.off_roof) /
                                                static_cast<float>(g_ps.frames)
                                          : 0.0f;
        ryxlog::write("autotest: perch summary: drive %.0f km/h turn %.0f deg/s: slip %.3f m, "
                      "lift %.3f m (low %.3f), off the roof %.0f %% of %d frames, %s",
                      g_cfg.drive, g_cfg.turn, g_ps.max_slip, g_ps.max_lift, g_ps.low_lift, off,
                      g_ps.frames, g_ps.fell ? "FELL" : "stayed");
        g_perched = false;
        g_perch_car = 0;
    }
    g_running = false;
    ryxlog::write("autotest: %s", name);
    // The flight ends with the run, also from the pilot view, where a toggle would only go
    // back to the drone, and when CJ cannot be moved to the drone.
    if (g_cfg.cj && drone::active())
        drone::move_cj_here();
    drone::end_flight();
}

// Overwrites the defaults that fly has put in ch, according to flight time: ch[4] goes up after 2
// s, and height holding and cruising can begin after 3 s. With still set, the defaults stay for
// the whole run.
void stick_programme(float t, const ryx_frame* f, float* ch) {
    if (g_cfg.still)
        return;
    if (t > 2.0f) {
        ch[4] = 1.0f;
        if (t > 3.0f) {
            const float cruise_from = g_cfg.boom ? 7.0f : 5.0f;
            // g_cfg.cruise is the time at which cruising ends, not how long it lasts.
            const bool cruising = t > cruise_from && !g_cfg.hover && t < g_cfg.cruise;
            // Until a height is chosen, or without a frame, ch[2] keeps its default of -1.
            if (g_hold_z != 0.0f && f) {
                const float base = cruising ? 0.12f * g_cfg.pitch - 0.71f : -0.71f;
                // Height error pushes the throttle and climb speed damps it around a base of
                // -0.71. At 10 m too low and climbing at 2 m/s without cruise this is 1.5 - 0.71 -
                // 0.16 = 0.63, which the next line cuts to 0.3. A cruise pitch of 0.5 lifts the
                // base to -0.65.
                float thr = (g_hold_z - f->position[2]) * 0.15f + base - 0.08f * f->velocity[2];
                thr = thr < -0.9f ? -0.9f : thr > 0.3f ? 0.3f : thr;
                ch[2] = thr;
            }
            if (cruising)
                ch[1] = g_cfg.pitch;
        }
    }
    // Here yaw is a start time and yawdur a duration, so 8 and 2 turn the drone between 8 s and 10
    // s.
    if (t > g_cfg.yaw && t < g_cfg.yaw + g_cfg.yawdur)
        ch[3] = 0.6f;
    if (g_cfg.roll && t > 6.0f)
        ch[0] = 0.4f;
}

// Keeps the target on its spot until the drone comes near, then lets go of it for the rest of the
// flight.
void hold_target(const ryx_frame* f) {
    if (!g_target)
        return;
    sa::CPlaceable* e =
        g_target_car ? sa::vehicle_from_handle(g_target) : sa::ped_from_handle(g_target);
    if (!e)
        return;
    // Measured to the noted spot and without height, so a drone passing high above releases the
    // target too. From then on the target is neither teleported nor stopped.
    if (f && horizontal2(f->position, g_target_at) <= kTargetRelease2) {
        g_target = 0;
        return;
    }
    if (horizontal2(sa::position(e), g_target_at) > kTargetDrift2)
        sa::teleport_flagged(e, {g_target_at[0], g_target_at[1], g_target_at[2]}, false);
    if (g_target_car)
        sa::zero_speeds(e);
}

void perch_measure(float t, const ryx_frame* f, const float* m) {
    static int n = 0;
    // Taking the offset from the car's position and projecting it on the car's axes removes the
    // car's own travel and turning, so what is left is movement relative to the roof.
    const vec::V3 d = vec::make(f->position) - vec::make(m + 12);
    const vec::V3 right = vec::make(m), forward = vec::make(m + 4), up = vec::make(m + 8);
    const float l[3] = {vec::dot(d, right), vec::dot(d, forward), vec::dot(d, up)};
    // The reference is replaced every tick until one second after perchat, which lets the drone
    // settle. The second test makes sure there is a reference even when the drone was put down
    // later than that.
    if (t < g_cfg.perchat + 1.0f || !g_have_l0) {
        std::memcpy(g_perch_l0, l, sizeof l);
        g_have_l0 = true;
        return;
    }
    const bool ground = (f->flags & RYX_FLAG_GROUND_CONTACT) != 0;
    ++g_ps.frames;
    if (!ground)
        ++g_ps.off_roof;
    const float lift = l[2] - g_perch_l0[2];
    if (!g_ps.fell) {
        // Slip is the sideways shift over the roof. From a reference of (0.1, -0.2, 0.9) to (0.4,
        // 0.2, 0.85) it is hypot(0.3, 0.4) = 0.5 and the lift is -0.05, which does not count as a
        // fall.
        const float slip = std::hypot(l[0] - g_perch_l0[0], l[1] - g_perch_l0[1]);
        g_ps.max_slip = std::fmax(g_ps.max_slip, slip);
        g_ps.max_lift = std::fmax(g_ps.max_lift, lift);
        g_ps.low_lift = std::fmin(g_ps.low_lift, lift);
        // The extremes are updated before this test, so they include the sample that counts as the
        // fall but none after it.
        if (lift < -0.3f || slip > 1.5f) {
            g_ps.fell = true;
            g_ps.fell_at = t;
            ryxlog::write("autotest: perch: FELL off at %.2f s (slip %.2f, lift %.2f)", t, slip,
                          lift);
        }
    }
    // Frames off the roof or more than 8 mm from the reference height are all logged. The counter
    // advances only on the quiet ones, of which one in 15 is logged.
    if (!ground || std::fabs(lift) > 0.008f || n++ % 15 == 0) {
        const vec::V3 drone_up = vec::rotate(f->attitude, {0.0f, 0.0f, 1.0f});
        sa::CPlaceable* car = sa::vehicle_from_handle(g_perch_car);
        const float* v = car ? sa::move_speed(car) : nullptr;
        // Speeds are stored per step of 1/50 s, hence the 50 to get m/s and 3.6 to get km/h: a
        // length of 0.2 is 36 km/h.
        const float kmh =
            v ? std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 50.0f * 3.6f : 0.0f;
        ryxlog::write("autotest: perch %.3f on the car %+.3f %+.3f %+.3f ground %d, car %.1f "
                      "km/h, tilt %+.3f %+.3f",
                      t, l[0], l[1], l[2], ground ? 1 : 0, kmh, vec::dot(drone_up, right),
                      vec::dot(drone_up, forward));
    }
}

// Until the drone is on the roof this waits for perchat and puts it there; on later ticks it
// drives the car and measures. A car that no longer resolves stops both, while g_perched stays set
// so that finish still logs the summary.
void perch(float t, const ryx_frame* f) {
    sa::CPlaceable* car = g_perch_car ? sa::vehicle_from_handle(g_perch_car) : nullptr;
    const float* m = car ? sa::matrix(car) : nullptr;
    if (!m)
        return;
    if (!g_perched) {
        if (t < g_cfg.perchat)
            return;
        // The probe starts 4 m above the car's origin, shifted by perchx along its right row and
        // perchy along its forward row, and reaches 8 m down.
        const float from[3] = {m[12] + m[0] * g_cfg.perchx + m[4] * g_cfg.perchy,
                               m[13] + m[1] * g_cfg.perchx + m[5] * g_cfg.perchy, m[14] + 4.0f};
        const float down[3] = {0.0f, 0.0f, -1.0f};
        ryx_raycast_hit hit{};
        sa::CPlaceable* entity = nullptr;
        // The hit must be this very car; ground or another object ends the perch test for this
        // run, as there is only one attempt.
        if (world::probe(from, down, 8.0f, &hit, &entity, nullptr) && entity == car) {
            // With the car's origin at height 10 the probe starts at 14; a hit after 3.3 m puts
            // the roof at 10.7, and a perchh of 0.05 places the drone at 10.75.
            const float roof = from[2] - hit.distance;
            const float at[3] = {from[0], from[1], roof + g_cfg.perchh};
            drone::place(at);
            g_perched = true;
            g_ps = {0.0f, 0.0f, 0.0f, 0, 0, false, -1.0f};
            g_have_l0 = false;
            ryxlog::write("autotest: perch: drone put on car %d's roof at %.2f %.2f %.2f (roof "
                          "%.2f, n %.2f %.2f %.2f)",
                          g_perch_car, at[0], at[1], at[2], roof, hit.normal[0], hit.normal[1],
                          hit.normal[2]);
        } else {
            ryxlog::write("autotest: perch: no roof under the drone (hit %p, car %p)",
                          static_cast<void*>(entity), static_cast<void*>(car));
            g_perch_car = 0;
        }
        return;
    }
    if (g_cfg.drive > 0.0f && t >= g_cfg.driveat) {
        sa::release_static(car);
        // Speed and turn rate grow evenly to full over 3 s, so the car does not jerk away under
        // the drone.
        const float k = std::fmin((t - g_cfg.driveat) / 3.0f, 1.0f);
        const float len = std::hypot(m[4], m[5]);
        // The forward row is scaled to its horizontal length, so a slope does not slow the car,
        // and a car standing on end is left alone rather than divided by nearly 0. The vertical
        // speed is not written.
        if (len > 0.001f) {
            float* v = sa::move_speed(car);
            // From km/h to m/s to distance per 1/50 s step: 36 km/h is 10 m/s or 0.2, and 0.1
            // halfway through the ramp.
            const float speed = g_cfg.drive / 3.6f / 50.0f * k;
            v[0] = m[4] / len * speed;
            v[1] = m[5] / len * speed;
            sa::turn_speed(car)[2] = g_cfg.turn / kRad / 50.0f * k;
        }
    }
    if (f)
        perch_measure(t, f, m);
}

void look_at_line(float t, const ryx_frame* f) {
    sa::CPlaceable* cj = sa::find_player_ped();
    if (!cj || !sa::pool_slots(sa::kPedPool) || !f)
        return;
    int nearby = 0, lookers = 0;
    for (int i = 0, n = sa::pool_slots(sa::kPedPool); i < n; ++i) {
        sa::CPlaceable* ped = sa::pool_entity(sa::kPedPool, sa::kPedStride, i);
        if (!ped || ped == cj)
            continue;
        // Both sides are squared; peds more than 60 m from the drone, height aside, are not
        // counted.
        if (horizontal2(sa::position(ped), f->position) > 60.0f * 60.0f)
            continue;
        ++nearby;
        if (sa::looked_at_by(ped) == cj)
            ++lookers;
    }
    const sa::CVector head =
        sa::matrix(cj) ? sa::bone_position(cj, kHeadBone, false) : sa::CVector{0.0f, 0.0f, 0.0f};
    ryxlog::write("autotest: %.0f s: %d of %d peds near the drone look at CJ; his head %.2f "
                  "%.2f %.2f, drone %.2f %.2f %.2f%s",
                  t, lookers, nearby, head.x, head.y, head.z, f->position[0], f->position[1],
                  f->position[2], sa::find_player_vehicle() ? ", CJ in a vehicle" : "");
    if (g_pickup >= 0)
        ryxlog::write("autotest: pickup type %d, CJ's pistol ammo %d", sa::pickup_type(g_pickup),
                      sa::pistol_ammo(cj));
}

// Asks for at most one shot per tick, taking the times in list order, so a time listed after a
// later one waits for it.
void shoot(float t, const ryx_frame* f) {
    if (g_next_shot >= g_cfg.shot_count || t < g_cfg.shots[g_next_shot])
        return;
    // Advances before the file is created, so a failed request is logged once and not repeated
    // every tick.
    ++g_next_shot;
    // The request is the file's existence: it is created empty, replacing one already there, and
    // closed at once.
    HANDLE h = CreateFileA(shot_path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        ryxlog::write("autotest: cannot ask for the shot at %.1f s: cannot create %s (error %lu)",
                      t, shot_path().c_str(), GetLastError());
    else
        CloseHandle(h);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float* p = f ? f->position : zero;
    const float* fw = f ? f->cameras[0].forward : zero;
    const float* up = f ? f->cameras[0].up : zero;
    ryxlog::write("autotest: shot at %.1f s, drone %.2f %.2f %.2f fwd %.2f %.2f %.2f up %.2f "
                  "%.2f %.2f",
                  t, p[0], p[1], p[2], fw[0], fw[1], fw[2], up[0], up[1], up[2]);
}

void gone(float t) {
    g_running = false;
    ryxlog::write("autotest: drone gone at %.1f s", t);
}

// The blast ending's start, noted once, and the player's action the test asks for after it;
// false when the drone is gone with the action.
bool after_blast(float t) {
    if (drone::ending()) {
        if (g_blast_ms == 0) {
            const int32_t ms = sa::game_time_ms();
            // 0 is kept for "none noted", so a game time of exactly 0 is stored as 1.
            g_blast_ms = ms != 0 ? ms : 1;
            ryxlog::write("autotest: blast ending at %.1f s", t);
        }
    }
    if (g_blast_ms != 0 && g_cfg.endact) {
        // The unsigned difference stays right when the signed clock wraps: from 2147483000 to
        // -2147483296 it is 1000 ms, which gives 1.0 s.
        const float since = static_cast<float>(static_cast<uint32_t>(sa::game_time_ms()) -
                                               static_cast<uint32_t>(g_blast_ms)) /
                            1000.0f;
        if (since >= g_cfg.endwait) {
            const char action = g_cfg.endact;
            // Cleared before the action runs, so it happens once.
            g_cfg.endact = 0;
            ryxlog::write("autotest: player action '%c' %.1f s after the blast (ending %s)", action,
                          since, drone::ending() ? "still on" : "over");
            if (action == 'r')
                drone::respawn();
            else if (action == 'y')
                drone::move_cj_here();
            else
                drone::toggle();
            if (!drone::active()) {
                gone(t);
                return false;
            }
        }
    }
    // Forgets the start once the ending is over, so a later blast is timed from its own beginning.
    if (!drone::ending())
        g_blast_ms = 0;
    return true;
}

// The sticks of this tick, the height held and the perch.
void fly(float t, const ryx_frame* f) {
    // Chosen once, from where the drone is after half a second: a hover that starts at 12 m holds
    // 14.5 m.
    if (g_hold_z == 0.0f && t > 0.5f && f)
        g_hold_z = f->position[2] + (g_cfg.hover ? 2.5f : g_cfg.height);
    float ch[10] = {0.0f, 0.0f,  -1.0f, 0.0f,  -1.0f,
                    1.0f, -1.0f, -1.0f, -1.0f, g_cfg.osdoff ? 1.0f : -1.0f};
    stick_programme(t, f, ch);
    drone::inject_channels(ch);
    hold_target(f);
    perch(t, f);
}

// A pistol pickup where the drone will be in a second, once, at the time the test asks for.
void drop_pickup(float t, const ryx_frame* f) {
    if (!(g_cfg.pickup > 0.0f && t >= g_cfg.pickup))
        return;
    // Cleared before CJ and the frame are checked, so the attempt is made once even if either is
    // missing.
    g_cfg.pickup = 0.0f;
    if (sa::CPlaceable* cj = sa::find_player_ped(); cj && f) {
        const float at[3] = {f->position[0] + f->velocity[0], f->position[1] + f->velocity[1],
                             f->position[2] + f->velocity[2]};
        g_pickup = sa::create_pistol_pickup(at);
        ryxlog::write("autotest: pickup %08X (type %d) at %.2f %.2f %.2f, CJ's pistol ammo %d",
                      static_cast<unsigned>(g_pickup),
                      g_pickup >= 0 ? sa::pickup_type(g_pickup) : -1, at[0], at[1], at[2],
                      sa::pistol_ammo(cj));
    }
}

// One tick of a running flight. after_blast comes before the sticks because its action can end the
// flight, and the time limit comes last so that a shot due on the final tick is still asked for.
void run_tick() {
    const float t = t_now();
    if (!drone::active()) {
        gone(t);
        return;
    }
    if (!after_blast(t))
        return;
    const ryx_frame* f = frame();
    fly(t, f);
    if (t < 1.0f)
        g_next_log = 2.0f;
    drop_pickup(t, f);
    if (t >= g_next_log) {
        // Steps by 2 s from the last due time rather than from now, so after a long stall the
        // overdue lines come out one per tick.
        g_next_log += 2.0f;
        look_at_line(t, f);
    }
    shoot(t, f);
    if (t > g_cfg.secs)
        finish("done");
}

} // namespace

void tick() {
    WIN32_FILE_ATTRIBUTE_DATA info;
    // Any difference counts, not only a newer time, so putting an older file in place also starts
    // a run.
    if (GetFileAttributesExA(trigger_path().c_str(), GetFileExInfoStandard, &info) &&
        CompareFileTime(&info.ftLastWriteTime, &g_trigger_time) != 0) {
        if (read_config()) {
            // Stored only after a successful read. The time was taken before the file was opened,
            // so a write in between differs from it at the next tick and is read as well.
            g_trigger_time = info.ftLastWriteTime;
            g_running = false;
            g_waiting = false; // a new trigger replaces a pending wait
            drone::end_flight();
            sa::CPlaceable* cj = sa::find_player_ped();
            if (g_cfg.at_valid) {
                if (cj) {
                    const sa::CVector to{g_cfg.at[0], g_cfg.at[1], g_cfg.at[2]};
                    // CJ is taken outside and the scene around the destination is loaded before he
                    // is moved there.
                    sa::go_outside(cj);
                    sa::load_scene_around(to);
                    sa::teleport_flagged(cj, to, false);
                    const float h = g_cfg.at[3] / kRad;
                    sa::set_ped_rotation(cj, h);
                    sa::set_heading(cj, h);
                    ryxlog::write("autotest: CJ moved to %.2f %.2f %.2f heading %.0f", to.x, to.y,
                                  to.z, g_cfg.at[3]);
                }
                g_waiting = true;
                QueryPerformanceCounter(&g_t0);
            } else {
                launch();
            }
        }
    }
    // Launches 3 s after the move; the flight's first tick then runs in this same call.
    if (g_waiting && seconds_since(g_t0) > kWaitAfterMove) {
        g_waiting = false;
        launch();
    }
    if (g_running)
        run_tick();
}

// Ends a running flight through finish, so a perch summary is still logged.
void abort() {
    if (g_running)
        finish("aborted");
}

} // namespace autotest
