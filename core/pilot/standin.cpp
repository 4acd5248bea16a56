// CJ stands in for the drone. Beyond the start distance the game's three find-player functions
// answer the drone's position for the local player; on foot (or taken out of the car he drives)
// his body goes along with the drone, invisible, without collision, frozen and immune to
// damage, while the pilot module draws him at home; in a vehicle he stays and only the
// answers change. His car is kept from removal, held still while the drone is more than 100 m
// from it, and its radio kept playing. Within the end distance of home it all ends.

#include "standin.h"

#include "game.h"
#include "patch.h"
#include "pilot.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "vec.h"
#include "world/world.h"

#include <cmath>
#include <cstring>

namespace standin {
namespace {

constexpr float kHoldDistance = 100.0f;
constexpr uint32_t kSettleMs = 500;
constexpr float kReplaceDistance = 2.0f;
constexpr float kMaxSpineOffset = 1.5f;
constexpr int kSpineBone = 3;
constexpr int kDamageLogLimit = 20;
// The ground under CJ's place beside his car: looked for from 1 m above the car's origin down
// to 5 m, his origin 1 m above it.
constexpr float kGroundProbeUp = 1.0f, kGroundProbeRange = 5.0f, kPedAboveGround = 1.0f;

struct Saved {
    sa::FindCoorsFn find_coors;
    sa::FindCentreFn find_centre;
    sa::FindCentreFn find_centre_no_sniper;
    sa::DamageResponseFn damage;
    sa::ControlFn control;
    sa::RadioFn radio_on;
    sa::RadioFn radio_off;
};
Saved g;

int32_t g_mode = 0;
sa::CVector g_drone{0.0f, 0.0f, 0.0f};
sa::CVector g_home{0.0f, 0.0f, 0.0f};
float g_home_heading = 0.0f;
sa::CVector g_placed{1e9f, 0.0f, 0.0f};
uint32_t g_saved_flags = 0;
pilot::Seat g_seat{-1, {}, {}, {}, {}, nullptr};
bool g_seated = false;
int32_t g_car = -1;
uint8_t g_car_created_by = 0;
bool g_car_marked = false; // the created-by value is ours (2 for 1 or 3)
bool g_car_held = false;
float g_car_pos[3];
float g_car_axes[9];
bool g_radio_kept = false;
int32_t g_settle_car = -1;
float g_settle_pos[3];
float g_settle_axes[9];
uint32_t g_settle_until = 0;

constexpr uint32_t kHidden = sa::kEntityFlagCollision | sa::kEntityFlagVisible;

float distance(const sa::CVector& a, const sa::CVector& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

sa::CVector matrix_position(const float* m) {
    return {m[12], m[13], m[14]};
}

void copy_pose(const float* m, float* pos, float* axes) {
    std::memcpy(axes, m, 3 * sizeof(float));
    std::memcpy(axes + 3, m + 4, 3 * sizeof(float));
    std::memcpy(axes + 6, m + 8, 3 * sizeof(float));
    std::memcpy(pos, m + 12, 3 * sizeof(float));
}

void write_pose(float* m, const float* pos, const float* axes) {
    std::memcpy(m, axes, 3 * sizeof(float));
    std::memcpy(m + 4, axes + 3, 3 * sizeof(float));
    std::memcpy(m + 8, axes + 6, 3 * sizeof(float));
    std::memcpy(m + 12, pos, 3 * sizeof(float));
}

bool ordinary_car(sa::CPlaceable* vehicle) {
    const int32_t c = sa::vehicle_class(vehicle);
    return (c >= 0 && c <= 4) || c == 11;
}

// Puts a freed car on the road and pins it there for half a second.
void set_down(sa::CPlaceable* car) {
    if (ordinary_car(car))
        sa::place_on_road(car);
    sa::zero_speeds(car);
    copy_pose(sa::matrix(car), g_settle_pos, g_settle_axes);
    g_settle_car = sa::pool_handle(car, sa::kTypeVehicle);
    g_settle_until = sa::game_time_u32() + kSettleMs;
}

bool is_player(sa::CPlaceable* ped) {
    return ped && ped == sa::find_player_ped();
}

// CJ's body at the drone: his spine, not his origin, sits where the drone is.
void place(sa::CPlaceable* cj) {
    sa::entity_flags(cj) &= ~kHidden;
    float* m = sa::matrix(cj);
    if (!m)
        return;
    sa::CVector target = g_drone;
    if (sa::model(cj)) {
        const sa::CVector spine = sa::bone_position(cj, kSpineBone, false);
        const sa::CVector delta{spine.x - m[12], spine.y - m[13], spine.z - m[14]};
        if (std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z) < kMaxSpineOffset)
            target = {g_drone.x - delta.x, g_drone.y - delta.y, g_drone.z - delta.z};
    }
    if (distance(target, g_placed) > kReplaceDistance) {
        sa::remove_from_world(cj);
        m[12] = target.x;
        m[13] = target.y;
        m[14] = target.z;
        g_placed = target;
        sa::add_to_world(cj);
    } else {
        m[12] = target.x;
        m[13] = target.y;
        m[14] = target.z;
    }
}

// --- Hooks ----------------------------------------------------------------------------------

bool answers_for(int player) {
    return g_mode != 0 && player <= 0;
}

sa::CVector* find_coors_hook(sa::CVector* out, int player) {
    if (!answers_for(player))
        return g.find_coors(out, player);
    *out = g_drone;
    return out;
}

sa::CVector* find_centre_hook(int player) {
    return answers_for(player) ? &g_drone : g.find_centre(player);
}

sa::CVector* find_centre_no_sniper_hook(int player) {
    return answers_for(player) ? &g_drone : g.find_centre_no_sniper(player);
}

void SA_THISCALL damage_hook(void* calculator, sa::CPlaceable* ped, void* response, bool speak) {
    static int logged = 0;
    if (g_mode != 1 || !is_player(ped)) {
        g.damage(calculator, ped, response, speak);
        return;
    }
    sa::set_no_damage(response);
    if (logged < kDamageLogLimit) {
        ++logged;
        ryxlog::write("standin: CJ hit at the drone (weapon %d, %.1f damage), ignored",
                      sa::damage_weapon(calculator), sa::damage_amount(calculator));
    }
}

void SA_THISCALL process_control_hook(sa::CPlaceable* self) {
    if (g_mode == 1 && is_player(self)) {
        sa::zero_speeds(self); // CJ's body does nothing at the drone
        return;
    }
    g.control(self);
}

bool is_cj_car(sa::CPlaceable* vehicle) {
    return g_car >= 0 && vehicle && vehicle == sa::vehicle_from_handle(g_car);
}

void SA_THISCALL radio_off_hook(void* audio_entity) {
    sa::CPlaceable* vehicle = sa::audio_vehicle(audio_entity);
    if (g_mode == 1 && g_seated && is_cj_car(vehicle)) {
        if (!g_radio_kept)
            ryxlog::write("standin: CJ's car radio kept on");
        g_radio_kept = true;
        return;
    }
    if (g_car < 0 || is_cj_car(vehicle))
        g_radio_kept = false;
    g.radio_off(audio_entity);
}

void SA_THISCALL radio_on_hook(void* audio_entity) {
    sa::CPlaceable* vehicle = sa::audio_vehicle(audio_entity);
    if (g_radio_kept && vehicle && vehicle == sa::find_player_vehicle()) {
        g_radio_kept = false;
        ryxlog::write("standin: CJ back in his car, radio still on");
        return;
    }
    g_radio_kept = false;
    g.radio_on(audio_entity);
}

template <class Fn> Fn detoured(uint32_t site, const uint8_t* expected, size_t n, Fn hook) {
    return reinterpret_cast<Fn>(
        patch::detour(site, expected, n, reinterpret_cast<const void*>(hook)));
}

template <class Fn> Fn redirect(uint32_t site, uint32_t vanilla, Fn hook) {
    return reinterpret_cast<Fn>(
        patch::redirect_call(site, vanilla, reinterpret_cast<const void*>(hook)));
}

void log_in_vehicle(const char* why) {
    ryxlog::write("standin: CJ is in a vehicle (%s); streaming and population follow the drone, "
                  "he and it stay (created by %d)",
                  why, g_car_created_by);
}

// His body goes to the drone only when the game's damage and control reach our hooks: without
// them it would be there unprotected, so he stays where he is.
bool protectable() {
    return g.damage && g.control;
}

// Streaming and population follow the drone only through the find-player hooks that took.
void log_unprotected() {
    const bool follows = g.find_coors || g.find_centre || g.find_centre_no_sniper;
    ryxlog::write("standin: CJ's body cannot be protected at the drone (damage %d, control %d); "
                  "%s, he stays",
                  g.damage != nullptr, g.control != nullptr,
                  follows ? "streaming and population follow the drone"
                          : "the game still finds the player at CJ (find-player hooks off)");
}

// CJ's car is looked after while he stands in; a mission's or a random one is kept by the game
// while he is away, as the player's own would be.
void keep_car_while_away(sa::CPlaceable* vehicle) {
    g_car = sa::pool_handle(vehicle, sa::kTypeVehicle);
    g_car_held = false;
    uint8_t& created_by = sa::vehicle_created_by(vehicle);
    g_car_created_by = created_by;
    g_car_marked = created_by == 1 || created_by == 3;
    if (g_car_marked)
        created_by = 2; // the game keeps a mission's vehicle while CJ is away
}

// CJ out of the vehicle he drives, his seat in it kept in seat; false when he stays in it (the
// stand-in mode is then 2, said in the log).
bool out_of_vehicle(sa::CPlaceable* cj, const float* m, sa::CPlaceable* vehicle,
                    pilot::Seat& seat) {
    keep_car_while_away(vehicle);
    const float* car = sa::matrix(vehicle);
    const bool mission = sa::mission_running();
    if (!car || sa::vehicle_driver(vehicle) != cj || mission) {
        g_mode = 2;
        log_in_vehicle(mission ? "on a mission" : "not driving");
        return false;
    }
    if (!protectable()) {
        g_mode = 2;
        log_unprotected();
        return false;
    }
    pilot::seat_from_world(car, m, seat);
    seat.vehicle = g_car;
    seat.anim = pilot::seat_anim(cj);
    sa::flush_tasks(cj, true);
    if (sa::find_player_vehicle()) {
        g_mode = 2;
        log_in_vehicle("didn't get out");
        return false;
    }
    g_seated = true;
    g_seat = seat;
    ryxlog::write("standin: CJ out of his vehicle (created by %d, seat anim %s)", g_car_created_by,
                  seat.anim ? "found" : "missing");
    return true;
}

// CJ is away from the drone's start: he begins to stand in.
void start(sa::CPlaceable* cj) {
    const float* m = sa::matrix(cj);
    g_home = matrix_position(m);
    g_home_heading = vec::heading_of(m[4], m[5]);
    g_seated = false;
    pilot::Seat seat{-1, {}, {}, {}, {}, nullptr};
    if (sa::CPlaceable* vehicle = sa::find_player_vehicle())
        if (!out_of_vehicle(cj, m, vehicle, seat))
            return;
    if (!protectable()) {
        g_mode = 2;
        log_unprotected();
        return;
    }
    g_mode = 1;
    g_saved_flags = sa::entity_flags(cj);
    g_placed = {1e9f, 0.0f, 0.0f};
    place(cj);
    pilot::away(&g_home, g_seated ? &seat : nullptr);
    static ryxlog::Recurring lines{"standin: CJ stands in for the drone", 10};
    if (ryxlog::may_write(lines))
        ryxlog::write("standin: CJ stands in for the drone, home %.2f %.2f %.2f", g_home.x,
                      g_home.y, g_home.z);
}

// Home for CJ when he cannot be seated in his car again: on its driver's side, clear of its
// collision box, on the ground found there (the scene around the car is loaded), facing the way
// the car does. False, home unchanged, without the car's matrix or box.
bool beside_car(sa::CPlaceable* car) {
    const float* m = sa::matrix(car);
    float lo[3], hi[3];
    if (!m || !sa::collision_box(car, lo, hi))
        return false;
    float at[3];
    pilot::beside_driver_seat(m, lo, hi, g_seat, at);
    g_home_heading = vec::heading_of(m[4], m[5]);
    g_home = {at[0], at[1], at[2]};
    const float from[3] = {at[0], at[1], at[2] + kGroundProbeUp};
    const float down[3] = {0.0f, 0.0f, -1.0f};
    ryx_raycast_hit hit{};
    if (world::probe(from, down, kGroundProbeRange, &hit, nullptr, nullptr))
        g_home.z = from[2] - hit.distance + kPedAboveGround;
    return true;
}

// CJ on foot at g_home, turned to g_home_heading, with the scene there loaded.
void put_home(sa::CPlaceable* cj) {
    if (float* m = sa::matrix(cj)) {
        sa::remove_from_world(cj);
        m[12] = g_home.x;
        m[13] = g_home.y;
        m[14] = g_home.z;
        sa::add_to_world(cj);
        sa::zero_speeds(cj);
    } else {
        sa::teleport(cj, g_home);
    }
    sa::set_ped_rotation(cj, g_home_heading);
    sa::set_heading(cj, g_home_heading);
    pilot::moved(cj);
    static ryxlog::Recurring lines{"standin: over, CJ back at", 10};
    if (ryxlog::may_write(lines))
        ryxlog::write("standin: over, CJ back at %.2f %.2f %.2f", g_home.x, g_home.y, g_home.z);
}

// The car while CJ stands in: held still far from the drone, freed near it.
void keep_car() {
    sa::CPlaceable* car = g_car >= 0 ? sa::vehicle_from_handle(g_car) : nullptr;
    float* m = car ? sa::matrix(car) : nullptr;
    if (!m)
        return;
    const float d = distance(matrix_position(m), g_drone);
    if (d > kHoldDistance) {
        if (!g_car_held) {
            copy_pose(m, g_car_pos, g_car_axes);
            ryxlog::write("standin: drone %.0f m from CJ's car, held at %.2f %.2f %.2f", d,
                          g_car_pos[0], g_car_pos[1], g_car_pos[2]);
            g_car_held = true;
        }
        write_pose(m, g_car_pos, g_car_axes);
        sa::zero_speeds(car);
    } else if (g_car_held) {
        const sa::CVector at{g_car_pos[0], g_car_pos[1], g_car_pos[2]};
        sa::load_collision_around(at);
        set_down(car);
        ryxlog::write("standin: drone back near CJ's car, free");
        g_car_held = false;
    }
}

// CJ's car by its handle, looked up again after every game call that may remove it.
sa::CPlaceable* car_of(int32_t handle) {
    return handle >= 0 ? sa::vehicle_from_handle(handle) : nullptr;
}

// CJ's car given back to the game when the standing in ends: set down on the way home, its
// created-by value as it was. Answers the car, null when there is none (any more).
sa::CPlaceable* release_car(int32_t handle, bool home) {
    sa::CPlaceable* car = car_of(handle);
    if (handle < 0)
        return car;
    if (car && sa::matrix(car))
        g_home = matrix_position(sa::matrix(car));
    if (!car) {
        ryxlog::write("standin: CJ's car is gone");
    } else {
        // Set down only on the way home: without it CJ is being moved (his car with him)
        // and a pinned car would snap back to where it was held.
        if (home && sa::matrix(car)) {
            sa::load_scene_around(matrix_position(sa::matrix(car)));
            if (g_car_held)
                set_down(car);
            car = car_of(handle);
        }
        // Back to what it was, unless the game changed it meanwhile.
        if (car) {
            uint8_t& created_by = sa::vehicle_created_by(car);
            if (g_car_marked && created_by == 2)
                created_by = g_car_created_by;
        }
        ryxlog::write("standin: CJ's car released%s", g_car_held ? " (was held)" : "");
    }
    g_car = -1;
    g_car_held = false;
    g_car_marked = false;
    return car;
}

// CJ into his car's driver seat, where he sat when he got out; true when he is back in. cj and
// car are looked up again on the way.
bool back_in_car(sa::CPlaceable*& cj, sa::CPlaceable*& car, int32_t handle) {
    sa::flush_tasks(cj, false);
    car = car_of(handle);
    if (car)
        sa::set_in_as_driver(cj, car);
    car = car_of(handle);
    cj = sa::find_player_ped();
    const bool back = car && cj && sa::find_player_vehicle() == car;
    if (back && sa::matrix(cj) && sa::matrix(car)) {
        sa::remove_from_world(cj);
        pilot::world_from_seat(sa::matrix(car), g_seat, sa::matrix(cj));
        sa::add_to_world(cj);
        sa::zero_speeds(cj);
        pilot::moved(cj);
    }
    ryxlog::write("standin: over, CJ back in his vehicle%s", back ? "" : " (FAILED)");
    return back;
}

// The car's radio, kept on while CJ stood in, stops with him outside it.
void stop_kept_radio(sa::CPlaceable* car) {
    if (car && g_radio_kept && sa::audio_vehicle(sa::vehicle_audio(car)) == car && g.radio_off)
        g.radio_off(sa::vehicle_audio(car));
    g_radio_kept = false;
}

} // namespace

void install_hooks() {
    g.find_coors = detoured(sa::kFindPlayerCoors, sa::kFindPlayerCoorsPrologue,
                            sizeof sa::kFindPlayerCoorsPrologue, &find_coors_hook);
    g.find_centre = detoured(sa::kFindPlayerCentreOfWorld, sa::kFindPlayerCentreOfWorldPrologue,
                             sizeof sa::kFindPlayerCentreOfWorldPrologue, &find_centre_hook);
    g.find_centre_no_sniper =
        detoured(sa::kFindPlayerCentreNoSniper, sa::kFindPlayerCentreNoSniperPrologue,
                 sizeof sa::kFindPlayerCentreNoSniperPrologue, &find_centre_no_sniper_hook);
    g.damage = detoured(sa::kComputeDamageResponse, sa::kComputeDamageResponsePrologue,
                        sizeof sa::kComputeDamageResponsePrologue,
                        static_cast<sa::DamageResponseFn>(&damage_hook));
    const uint32_t control = patch::replace_pointer(
        sa::kPlayerControlSlot, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
                                    static_cast<sa::ControlFn>(&process_control_hook))));
    g.control = reinterpret_cast<sa::ControlFn>(static_cast<uintptr_t>(control));
    g.radio_on = redirect(sa::kRadioOnCall, sa::kRadioOn, static_cast<sa::RadioFn>(&radio_on_hook));
    g.radio_off =
        redirect(sa::kRadioOffCall, sa::kRadioOff, static_cast<sa::RadioFn>(&radio_off_hook));
    pilot::install_hooks();
    ryxlog::write("standin: hooks coors %d centre %d/%d damage %d control %08X radio %d/%d",
                  g.find_coors != nullptr, g.find_centre != nullptr,
                  g.find_centre_no_sniper != nullptr, g.damage != nullptr, control,
                  g.radio_on != nullptr, g.radio_off != nullptr);
}

void update(const float* drone_pos) {
    // A position no game ray may reach (one that is no number, or far outside the world) is
    // not given to the game: everything stays as the last usable one left it.
    if (!world::point_is_safe(drone_pos))
        return;
    g_drone = {drone_pos[0], drone_pos[1], drone_pos[2]};
    const ryx_pilot_config config = ryxapi::pilot_config();
    if (g_mode != 0) {
        if (!(config.flags & 1u) || distance(g_home, g_drone) < config.end_distance) {
            end(true);
            return;
        }
        // The passenger got out: nothing of his is left to look after but the car, which is
        // set down where it was held (CJ stays where he is in this mode).
        if (g_mode == 2 && g_car >= 0 && !sa::find_player_vehicle()) {
            end(true);
            return;
        }
        if (g_mode == 1)
            if (sa::CPlaceable* cj = sa::find_player_ped())
                place(cj);
        keep_car();
        return;
    }
    sa::CPlaceable* cj = sa::find_player_ped();
    if (!cj || !(config.flags & 1u))
        return;
    if (!(distance(sa::position(cj), g_drone) > config.start_distance) || !sa::matrix(cj))
        return;
    start(cj);
}

void end(bool home) {
    if (g_mode == 0)
        return;
    const int32_t was = g_mode;
    g_mode = 0;
    pilot::away(nullptr, nullptr);
    const int32_t car_handle = g_car;
    sa::CPlaceable* car = release_car(car_handle, home);
    sa::CPlaceable* cj = sa::find_player_ped();
    if (was != 1 || !cj)
        return;
    uint32_t& flags = sa::entity_flags(cj);
    flags = (flags & ~kHidden) | (g_saved_flags & kHidden);
    bool loaded = false; // the scene at g_home is loaded already
    if (g_seated) {
        g_seated = false;
        if (!car) {
            ryxlog::write("standin: CJ's vehicle is gone; he stays on foot");
        } else {
            if (back_in_car(cj, car, car_handle))
                return;
            // Not back in: the radio stops with CJ outside, and he goes home on foot rather
            // than staying at the drone, perhaps high in the air; home is then beside his
            // car's door, not inside its body.
            stop_kept_radio(car);
            if (!home || !cj)
                return;
            // The car's end above loaded the scene around it.
            loaded = car && beside_car(car);
        }
    }
    if (!home) {
        ryxlog::write("standin: over, CJ stays at the drone");
        return;
    }
    if (!loaded)
        sa::load_scene_around(g_home);
    put_home(cj);
}

void tick() {
    if (g_settle_car < 0)
        return;
    sa::CPlaceable* car = sa::vehicle_from_handle(g_settle_car);
    float* m = car ? sa::matrix(car) : nullptr;
    if (!m) {
        g_settle_car = -1;
        return;
    }
    if (sa::game_time_u32() < g_settle_until) {
        write_pose(m, g_settle_pos, g_settle_axes);
        sa::zero_speeds(car);
        return;
    }
    ryxlog::write("standin: CJ's car set down at %.2f %.2f %.2f, up %.2f %.2f %.2f", m[12], m[13],
                  m[14], m[8], m[9], m[10]);
    g_settle_car = -1;
}

void home(float* out) {
    if (g_mode != 0) {
        out[0] = g_home.x;
        out[1] = g_home.y;
        out[2] = g_home.z;
        return;
    }
    out[0] = out[1] = out[2] = 0.0f;
    if (sa::CPlaceable* cj = sa::find_player_ped()) {
        const sa::CVector p = sa::position(cj);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.z;
    }
}

bool aim_point(float* out) {
    if (g_mode != 1)
        return false;
    sa::CPlaceable* cj = sa::find_player_ped();
    if (!cj || !sa::matrix(cj) || !sa::model(cj))
        return false;
    const sa::CVector spine = sa::bone_position(cj, kSpineBone, true);
    out[0] = spine.x;
    out[1] = spine.y;
    out[2] = spine.z;
    return true;
}

bool on() {
    return g_mode != 0;
}

} // namespace standin
