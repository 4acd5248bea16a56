/*
 * Turns dangers in the game into propeller damage on the drone. Each update stores the drone and a
 * snapshot of its pose, then tests explosions, water, fires and helicopter rotors against it. The
 * bullet hook runs whenever the game handles an impact and uses the latest snapshot. All damage
 * goes through add, for one propeller or for all four, and reset drops the snapshot so that
 * bullets are ignored until the next update.
 */
#include "damage.h"

#include "game.h"
#include "patch.h"
#include "sim/ryxapi.h"
#include "ryxlog.h"
#include "pilot/standin.h"
#include "vec.h"
#include "world_geometry.h"

#include <cmath>
#include <cstring>

namespace damage {
namespace {

using vec::V3;

constexpr int kAllProps = -1;
constexpr float kBreak = 1.0f;        // a bullet, an explosion or a rotor
constexpr float kExposureRate = 0.5f; // per second in fire or water
constexpr float kNearMiss = 2.0f;     // m from the centre
constexpr float kBodyRadius = 0.06f;  // m
constexpr int kMaxNearMissLines = 200;
constexpr float kAimReach = 1.5f;
constexpr uint32_t kRotorIntervalMs = 250;
constexpr float kRotorMinSpeed = 0.015f;
constexpr float kLogStep = 0.05f;

// Time in fire or water since it began, and what it added to each propeller.
struct Exposure {
    const char* label;
    float seconds;
    float added[4];
    // Set by expose on contact and cleared by close_exposure, so it speaks for the current update
    // only.
    bool active;
};

// What the detour returned; the hook calls the game's own impact code through it.
sa::BulletImpactFn g_bullet_impact = nullptr;
ryx_drone* g_drone = nullptr;
bool g_have_props = false;
float g_props[4][3];
float g_up[3];
float g_centre[3];
geometry::ExplosionSlots g_slots = {};
static_assert(sizeof g_slots.active == sa::kExplosionCount);
// Game time of the last rotor hit, not of the last test.
uint32_t g_rotor_ms = 0;
int g_shots_logged = 0;
float g_logged_damage[4] = {};
Exposure g_fire = {"in fire", 0.0f, {}, false};
Exposure g_water = {"in water", 0.0f, {}, false};

void add(int prop, float amount) {
    ryxapi::damage_props(g_drone, prop, amount);
}

// Needs a propeller index from 0 to 3, since it also indexes added; kAllProps is not valid here.
// At 0.5 per second, an update of 0.02 s adds 0.01.
void expose(Exposure& e, int prop, float amount) {
    add(prop, amount);
    e.added[prop] += amount;
    e.active = true;
}

void refresh_pose(const ryx_frame& frame) {
    float local[4][3];
    for (int i = 0; i < 4; ++i)
        std::memcpy(local[i], frame.motors[i].hub, sizeof local[i]);
    geometry::prop_positions(frame.position, frame.attitude, local, g_props);
    // The drone's local z axis turned into the world, used as the normal of the propeller discs in
    // the bullet test.
    vec::store(vec::rotate(frame.attitude, {0.0f, 0.0f, 1.0f}), g_up);
    std::memcpy(g_centre, frame.position, sizeof g_centre);
    g_have_props = true;
}

void explosions(bool same_drone) {
    for (int i = 0; i < sa::kExplosionCount; ++i) {
        const sa::Explosion x = sa::explosion(i);
        // The slot test stands first so that it runs for every slot even when the drone has just
        // changed. Explosions found in that update are passed over and do no damage to the new
        // drone.
        if (!geometry::explosion_is_new(g_slots, i, x.pos, x.active) || !same_drone)
            continue;
        const V3 d = vec::make(x.pos) - vec::make(g_centre);
        const float d2 = vec::dot(d, d);
        if (!geometry::explosion_reaches(x.radius, d2))
            continue;
        add(kAllProps, kBreak);
        ryxlog::write("damage: explosion type %d %.1f m from the drone (radius %.1f), all props "
                      "+%.2f",
                      x.type, std::sqrt(d2), x.radius, kBreak);
    }
}

void water(float dt) {
    for (int i = 0; i < 4; ++i) {
        float level = 0.0f;
        // A propeller counts as under water when the surface is above its own height, so a tilted
        // drone can have only some of them exposed.
        if (sa::water_level(g_props[i][0], g_props[i][1], g_props[i][2], &level) &&
            level > g_props[i][2])
            expose(g_water, i, kExposureRate * dt);
    }
}

void fires(float dt) {
    for (int f = 0; f < sa::kFireCount; ++f) {
        const sa::Fire fire = sa::fire(f);
        if (!fire.active)
            continue;
        // Each fire in reach adds its own share: a propeller reached by two fires takes 1.0 per
        // second.
        for (int i = 0; i < 4; ++i)
            if (geometry::fire_reaches(fire.pos, fire.on_entity, g_props[i]))
                expose(g_fire, i, kExposureRate * dt);
    }
}

// An exposure still going on counts its time; one that just ended is logged and forgotten.
void close_exposure(Exposure& e, float dt) {
    // Must run after the water and fire tests of the same update. Contact in three updates of 0.02
    // s gives 0.06 s, and the first update without contact writes the line.
    if (e.active) {
        e.seconds += dt;
        e.active = false;
    } else if (e.seconds > 0.0f) {
        ryxlog::write("damage: %s for %.1f s, props +%.2f +%.2f +%.2f +%.2f", e.label, e.seconds,
                      e.added[0], e.added[1], e.added[2], e.added[3]);
        e = {e.label, 0.0f, {}, false};
    }
}

void rotors() {
    const uint32_t now = sa::game_time_u32();
    // Unsigned subtraction keeps the interval right when the game clock wraps.
    if (now - g_rotor_ms < kRotorIntervalMs)
        return;
    const int slots = sa::pool_slots(sa::kVehiclePool);
    for (int i = 0; i < slots; ++i) {
        sa::Heli heli;
        if (!sa::heli_in_slot(i, heli) || !(heli.rotor_speed > kRotorMinSpeed))
            continue;
        const geometry::Disc disc = geometry::rotor_disc(heli.has_box, heli.box_min, heli.box_max);
        const V3 up = vec::make(heli.matrix + 8);
        // The hub is raised along the helicopter's own up axis, so the disc tilts with it.
        const V3 hub = vec::make(heli.matrix + 12) + up * disc.hub_height;
        float radial = 0.0f;
        if (!geometry::in_rotor_disc(hub, up, disc.radius, vec::make(g_centre), &radial))
            continue;
        add(kAllProps, kBreak);
        ryxlog::write("damage: helicopter rotor (%.1f m disc, %.1f m from its hub), all props "
                      "+%.2f",
                      disc.radius, radial, kBreak);
        // Only a hit starts the pause, and one helicopter is enough for it; without a hit the
        // search runs again at the next update.
        g_rotor_ms = now;
        return;
    }
}

void log_damage(const ryx_frame& frame) {
    bool more = false;
    // Compared with the last logged values, so slow damage adds up until it shows: after 0.10 was
    // logged, 0.14 stays quiet and 0.16 writes a line.
    for (int i = 0; i < 4; ++i)
        if (frame.motors[i].damage > g_logged_damage[i] + kLogStep)
            more = true;
    if (more) {
        for (int i = 0; i < 4; ++i)
            g_logged_damage[i] = frame.motors[i].damage;
        static ryxlog::Recurring lines{"damage: props now", 10};
        if (ryxlog::may_write(lines))
            ryxlog::write("damage: props now %.2f %.2f %.2f %.2f", g_logged_damage[0],
                          g_logged_damage[1], g_logged_damage[2], g_logged_damage[3]);
        return;
    }
    // Follows damage downwards only, so that propellers restored to a lower value are logged again
    // when they next get worse.
    for (int i = 0; i < 4; ++i)
        g_logged_damage[i] = std::fmin(g_logged_damage[i], frame.motors[i].damage);
}

const char* source_text(sa::CPlaceable* shooter, bool by_cj, bool aimed) {
    if (by_cj)
        return "CJ";
    const int type = shooter ? sa::entity_type(shooter) : -1;
    if (type == sa::kTypePed)
        return aimed ? "a ped, aimed at CJ there" : "a ped";
    if (type == sa::kTypeVehicle)
        return aimed ? "a vehicle, aimed at CJ there" : "a vehicle";
    return "someone";
}

// Where the bullet went through the drone, if it did.
void test_bullet(sa::CPlaceable* shooter, sa::CPlaceable* victim, const sa::CVector* start,
                 const sa::CVector* end, const sa::CColPoint* point) {
    const V3 s{start->x, start->y, start->z};
    V3 e{end->x, end->y, end->z};
    // A victim's contact point ends the path early, so the drone is not hit by a bullet that
    // stopped before it. The path is only ever shortened.
    if (victim && point) {
        const V3 c = vec::make(reinterpret_cast<const float*>(point));
        if (vec::length(c - s) < vec::length(e - s))
            e = c;
    }
    const bool by_cj = shooter && shooter == sa::find_player_ped();
    const V3 centre = vec::make(g_centre);
    float aim_at[3];
    bool aimed = false;
    V3 aim{};
    // The player's own shots skip this. For others, aimed also selects the source text and whether
    // the near-miss line gives a spine distance or -1.
    if (!by_cj && standin::aim_point(aim_at)) {
        aim = vec::make(aim_at);
        aimed = geometry::turn_towards_drone(s, e, aim, centre);
    }
    const V3 c = geometry::nearest_on_segment(s, e, centre);
    const float miss = vec::length(c - centre);
    if (!(miss <= kNearMiss))
        return;
    const char* source = source_text(shooter, by_cj, aimed);
    const float range = vec::length(s - centre);
    // The body is tested before the propellers: a path 0.05 m from the centre breaks all four at
    // once and ends the test.
    if (miss < kBodyRadius) {
        ryxlog::write("damage: bullet from %s (%.0f m) through the body, %.2f m from the centre",
                      source, range, miss);
        add(kAllProps, kBreak);
        return;
    }
    const V3 up = vec::make(g_up);
    bool hit = false;
    // There is no stop at the first hit, because one bullet can pass through several propellers.
    for (int i = 0; i < 4; ++i) {
        if (!geometry::bullet_hits_prop(s, e, vec::make(g_props[i]), up))
            continue;
        hit = true;
        add(i, kBreak);
        ryxlog::write("damage: bullet from %s (%.0f m) through prop %d, broken", source, range, i);
    }
    // A hit skips the counter, so only misses use up the 200 lines.
    if (hit || g_shots_logged++ >= kMaxNearMissLines)
        return;
    const V3 off = c - centre;
    ryxlog::write("damage: bullet from %s (%.0f m) missed the drone by %.2f m (%+.2f %+.2f "
                  "%+.2f), spine %.2f m off",
                  source, range, miss, off.x, off.y, off.z,
                  aimed ? vec::length(aim - centre) : -1.0f);
}

// The game's bullet impact, a member of the weapon: the bullet is tested against the drone,
// then always has its normal effect in the game.
void SA_THISCALL bullet_impact_hook(void* weapon, sa::CPlaceable* shooter, sa::CPlaceable* victim,
                                    sa::CVector* start, sa::CVector* end, sa::CColPoint* point,
                                    int increment) {
    // Both checks are needed: update stores the drone before it can return early, so a drone may
    // be known without a pose.
    if (g_drone && g_have_props && start && end)
        test_bullet(shooter, victim, start, end, point);
    g_bullet_impact(weapon, shooter, victim, start, end, point, increment);
}

} // namespace

void install_hooks() {
    g_bullet_impact = reinterpret_cast<sa::BulletImpactFn>(patch::detour(
        sa::kDoBulletImpact, sa::kDoBulletImpactPrologue, sizeof sa::kDoBulletImpactPrologue,
        reinterpret_cast<const void*>(&bullet_impact_hook)));
    ryxlog::write("damage: bullet hook %d", g_bullet_impact ? 1 : 0);
}

void update(ryx_drone* drone, const ryx_frame& frame, float dt) {
    // Worked out before g_drone is overwritten; it is false in the first update after a reset.
    const bool same_drone = g_drone != nullptr && g_drone == drone;
    g_drone = drone;
    if (!ryxapi::loaded() || !ryxapi::ryx.ryx_drone_damage_props)
        return;
    // Comes first because the tests below read the positions it stores.
    refresh_pose(frame);
    explosions(same_drone);
    water(dt);
    fires(dt);
    close_exposure(g_water, dt);
    close_exposure(g_fire, dt);
    rotors();
    log_damage(frame);
}

// The explosion slots and the rotor time are kept. An exposure still open is dropped without its
// log line.
void reset() {
    g_have_props = false;
    g_drone = nullptr;
    g_shots_logged = 0;
    std::memset(g_logged_damage, 0, sizeof g_logged_damage);
    g_fire = {"in fire", 0.0f, {}, false};
    g_water = {"in water", 0.0f, {}, false};
}

} // namespace damage
